// The enemy choice: friendliness, threat scores and the designer's threat bias groups.
#include "ai/nav/ai_threat.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_clients.h"
#include "ai/bots/bot_hooks.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/nav_pending.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/sentient.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/players/p_player_words.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_rules.h"
#include "game/shared/bg_shock.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "script/scr_string.h"

// Periodically picks the enemy of an AI from the sentients on hostile teams. AI_UpdateThreats
// filters the candidates, scores the rest with AI_ScoreThreat and hands the winner to
// Sentient_SetEnemy, while a script target can override the choice. Scores combine designer bias,
// awareness, distance and how many others already attack the target. The bias table is shared by
// all AIs and indexed by the threat's group first, then the rater's; INT_MIN in it means ignore
// and is kept out of ordinary scores.
ThreatBiasGroups g_threatBiasGroups;
int32_t aiTeamModeFFA;

namespace {

const gentity* OwnerOf(const gentity* e) { return e ? EntHandle_Get(&e->ownerHandle) : nullptr; }

bool IsBotAI(const AIState* ai) { return ai->head.entity && Bot_IsBotEntity(ai->head.entity); }

// Checks against the table size and not the group count, so a group that has not been added is
// still a valid index.
bool ValidGroup(int32_t g) { return g >= 0 && g < THREAT_BIAS_GROUP_MAX; }

int32_t Bias(const Sentient* threat, const Sentient* rater) {
  const int32_t a = threat->iThreatBiasGroupIndex, b = rater->iThreatBiasGroupIndex;
  return ValidGroup(a) && ValidGroup(b) ? g_threatBiasGroups.biases[a][b] : 0;
}

}  // namespace

// Bit n stands for team n. Teams 1 and 2 oppose each other, team 0 opposes everyone including
// itself, and other teams have no enemies unless the ffa mode is on.
int32_t AI_EnemyTeamMask(int32_t team) {
  constexpr int32_t kAll = -1;
  if (aiTeamModeFFA == 1) return kAll;
  switch (team) {
    case 0:
      return kAll;
    case 1:
      return 1 << 2;
    case 2:
      return 1 << 1;
    default:
      return 0;
  }
}

bool Sentient_IsFriendlyTo(const Sentient* a, const Sentient* b) {
  if (a == b) return true;
  const int32_t mask = AI_EnemyTeamMask(a->eTeam);
  // The range test comes first because it keeps the shift valid. The mask is that of a, so the
  // answer can depend on the order: a team 0 sentient finds a team 1 sentient hostile, while the
  // reverse check returns friendly.
  if (b->eTeam < 0 || b->eTeam >= 32 || !(mask & (1 << b->eTeam))) return true;
  const gentity* ea = a->ent;
  const gentity* eb = b->ent;
  if (!ea || !eb) return false;
  const gentity* oa = OwnerOf(ea);
  const gentity* ob = OwnerOf(eb);
  // On hostile teams, an owner and its possession, or two possessions of one owner, still count as
  // friends.
  return ob == ea || oa == eb || (oa && oa == ob);
}

// Must stay above zero, because AI_UpdateThreats divides by it.
int32_t AI_GetThreatUpdateInterval(const AIState* ai) {
  return ai->head.entity && ai->head.entity->gameClient ? 100 : 500;
}

bool AI_IsIgnoredThreat(const Sentient* a, const Sentient* b) {
  if (b->bIgnoreMe) return true;
  if (b->ent && (b->ent->entityState.stateFlags & 4u)) return true;
  if (const gentity* o = b->ent ? OwnerOf(b->ent) : nullptr)
    if (o->entityState.stateFlags & 4u) return true;
  // The candidate b is the threat and a the rater, hence the swapped arguments.
  return Bias(b, a) == ThreatBiasIgnore;
}

bool AI_IsThreatRecent(const AIState* ai, const Sentient* c, bool isEnemy) {
  const SentientInfo& info = ai->head.sentientInfo[Sentient_GetIndex(c)];
  const bool recent = level.time - info.lastNoticeTime < 10000;
  if (recent || !isEnemy) return recent;
  const float* o = c->ent->world.origin;
  // The stored point may be relative to what the target stood on.
  float known[3];
  AI_SentientInfoGetLastKnownPos(&info, known);
  const float d[3] = {o[0] - known[0], o[1] - known[1], o[2] - known[2]};
  // A current enemy not noticed for 10 seconds still counts as recent if it is within 64 units
  // (4096 squared) of its last known position and the two path nodes can see each other. The
  // caller must pass isEnemy only for a sentient with an entity, as its origin is read above.
  if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < 4096.0f) {
    Sentient* self = ai->head.sentient;
    pathnode* mine = self->claimedNode ? self->claimedNode : Sentient_GetNearestNode(self);
    pathnode* theirs = Sentient_GetNearestNode(const_cast<Sentient*>(c));
    if (mine && theirs) return PathNode_CanSeePair(mine, theirs);
  }
  return false;
}

int32_t AI_AttackerThreatTerm(const AIState* ai, const Sentient* c, bool isEnemy) {
  // The AI's own attack on its current enemy is not held against that enemy.
  const int32_t k = c->attackerCount - (isEnemy ? 1 : 0);
  int32_t term;
  // Spreads attackers over targets. Two other attackers cost 900 here and 300 in the other branch;
  // from seven on, the caps of 3000 and 1000 apply.
  if (ai->agentAIMark != 0) term = k * -450 < -3000 ? -3000 : k * -450;
  else term = k * -150 < -1000 ? -1000 : k * -150;
  const gentity* melee = EntHandle_Get(&c->synchedMeleeEnt);
  // Applied after the cap, so a target in a synched melee with someone else drops far below the
  // rest.
  if (melee && melee != ai->head.entity) term -= 10000;
  return term;
}

bool G_IsInShellshockKind1(const PlayerState* ps) {
  if (!(ps->moveFlags & MOVEF_SHOCKED)) return false;
  // The flag alone is not enough: a shock started at 1000 with duration 500 no longer counts at
  // 1500.
  if (level.time >= PS_Word(ps, PS_SHOCK_START_OFFSET) + PS_Word(ps, PS_SHOCK_DURATION_OFFSET)) return false;
  const ShellshockParams* p = BG_GetShellshockParams(PS_Word(ps, PS_SHOCK_INDEX_OFFSET));
  return p && p->screenType == 1;
}

// Returns INT_MIN only for an ignored pair. For example, a visible current enemy 500 units away
// with no bias, no other attackers and full health scores 1000 + 3200 + 500 = 4700.
int32_t AI_ScoreThreat(AIState* ai, const Sentient* c, float dist) {
  const Sentient* s = ai->head.sentient;
  const int32_t bias = Bias(c, s);
  if (bias == ThreatBiasIgnore) return INT_MIN;
  const bool isEnemy = c->ent && EntHandle_Get(&s->targetEnt) == c->ent;
  const SentientInfo& info = ai->head.sentientInfo[Sentient_GetIndex(c)];
  bool seen = info.visible != 0;
  // A bot sees an outlined target in its view cone even without a clear line.
  if (!seen && IsBotAI(ai) && c->ent)
    seen = Bot_IsTargetOutlined(ai, c->ent) && Bot_IsInViewCone(ai, c->ent);
  const bool aware = seen || AI_IsThreatRecent(ai, c, isEnemy);
  // Summed wide and saturated, so no sum can wrap into the ignore value.
  int64_t score = static_cast<int64_t>(bias) + c->iThreatBias + (seen ? 1000 : aware ? 500 : 0);
  if (dist < 2500.0f) {
    // Closeness grows with the square: 5000 at distance 0, 800 at 1500 and nothing from 2500 on.
    const float r = 2500.0f - dist;
    score += static_cast<int64_t>(std::floor(0.0008f * r * r + 0.5f));
  }
  score += AI_AttackerThreatTerm(ai, c, isEnemy);
  if (isEnemy && aware) {
    const gentity* e = c->ent;
    // Favours staying on the current enemy, more so when it is a client below 80% health.
    score += e->gameClient && static_cast<float>(e->health) < 0.8f * static_cast<float>(e->maxHealth) ? 1000 : 500;
  } else if (isEnemy) {
    score += 100;
  }
  // A dazed target (shock of the flash kind) is an easy one.
  if (const PlayerState* ps = c->ent ? G_EntityClientOrAgent(c->ent) : nullptr)
    if (G_IsInShellshockKind1(ps)) score += 200;
  if (score > INT_MAX) return INT_MAX;
  // The lower limit is one above INT_MIN, which stays reserved for ignored threats.
  if (score < static_cast<int64_t>(INT_MIN) + 1) return INT_MIN + 1;
  return static_cast<int32_t>(score);
}

void AI_UpdateThreats(AIState* ai) {
  Sentient* s = ai->head.sentient;
  if (!s || !ai->head.entity) return;
  const int32_t now = level.time;
  if (now < ai->head.nextThreatUpdateTime) return;
  const int32_t d = AI_GetThreatUpdateInterval(ai);
  int32_t next = ai->head.nextThreatUpdateTime + d;
  // After a late update, skip the missed slots but keep the AI's phase. With d 500, a due time of
  // 1100 and now at 2300, 1600 has passed, so next becomes 100 + 5 * 500 = 2600.
  if (next <= now) next = next % d + (now / d + 1) * d;
  ai->head.nextThreatUpdateTime = next;
  ai->head.useAltViewCone = 0;
  if (s->bIgnoreAll) {
    if (EntHandle_Get(&s->targetEnt)) Sentient_SetEnemy(s, nullptr, true);
    return;
  }
  gentity* scriptTarget = EntHandle_Get(&s->scriptTargetEnt);
  // A weight of exactly 1 takes the script target without looking at any candidate.
  if (scriptTarget && s->entityTargetThread == 1.0f) {
    Sentient_SetEnemy(s, scriptTarget, true);
    return;
  }
  const int32_t mask = AI_EnemyTeamMask(s->eTeam);
  // With no hostile teams the present enemy is left as it is.
  if (!mask) return;
  gentity* best = nullptr;
  int32_t bestScore = INT_MIN + 1;
  bool bestCurrent = false;
  const bool bot = IsBotAI(ai);
  for (Sentient* c = Sentient_FirstInTeamMask(mask); c; c = Sentient_NextInTeamMask(c, mask)) {
    if (!c->ent || Sentient_IsFriendlyTo(s, c)) continue;
    // Zero health rules out clients, vehicles and agents only; other entities remain candidates.
    if (c->ent->health <= 0 && (c->ent->gameClient || c->ent->vehicleInstance || c->ent->agentRec)) continue;
    // The animation-class agents do not take on vehicles.
    if (ai->agentAIMark != 0 && c->ent->entityState.kind == ET_VEHICLE) continue;
    // Reset before the filters, so a candidate they drop keeps this value, while a scored one gets
    // its score below.
    if (bot) Bot_SetLastSeenTime(s, c, AI_TIME_NEVER);
    const SentientInfo& info = ai->head.sentientInfo[Sentient_GetIndex(c)];
    if (info.lastNoticeTime <= 0 || AI_IsIgnoredThreat(s, c)) continue;
    float from[3];
    if (bot) Sentient_GetEyePosition(s, from);
    else std::memcpy(from, ai->head.entity->world.origin, 12);
    float known[3];
    AI_SentientInfoGetLastKnownPos(&info, known);
    const float dv[3] = {known[0] - from[0], known[1] - from[1], known[2] - from[2]};
    const float dist = std::sqrt(dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2]);
    // Current means seen or sighted within 10 seconds, or noticed within 10 seconds with a last
    // known position under 512 units away.
    const bool current = (info.lastVisibleTime && now - info.lastVisibleTime < 10000) ||
                         (info.lastSightingTime && now - info.lastSightingTime < 10000) ||
                         (dist < 512.0f && now - info.lastNoticeTime < 10000);
    if (bot) {
      int32_t avoid = 0;
      if (!Bot_IsThreatCandidate(s, c, &avoid)) {
        Bot_AvoidThreat(avoid, s, c);
        continue;
      }
    }
    if (!current && bestCurrent) continue;
    const int32_t score = AI_ScoreThreat(ai, c, dist);
    if (bot) Bot_SetLastSeenTime(s, c, score);
    if (score == INT_MIN) continue;
    // A current threat beats a merely remembered one whatever the scores: 900 and current replaces
    // 4000 and remembered. Once a current one is held, only a higher score replaces it.
    if (score > bestScore || (!bestCurrent && current)) {
      bestScore = score;
      bestCurrent = current;
      best = c->ent;
    }
  }
  ai->head.useAltViewCone = bestCurrent ? 1 : 0;
  // A bot hunting a remembered enemy keeps it while nothing scores higher.
  if (bot && best && BG_BotsOrAgentsEnabled() && Bot_KeepsRememberedThreat(ai, bestScore)) return;
  // A weight of 0.5 wins over a best score below 3500. With no candidate, bestScore is still
  // hugely negative, so a weight of 0 is enough.
  if (scriptTarget && s->entityTargetThread > static_cast<float>(bestScore) / 7000.0f) best = scriptTarget;
  // A null best clears the enemy.
  Sentient_SetEnemy(s, best, true);
}

void ThreatBias_Init() {
  std::memset(&g_threatBiasGroups, 0, sizeof(g_threatBiasGroups));
  // Slot 0 is the unnamed default group, so added groups start at index 1.
  g_threatBiasGroups.count = 1;
}

void ThreatBias_ResetGroups() { ThreatBias_Init(); }

void ThreatBias_Clear() {
  for (int32_t& name : g_threatBiasGroups.names)
    if (name) {
      ScrStringId id = static_cast<ScrStringId>(name);
      ScrStr_SetField(&id, 0);
      name = 0;
    }
  // Leaves count at 0, so ThreatBias_Init has to run before groups are added again, or the first
  // name would land in the default slot.
  std::memset(&g_threatBiasGroups, 0, sizeof(g_threatBiasGroups));
}

void ThreatBias_AddGroup(int32_t name) {
  ThreatBiasGroups& t = g_threatBiasGroups;
  // A full table or a known name makes this a no-op.
  if (t.count >= THREAT_BIAS_GROUP_MAX || AI_FindThreatBiasGroup(name) >= 0) return;
  ScrStringId id = 0;
  ScrStr_SetField(&id, static_cast<ScrStringId>(name));
  t.names[t.count++] = static_cast<int32_t>(id);
}

int32_t AI_FindThreatBiasGroup(int32_t name) {
  for (int32_t i = 0; i < g_threatBiasGroups.count && i < THREAT_BIAS_GROUP_MAX; ++i)
    if (g_threatBiasGroups.names[i] == name) return i;
  return -1;
}

int32_t ThreatBias_Get(int32_t a, int32_t b) {
  return ValidGroup(a) && ValidGroup(b) ? g_threatBiasGroups.biases[a][b] : 0;
}

// Here a is the threat's group and b the rater's: the value changes how b sees a, not the reverse.
void ThreatBias_Set(int32_t a, int32_t b, int32_t value) {
  if (ValidGroup(a) && ValidGroup(b)) g_threatBiasGroups.biases[a][b] = value;
}

void ThreatBias_SetIgnore(int32_t a, int32_t b) { ThreatBias_Set(a, b, ThreatBiasIgnore); }

void ThreatBias_SetAgainstAll(int32_t a, int32_t value) {
  // Covers all 16 slots, a itself included, so groups added later already have this bias towards
  // a.
  for (int32_t b = 0; b < THREAT_BIAS_GROUP_MAX; ++b) ThreatBias_Set(a, b, value);
}
