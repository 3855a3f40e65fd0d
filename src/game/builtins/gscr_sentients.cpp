// Script control of what AI-visible actors perceive: making entities sentient, threat-bias
// groups and the bias between them, and what a sentient has seen. Every check runs before
// any record is written.
#include <cmath>

#include "ai/nav/ai_threat.h"
#include "ai/nav/nav_pending.h"
#include "ai/nav/sentient.h"
#include "core/print.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_handlers.h"
#include "game/builtins/gscr_sentients.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_rules.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_script_fields.h"
#include "script/scr_builtin.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"

namespace {

// Lets scripts turn entities into sentients, sort these into threat-bias groups and ask what a
// sentient has noticed. The helpers that resolve self, a group or a team signal failure by null,
// -1 or false, and the caller then returns at once. What a sentient noticed comes from its ai
// record, while the relations between groups sit in the shared table g_threatBiasGroups. The
// search for the closest enemy joins both: it walks the enemy teams and skips those not noticed
// lately or ignored.
constexpr float kNoEnemySqDist = 1e8f;
constexpr uint32_t kIgnoredEntityFlag = 0x4;

bool ArgCountIs(int32_t count) {
  if (Scr_ArgCount() == count) return true;
  Scr_RaiseError();
  return false;
}

// The group of argument i; -1 after a script error for an unknown group.
int32_t ArgGroup(int32_t i) {
  const int32_t group = AI_FindThreatBiasGroup(static_cast<int32_t>(Scr_ArgStringId(i)));
  if (group < 0) Scr_RaiseError();
  return group;
}

Sentient* SelfSentient(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return nullptr;
  if (!ent->sentientRec) {
    Scr_RaiseError();
    return nullptr;
  }
  return ent->sentientRec;
}

// Self for the make and free methods: neither a client nor an agent.
gentity* SelfPlainEntity(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return nullptr;
  if (ent->gameClient || ent->agentRec) {
    Scr_RaiseError();
    return nullptr;
  }
  return ent;
}

bool OwnerIgnored(const gentity* ent) {
  const gentity* owner = EntHandle_Get(&ent->ownerHandle);
  return owner && (owner->entityState.stateFlags & kIgnoredEntityFlag);
}

// The perception record of self about the other: its last notice time and where it was seen.
bool Notice(const Sentient* self, const Sentient* other, SentientNotice* out) {
  // A self without an ai record counts as having noticed nobody.
  return self->ai && AI_GetSentientNotice(self->ai, other, out);
}

// 0 stands for never noticed, which getClosestEnemySqDist skips even at its lowest threshold of 0.
int32_t LastSeenTime(const Sentient* self, const Sentient* other) {
  SentientNotice notice{};
  return Notice(self, other, &notice) ? notice.lastNoticeTime : 0;
}

// The team of a team name; false after the script error of an unknown name.
bool TeamOf(ScrStringId name, int32_t* team) {
  // An unknown name shows in the grown error count, not in the team value, so the count is taken
  // before the lookup.
  const uint32_t errors = Scr_GetScriptErrorCount();
  *team = G_TeamFromScriptString(name);
  return Scr_GetScriptErrorCount() == errors;
}

}  // namespace

// Bit n stands for team n. Teams 1 and 2 are each other's enemy, so team 1 gives 0x4 and team 2
// gives 0x2; free-for-all and team 0 give all bits, other teams none.
int32_t G_GetEnemyTeamMask(int32_t team) {
  constexpr int32_t kAll = -1;
  if (level.freeForAll) return kAll;
  switch (team) {
    case 0: return kAll;
    case 1: return 1 << 2;
    case 2: return 1 << 1;
    default: return 0;
  }
}

bool G_SentientIgnores(const Sentient* self, const Sentient* other) {
  if (other->bIgnoreMe) return true;
  if (other->ent && ((other->ent->entityState.stateFlags & kIgnoredEntityFlag) || OwnerIgnored(other->ent))) return true;
  // The other's group is the first index and self's the second, the same order as in
  // setIgnoreMeGroup; swapped, the ignoring would run the other way.
  const int32_t a = other->iThreatBiasGroupIndex;
  const int32_t b = self->iThreatBiasGroupIndex;
  if (a < 0 || a >= THREAT_BIAS_GROUP_MAX || b < 0 || b >= THREAT_BIAS_GROUP_MAX) return false;
  return g_threatBiasGroups.biases[a][b] == ThreatBiasIgnore;
}

// createThreatBiasGroup (name): a 17th group or an existing name changes nothing.
void GScr_Function0FA() {
  if (!ArgCountIs(1)) return;
  const int32_t name = static_cast<int32_t>(Scr_ArgStringId(0));
  if (AI_FindThreatBiasGroup(name) >= 0 || g_threatBiasGroups.count >= THREAT_BIAS_GROUP_MAX) return;
  ThreatBias_AddGroup(name);
}

// threatBiasGroupExists (name)
void GScr_Function0FB() {
  if (!ArgCountIs(1)) return;
  Scr_ReturnInt(AI_FindThreatBiasGroup(static_cast<int32_t>(Scr_ArgStringId(0))) >= 0 ? 1 : 0);
}

// getThreatBias (a, b)
void GScr_Function0FC() {
  if (!ArgCountIs(2)) return;
  const int32_t a = ArgGroup(0);
  if (a < 0) return;
  const int32_t b = ArgGroup(1);
  if (b < 0) return;
  Scr_ReturnInt(ThreatBias_Get(a, b));
}

// setThreatBias (a, b, value)
void GScr_Function0FD() {
  if (!ArgCountIs(3)) return;
  const int32_t a = ArgGroup(0);
  if (a < 0) return;
  const int32_t b = ArgGroup(1);
  if (b < 0) return;
  const int32_t value = Scr_ArgInt(2);
  ThreatBias_Set(a, b, value);
}

// setThreatBiasAgainstAll (a, value)
void GScr_Function0FE() {
  if (!ArgCountIs(2)) return;
  const int32_t a = ArgGroup(0);
  if (a < 0) return;
  const int32_t value = Scr_ArgInt(1);
  // Runs over the whole table, not just the groups in use, so it also writes the bias of the group
  // against itself.
  for (int32_t b = 0; b < THREAT_BIAS_GROUP_MAX; ++b) ThreatBias_Set(a, b, value);
}

// setIgnoreMeGroup (a, b): sentients of group b ignore those of group a.
void GScr_Function0FF() {
  if (!ArgCountIs(2)) return;
  const int32_t a = ArgGroup(0);
  if (a < 0) return;
  const int32_t b = ArgGroup(1);
  if (b < 0) return;
  ThreatBias_Set(a, b, ThreatBiasIgnore);
}

// isEnemyTeam (team a, team b)
void GScr_Function100() {
  if (!ArgCountIs(2)) return;
  const ScrStringId a = Scr_ArgStringId(0);
  const ScrStringId b = Scr_ArgStringId(1);
  // Compared before the team lookup, so "dead" on one side returns 0 without a check of the other
  // name.
  const ScrStringId dead = ScrStr_FindText("dead");
  if (dead && (a == dead || b == dead)) {
    Scr_ReturnInt(0);
    return;
  }
  int32_t teamA = 0;
  int32_t teamB = 0;
  if (!TeamOf(a, &teamA) || !TeamOf(b, &teamB)) return;
  // The order counts: outside free-for-all, team 0 against team 3 gives 1 and team 3 against team
  // 0 gives 0.
  Scr_ReturnInt((G_GetEnemyTeamMask(teamA) >> teamB) & 1);
}

// An entity that resolves ends in a script error either way: from SelfSentient if it is not
// sentient, from here if it is.
void raiseSentientError(uint32_t entityRef) {
  if (SelfSentient(entityRef)) Scr_RaiseError();
}

// Arguments: [position], [seconds back]. The distance is squared, so callers compare it with
// squared values; a team whose enemy mask is empty returns nothing.
void getClosestEnemySqDist(uint32_t entityRef) {
  const Sentient* self = SelfSentient(entityRef);
  if (!self) return;
  const int32_t mask = level.freeForAll ? -1 : G_GetEnemyTeamMask(self->eTeam);
  if (!mask) return;
  const int32_t args = Scr_ArgCount();
  float position[3];
  if (args > 0) Scr_ArgVector(0, position);
  else Sentient_GetOrigin(self, position);
  int32_t threshold = 0;
  if (args > 1) {
    const int32_t back = static_cast<int32_t>(std::trunc(Scr_ArgFloat(1) * 1000.0f));
    // At level time 10000, 2.5 seconds back gives a threshold of 7500, and a notice must be later
    // than that. The floor of 0 still shuts out enemies never noticed.
    threshold = level.time - back > 0 ? level.time - back : 0;
  }
  // Also the result when no enemy qualifies; as the square of 10000 units it caps what can be
  // returned.
  float best = kNoEnemySqDist;
  for (const Sentient* q = Sentient_FirstInTeamMask(mask); q; q = Sentient_NextInTeamMask(q, mask)) {
    if (LastSeenTime(self, q) <= threshold || G_SentientIgnores(self, q)) continue;
    float origin[3];
    Sentient_GetOrigin(q, origin);
    float d = 0.0f;
    for (int32_t i = 0; i < 3; ++i) d += (origin[i] - position[i]) * (origin[i] - position[i]);
    if (d < best) best = d;
  }
  Scr_ReturnFloat(best);
}

void setThreatBiasGroup(uint32_t entityRef) {
  Sentient* self = SelfSentient(entityRef);
  if (!self) return;
  // Called without exactly one argument, this moves the sentient to group 0, whose name
  // getThreatBiasGroup returns as empty.
  int32_t group = 0;
  if (Scr_ArgCount() == 1) {
    group = ArgGroup(0);
    if (group < 0) return;
  }
  self->iThreatBiasGroupIndex = group;
}

void getThreatBiasGroup(uint32_t entityRef) {
  const Sentient* self = SelfSentient(entityRef);
  if (!self) return;
  const int32_t group = self->iThreatBiasGroupIndex;
  const int32_t name = group > 0 && group < THREAT_BIAS_GROUP_MAX ? g_threatBiasGroups.names[group] : 0;
  if (name) Scr_ReturnStringId(static_cast<ScrStringId>(name));
  else Scr_ReturnText("");
}

void makeEntitySentient(uint32_t entityRef) {
  gentity* ent = SelfPlainEntity(entityRef);
  if (!ent) return;
  if (!BG_BotsOrAgentsEnabled()) {
    Scr_ReturnInt(0);
    return;
  }
  const int32_t args = Scr_ArgCount();
  const bool expendable = args > 1 && Scr_ArgType(1) == SCR_INTEGER && Scr_ArgInt(1) != 0;
  // A second call updates the expendable flag alone; the team argument is not read, so the team
  // stays.
  if (Sentient* s = ent->sentientRec) {
    s->flags = static_cast<uint8_t>(expendable ? (s->flags | SENTIENT_FLAG_EXPENDABLE)
                                               : (s->flags & ~SENTIENT_FLAG_EXPENDABLE));
    Scr_ReturnInt(1);
    return;
  }
  const ScrStringId teamName = args > 0 ? Scr_ArgStringId(0) : 0;
  if (!teamName) {
    Scr_ReturnInt(0);
    return;
  }
  int32_t team = 0;
  // The team is resolved before the allocation, so an unknown name leaves no unattached record
  // behind.
  if (!TeamOf(teamName, &team)) return;
  Sentient* s = Sentient_Alloc(expendable ? SENTIENT_EXPENDABLE : SENTIENT_NON_CLIENT);
  if (!s) {
    Scr_RaiseError();
    return;
  }
  Com_PrintToChannel(CON_CHANNEL_SERVER, "Sentient %d allocated for entity %d\n", Sentient_GetIndex(s),
                     G_EntityNumber(ent));
  Sentient_Attach(s, ent, team);
  ent->sentientRec = s;
  const float* half = ent->world.box.halfSize;
  // NaN counts as a size: only an exact zero box takes the model's.
  const bool noBox = half[0] == 0.0f && half[1] == 0.0f && half[2] == 0.0f;
  if (ent->entityState.kind == ET_SCRIPTMOVER && ent->model && noBox && SV_EntityHasDObj(&ent->world))
    SV_GetEntityModelBounds(&ent->world, &ent->world.box);
  Scr_ReturnInt(1);
}

void freeEntitySentient(uint32_t entityRef) {
  gentity* ent = SelfPlainEntity(entityRef);
  if (!ent || !BG_BotsOrAgentsEnabled()) return;
  if (ent->sentientRec) Sentient_Free(ent->sentientRec);
  // This pointer is what marks an entity as sentient, so it must not outlive the freed record.
  ent->sentientRec = nullptr;
}

void lastKnownTime(uint32_t entityRef) {
  const Sentient* self = SelfSentient(entityRef);
  if (!self) return;
  const gentity* other = G_ScriptArgEntity(0);
  if (!other) return;
  Scr_ReturnInt(other->sentientRec ? LastSeenTime(self, other->sentientRec) : 0);
}

void lastKnownPos(uint32_t entityRef) {
  const Sentient* self = SelfSentient(entityRef);
  if (!self) return;
  const gentity* other = G_ScriptArgEntity(0);
  if (!other) return;
  SentientNotice notice{};
  // The remembered position is for a target noticed before the current level time and out of sight
  // now. One that is visible, never noticed or not sentient gives its present position.
  if (other->sentientRec && Notice(self, other->sentientRec, &notice) && notice.lastNoticeTime > 0 &&
      notice.lastNoticeTime < level.time && !notice.visible) {
    Scr_ReturnVector(notice.lastKnownPos);
    return;
  }
  Scr_ReturnVector(other->world.origin);
}

void setIgnoreFoliageSightingMe(uint32_t entityRef) {
  Sentient* self = SelfSentient(entityRef);
  if (!self) return;
  if (Scr_ArgCount() < 1) {
    Scr_RaiseError();
    return;
  }
  const bool on = Scr_ArgInt(0) != 0;
  // Just this bit changes; the others in flags, such as the expendable one, are kept.
  self->flags = static_cast<uint8_t>(on ? (self->flags | SENTIENT_FLAG_IGNORE_FOLIAGE_SIGHTING)
                                        : (self->flags & ~SENTIENT_FLAG_IGNORE_FOLIAGE_SIGHTING));
}
