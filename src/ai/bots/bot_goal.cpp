// The goal tests the movement and goal steps ask, the pause rule, node claims with eviction,
// the escape from bad places to a claimed node outside them, and the node helpers.
#include "ai/bots/bot_goal.h"
#include "ai/bots/bot_map_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/bots/ai_state.h"
#include "ai/bots/agent_services.h"
#include "ai/bots/bot_awareness.h"
#include "ai/bots/bot_clients.h"
#include "ai/bots/bot_move_helpers.h"
#include "ai/bots/bot_path_request.h"
#include "ai/bots/bot_view.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/bad_place.h"
#include "ai/nav/node_claim.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/sentient.h"
#include "game/shared/bg_events.h"
#include "game/shared/player_state.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_random.h"

namespace {

// Judges whether the bot has arrived at its goal or should pause on the way, and gets it out of
// bad places. The goal tests build on each other: at the goal, then settled there for a second,
// then camping or holding. An escape looks for a usable node on the current path, then in a radius
// around the bot, and claims it once a path exists. A claim evicts the node's holders, and an
// evicted bot that was escaping searches again, so one claim can set off others. Visit times sit
// on the nodes themselves and are shared by the bots.
constexpr uint32_t kHasLookYaw = 0x4, kEscapeClaim = 0x800;
constexpr int32_t kEscapeMax = 256;
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

float DistSq3(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

int32_t TeamMask(const AIState* ai) {
  const int32_t t = ai->head.sentient ? ai->head.sentient->eTeam : -1;
  return t >= 0 && t < 8 ? 1 << t : 0;
}

bool NodeInBadPlace(AIState* ai, const pathnode* node) {
  return AI_IsNodeInBadPlace(node, PATH_DEFAULT_CLIP_MASK, TeamMask(ai), ai);
}

// A path to the node, then the claim and its announcement.
bool PathToAndClaim(AIState* ai, pathnode* node) {
  float at[3];
  PathNode_GetOrigin(node, at);
  // The path comes first, so a node that cannot be reached is not claimed and its holders are not
  // evicted.
  if (!Bot_PathToPoint(ai, at, &ai->head.path, 0.0f)) return false;
  Bot_ClaimNode(ai, node);
  ai->brain.brainFlags |= kEscapeClaim;
  AI_ClaimNodeAndNotify(ai, node);
  return true;
}

bool GlobalBadPlaceCoversTeam(AIState* ai) { return AI_HasBadPlaceOfKind(ai, BAD_PLACE_GLOBAL, 0) != 0; }

}  // namespace

bool Bot_IsAtGoal(const AIState* ai) {
  const BotGoal& g = ai->brain.goal;
  // The path must lead to the goal itself; standing at the end of one that stops short does not
  // count.
  return g.priority != 0 && Bot_PathReachesGoal(ai) && Bot_IsNearPathEnd(ai, g.radius);
}

bool Bot_IsAtGoalNode(const AIState* ai) { return Bot_IsAtGoal(ai) && ai->brain.goal.node; }

bool Bot_IsSettledAtGoal(const AIState* ai) { return Bot_IsAtGoal(ai) && ai->brain.timeAtGoal >= 1000; }

bool Bot_IsCamping(const AIState* ai) {
  return ai->brain.goal.priority == BOT_GOAL_CAMP && Bot_IsSettledAtGoal(ai);
}

bool Bot_IsHoldingPosition(const AIState* ai) {
  const uint8_t p = ai->brain.goal.priority;
  return (p == BOT_GOAL_CAMP || p == BOT_GOAL_GUARD) && Bot_IsSettledAtGoal(ai);
}

bool Bot_IsNearObjective(const AIState* ai) {
  const BotGoal& g = ai->brain.goal;
  if (g.priority != BOT_GOAL_OBJECTIVE || !ai->head.entity) return false;
  float at[3];
  // A goal on a parent node is stored in that node's local space, so a copy is converted and the
  // goal keeps its own numbers.
  std::memcpy(at, g.position, sizeof(at));
  if (g.parentNode) PathNode_LocalToWorld(g.parentNode, at);
  const float r = g.objectiveRadius > 0.0f ? g.objectiveRadius : 400.0f;
  return DistSq3(ai->head.entity->world.origin, at) <= r * r;
}

bool Bot_IsFacingGoalYaw(const AIState* ai) {
  if (!(ai->brain.brainFlags & kHasLookYaw)) return true;
  const PlayerState* ps = ai->brain.ps;
  const float viewYaw = ps ? ps->viewAngles[1] : (ai->head.entity ? ai->head.entity->world.angles[1] : 0.0f);
  const float a = ai->brain.goal.lookYaw * kDegToRad, b = viewYaw * kDegToRad;
  // The sum is the cosine of the angle between the two headings, which needs no wrapping at 360:
  // 359 and 1 degrees give 0.999. The limit of 0.95 allows about 18 degrees either way.
  return std::cos(a) * std::cos(b) + std::sin(a) * std::sin(b) > 0.95f;
}

bool Bot_IsGoalInBadPlace(AIState* ai, const float* goal) {
  const BotGoal& g = ai->brain.goal;
  if (g.node) return NodeInBadPlace(ai, g.node);
  if (g.parentNode) return NodeInBadPlace(ai, g.parentNode);
  return goal && AI_IsPointInBadPlace(goal, nullptr, PATH_DEFAULT_CLIP_MASK, TeamMask(ai), 0, 0, ai);
}

int32_t Bot_TrySlideToObjective(AIState* ai) {
  BotBrain& b = ai->brain;
  if (b.goal.priority != BOT_GOAL_OBJECTIVE || !Bot_PathReachesGoal(ai) || !Bot_IsNearPathEnd(ai, 250.0f)) return 0;
  if (!Bot_WantsSlide(ai)) return 0;
  b.slideUntil = level.time + 1000;
  return 1;
}

// Returns 1 when the bot should hold back from its goal. Bad places come first, then a missile or
// script mover near the goal, then rules that depend on the goal's priority, and last a short wait
// after the last aim when there is no enemy.
int32_t Bot_ShouldPauseGoal(AIState* ai) {
  BotBrain& b = ai->brain;
  if (b.goal.priority == 0) return 0;
  float goal[3];
  std::memcpy(goal, b.goal.position, sizeof(goal));
  if (b.goal.parentNode) PathNode_LocalToWorld(b.goal.parentNode, goal);
  if (Bot_IsGoalInBadPlace(ai, goal) || AI_IsInLocalBadPlace(ai)) return 1;

  gentity* e = AI_GetEnemyEntity(ai);
  const Sentient* es = e ? e->sentientRec : nullptr;
  bool seen = es && Bot_EnemyVisiblePastReaction(ai);
  if (seen) {
    const SentientInfo* info = AI_GetSentientInfo(ai, es);
    // Once the bot has announced this enemy at or after its latest notice, the enemy no longer
    // counts as newly seen.
    if (info && b.botSentientInfo[Sentient_GetIndex(es)].lastAnnouncedTime >= info->lastNoticeTime) seen = false;
  }
  if (e && (e->entityState.kind == ET_MISSILE || e->entityState.kind == ET_SCRIPTMOVER) &&
      !(es && (es->flags & SENTIENT_FLAG_EXPENDABLE)) && DistSq3(e->world.origin, goal) < 300.0f * 300.0f)
    return 1;
  // The search position matters while predictions are live, if it was set for the same priority
  // and lies within 1000 units of the goal.
  const bool remembered = b.movePrediction.liveCount > 0 && b.searchGoalPriority == b.goal.priority &&
                          DistSq3(b.searchGoalPos, goal) < 1000.0f * 1000.0f;

  switch (b.goal.priority) {
    case BOT_GOAL_HUNT: return seen || remembered ? 1 : 0;
    case BOT_GOAL_OBJECTIVE:
      if (Bot_IsNearObjective(ai)) return 0;
      [[fallthrough]];
    case BOT_GOAL_CAMP:
      // An objective still out of range also arrives here; Bot_IsCamping is false for its
      // priority, so it goes on to the guard rules.
      if (Bot_IsCamping(ai) && !(b.hipFireTime > 0 && level.time - b.hipFireTime < 500)) return 0;
      [[fallthrough]];
    case BOT_GOAL_GUARD:
      if (Bot_EnemyVisiblePastReaction(ai) || Bot_EnemySightingRecent(ai) || (e && b.enemyDist < 500.0f))
        return seen || remembered ? 1 : 0;
      if (remembered) return 1;
      break;
    default: break;
  }
  if (e) return 0;
  return level.time - b.lastAimTime <= AI_GetThreatUpdateInterval(ai) ? 1 : 0;
}

bool Bot_MayClaimNode(const AIState* ai, const pathnode* node) {
  return !ai->head.sentient || PathNode_IsFreeFor(node, ai->head.sentient);
}

bool Bot_ClaimNode(AIState* ai, pathnode* node) {
  Sentient* s = ai->head.sentient;
  if (!s || !node) return false;
  if (s->claimedNode == node) return true;
  s->prevClaimedNode = s->claimedNode;
  Sentient_ReleaseClaimedNode(s);
  Sentient* evicted[3];
  int32_t count = 0;
  // The holders are gathered before any is released, since a release changes the slots, and one
  // that fills several slots is listed once.
  for (int32_t slot = 0; slot < 3; ++slot) {
    Sentient* c = PathNode_GetClaimer(node, slot);
    if (c && std::find(evicted, evicted + count, c) == evicted + count) evicted[count++] = c;
  }
  for (int32_t i = 0; i < count; ++i) {
    Sentient_ReleaseClaimedNode(evicted[i]);
    Bot_AbandonPath(evicted[i]->ent);
  }
  bool claimed = false;
  if (PathNode_CanClaim(node, s)) {
    PathNode_Claim(s, node);
    claimed = true;
  }
  // Evicted bots search again after the claim is made, so that they find the node taken and do not
  // pick it again.
  for (int32_t i = 0; i < count; ++i)
    if (evicted[i] != s) Bot_ReplanEvictedBot(evicted[i]);
  return claimed;
}

void Bot_ReplanEvictedBot(Sentient* s) {
  gentity* ent = s ? s->ent : nullptr;
  if (!ent) return;
  const bool brain = (ent->gameClient && Bot_IsBotEntity(ent)) ||
                     (ent->agentRec && Agent_IsBotBrainAgentNum(G_EntityNumber(ent)));
  AIState* ai = brain ? Bot_GetAIState(ent) : nullptr;
  if (ai && (ai->brain.brainFlags & kEscapeClaim)) Bot_EscapeBadPlace(ai);
}

pathnode* Bot_FindPathNodeOutsideBadPlace(AIState* ai) {
  const AIPath& p = ai->head.path;
  if (!AIPath_HasPath(&p) || !ai->head.sentient) return nullptr;
  // The current waypoint is the last unconsumed one.
  const int32_t current = p.count - 1;
  bool currentBad = false;
  if (current >= 1 && p.waypoints[current].node >= 0)
    if (const pathnode* n = PathNode_FromIndex(p.waypoints[current].node)) currentBad = NodeInBadPlace(ai, n);
  // Waypoints run backwards, with the path's end at 0. With 6 waypoints and a lookIndex of 2 the
  // walk tries 3, 2, 1 and 0; with a lookIndex of 4 it starts at 5, the current one, and ends at
  // once if that is bad.
  for (int32_t i = std::min<int32_t>(p.count - 1, p.lookIndex + 1); i >= 0; --i) {
    // Only a walk that starts at the bad waypoint itself stops; past the lookahead it runs on.
    if (currentBad && i == current) break;
    if (p.waypoints[i].node < 0) continue;
    pathnode* n = PathNode_FromIndex(p.waypoints[i].node);
    if (n && !NodeInBadPlace(ai, n) && PathNode_IsFreeFor(n, ai->head.sentient)) return n;
  }
  return nullptr;
}

// Returns the number of zones reached, counting the first, 0 if the first falls below minShare, or
// -1 when the bot has no usable zone. The bits are inverted: a cleared bit means reached.
int32_t Bot_FloodSafeZones(AIState* ai, float minShare, uint8_t* bits, int32_t bytes) {
  const pathnode* near = ai->head.sentient ? Sentient_GetNearestNode(ai->head.sentient) : nullptr;
  const int32_t zoneCount = PathNode_GetZoneCount();
  const int32_t start = near ? PathNode_GetZone(near) : 255;
  if (start < 0 || start >= zoneCount) return -1;
  std::memset(bits, 0xff, static_cast<size_t>(bytes));
  // Breadth-first over the zone nodes' links; a cleared bit marks a zone already entered.
  int32_t queue[256];
  int32_t head = 0, tail = 0, count = 0;
  auto enter = [&](int32_t z) {
    if (z < 0 || z >= zoneCount || z / 8 >= bytes || !(bits[z / 8] & (1u << (z % 8)))) return;
    if (PathNode_GetZoneIndoorShare(z) < minShare || tail >= 256) return;
    bits[z / 8] &= static_cast<uint8_t>(~(1u << (z % 8)));
    queue[tail++] = z;
    ++count;
  };
  enter(start);
  while (head < tail) {
    const pathnode* zn = PathNode_GetZoneNode(queue[head++]);
    if (!zn) continue;
    for (int32_t l = 0; l < zn->totalLinkCount; ++l) {
      const pathnode* other = PathNode_FromIndex(zn->links[l].nodeNum);
      if (other) enter(PathNode_GetZoneIndex(other));
    }
  }
  return count;
}

// Fills out with up to 256 free nodes outside bad places, so out must have room for that many.
// Under a global bad place, a node with a valid zone must also lie in one that is at least half
// indoors and linked to the bot's own through such zones.
int32_t Bot_CollectEscapeNodes(AIState* ai, BotEscapeNode* out, float radius) {
  if (!ai->head.entity || !ai->head.sentient) return 0;
  const bool global = GlobalBadPlaceCoversTeam(ai);
  uint8_t flood[32];
  int32_t zones = -1;
  if (global) zones = Bot_FloodSafeZones(ai, 0.5f, flood, sizeof(flood));
  NodeQueryHit hits[kEscapeMax];
  const float* origin = ai->head.entity->world.origin;
  const int32_t found = PathNode_GetNodesInRadius(origin, nullptr, radius, 80.0f, hits, kEscapeMax, -1);
  int32_t kept = 0;
  for (int32_t i = 0; i < found; ++i) {
    pathnode* n = hits[i].node;
    if (NodeInBadPlace(ai, n) || !PathNode_IsFreeFor(n, ai->head.sentient)) continue;
    if (global) {
      const int32_t z = PathNode_GetZone(n);
      if (z >= 0 && z < PathNode_GetZoneCount()) {
        if (PathNode_GetZoneIndoorShare(z) < 0.5f) continue;
        // A set bit means the flood did not get there; with no start zone, at -1, this test is
        // skipped.
        if (zones >= 0 && z / 8 < 32 && (flood[z / 8] & (1u << (z % 8)))) continue;
      }
    }
    float at[3];
    PathNode_GetOrigin(n, at);
    out[kept++] = {n, DistSq3(at, origin)};
  }
  if (global && kept > 0 && zones > 0) {
    // One random node goes to the front, so bots in one place do not all make for the same
    // shelter, and the rest keep the query's order; otherwise the nearest comes first.
    std::swap(out[0], out[G_RandomIntRange(0, kept)]);
  } else if (kept > 1) {
    std::sort(out, out + kept, [](const BotEscapeNode& a, const BotEscapeNode& b) { return a.distSq < b.distSq; });
  }
  return kept;
}

int32_t Bot_EscapeBadPlace(AIState* ai) {
  float r = BadPlace_GetLargestRadius();
  if (r <= 0.0f) return 0;
  ai->head.coverPathWaypointLimit = 0;
  // The margin makes the search reach past the edge: a largest radius of 500 looks 756 units
  // around.
  r += 256.0f;
  if (!GlobalBadPlaceCoversTeam(ai)) {
    if (pathnode* n = Bot_FindPathNodeOutsideBadPlace(ai)) {
      if (ai->brain.brainFlags & kEscapeClaim) return 1;
      if (PathToAndClaim(ai, n)) return 1;
    }
  }
  // The list is shared by nested calls, since a claim can evict a bot and send it through here. It
  // must not be read after a successful claim, which is why the loop returns at once.
  static BotEscapeNode list[kEscapeMax];
  const int32_t count = Bot_CollectEscapeNodes(ai, list, r);
  for (int32_t i = 0; i < count; ++i)
    if (PathToAndClaim(ai, list[i].node)) return 1;
  return 0;
}

int32_t Bot_UpdateBadPlaceEscape(AIState* ai) {
  if (ai->brain.lastPathFailTime != 0 && level.time - ai->brain.lastPathFailTime < 500) return 0;
  const bool g = AI_IsInGlobalBadPlace(ai, 1);
  if (ai->head.badPlaceAlert == 0 && !g) {
    AI_ClearBadPlaceState(ai);
    return 0;
  }
  const bool inside = AI_IsInLocalBadPlace(ai);
  const bool threatened = inside || g;
  const AIPath& p = ai->head.path;
  const bool has = AIPath_HasPath(&p);
  const bool near = Bot_IsNearPathEnd(ai, 0.0f);
  // Waypoints are used up from the end, so count falls as the bot moves. With a limit of 4 it runs
  // on while count is 4 or more; at 3 it either takes 3 as the new limit, if still threatened, or
  // ends the escape.
  if (has && ai->head.coverPathWaypointLimit > 0 && !near) {
    if (p.count >= ai->head.coverPathWaypointLimit) return 1;
    if (threatened) {
      ai->head.coverPathWaypointLimit = static_cast<int8_t>(p.count);
      return 1;
    }
    AI_ClearBadPlaceState(ai);
    return 0;
  }
  if (g && has && ((ai->brain.brainFlags & kEscapeClaim) || (near && !inside))) return 1;
  if (threatened && Bot_EscapeBadPlace(ai)) return 1;
  AI_ClearBadPlaceState(ai);
  return 0;
}

// Returns 1 to reject the node. Here a set zone bit admits, the reverse of Bot_FloodSafeZones, so
// that function's bits cannot be passed in as they are.
int32_t Bot_RandomNodeFilter(AIState* ai, const pathnode* node, const uint8_t* zoneBits, bool restrict) {
  if (node->type != NODE_PATH || Bot_IsNodeEnclosed(node)) return 1;
  if (restrict) {
    const int32_t z = PathNode_GetZone(node);
    if (z < 0 || z >= PathNode_GetZoneCount() || !zoneBits || !(zoneBits[z / 8] & (1u << (z % 8)))) return 1;
  }
  float at[3];
  PathNode_GetOrigin(node, at);
  if (Bot_IsNearMapEdge(at, 128.0f)) return 1;
  if (NodeInBadPlace(ai, node)) return 1;
  if (ai->profile.personality == 2 &&
      (PathNode_GetPeakExposure(node, 2) > 70 || PathNode_GetMaxExposureInArc(node, 90.0f, 90.0f, 2) > 12))
    return 1;
  return 0;
}

// The visit time is part of the node's run-time state, which every level start clears.
void Bot_StampNodeVisit(AIState*, const pathnode* node) {
  if (!node) return;
  pathnode* own = PathNode_FromIndex(PathNode_GetIndex(node));
  if (!own) return;
  own->visitTime = level.time;
  for (int32_t l = 0; l < node->totalLinkCount; ++l) {
    // Links of 166.4 or longer are left out, so a visit marks the node and its close neighbours.
    if (node->links[l].dist >= 166.4f || node->links[l].nodeNum >= PathNode_GetSpawnedCount()) continue;
    if (pathnode* near = PathNode_FromIndex(node->links[l].nodeNum)) near->visitTime = level.time;
  }
}

int32_t Bot_GetNodeVisitTime(const pathnode* node) { return node ? node->visitTime : 0; }

void Bot_ClearNodeVisits() {
  for (int32_t i = 0; i < PathNode_GetSpawnedCount(); ++i)
    if (pathnode* node = PathNode_FromIndex(i)) node->visitTime = 0;
}

// Tries a straight move toward the point from nodes within 256 units and keeps the end that comes
// nearest, provided it is closer than maxDist and has a path node of its own. When the result is
// false, out is unchanged.
bool Bot_FindReachablePointNear(const float* point, float maxDist, int32_t clipMask, float* out, int32_t entityNum) {
  static NodeQueryHit hits[kEscapeMax];
  const int32_t count = PathNode_GetNodesInRadiusNoHeight(point, 256.0f, hits, kEscapeMax, -1);
  std::sort(hits, hits + count, [](const NodeQueryHit& a, const NodeQueryHit& b) { return a.distSq < b.distSq; });
  const Bounds hull = {{0.0f, 0.0f, 10.0f}, {10.0f, 10.0f, 10.0f}};
  float bestSq = maxDist * maxDist;
  bool found = false;
  for (int32_t i = 0; i < count; ++i) {
    if (PathNode_TestLinkedFlag2(hits[i].node)) continue;
    float from[3], reached[3];
    PathNode_GetOrigin(hits[i].node, from);
    AI_StraightMoveTest(from, point, entityNum, clipMask, reached, nullptr, false, &hull);
    const float dSq = DistSq3(reached, point);
    if (dSq >= bestSq || !PathNode_FindNearest(reached, clipMask, nullptr)) continue;
    bestSq = dSq;
    std::memcpy(out, reached, sizeof(reached));
    found = true;
  }
  return found;
}
