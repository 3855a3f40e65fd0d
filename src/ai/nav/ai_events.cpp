// The AI event table and its listeners.
#include "ai/nav/ai_events.h"

#include "core/strings.h"
#include "script/scr_builtin.h"

// The row index is the event kind, and the code below uses those numbers directly: 2 to 4 are the
// footsteps, 5 new_enemy, 8 explosion, 11 gunshot, 16 to 18 the line events. Moving a row would
// therefore change what an event does. A kind is also a bit in a listener's 32-bit mask, so the
// table cannot grow beyond 32 rows.
const AIEventDef g_aiEventDefs[AI_EVENT_KIND_COUNT] = {
    {nullptr, 0, 0, 0, false, false, nullptr},
    {nullptr, 0, 0, 0, false, false, nullptr},
    {"footstep", 256, 256, 0, true, false, nullptr},
    {"footstepwalk", 128, 128, 0, true, false, nullptr},
    {"footstepsprint", 400, 256, 0, true, false, nullptr},
    {"new_enemy", 1024, 256, 0, false, false, "enemy"},
    {"pain", 512, 256, 0, false, true, nullptr},
    {"death", 1024, 256, 0, false, true, "death"},
    {"explosion", 1024, 1024, 0, false, false, "explode"},
    {"grenade_ping", 512, 256, 0, false, false, "grenade danger"},
    {"projectile_ping", 128, 128, 0, false, false, "grenade danger"},
    {"gunshot", 2048, 400, 0, false, false, "gunshot"},
    {"gunshot_team", 2048, 256, 0, false, false, "gunshot_teammate"},
    {"silenced_shot", 128, 128, 0, false, false, "silenced_shot"},
    {nullptr, 0, 0, 0, false, false, nullptr},
    {nullptr, 0, 0, 0, false, false, nullptr},
    {"bullet", 256, 256, 45, false, false, "bulletwhizby"},
    {"blockfriendlies", 256, 256, 45, false, false, "blockfriendlies"},
    {"projectile_impact", 256, 256, 45, false, false, "projectile_impact"},
    {nullptr, 0, 0, 0, false, false, nullptr},
    {nullptr, 0, 0, 0, false, true, nullptr},
    {"badplacearc", 256, 0, 0, false, true, nullptr},
    {nullptr, 0, 0, 0, false, true, nullptr},
    {nullptr, 0, 0, 0, false, true, nullptr},
    {"badplacevolume", 256, 0, 0, false, true, nullptr},
    {nullptr, 0, 0, 0, false, true, nullptr},
    {nullptr, 0, 0, 0, false, true, nullptr},
    {"badplaceglobal", 0, 0, 0, false, true, nullptr},
    {nullptr, 0, 0, 0, false, true, nullptr},
};

namespace {
// The entries in use fill the front of the table without gaps, one per entity, with all its kinds
// in a single mask. Places past the count hold entity 2047 with an empty mask.
AIEventListener s_listeners[AI_EVENT_LISTENER_MAX];
int32_t s_listenerCount;

int32_t FindEntry(int32_t entityNum) {
  for (int32_t i = 0; i < s_listenerCount; ++i)
    if (s_listeners[i].entityNum == entityNum) return i;
  return -1;
}

// Fills the hole with the last entry, so the table stays dense but its order changes. An index or
// pointer taken before a removal may name another entity afterwards.
void RemoveEntry(int32_t i) {
  --s_listenerCount;
  s_listeners[i] = s_listeners[s_listenerCount];
  s_listeners[s_listenerCount] = {2047, 0};
}
}  // namespace

// Looks up the name scripts use, ignoring case, and the lowest kind wins: "grenade danger" stands
// in rows 9 and 10 and yields 9.
int32_t AIEvent_KindFromNotifyName(const char* name) {
  if (!name) return -1;
  for (int32_t k = 0; k < AI_EVENT_KIND_COUNT; ++k)
    if (g_aiEventDefs[k].notifyName && I_CompareNoCase(g_aiEventDefs[k].notifyName, name) == 0) return k;
  return -1;
}

// Searches the event's own name rather than the script name, and the two differ: "pain" is found
// here as kind 6, but has no script name for the lookup above.
int32_t AIEvent_KindFromName(const char* name) {
  if (!name) return -1;
  for (int32_t k = 0; k < AI_EVENT_KIND_COUNT; ++k)
    if (g_aiEventDefs[k].name && I_CompareNoCase(g_aiEventDefs[k].name, name) == 0) return k;
  return -1;
}

void AIEvent_AddListener(int32_t entityNum, int32_t kind) {
  // Kind 0 is no event; registering it would only take a table entry.
  if (kind <= 0 || kind >= AI_EVENT_KIND_COUNT) return;
  int32_t i = FindEntry(entityNum);
  if (i < 0) {
    // A full table takes no new listener; the event is simply not heard.
    if (s_listenerCount >= AI_EVENT_LISTENER_MAX) return;
    i = s_listenerCount++;
    s_listeners[i] = {entityNum, 0};
  }
  // Further kinds for the same entity are merged into its entry; adding the same kind twice
  // changes nothing.
  s_listeners[i].mask |= 1u << kind;
}

// A name without a kind raises a script error and leaves the table as it was.
void AIEvent_AddListenerByName(int32_t entityNum, const char* name) {
  const int32_t kind = AIEvent_KindFromNotifyName(name);
  if (kind < 0) {
    Scr_RaiseError();
    return;
  }
  AIEvent_AddListener(entityNum, kind);
}

void AIEvent_RemoveListener(int32_t entityNum, int32_t kind) {
  const int32_t i = FindEntry(entityNum);
  if (i < 0 || kind < 0 || kind >= AI_EVENT_KIND_COUNT) return;
  s_listeners[i].mask &= ~(1u << kind);
  // An entry whose last kind is gone gives up its place, so no entity stays in the table without
  // listening to something.
  if (s_listeners[i].mask == 0) RemoveEntry(i);
}

void AIEvent_RemoveListenerByName(int32_t entityNum, const char* name) {
  const int32_t kind = AIEvent_KindFromNotifyName(name);
  if (kind < 0) {
    Scr_RaiseError();
    return;
  }
  AIEvent_RemoveListener(entityNum, kind);
}

// Drops the entity with all its kinds at once; an entity that does not listen is ignored.
void AIEvent_RemoveEntity(int32_t entityNum) {
  const int32_t i = FindEntry(entityNum);
  if (i >= 0) RemoveEntry(i);
}

void AIEvent_ClearListeners() {
  for (AIEventListener& l : s_listeners) l = {2047, 0};
  s_listenerCount = 0;
}

int32_t AIEvent_ListenerCount() { return s_listenerCount; }

// The pointer leads into the live table and is good only until the next removal or clear.
const AIEventListener* AIEvent_GetListener(int32_t index) {
  return index >= 0 && index < s_listenerCount ? &s_listeners[index] : nullptr;
}

#include <cmath>
#include <cstring>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_clients.h"
#include "ai/bots/bot_hooks.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/bad_place.h"
#include "ai/nav/nav_pending.h"
#include "ai/nav/sentient.h"
#include "core/dvar.h"
#include "game/shared/bg_perks.h"
#include "game/shared/player_state.h"
#include "game/world/g_combat_services.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"

namespace {

constexpr uint32_t kPerkQuieterBit = 0x20000000u;        // first perk word: silent footsteps
constexpr uint32_t kPerkSelectiveHearingBit = 0x100u;    // second perk word: enhanced hearing

// A notice time of 0 means never noticed. Without that test, an AI that has noticed nobody would
// seem to have just done so during the first 2000 ms of a level.
bool NoticedRecently(AIState* ai, const Sentient* s) {
  const SentientInfo* info = AI_GetSentientInfo(ai, s);
  return info && info->lastNoticeTime != 0 && level.time - info->lastNoticeTime < 2000;
}

// An entity without a sentient has no team and hears the kind whatever the mask. The range checks
// keep both the entity index and the shift by team valid.
bool ListenerTakes(const AIEventListener& l, int32_t kind, int32_t mask) {
  if (!(l.mask & (1u << kind)) || l.entityNum < 0 || l.entityNum >= ENTITY_COUNT) return false;
  const Sentient* s = g_entities[l.entityNum].sentientRec;
  return !s || (s->eTeam >= 0 && s->eTeam < 32 && (mask & (1 << s->eTeam)));
}

}  // namespace

// A negative index starts at the first entry, any other continues after it, and -1 ends the walk.
// The index refers to the table as it is now, so a loop that may change the table must not step
// with it.
int32_t AIEvent_NextListener(int32_t index, int32_t kind, int32_t mask) {
  if (kind < 0 || kind >= AI_EVENT_KIND_COUNT) return -1;
  for (int32_t i = index < 0 ? 0 : index + 1; i < s_listenerCount; ++i)
    if (ListenerTakes(s_listeners[i], kind, mask)) return i;
  return -1;
}

int32_t AIEvent_FirstListener(int32_t kind, int32_t mask) { return AIEvent_NextListener(-1, kind, mask); }

gentity* AIEvent_ListenerEntity(int32_t index) {
  if (index < 0 || index >= s_listenerCount) return nullptr;
  const int32_t n = s_listeners[index].entityNum;
  return n >= 0 && n < ENTITY_COUNT ? &g_entities[n] : nullptr;
}

namespace {

// Mask 0 means the originator's enemies; 0 back means nobody hears it.
int32_t ResolveMask(const gentity* originator, int32_t mask) {
  if (mask) return mask;
  // Without a sentient there is no team to take enemies from, so such an originator is heard only
  // if the caller names a mask.
  if (!originator || !originator->sentientRec) return 0;
  return AI_EnemyTeamMask(originator->sentientRec->eTeam);
}

// The squared range a listener hears the kind in.
float LimitSq(const AIEventDef& def, const AIState* ai, const gentity* originator) {
  // An AI using its alternate view cone while its target is someone other than the originator gets
  // the engaged radius instead of the normal one. The result is squared to compare with squared
  // distances without a root.
  float limit = def.radius;
  if (ai && ai->head.useAltViewCone && ai->head.sentient &&
      EntHandle_Get(&ai->head.sentient->targetEnt) != originator)
    limit = def.engagedRadius;
  return limit * limit;
}

float AIEvent_HearingRadiusSq(const gentity* originator, const AIState* ai, int32_t kind, float limitSq) {
  float r2 = limitSq;
  // Footstep kinds 2 to 4 read entries 0 to 2 of the AI's own distances, which are already
  // squared. An entry of 0 means not set and keeps the event's range.
  if (kind >= 2 && kind <= 4 && ai->head.closeDistSq[kind - 2] != 0.0f) r2 = ai->head.closeDistSq[kind - 2];
  // The originator's perk is looked at before the listener's, so silent steps beat enhanced
  // hearing.
  if (const PlayerState* ps = originator ? G_EntityClientOrAgent(originator) : nullptr)
    if (ps->perks[0] & kPerkQuieterBit) return 0.0f;
  if (const PlayerState* ps = ai->head.entity ? G_EntityClientOrAgent(ai->head.entity) : nullptr)
    if ((ps->perks[1] & kPerkSelectiveHearingBit) && g_perkDvars.footstepVolumeEnemy) {
      const float scale = g_perkDvars.footstepVolumeEnemy->current.value;
      // The range is squared, so the scale must be squared too: a scale of 2 multiplies r2 by 4
      // and doubles the distance heard.
      r2 *= scale * scale;
    }
  return r2;
}

bool IsLivingBotListener(const gentity* ent) { return ent->sentientRec && ent->health > 0 && Bot_IsBotEntity(ent); }

// Pushes a value in either case, so the argument count passed to the notify stays right even when
// the entity is missing or no longer live.
void PushEntity(gentity* ent) {
  if (ent && ent->isLive)
    G_ScriptPushEntity(ent);
  else
    Scr_ReturnUndefined();
}

// The early return comes before the first push, so no values are left behind without a notify to
// take them. The three pushes must match the 3 passed at the end.
void AIEvent_NotifyListener(gentity* listener, gentity* originator, int32_t kind, const float* position) {
  const char* name = g_aiEventDefs[kind].notifyName;
  if (!listener->isLive || !name || !Scr_IsRunning()) return;
  Scr_ReturnVector(position);
  PushEntity(originator);
  Scr_ReturnText(name);
  G_EntityNotify(listener, G_ScrConstString("ai_event"), 3);
}

// The listeners of a broadcast in table order, with the originator skipped unless the kind
// reaches it. Delivery may change the table, and a removal moves the last entry into the freed
// place, so the walk goes over who listened when the event happened and passes over those that
// have left since; a listener added meanwhile did not hear it.
template <typename Fn>
void ForEachListener(gentity* originator, int32_t kind, int32_t mask, Fn fn) {
  const bool notifySelf = g_aiEventDefs[kind].notifySelf;
  // Entity numbers are remembered instead of table indices, because indices shift on removal while
  // the number can be looked up again.
  int32_t listening[AI_EVENT_LISTENER_MAX];
  int32_t count = 0;
  for (int32_t i = AIEvent_FirstListener(kind, mask); i >= 0; i = AIEvent_NextListener(i, kind, mask))
    listening[count++] = s_listeners[i].entityNum;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t at = FindEntry(listening[i]);
    if (at < 0) continue;
    const AIEventListener l = s_listeners[at];
    // Tested again because an earlier delivery may have removed this kind from the entry or moved
    // the entity to another team. It also guarantees that the entity number is in range, so ent is
    // not null below. The AI state can still be null, and the callbacks check for that.
    if (!ListenerTakes(l, kind, mask)) continue;
    gentity* ent = AIEvent_ListenerEntity(at);
    if (ent == originator && !notifySelf) continue;
    fn(ent, Bot_GetAIState(ent));
  }
}

void CenterOf(const gentity* ent, float* out) {
  for (int32_t k = 0; k < 3; ++k) out[k] = ent->world.origin[k] + ent->world.box.midPoint[k];
}

void BadPlaceReaction(AIState* ai) { AI_MaybeNoticeBadPlace(ai); }

}  // namespace

// Delivers a point event to every listener in range. The script notify goes to any such listener,
// while the AI reaction needs a living bot. A mask of 0 is resolved before the kind is handed on
// to the hearing version, where the non-zero mask then passes unchanged.
void AIEvent_Broadcast(gentity* originator, int32_t kind, int32_t mask, const float* position) {
  if (kind < 0 || kind >= AI_EVENT_KIND_COUNT) return;
  const AIEventDef& def = g_aiEventDefs[kind];
  mask = ResolveMask(originator, mask);
  if (!mask) return;
  if (def.hearingScaled) {
    AIEvent_BroadcastHearingScaled(originator, kind, mask, position);
    return;
  }
  ForEachListener(originator, kind, mask, [&](gentity* ent, AIState* ai) {
    const float limitSq = LimitSq(def, ai, originator);
    const float* o = ent->world.origin;
    const float d[3] = {o[0] - position[0], o[1] - position[1], o[2] - position[2]};
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > limitSq) return;
    AIEvent_NotifyListener(ent, originator, kind, position);
    if (ai && IsLivingBotListener(ent)) AIEvent_Receive(ai, originator, kind, position);
  });
}

// Works like the plain broadcast, except that a listener with an AI state has its range adjusted
// by its own footstep distances and by perks. Listeners without one keep the event's range.
void AIEvent_BroadcastHearingScaled(gentity* originator, int32_t kind, int32_t mask, const float* position) {
  if (kind < 0 || kind >= AI_EVENT_KIND_COUNT) return;
  const AIEventDef& def = g_aiEventDefs[kind];
  mask = ResolveMask(originator, mask);
  if (!mask) return;
  ForEachListener(originator, kind, mask, [&](gentity* ent, AIState* ai) {
    float limitSq = LimitSq(def, ai, originator);
    if (ai) limitSq = AIEvent_HearingRadiusSq(originator, ai, kind, limitSq);
    const float* o = ent->world.origin;
    const float d[3] = {o[0] - position[0], o[1] - position[1], o[2] - position[2]};
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > limitSq) return;
    AIEvent_NotifyListener(ent, originator, kind, position);
    if (ai && IsLivingBotListener(ent)) AIEvent_Receive(ai, originator, kind, position);
  });
}

// Finds the point C of the segment nearest to each listener and measures the distance from there.
// On a line from x = 0 to x = 100, a listener at x = 25 gives m = 2500 and e = 10000, so C lies at
// x = 25. Scripts are told C as the position.
void AIEvent_BroadcastAlongLine(gentity* originator, int32_t kind, int32_t mask, const float* start,
                                const float* end) {
  if (kind < 0 || kind >= AI_EVENT_KIND_COUNT) return;
  const AIEventDef& def = g_aiEventDefs[kind];
  mask = ResolveMask(originator, mask);
  if (!mask) return;
  const float D[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  const float e = D[0] * D[0] + D[1] * D[1] + D[2] * D[2];
  ForEachListener(originator, kind, mask, [&](gentity* ent, AIState* ai) {
    const float* o = ent->world.origin;
    const float m = (o[0] - start[0]) * D[0] + (o[1] - start[1]) * D[1] + (o[2] - start[2]) * D[2];
    // A negative projection means the listener is behind the start, and it hears nothing however
    // near it is.
    if (m < 0.0f) return;
    float C[3];
    // Beyond the end, C stays at the end point. The same branch catches a line of zero length,
    // where m and e are both 0 and the division would fail.
    for (int32_t k = 0; k < 3; ++k) C[k] = m >= e ? end[k] : start[k] + (m / e) * D[k];
    float B[3];
    CenterOf(ent, B);
    const float dx = C[0] - B[0], dy = C[1] - B[1];
    // Horizontal distance and height are tested separately, from the listener's centre. The height
    // must be strictly below the limit, so a kind with height 0 reaches nobody through this
    // function.
    if (dx * dx + dy * dy > LimitSq(def, ai, originator) || std::fabs(B[2] - C[2]) >= def.height) return;
    AIEvent_NotifyListener(ent, originator, kind, C);
    if (ai && IsLivingBotListener(ent)) AIEvent_ReceiveLine(ai, originator, kind, start, end, C);
  });
}

// Equal start and end yaws are taken as an empty arc. The bad-place broadcasts have no originator
// and send no script notify; they only give living bots a chance to notice.
void AIEvent_BroadcastInArc(int32_t kind, int32_t teams, const BadPlaceArc* arc) {
  if (!teams || arc->yawStart == arc->yawEnd) return;
  ForEachListener(nullptr, kind, teams, [&](gentity* ent, AIState* ai) {
    if (!BadPlace_ArcContains(arc, ent->world.origin, 15.0f)) return;
    if (ai && IsLivingBotListener(ent)) BadPlaceReaction(ai);
  });
}

void AIEvent_BroadcastInVolume(int32_t kind, int32_t teams, const gentity* volume, float radius) {
  if (!teams || !volume) return;
  ForEachListener(nullptr, kind, teams, [&](gentity* ent, AIState* ai) {
    const float* o = ent->world.origin;
    const float* c = volume->world.origin;
    const float d[3] = {o[0] - c[0], o[1] - c[1], o[2] - c[2]};
    // The sphere test is plain arithmetic and discards distant listeners before the entity touch
    // test is asked.
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] >= radius * radius) return;
    if (!SV_PointTouchesEntity(o, &volume->world)) return;
    if (ai && IsLivingBotListener(ent)) BadPlaceReaction(ai);
  });
}

// There is no position or range: every living bot of the given teams that listens is considered,
// and only the kind and filter tests can leave it out.
void AIEvent_BroadcastGlobal(int32_t kind, int32_t teams, int32_t filter) {
  if (!teams) return;
  ForEachListener(nullptr, kind, teams, [&](gentity* ent, AIState* ai) {
    if (!ai || !IsLivingBotListener(ent)) return;
    // Whether a bad place applies to an AI depends only on its kind and filter.
    BadPlace probe{};
    probe.kind = BAD_PLACE_GLOBAL;
    probe.teams = static_cast<uint8_t>(teams);
    probe.filter = static_cast<uint8_t>(filter);
    if (BadPlace_AppliesToAI(&probe, ai)) BadPlaceReaction(ai);
  });
}

// Addresses the sentient's own team explicitly, because a mask of 0 would be resolved to its
// enemies instead.
void AIEvent_BroadcastToTeam(const Sentient* s, int32_t kind) {
  if (!s || !s->ent || s->eTeam < 0 || s->eTeam >= 32) return;
  AIEvent_Broadcast(s->ent, kind, 1 << s->eTeam, s->ent->world.origin);
}

// Sends kind 5, new_enemy. The receivers read the enemy from the sentient's targetEnt, so the
// target has to be set before this call or they learn nothing.
void AIEvent_BroadcastNewEnemy(const Sentient* s) { AIEvent_BroadcastToTeam(s, 5); }

// Copies what other knows about e into ai's record, but only if it is strictly newer, so the same
// news passed back and forth changes nothing and triggers no second notify. noticeKind records how
// ai heard of it, not how other did.
void AI_ShareSentientInfo(AIState* ai, AIState* other, const Sentient* e, int32_t kind) {
  SentientInfo* mine = AI_GetSentientInfo(ai, e);
  const SentientInfo* theirs = AI_GetSentientInfo(other, e);
  if (!mine || !theirs || theirs->lastNoticeTime <= mine->lastNoticeTime) return;
  mine->lastNoticeTime = theirs->lastNoticeTime;
  std::memcpy(mine->lastKnownPos, theirs->lastKnownPos, sizeof(mine->lastKnownPos));
  mine->lastKnownGround = theirs->lastKnownGround;
  mine->nearestNodeAtNotice = theirs->nearestNodeAtNotice;
  mine->noticeKind = static_cast<uint8_t>(kind);
  if (!other->head.entity || !Scr_IsRunning()) return;
  // The stored point may be relative to a mover; the script hears where it is now.
  float where[3];
  AI_SentientInfoGetLastKnownPos(mine, where);
  Scr_ReturnVector(where);
  Scr_ReturnInt(mine->lastNoticeTime);
  Scr_ReturnInt(kind);
  PushEntity(ai->head.entity);
  // Sent on the AI that supplied the knowledge, with the AI that received it as an argument. The
  // four pushes above must match the 4.
  G_EntityNotify(other->head.entity, G_ScrConstString("known_event"), 4);
}

namespace {

void AIEvent_OnExplosion(AIState* ai, gentity* originator, const float* position) {
  const Sentient* s = originator ? originator->sentientRec : nullptr;
  const Sentient* me = ai->head.sentient;
  if (s && me && me->eTeam >= 0 && me->eTeam < 32 && (AI_EnemyTeamMask(s->eTeam) & (1 << me->eTeam))) {
    const float* a = originator->world.origin;
    const float* b = ai->head.entity->world.origin;
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    // 262144 is 512 squared. An enemy originator within 512 units of the AI is noticed directly;
    // from farther away the AI is given the explosion's position instead.
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= 262144.0f)
      AI_NoticeSentient(ai, s, 6);
    else
      AI_NoticeSentientFar(ai, s, position, 6);
  }
  // Scripts hear of the explosion whichever team caused it, even when no enemy was noticed above.
  if (!ai->head.entity || !Scr_IsRunning()) return;
  PushEntity(originator);
  Scr_ReturnVector(position);
  G_EntityNotify(ai->head.entity, G_ScrConstString("explode"), 2);
}

void AIEvent_OnGrenadePing(AIState* ai, gentity* projectile, const float* position) {
  const gentity* ent = ai->head.entity;
  if (ent && IsLivingBotListener(ent)) Bot_OnGrenadeDanger(ai, projectile, position);
}

// Passes on the shooter's current target, not the shooter. The recent-notice test keeps a burst of
// shots from sharing the same enemy again and again. True means that sharing was attempted, as the
// copy itself may still be skipped when the news is not newer.
bool AIEvent_OnTeamGunshot(AIState* ai, const Sentient* shooter) {
  AIState* other = shooter->ai;
  if (!other || !other->head.sentient) return false;
  const gentity* enemy = EntHandle_Get(&other->head.sentient->targetEnt);
  const Sentient* e = enemy ? enemy->sentientRec : nullptr;
  if (!e || NoticedRecently(ai, e) || !ai->head.entity || !ai->head.entity->gameClient) return false;
  AI_ShareSentientInfo(ai, other, e, 10);
  return true;
}

// Attributes an event to the vehicle's sentient when there is one, so the AI notices the vehicle
// and not the person in it.
const Sentient* ShooterOrVehicle(const Sentient* s) {
  const Sentient* v = Sentient_GetVehicleSentient(s);
  return v ? v : s;
}

}  // namespace

// Turns a heard event into knowledge. Depending on the kind, the AI notices the originator itself,
// the originator's target or its last attacker. Kinds without a case end here without effect,
// although their script notify has already been sent.
void AIEvent_Receive(AIState* ai, gentity* originator, int32_t kind, const float* position) {
  Sentient* s = originator ? originator->sentientRec : nullptr;
  // Explosions and pings come from entities without a sentient too (a grenade pings from the
  // missile itself); every other kind is about the originator's sentient.
  if (kind == 8 || kind == 9 || kind == 10) {
    if (kind == 8) {
      AIEvent_OnExplosion(ai, originator, position);
    } else {
      // The owner is looked up only for kind 10, so an AI ignores pings from its own projectile
      // but still reacts to those of kind 9.
      const gentity* owner = originator && kind == 10 ? EntHandle_Get(&originator->ownerHandle) : nullptr;
      if (!owner || owner != ai->head.entity) AIEvent_OnGrenadePing(ai, originator, position);
    }
    return;
  }
  if (!s) return;
  switch (kind) {
    case 2:
    case 3:
    case 4:
      // Footstep kinds 2, 3 and 4 become notice kinds 0, 1 and 2. Steps of someone noticed within
      // the last two seconds add nothing.
      if (!NoticedRecently(ai, s)) AI_NoticeSentient(ai, s, kind - 2);
      break;
    case 5:
      if (const gentity* e = EntHandle_Get(&s->targetEnt)) {
        if (!e->sentientRec) break;
        // An originator with an AI hands over its own record of the enemy, with the time and place
        // it knows. Without one there is no record to copy, so the enemy is noticed directly.
        if (s->ai)
          AI_ShareSentientInfo(ai, s->ai, e->sentientRec, 3);
        else
          AI_NoticeSentient(ai, e->sentientRec, 3);
      }
      break;
    case 6:
    case 7:
      // The one noticed is whoever last hurt the originator, not the originator. Pain also marks
      // the attacker as sighted, which death does not.
      if (const gentity* a = EntHandle_Get(&s->lastAttacker))
        if (a->sentientRec) {
          if (kind == 6) AI_MarkSentientSighted(ai, a->sentientRec);
          AI_NoticeSentient(ai, a->sentientRec, kind == 6 ? 4 : 5);
        }
      break;
    case 11:
    case 13: {
      const Sentient* t = ShooterOrVehicle(s);
      if (!NoticedRecently(ai, t)) AI_NoticeSentient(ai, t, kind == 11 ? 9 : 11);
      break;
    }
    case 12: AIEvent_OnTeamGunshot(ai, s); break;
    default: break;
  }
}

// Handles kinds 16 to 18 only and makes no use of the line's points. Unlike a gunshot it does not
// ask whether the source was noticed recently, so each line event refreshes the notice.
void AIEvent_ReceiveLine(AIState* ai, gentity* originator, int32_t kind, const float*, const float*, const float*) {
  const Sentient* s = originator ? originator->sentientRec : nullptr;
  if (!s || (kind != 16 && kind != 17 && kind != 18)) return;
  const Sentient* t = ShooterOrVehicle(s);
  AI_MarkSentientSighted(ai, t);
  AI_NoticeSentient(ai, t, kind == 18 ? 13 : 12);
}

// The game's entrances: a kind of 0 is found by the event's name.
void G_AIPointEvent(gentity* source, int32_t kind, int32_t teamMask, const float* origin, const char* name) {
  // An unknown or null name gives -1, and the event is then dropped without an error.
  if (kind <= 0) kind = AIEvent_KindFromName(name);
  if (kind > 0) AIEvent_Broadcast(source, kind, teamMask, origin);
}

// A missile's impact along the line from its owner, heard by the owner's enemies.
void G_AIMissileImpactEvent(gentity* owner, int32_t kind, const float* from, const float* to) {
  // The mask of 0 is resolved from the owner's sentient, so an impact without an owner, or with
  // one that has no sentient, is heard by nobody.
  AIEvent_BroadcastAlongLine(owner, kind, 0, from, to);
}

void G_AILineEvent(gentity* source, int32_t teamMask, const float* start, const float* end, const char* name) {
  // The kind comes from the name alone. An unknown name is dropped quietly, whereas registering a
  // listener by an unknown name raises a script error.
  const int32_t kind = AIEvent_KindFromName(name);
  if (kind > 0) AIEvent_BroadcastAlongLine(source, kind, teamMask, start, end);
}
