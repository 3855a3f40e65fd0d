// Scored node picks: request parsing, the evaluators and their shared terms, the selection.
#include "ai/bots/bot_node_pick.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/bots/agent.h"
#include "ai/bots/ai_state.h"
#include "game/players/p_game_client.h"
#include "ai/bots/bot_difficulty.h"
#include "ai/bots/bot_goal.h"
#include "ai/bots/bot_memory.h"
#include "ai/bots/bot_move_helpers.h"
#include "ai/bots/bot_think.h"
#include "ai/bots/bot_weapons.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/node_claim.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/sentient.h"
#include "core/math.h"
#include "core/strings.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_random.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"

namespace {

// Entity numbers from 0 to 2046 index g_entities; 2047 means that a request has no entity.
constexpr int32_t kNoEntity = 2047;
// Used for node searches when the request's entity is missing or has no clip mask, and for the bad
// place test.
constexpr int32_t kDefaultMask = 0x2820015;
constexpr int32_t kDeathEvent = 1;
// Remembered deaths older than this no longer count against a node in NearDeath.
constexpr int32_t kDeathMemoryMs = 60000;

// The position in this list is the type number, which also selects the row in kRows. A new type
// has to go into both at the same position.
const char* const kTypeNames[] = {"none",           "node_capture",     "node_protect",  "node_grenade_from",
                                  "node_grenade_target", "node_ambush", "node_sentry",   "node_traffic",
                                  "node_exposed",   "node_hide",        "node_hide_from", "node_combat",
                                  "node_camp",      "node_trap",        "node_aerial_target", "node_exposure_vis"};
// Position i stands for option bit 1 << i, so "strict_los" at position 4 gives 16. Reordering the
// names changes which BOT_PICK option a script sets.
const char* const kFlagNames[] = {"ignore_occupancy", "ignore_no_sky", "ignore_sky",
                                  "lenient",          "strict_los",    "dont_cross_islands"};

// Rounds to the nearest integer with halves going up, so 49.5 gives 50 and -2.5 gives -2. A plain
// cast would cut toward zero.
int32_t R(float x) { return static_cast<int32_t>(std::floor(x + 0.5f)); }
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
float ClampF(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
// A vector counts as given as soon as one component is not zero. A zeroed request therefore has no
// points, and a point exactly at the world origin counts as absent.
bool Given(const float* v) { return v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f; }

// The request's context, worked out once per scoring run.
struct Context {
  const BotNodePickRequest* r;
  gentity* ent;
  AIState* ai;
  Sentient* sentient;
  // Stays 0 without a sentient; the teammate terms then find nobody and the bad place test is
  // skipped.
  int32_t team;
  float origin[3];    // B
  pathnode* nearest;  // S
};
// Shared by all the terms below and filled by SetContext at the start of Bot_ScoreNodes. A score
// is only meaningful while this matches the request, and a second run overwrites it, so runs must
// not be nested.
Context g_ctx;

// Turns an index into a node, with null for -1 or anything out of range. Evaluators rely on this
// to treat a request without a node as "no node".
pathnode* Node(int32_t index) {
  return index >= 0 && index < PathNode_GetSpawnedCount() ? PathNode_FromIndex(index) : nullptr;
}

float Dist(const pathnode* n, const float* p) {
  float o[3];
  PathNode_GetOrigin(n, o);
  return Math_Vec3Distance(o, p);
}

float YawTo(const pathnode* n, const float* p) {
  float o[3], d[3];
  PathNode_GetOrigin(n, o);
  Math_Vec3Sub(p, o, d);
  return Math_VecToYaw(d);
}

float YawOf(const float* v) { return Math_VecToYaw(v); }

// Only teams 1 and 2 outside free-for-all have teammates here; the bot itself and inactive
// combatants are left out.
bool IsTeammate(const Sentient* s) {
  if (!s || !s->inUse || !s->ent || s == g_ctx.sentient) return false;
  if (g_ctx.team != 1 && g_ctx.team != 2) return false;
  if (aiTeamModeFFA || s->eTeam != g_ctx.team) return false;
  return Bot_IsActiveCombatant(s->ent);
}

bool TeammateNear(const pathnode* n, float r) {
  for (const Sentient& s : g_sentients) {
    if (!IsTeammate(&s)) continue;
    if (Dist(n, s.ent->world.origin) < r) return true;
  }
  return false;
}

// Scores 100 with no teammate within 500 units and falls as they come closer. Teammates at 200 and
// 400 units add 300 and 100, so the score is 60; a total of 1000 or more gives 0. Entities with an
// owner are not counted.
int32_t TeamSpacing(const pathnode* n) {
  float sum = 0.0f;
  for (const Sentient& s : g_sentients) {
    if (!IsTeammate(&s)) continue;
    const int32_t num = G_EntityNumber(s.ent);
    if (num >= 42 || EntHandle_Get(&s.ent->ownerHandle)) continue;
    const float d = Dist(n, s.ent->world.origin);
    if (d < 500.0f) sum += 500.0f - d;
  }
  sum = ClampF(sum, 0.0f, 1000.0f);
  return R((1000.0f - sum) / 1000.0f * 100.0f);
}

// A node without the danger bit gets the full 100. With it, the score drops by the bot's chance of
// avoiding such nodes: a chance of 0.75 leaves 25. Without an AI state there is no drop.
int32_t Danger(const pathnode* n) {
  if (!(n->botFlags & 1)) return 100;
  const float chance = g_ctx.ai ? Bot_GetDifficultyParam(g_ctx.ai, "avoidDangerousNodesChance") : 0.0f;
  return static_cast<int32_t>((1.0f - chance) * 100.0f);
}

// Grows with distance, from 0 at the point to 100 at r and beyond: 250 units out of 1000 give 25.
// Far runs the other way and gives 75 for the same node.
int32_t Near(const pathnode* n, const float* p, float r) { return Clamp(R(Dist(n, p) / r * 100.0f), 0, 100); }
// Clamped before the integer conversion: a range of 0 (an evasion radius below 1) gives an
// infinite or undefined quotient, which scores 0.
int32_t Far(const pathnode* n, const float* p, float r) {
  const float x = (1.0f - Dist(n, p) / r) * 100.0f;
  // The comparison is also false for an undefined quotient, so that case ends up at 0 before any
  // conversion to an integer.
  return x >= 0.0f ? R(std::min(x, 100.0f)) : 0;
}

int32_t Band(const pathnode* n, const float* p, float a, float b, float k) {
  const float d = Dist(n, p);
  int32_t v = 100;
  // A negative bound switches its side of the test off.
  if (a >= 0.0f && d < a)
    v = static_cast<int32_t>((a - d) / (a * k) * 100.0f);
  else if (b >= 0.0f && d > b)
    v = static_cast<int32_t>((d - b) / (b * k) * 100.0f);
  return Clamp(v, 0, 100);
}

// Clients and agents keep their player state in different records. Null means neither exists, and
// WeaponRange then scores 0.
const PlayerState* BotPlayerState() {
  if (!g_ctx.ent) return nullptr;
  if (g_ctx.ent->gameClient) return &g_ctx.ent->gameClient->playerState;
  if (g_ctx.ent->agentRec) return &g_ctx.ent->agentRec->ps;
  return nullptr;
}

// Peaks at 100 midway between the weapon's short and long range and falls to 0 at both ends. With
// ranges of 200 and 1000, distances of 400, 600 and 800 give 50, 100 and 50. The extra distance is
// added first, and a missing weapon scores 0.
int32_t WeaponRange(const pathnode* n, const float* p, float extra) {
  const PlayerState* ps = BotPlayerState();
  if (!ps) return 0;
  const uint32_t weapon = Bot_GetActiveWeapon(ps);
  if (!weapon) return 0;
  float shortRange = 0.0f, longRange = 0.0f;
  Bot_GetWeaponRanges(ps, weapon, &shortRange, &longRange);
  const float d = Dist(n, p) + extra;
  const float m = (shortRange + longRange) * 0.5f;
  if (d < shortRange) return 0;
  // If both ranges are equal the midpoint coincides with the short range, so the division is
  // skipped and that exact distance scores 100.
  if (d <= m) return m > shortRange ? static_cast<int32_t>((d - shortRange) / (m - shortRange) * 100.0f) : 100;
  if (d <= longRange) return longRange > m ? static_cast<int32_t>((1.0f - (d - m) / (longRange - m)) * 100.0f) : 0;
  return 0;
}

// Maps the cosine between the direction from node to point and v from -1..1 to 0..100, so a right
// angle scores 50.
int32_t Facing(const pathnode* n, const float* p, const float* v) {
  float o[3], d[3];
  PathNode_GetOrigin(n, o);
  Math_Vec3Sub(p, o, d);
  Math_Vec3Normalize(d);
  return R((Math_Vec3Dot(d, v) + 1.0f) * 0.5f * 100.0f);
}

// High for nodes that are hardly exposed in layer 4, the value a "prone" request also uses. An
// exposure of 0 gives 100, 65 gives 50, and 130 or more gives 0.
int32_t LowProne(const pathnode* n) {
  return R((130.0f - Clamp(PathNode_GetMaxExposure(n, 4), 0, 130)) / 130.0f * 100.0f);
}
// Less summed exposure scores higher: a sum of 192 gives 75, and 768 or more gives 0.
int32_t OpenAll(const pathnode* n) {
  return R((1.0f - std::min(PathNode_SumExposureInArc(n, 0.0f, 180.0f, 8), 768) / 768.0f) * 100.0f);
}
// Looks at the arc opposite to yaw and rewards little exposure there, so a bot facing along yaw is
// less open from behind. A sum of 64 gives 75.
int32_t OpenBehindYaw(const pathnode* n, float yaw) {
  return R((1.0f - std::min(PathNode_SumExposureInArc(n, yaw + 180.0f, 157.0f, 8), 256) / 256.0f) * 100.0f);
}
// The same rear side as OpenBehindYaw, but with a narrower arc and the layers chosen for this
// node. A negative sum counts as full cover.
int32_t CoverBehindYaw(const pathnode* n, float yaw) {
  const int32_t sum = PathNode_SumExposureInArc(n, yaw + 180.0f, 90.0f, Bot_GetNodeExposureLayers(n));
  if (sum < 0) return 100;
  return 100 - Clamp(sum, 0, 100);
}
// Every unit of exposure in the arc around yaw costs 12.5 points, so a sum of 2 gives 75 and 8 or
// more gives 0.
int32_t NarrowYaw(const pathnode* n, float yaw) {
  return R((8.0f - Clamp(PathNode_SumExposureInArc(n, yaw, 25.0f, 4), 0, 8)) * 0.125f * 100.0f);
}
// Rewards exposure along yaw, the opposite of NarrowYaw but in another layer: a sum of 15 gives
// 50, and 30 or more gives 100.
int32_t ViewYaw(const pathnode* n, float yaw) {
  return R(Clamp(PathNode_SumExposureInArc(n, yaw, 25.0f, 2), 0, 30) / 30.0f * 100.0f);
}
int32_t ReachYaw(const pathnode* n, float yaw) {
  return R(std::min(PathNode_GetMaxExposureInArc(n, yaw, 23.0f, 8), 255) / 255.0f * 100.0f);
}
// Ranges over 0..10 rather than 0..100, so its weight in a sum is small. ScoreCamp mainly uses it
// to reject nodes that are open behind.
int32_t BackWallYaw(const pathnode* n, float yaw) {
  return 10 - Clamp(PathNode_GetMaxExposureInArc(n, yaw + 180.0f, 90.0f, 4), 0, 10);
}
// Measures exposure on the side of the node that faces away from p. Each unit costs 10 points, so
// 3 gives 70.
int32_t AwayFrom(const pathnode* n, const float* p, int32_t layers) {
  float o[3], d[3];
  PathNode_GetOrigin(n, o);
  Math_Vec3Sub(o, p, d);
  return 100 - 10 * Clamp(PathNode_GetExposureToward(n, YawOf(d), layers), 0, 10);
}
// Counts q and the nodes linked to it that can see n, with ten or more counting as full marks;
// four of them give 40. Without q the score is 0.
int32_t SeenBy(const pathnode* n, const pathnode* q) {
  if (!q) return 0;
  int32_t count = PathNode_CanSee(q, n) ? 1 : 0;
  for (int32_t i = 0; i < q->totalLinkCount; ++i)
    if (const pathnode* m = Node(q->links[i].nodeNum))
      if (PathNode_CanSee(m, n)) ++count;
  return R(std::min(count, 10) / 10.0f * 100.0f);
}
// Whole seconds since the last visit, capped at 60, so 30 seconds give 50. Ignoring occupancy
// removes the term's influence by giving every node 100.
int32_t GoalAge(const pathnode* n) {
  if (g_ctx.r->options & BOT_PICK_IGNORE_OCCUPANCY) return 100;
  int32_t age = (level.time - Bot_GetNodeVisitTime(n)) / 1000;
  age = Clamp(age, 0, 60);
  return R(static_cast<float>(age) / 60.0f * 100.0f);
}
bool RecentGoal(const pathnode* n, int32_t seconds) {
  if (g_ctx.r->options & BOT_PICK_IGNORE_OCCUPANCY) return false;
  const int32_t t = Bot_GetNodeVisitTime(n);
  // A visit time of 0 means no visit is recorded, so such a node is not treated as recent.
  return t > 0 && level.time - t <= seconds * 1000;
}
bool SeesPoint(const pathnode* n, const float* p, int32_t layers) { return PathNode_IsPointWithinExposure(n, p, layers); }
bool SeenFromNodeOrLinks(const pathnode* q, const pathnode* n) { return q && PathNode_CanSeeFromNodeOrLinks(q, n); }

// True if the node lies in a bad place for the bot's team or within r of a death the bot still
// remembers. The memory part needs an AI state.
bool NearDeath(const pathnode* n, float r) {
  if (g_ctx.team > 0 && AI_IsNodeInBadPlace(n, kDefaultMask, 1 << g_ctx.team, g_ctx.ai)) return true;
  if (!g_ctx.ai) return false;
  float o[3];
  PathNode_GetOrigin(n, o);
  BotMemoryWalk walk;
  Bot_InitMemoryWalk(&walk);
  const int32_t oldest = level.time - kDeathMemoryMs;
  // In the first minute of a level the cutoff would be 0 or negative, so it is raised to 1.
  while (const BotMemoryEvent* e = Bot_NextMemoryEvent(g_ctx.ai, 0, oldest > 0 ? oldest : 1, &walk))
    if (e->kind == kDeathEvent && Math_Vec3DistanceSq(e->position2, o) < r * r) return true;
  return false;
}

bool SkyNear(const pathnode* n, bool wantSky) {
  // Whether the node or a node linked within 100 units has (wantSky) or lacks the sky bit.
  if (PathNode_IsOpenToSky(n) == wantSky) return true;
  for (int32_t i = 0; i < n->totalLinkCount; ++i) {
    if (n->links[i].dist > 100.0f) continue;
    if (const pathnode* m = Node(n->links[i].nodeNum))
      if (PathNode_IsOpenToSky(m) == wantSky) return true;
  }
  return false;
}

// A generous box around the owner: less than twice its height vertically and less than four times
// its half width horizontally. A half width of 15 blocks nodes closer than 60 units.
bool OwnerStandsOn(const pathnode* n) {
  if (!g_ctx.ent) return false;
  const gentity* owner = EntHandle_Get(&g_ctx.ent->ownerHandle);
  if (!owner) return false;
  float o[3];
  PathNode_GetOrigin(n, o);
  const float height = owner->world.box.halfSize[2] * 2.0f;
  const float radius = owner->world.box.halfSize[0];
  const float dx = o[0] - owner->world.origin[0], dy = o[1] - owner->world.origin[1];
  return std::fabs(o[2] - owner->world.origin[2]) < 2.0f * height && dx * dx + dy * dy < 16.0f * radius * radius;
}

// The hard rejections shared by most evaluators. Linked, parented, begin and end nodes are refused
// whatever the options say; the options only affect the occupancy and sky tests.
bool Unusable(pathnode* n) {
  if (PathNode_TestLinkedFlag2(n) || PathNode_GetParent(n) || PathNode_IsBeginOrEndNode(n)) return true;
  for (int32_t k = 0; k < 2; ++k) {
    // A negative entry ends the claim group, so a second slot after it is not looked at.
    if (n->claimGroup[k] < 0) break;
    if (const pathnode* m = Node(n->claimGroup[k]))
      if (PathNode_IsBeginOrEndNode(m)) return true;
  }
  const uint32_t o = g_ctx.r->options;
  if (!(o & BOT_PICK_IGNORE_OCCUPANCY)) {
    // The claim test that takes nothing from its holders: scoring must not evict anyone.
    if (g_ctx.sentient && !PathNode_IsFreeFor(n, g_ctx.sentient)) return true;
    if (OwnerStandsOn(n)) return true;
  }
  if ((o & BOT_PICK_IGNORE_SKY) && SkyNear(n, true)) return true;
  if ((o & BOT_PICK_IGNORE_NO_SKY) && SkyNear(n, false)) return true;
  return false;
}

// Compares the node's zone with that of the bot's nearest node. Without a nearest node there is
// nothing to compare, and nothing counts as crossing.
bool CrossesIslands(const pathnode* n) {
  const pathnode* q = g_ctx.nearest;
  if (!q) return false;
  // A map without zones has no islands to cross; on one with zones a node outside every zone
  // (zone byte 255) is across one.
  const int32_t zones = PathNode_GetZoneCount();
  if (zones <= 0) return false;
  const int32_t zn = PathNode_GetZone(n);
  if (zn >= zones) return true;
  const int32_t zq = PathNode_GetZone(q);
  // Two different zones count as separate islands only if at least one of them carries flag 8.
  if (zq < zones && zq != zn && (PathNode_ZoneNodeHasFlag8(zq) || PathNode_ZoneNodeHasFlag8(zn))) return true;
  return false;
}

// Applies only when the script asked for it, and is then stricter than CrossesIslands: the node
// must also see the bot's nearest node.
bool IslandRule(const pathnode* n) {
  if (!(g_ctx.r->options & BOT_PICK_DONT_CROSS_ISLANDS)) return false;
  return CrossesIslands(n) || (g_ctx.nearest && !PathNode_CanSee(n, g_ctx.nearest));
}

// ---- Evaluators ----

int32_t ScoreCapture(pathnode* n, const BotNodePickRequest* r) {
  const pathnode* q = Node(r->node);
  if (Unusable(n) || NearDeath(n, 32.0f)) return 0;
  // The objective is optional. When given, the node must see it and be visible from the
  // objective's node or one of that node's links.
  if (Given(r->point) && (!q || !SeenFromNodeOrLinks(q, n) || !SeesPoint(n, r->point, Bot_GetNodeExposureLayers(n))))
    return 0;
  // The base score can reach 670: 100 each for low profile and openness, 200 each for spacing and
  // danger, and 70 for age. The terms for the two points come on top.
  int32_t s = LowProne(n) + OpenAll(n) + R(2.0f * TeamSpacing(n)) + R(0.7f * GoalAge(n)) + R(2.0f * Danger(n));
  if (Given(r->point)) s += R(2.0f * SeenBy(n, q)) + R(0.3f * Near(n, r->point, 1000.0f));
  if (Given(r->point2)) {
    const pathnode* q2 = Node(Bot_FindRequestNode(r, r->point2));
    const float yaw = YawOf(r->point2);
    s += R(2.0f * SeenBy(n, q2)) + R(0.7f * Near(n, r->point2, 1000.0f)) + OpenBehindYaw(n, yaw) +
         CoverBehindYaw(n, yaw) + NarrowYaw(n, yaw);
  }
  return s;
}

// All the conditions below must hold or the node scores 0. Among the terms, avoiding danger weighs
// most, with up to 300 points.
int32_t ScoreProtect(pathnode* n, const BotNodePickRequest* r) {
  const pathnode* q = Node(r->node);
  if (!q || RecentGoal(n, 5) || PathNode_GetTraffic(n) != 0 || !SeenFromNodeOrLinks(q, n) ||
      !SeesPoint(n, r->point, Bot_GetNodeExposureLayers(n)) || Unusable(n) || NearDeath(n, 500.0f) ||
      TeammateNear(n, 100.0f) || ((r->options & BOT_PICK_STRICT_LOS) && !PathNode_CanSee(q, n)))
    return 0;
  const float yaw = YawTo(n, r->point);
  return R(0.5f * NarrowYaw(n, yaw)) + CoverBehindYaw(n, yaw) + R(3.0f * Danger(n)) + R(0.5f * LowProne(n)) +
         GoalAge(n) + TeamSpacing(n) + R(1.2f * Near(n, r->point, 1000.0f)) + R(2.0f * SeenBy(n, q)) +
         R(2.0f * OpenBehindYaw(n, yaw)) + R(1.2f * WeaponRange(n, r->point, 0.0f));
}

// Needs a clear view between the node, the target's node and the bot's nearest node. Claims and
// remembered deaths are not checked here.
int32_t ScoreGrenadeFrom(pathnode* n, const BotNodePickRequest* r) {
  const pathnode* q = Node(r->node);
  if (!q || !SeesPoint(n, r->point, 7) || !PathNode_CanSee(q, n) || (g_ctx.nearest && !PathNode_CanSee(n, g_ctx.nearest)))
    return 0;
  return R(0.4f * SeenBy(n, q)) + Band(n, r->point, 550.0f, 550.0f, 2.0f) + Far(n, g_ctx.origin, 1000.0f);
}

int32_t ScoreGrenadeTarget(pathnode* n, const BotNodePickRequest* r) {
  // A landing node must be at least 300 units from the bot, seen from both ends, and open to the
  // bot's own position in layer 1.
  const pathnode* q = Node(r->node);
  if (!q || Dist(n, g_ctx.origin) < 300.0f || !SeesPoint(n, r->point, 7) || !PathNode_CanSee(n, q) ||
      (g_ctx.nearest && !PathNode_CanSee(n, g_ctx.nearest)) || !SeesPoint(n, g_ctx.origin, 1))
    return 0;
  return Far(n, r->point, 1000.0f) + R(0.5f * AwayFrom(n, g_ctx.origin, 1));
}

// Takes untravelled nodes that see the point and are seen from its node. The point's own node is
// excluded, so the bot waits beside the spot and not on it.
int32_t ScoreAmbush(pathnode* n, const BotNodePickRequest* r) {
  const pathnode* q = Node(r->node);
  if (!q || NearDeath(n, 500.0f) || Unusable(n) || PathNode_GetTraffic(n) != 0 || TeammateNear(n, 100.0f) || n == q ||
      !PathNode_CanSee(q, n) || !SeesPoint(n, r->point, Bot_GetNodeExposureLayers(n)))
    return 0;
  const float yaw = YawTo(n, r->point);
  return R(1.5f * CoverBehindYaw(n, yaw)) + R(0.75f * WeaponRange(n, r->point, 0.0f)) + R(2.5f * Danger(n)) +
         R(1.5f * LowProne(n)) + GoalAge(n) + NarrowYaw(n, YawOf(r->point)) + OpenBehindYaw(n, yaw);
}

int32_t ScoreSentry(pathnode* n, const BotNodePickRequest* r) {
  const pathnode* q = Node(r->node);
  if (!q || NearDeath(n, 500.0f) || Unusable(n) || TeammateNear(n, 100.0f) || n == q || !PathNode_CanSee(q, n) ||
      !SeesPoint(n, r->point, Bot_GetNodeExposureLayers(n)))
    return 0;
  const float yaw = YawTo(n, r->point);
  return R(2.0f * CoverBehindYaw(n, yaw)) + OpenBehindYaw(n, yaw) + Band(n, r->point, 800.0f, 1300.0f, 0.5f) +
         R(2.0f * Danger(n));
}

int32_t ScoreTraffic(pathnode* n, const BotNodePickRequest*) {
  return R(Clamp(PathNode_GetTraffic(n), 0, 255) / 255.0f * 100.0f);
}

int32_t ScoreExposed(pathnode* n, const BotNodePickRequest*) {
  return R(Clamp(PathNode_GetMaxExposure(n, 4), 0, 255) / 255.0f * 100.0f);
}

int32_t ScoreHide(pathnode* n, const BotNodePickRequest*) {
  // The bot's nearest node must be visible from the candidate or one of its links; then nodes
  // close to the bot with little exposure win.
  if (NearDeath(n, 500.0f) || Unusable(n) || RecentGoal(n, 10) || IslandRule(n) || PathNode_GetTraffic(n) != 0 ||
      TeammateNear(n, 100.0f) || (g_ctx.nearest && !PathNode_CanSeeFromNodeOrLinks(n, g_ctx.nearest)))
    return 0;
  return R(2.0f * Danger(n)) + Far(n, g_ctx.origin, 1000.0f) + OpenAll(n) + LowProne(n);
}

int32_t ScoreHideFrom(pathnode* n, const BotNodePickRequest* r) {
  const pathnode* q = Node(r->node);
  if (!q) return 0;
  float qo[3];
  PathNode_GetOrigin(q, qo);
  // A node whose layer 4 exposure reaches the threat's node is refused outright, as even the
  // lowest stance would be seen there.
  if (NearDeath(n, 500.0f) || Unusable(n) || RecentGoal(n, 10) || IslandRule(n) || SeesPoint(n, qo, 4)) return 0;
  float away[3];
  Math_Vec3Sub(g_ctx.origin, qo, away);
  Math_Vec3Normalize(away);
  return (PathNode_CanSee(n, q) ? 0 : 100) + Facing(n, g_ctx.origin, away) + R(2.5f * Danger(n)) +
         NarrowYaw(n, YawTo(n, qo)) + Far(n, g_ctx.origin, static_cast<float>(r->value));
}

// Finds where the enemy is taken to be. For a sentient target this is the last known position, so
// the score does not use knowledge the bot lacks; for other targets it is the true origin. Without
// a target the request's node is used.
bool CombatTarget(const BotNodePickRequest* r, float* out) {
  if (g_ctx.ai && g_ctx.sentient) {
    if (gentity* e = EntHandle_Get(&g_ctx.sentient->targetEnt)) {
      if (e->sentientRec) {
        AI_SentientInfoGetLastKnownPos(&g_ctx.ai->head.sentientInfo[Sentient_GetIndex(e->sentientRec)], out);
        return true;
      }
      Math_Vec3Copy(e->world.origin, out);
      return true;
    }
  }
  const pathnode* q = Node(r->node);
  if (!q) return false;
  PathNode_GetOrigin(q, out);
  return true;
}

int32_t ScoreCombat(pathnode* n, const BotNodePickRequest* r) {
  const pathnode* q = Node(r->node);
  float t[3];
  if (!CombatTarget(r, t)) return 0;
  // The node must see the reference node, yet layer 4 must not be open to the enemy's position.
  if (NearDeath(n, 500.0f) || Unusable(n) || RecentGoal(n, 10) || (q && !PathNode_CanSee(n, q)) || !q ||
      SeesPoint(n, t, 4) || CrossesIslands(n))
    return 0;
  // The 256 units are added to the distance before it is rated. With ranges of 200 and 1000 the
  // best node is therefore 344 units away, and a node out of range is refused.
  const int32_t range = WeaponRange(n, t, 256.0f);
  if (range == 0) return 0;
  return range + NarrowYaw(n, YawTo(n, t)) + R(2.0f * Danger(n)) + Far(n, g_ctx.origin, static_cast<float>(r->value));
}

// Finds a spot to watch along a direction: the point is read here as a vector, not as a position.
// The lenient option lowers the limits on deaths, traffic, reach and view, and drops the tests for
// recent visits and for the wall behind.
int32_t ScoreCamp(pathnode* n, const BotNodePickRequest* r) {
  const bool lenient = (r->options & BOT_PICK_LENIENT) != 0;
  const float yaw = YawOf(r->point);
  if (NearDeath(n, lenient ? 100.0f : 500.0f) || Unusable(n) || (!lenient && RecentGoal(n, 10)) ||
      PathNode_GetTraffic(n) > (lenient ? 5 : 1) || TeammateNear(n, 100.0f))
    return 0;
  const int32_t reach = R(2.0f * ReachYaw(n, yaw));
  const int32_t view = ViewYaw(n, yaw);
  const int32_t wall = R(2.0f * BackWallYaw(n, yaw));
  // Reach is doubled before it is compared, so a strict request needs a ReachYaw of at least 10
  // and a lenient one at least 4.
  if (reach < (lenient ? 8 : 20) || view < (lenient ? 20 : 50) || (!lenient && wall == 0)) return 0;
  return wall + CoverBehindYaw(n, yaw) + R(2.0f * Danger(n)) + GoalAge(n) + NarrowYaw(n, yaw) + OpenBehindYaw(n, yaw) +
         reach + view;
}

int32_t ScoreTrap(pathnode* n, const BotNodePickRequest* r) {
  const pathnode* q = Node(r->node);
  // For this type value holds a second node index and not a distance; the trap must cover that
  // node.
  const pathnode* v = Node(r->value);
  if (!v || n == q || n == v || Unusable(n) || RecentGoal(n, 10) || TeammateNear(n, 100.0f) || NearDeath(n, 500.0f))
    return 0;
  float vo[3], no[3];
  PathNode_GetOrigin(v, vo);
  PathNode_GetOrigin(n, no);
  // Exposure toward the watched node counts in steps of 100 units, so an exposure of 3 covers a
  // node up to 300 units away.
  const float reach = 100.0f * PathNode_GetMaxExposureInArc(n, YawTo(n, vo), 0.0f, 4);
  if (Math_Vec3DistanceSq(no, vo) > reach * reach) return 0;
  return R(2.0f * LowProne(n)) + R((1.0f - Clamp(PathNode_GetTraffic(n), 0, 255) / 255.0f) * 100.0f) +
         R(2.0f * Danger(n)) + SeenBy(n, q);
}

int32_t ScoreAerialTarget(pathnode* n, const BotNodePickRequest*) {
  int32_t c = PathNode_IsOpenToSky(n) ? 1 : 0;
  const int32_t links = n->activeLinkCount > 0 ? n->activeLinkCount : 0;
  for (int32_t i = 0; i < links && i < n->totalLinkCount; ++i)
    if (const pathnode* m = Node(n->links[i].nodeNum))
      if (PathNode_IsOpenToSky(m)) ++c;
  // The second term is the share of the node and its active links that are open to the sky: the
  // node plus two of four links give 3 of 5, or 60. Adding 1 also keeps the divisor above 0 for a
  // node without links.
  return R(0.8f * R(Clamp(PathNode_GetMaxExposure(n, 1), 0, 130) / 130.0f * 100.0f)) +
         R(static_cast<float>(c) / static_cast<float>(links + 1) * 100.0f);
}

int32_t ScoreExposureVis(pathnode* n, const BotNodePickRequest* r) {
  // For this type r->node carries the layer bits set by the parser (1, 2 or 4), not a node index.
  return SeesPoint(n, r->point, r->node) ? 100 : 0;
}

using Evaluator = int32_t (*)(pathnode*, const BotNodePickRequest*);
// When filter is set, Bot_ScoreNodes replaces the request's node with the one found near its
// point. The other rows keep the node as parsed, because it comes from the script or means
// something else.
struct BotNodePickRow {
  Evaluator score;
  bool filter;
};
// Indexed by type number in the same order as kTypeNames. Row 0 has no evaluator, so the type must
// be checked to be 1..15 before the call.
const BotNodePickRow kRows[16] = {
    {nullptr, false},           {ScoreCapture, true},    {ScoreProtect, true},  {ScoreGrenadeFrom, true},
    {ScoreGrenadeTarget, true}, {ScoreAmbush, true},     {ScoreSentry, true},   {ScoreTraffic, false},
    {ScoreExposed, false},      {ScoreHide, false},      {ScoreHideFrom, false}, {ScoreCombat, false},
    {ScoreCamp, false},         {ScoreTrap, false},      {ScoreAerialTarget, false}, {ScoreExposureVis, false},
};

void SetContext(const BotNodePickRequest* r) {
  // Clearing first keeps the last run's bot out of this one. Without a live entity the pointers
  // stay null, and the terms use their neutral results.
  g_ctx = {};
  g_ctx.r = r;
  if (r->entity >= 0 && r->entity < kNoEntity && g_entities[r->entity].isLive) {
    g_ctx.ent = &g_entities[r->entity];
    g_ctx.ai = Bot_GetAIState(g_ctx.ent);
    g_ctx.sentient = g_ctx.ent->sentientRec;
    Math_Vec3Copy(g_ctx.ent->world.origin, g_ctx.origin);
  }
  if (g_ctx.sentient) {
    g_ctx.team = Sentient_GetTeam(g_ctx.sentient);
    g_ctx.nearest = Sentient_GetNearestNode(g_ctx.sentient);
  }
}

// Highest score first. Equal scores may come out in any order, which is fine before a random draw;
// Bot_RankScoredNodes uses a stable sort instead.
void SortByScore(BotScoredNode* e, int32_t n) {
  std::sort(e, e + n, [](const BotScoredNode& a, const BotScoredNode& b) { return a.score > b.score; });
}

// Returns false so that callers can raise and leave in one statement; in the functions that return
// a count or status it becomes 0.
bool ScriptError() {
  Scr_RaiseError();
  return false;
}

// A missing or undefined argument leaves the vector as it was. In a fresh request that is zero,
// which Given treats as absent.
int32_t ArgVectorIfGiven(int32_t i, float* out) {
  if (i >= Scr_ArgCount() || Scr_ArgType(i) == SCR_UNDEFINED) return 0;
  Scr_ArgVector(i, out);
  return 1;
}

bool ArgNodeIndex(int32_t i, int32_t* out) {
  if (i >= Scr_ArgCount()) return ScriptError();
  const ScrValue* v = Scr_ArgValue(i);
  if (!v || v->type != SCR_OBJECT || Scr_GetObjectKind(v->u.objectValue) != SCR_KIND_ENTITY) return ScriptError();
  // The reference packs the class into the upper 16 bits and the index into the lower 16, so
  // 0x00020007 would be class 2, index 7.
  const uint32_t ref = Scr_ObjectToEntityRef(v->u.objectValue);
  if ((ref >> 16) != SCR_CLASS_PATHNODE) return ScriptError();
  const int32_t index = static_cast<int32_t>(ref & 0xffffu);
  if (index >= PathNode_GetSpawnedCount()) return ScriptError();
  *out = index;
  return true;
}

}  // namespace

int32_t Bot_NodePickTypeFromName(const char* name) {
  if (!name) return 0;
  // Starts at 1, so "none" gives 0 just as an unknown name does, and callers have one value to
  // reject.
  for (int32_t i = 1; i < 16; ++i)
    if (I_CompareNoCase(name, kTypeNames[i]) == 0) return i;
  return 0;
}

uint32_t Bot_NodePickFlagFromName(const char* name) {
  if (!name) return 0;
  for (int32_t i = 0; i < 6; ++i)
    if (I_CompareNoCase(name, kFlagNames[i]) == 0) return 1u << i;
  return 0;
}

void Bot_InitNodePickRequest(AIState* ai, int32_t type, BotNodePickRequest* out) {
  std::memset(out, 0, sizeof(*out));
  out->entity = ai && ai->head.entity ? G_EntityNumber(ai->head.entity) : kNoEntity;
  out->type = type;
  // Zero is a valid node index, so "no node" has to be set after the memset.
  out->node = -1;
}

// Fills out with the nodes of a script array, scores at 0, and returns their number. An empty or
// oversized array, or an element that is not an ordinary path node, raises an error and returns 0;
// out may be partly filled by then.
int32_t Bot_ReadNodeArray(BotScoredNode* out, int32_t argIndex) {
  if (argIndex >= Scr_ArgCount()) return ScriptError();
  const ScrValue* v = Scr_ArgValue(argIndex);
  if (!v || v->type != SCR_OBJECT || Scr_GetObjectKind(v->u.objectValue) != SCR_KIND_ARRAY) return ScriptError();
  // One slot more than allowed, so that an array that is one too long shows up in the count and is
  // refused, not silently cut short.
  static ScrVariableId ids[BOT_PICK_MAX_CANDIDATES + 1];
  int32_t count = 0, failPos = 0, failTag = 0;
  if (!Scr_ArrayToObjects(v->u.objectValue, BOT_PICK_MAX_CANDIDATES + 1, ids, &count, &failPos, &failTag))
    return ScriptError();
  if (count == 0 || count > BOT_PICK_MAX_CANDIDATES) return ScriptError();
  const int32_t limit = PathNode_GetOrdinaryCount();
  for (int32_t i = 0; i < count; ++i) {
    if (Scr_GetObjectKind(ids[i]) != SCR_KIND_ENTITY) return ScriptError();
    const uint32_t ref = Scr_ObjectToEntityRef(ids[i]);
    const int32_t index = static_cast<int32_t>(ref & 0xffffu);
    if ((ref >> 16) != SCR_CLASS_PATHNODE || index >= limit) return ScriptError();
    out[i] = {index, 0};
  }
  return count;
}

// Reads the type name at argument i, then the arguments that type needs, then option names to the
// end. Returns 1 on success and 0 after a raised error, when the request may be half filled and
// must not be used.
int32_t Bot_ParseNodePickRequest(AIState* ai, int32_t i, BotNodePickRequest* r) {
  if (i >= Scr_ArgCount()) return ScriptError();
  const int32_t t = Bot_NodePickTypeFromName(Scr_ArgText(i));
  if (t < 1 || t > 15) return ScriptError();
  Bot_InitNodePickRequest(ai, t, r);
  int32_t o = i + 2;
  switch (t) {
    case BOT_PICK_CAPTURE:
      // Both capture points may be undefined, but their places are fixed: options start at i + 3
      // even when no point is given.
      ArgVectorIfGiven(i + 1, r->point);
      ArgVectorIfGiven(i + 2, r->point2);
      o = i + 3;
      break;
    case BOT_PICK_TRAFFIC:
    case BOT_PICK_EXPOSED:
    case BOT_PICK_HIDE:
    case BOT_PICK_AERIAL_TARGET:
      o = i + 1;
      break;
    case BOT_PICK_HIDE_FROM:
    case BOT_PICK_COMBAT:
      // A plain 0, because ArgNodeIndex has already raised the error.
      if (!ArgNodeIndex(i + 1, &r->node)) return 0;
      if (i + 2 >= Scr_ArgCount()) return ScriptError();
      r->value = Scr_ArgInt(i + 2);
      if (r->value == 0) return ScriptError();  // the range divides the distance score
      o = i + 3;
      break;
    case BOT_PICK_TRAP:
      if (!ArgNodeIndex(i + 1, &r->node) || !ArgNodeIndex(i + 2, &r->value)) return 0;
      o = i + 3;
      break;
    case BOT_PICK_EXPOSURE_VIS: {
      if (i + 2 >= Scr_ArgCount()) return ScriptError();
      Scr_ArgVector(i + 1, r->point);
      const char* stance = Scr_ArgText(i + 2);
      // The stance is stored as a layer bit in the node field, where ScoreExposureVis picks it up.
      if (I_CompareNoCase(stance, "stand") == 0) r->node = 1;
      else if (I_CompareNoCase(stance, "crouch") == 0) r->node = 2;
      else if (I_CompareNoCase(stance, "prone") == 0) r->node = 4;
      else return ScriptError();
      o = i + 3;
      break;
    }
    default:
      if (i + 1 >= Scr_ArgCount()) return ScriptError();
      Scr_ArgVector(i + 1, r->point);
      o = i + 2;
      break;
  }
  // Undefined arguments are skipped so that scripts can leave options out, but a misspelled name
  // is an error.
  for (int32_t k = o; k < Scr_ArgCount(); ++k) {
    if (Scr_ArgType(k) == SCR_UNDEFINED) continue;
    const uint32_t bit = Bot_NodePickFlagFromName(Scr_ArgText(k));
    if (!bit) return ScriptError();
    r->options |= bit;
  }
  // A node either has the sky bit or lacks it, so the two options together would reject every
  // node.
  if ((r->options & BOT_PICK_IGNORE_NO_SKY) && (r->options & BOT_PICK_IGNORE_SKY)) return ScriptError();
  return 1;
}

// Uses the nearest node found with the entity's clip mask. If there is none, it falls back to the
// closest of up to 64 nodes within 192 units, and returns -1 if that is empty too.
int32_t Bot_FindRequestNode(const BotNodePickRequest* r, const float* p) {
  int32_t mask = kDefaultMask;
  if (r->entity >= 0 && r->entity < kNoEntity && g_entities[r->entity].isLive && g_entities[r->entity].moveClipMask)
    mask = static_cast<int32_t>(g_entities[r->entity].moveClipMask);
  if (pathnode* n = PathNode_FindNearest(p, mask, nullptr)) return PathNode_GetIndex(n);
  NodeQueryHit hits[64];
  const int32_t count = PathNode_GetNodesInRadius(p, nullptr, 192.0f, 64.0f, hits, 64, -1);
  int32_t best = -1;
  float bestSq = 0.0f;
  for (int32_t i = 0; i < count; ++i)
    if (best < 0 || hits[i].distSq < bestSq) best = PathNode_GetIndex(hits[i].node), bestSq = hits[i].distSq;
  return best;
}

// Depends on the context left by Bot_ScoreNodes, so it must run after that has set it up for the
// same request. Negative totals become 0, which the picks treat as unusable.
int32_t Bot_ScoreNode(int32_t node, const BotNodePickRequest* r) {
  if (r->type < 1 || r->type > 15) return 0;
  pathnode* n = Node(node);
  if (!n) return 0;
  const int32_t s = kRows[r->type].score(n, r);
  return s > 0 ? s : 0;
}

void Bot_ScoreNodes(BotScoredNode* e, int32_t count, BotNodePickRequest* r) {
  if (r->type < 1 || r->type > 15) {
    for (int32_t i = 0; i < count; ++i) e[i].score = 0;
    return;
  }
  SetContext(r);
  // Overwrites the request's node, after SetContext and before the first evaluator reads it. Done
  // once for the whole list, as the point is the same for every candidate.
  if (kRows[r->type].filter) r->node = Bot_FindRequestNode(r, r->point);
  for (int32_t i = 0; i < count; ++i) e[i].score = Bot_ScoreNode(e[i].node, r);
}

// Scores the list, keeps the topN best, drops those without a positive score and draws up to
// wanted nodes at random with a bias toward the best. Returns how many were written to out, and
// reorders e along the way.
int32_t Bot_PickFromScoredNodes(AIState*, BotScoredNode* e, int32_t n, int32_t topN, BotNodePickRequest* r,
                                int32_t wanted, int32_t* out) {
  if (n <= 0 || topN <= 0 || wanted <= 0) return 0;
  if (n > BOT_PICK_MAX_CANDIDATES) n = BOT_PICK_MAX_CANDIDATES;
  Bot_ScoreNodes(e, n, r);
  if (topN > n) topN = n;
  // A large share is simply sorted. For 90 entries and a topN of 10, the other branch finds the
  // best ten in one pass and sorts only those.
  if (topN > n / 3) {
    SortByScore(e, n);
  } else {
    // The first topN entries hold the best so far, with minAt marking the weakest. A better entry
    // swaps places with it, so nothing is lost from the list, and the weakest is then looked up
    // again.
    int32_t minAt = 0;
    for (int32_t i = 1; i < topN; ++i)
      if (e[i].score < e[minAt].score) minAt = i;
    for (int32_t i = topN; i < n; ++i) {
      if (e[i].score <= e[minAt].score) continue;
      std::swap(e[i], e[minAt]);
      minAt = 0;
      for (int32_t k = 1; k < topN; ++k)
        if (e[k].score < e[minAt].score) minAt = k;
    }
    SortByScore(e, topN);
  }
  // The list is sorted by now, so scores of 0 sit at the end and are trimmed from there; no
  // rejected node can be drawn.
  int32_t a = topN;
  while (a > 0 && e[a - 1].score <= 0) --a;
  const int32_t k = std::min(a, wanted);
  if (k <= 0) return 0;
  if (k == 1) {
    // The square root of a number below a * a favours high values of j, and j counts back from the
    // last entry. With three nodes the numbers 0 to 8 give the best node 5 chances in 9, the
    // second 3 and the third 1.
    const int32_t j = static_cast<int32_t>(std::sqrt(static_cast<double>(G_Random() % (a * a))));
    out[0] = e[a - 1 - j].node;
    return 1;
  }
  static BotScoredNode copy[BOT_PICK_MAX_CANDIDATES];
  // The draws below remove entries, so they work on a copy and leave the caller's sorted list
  // whole.
  std::memcpy(copy, e, sizeof(BotScoredNode) * static_cast<size_t>(a));
  int32_t m = a;
  for (int32_t p = 0; p < k; ++p) {
    const int32_t j = static_cast<int32_t>(std::sqrt(static_cast<double>(G_Random() % (m * m))));
    const int32_t at = m - 1 - j;
    out[p] = copy[at].node;
    // Closes the gap and keeps the order, so the next draw is still biased toward the best and no
    // entry is drawn twice.
    std::memmove(&copy[at], &copy[at + 1], sizeof(BotScoredNode) * static_cast<size_t>(m - 1 - at));
    --m;
  }
  return k;
}

// The ranking without chance: ties keep their input order and nodes scoring 0 are included at the
// end. The out array must have room for n indices.
int32_t Bot_RankScoredNodes(AIState*, BotScoredNode* e, int32_t n, BotNodePickRequest* r, int32_t* out) {
  if (n <= 0) return 0;
  if (n > BOT_PICK_MAX_CANDIDATES) n = BOT_PICK_MAX_CANDIDATES;
  Bot_ScoreNodes(e, n, r);
  std::stable_sort(e, e + n, [](const BotScoredNode& a, const BotScoredNode& b) { return a.score > b.score; });
  for (int32_t i = 0; i < n; ++i) out[i] = e[i].node;
  return n;
}

// The goal choice's pick of a fighting position near the enemy's node.
pathnode* Bot_PickCombatNodeNear(AIState* ai, pathnode* reference) {
  if (!ai || !ai->head.entity || !reference) return nullptr;
  static NodeQueryHit hits[512];
  static BotScoredNode entries[512];
  // The search is centred on the bot, not on the reference node, so the result is a position it
  // can reach quickly.
  const int32_t count = PathNode_GetNodesInRadius(ai->head.entity->world.origin, nullptr, 300.0f, 300.0f, hits, 512, -1);
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    const float d2 = Math_Vec3DistanceSq(hits[i].node->origin, ai->head.entity->world.origin);
    // Drops hits whose full distance from the bot is more than 300, so height counts as well.
    if (d2 <= 300.0f * 300.0f) entries[n++] = {PathNode_GetIndex(hits[i].node), 0};
  }
  if (n == 0) return nullptr;
  BotNodePickRequest r;
  Bot_InitNodePickRequest(ai, BOT_PICK_COMBAT, &r);
  r.node = PathNode_GetIndex(reference);
  // The same 300 as the search radius, so the closeness term in ScoreCombat reaches 0 just at the
  // edge.
  r.value = 300;
  int32_t picked = -1;
  // Passing n as topN lets every node with a positive score take part in the weighted draw.
  if (Bot_PickFromScoredNodes(ai, entries, n, n, &r, 1, &picked) != 1) return nullptr;
  return Node(picked);
}

// The grenade throw's pick of a landing node near the point it aims at.
bool Bot_PickGrenadeNode(AIState* ai, const float* point, float* out) {
  if (!ai || !ai->head.entity || !point) return false;
  static NodeQueryHit hits[256];
  static BotScoredNode entries[256];
  const int32_t count = PathNode_GetNodesInRadius(point, nullptr, 500.0f, 80.0f, hits, 256, -1);
  for (int32_t i = 0; i < count; ++i) entries[i] = {PathNode_GetIndex(hits[i].node), 0};
  if (count == 0) return false;
  BotNodePickRequest r;
  // This type has its filter set, so only the point is needed; the node belonging to it is found
  // during scoring.
  Bot_InitNodePickRequest(ai, BOT_PICK_GRENADE_TARGET, &r);
  Math_Vec3Copy(point, r.point);
  int32_t picked = -1;
  if (Bot_PickFromScoredNodes(ai, entries, count, count, &r, 1, &picked) != 1) return false;
  const pathnode* n = Node(picked);
  if (!n) return false;
  PathNode_GetOrigin(n, out);
  return true;
}
