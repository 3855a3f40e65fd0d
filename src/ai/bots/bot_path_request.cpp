// Bot path requests and the re-planning rules around them.
#include "ai/bots/bot_path_request.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/bots/agent_services.h"
#include "ai/bots/ai_state.h"
#include "ai/bots/bot_clients.h"
#include "ai/bots/bot_difficulty.h"
#include "ai/bots/bot_goal.h"
#include "ai/bots/bot_memory.h"
#include "ai/bots/bot_move_helpers.h"
#include "ai/bots/bot_vocab.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/bad_place.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/path_search.h"
#include "ai/nav/sentient.h"
#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/shared/player_state.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"

namespace {

// Total exposure, peak exposure, traffic and centre weights by style.
const float kStyleWeights[10][4] = {
    {0, 0, 0, 0},  {4, 0, 0, 0}, {4, 0, 4, 0},  {4, 4, 0, 0}, {0, 0, 0, 0},
    {0, -4, -4, 0}, {0, 4, 4, 0}, {4, -4, 4, 0}, {4, 0, 4, 4}, {0, 0, 0, 0},
};

// Bits of brainFlags. A new request clears kReachedGoal, kRelaxedPath and kGoalPathWanted whatever
// its result, but clears kClaimedPath, kEvasionPath and kEnemyPathFailed only when a route is
// found.
constexpr uint32_t kReachedGoal = 0x8, kClaimedPath = 0x800, kEvasionPath = 0x1000, kRelaxedPath = 0x4000,
                   kHunting = 0x10000, kGoalPathWanted = 0x80000, kEnemyPathFailed = 0x400000;
// Memory event kinds that steer a search; events of other kinds are passed over.
constexpr int32_t kDeathEvent = 1, kAvoidLocation = 3, kAvoidRadiusLos = 4;
constexpr uint8_t kKillerDied = 2;

float DistSq(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// The default notifier; s_notify can be swapped, so code here goes through Notify instead of
// calling this directly.
void EntityNotify(gentity* ent, const char* what) { G_EntityNotify(ent, G_ScrConstString(what), 0); }
BotNotifyFn s_notify = EntityNotify;

void Notify(gentity* ent, const char* what) {
  if (ent) s_notify(ent, what);
}

// Team 0 stands for a bot that has no sentient record.
int32_t Team(const AIState* ai) { return ai->head.sentient ? ai->head.sentient->eTeam : 0; }

// Every team but the bot's enemies; none in free-for-all.
int32_t AlliedMask(const AIState* ai) { return aiTeamModeFFA ? 0 : ~AI_EnemyTeamMask(Team(ai)); }

// Fills the next of the query's five interest slots. A null node or a full table is ignored and
// leaves the count unchanged, so callers can pass the result of a nearest-node lookup unchecked.
void AddInterest(AIPathQuery* q, int32_t* n, pathnode* node, const float* dir, float minDot, float weight,
                 float rangeSq) {
  if (*n >= 5 || !node) return;
  q->interestNodes[*n] = node;
  std::memcpy(q->interestDirs[*n], dir, sizeof(q->interestDirs[*n]));
  q->interestMinDot[*n] = minDot;
  q->interestWeights[*n] = weight;
  q->interestRangeSq[*n] = rangeSq;
  ++*n;
}

// Unit direction from the event's position to its position2. If the two coincide there is nothing
// to normalize, so the x axis is used and the query still gets a valid direction.
void EventDirection(const BotMemoryEvent* e, float* dir) {
  for (int32_t i = 0; i < 3; ++i) dir[i] = e->position2[i] - e->position[i];
  if (Math_Vec3Normalize(dir) <= 0.0f) dir[0] = 1.0f, dir[1] = dir[2] = 0.0f;
}

}  // namespace

// Null restores the default notifier, so s_notify can be called without a check.
void Bot_SetNotifyFunction(BotNotifyFn fn) { s_notify = fn ? fn : EntityNotify; }

void Bot_Notify(gentity* ent, const char* name) { Notify(ent, name); }

const float* Bot_GetPathStyleWeights(int32_t style) { return kStyleWeights[std::clamp(style, 0, 9)]; }

// True within one unit of the goal. Priority 0 means the bot has no goal, so no point matches.
bool Bot_IsGoalPoint(const AIState* ai, const float* point) {
  const BotGoal& g = ai->brain.goal;
  if (g.priority == 0 || !point) return false;
  // The goal is kept in the frame of the platform its node rides; the point is in the world's.
  float world[3] = {g.position[0], g.position[1], g.position[2]};
  if (g.parentNode) PathNode_LocalToWorld(g.parentNode, world);
  return DistSq(world, point) <= 1.0f;
}

bool Bot_PathReachesGoal(const AIState* ai) {
  if (!AIPath_HasPath(&ai->head.path)) return false;
  float end[3];
  AIPath_GetGoalWorldPos(&ai->head.path, end);
  return Bot_IsGoalPoint(ai, end);
}

// A radius of 0 stands for the radius stored with the current destination. The comparison is
// strict, so a point exactly on the radius is outside.
bool Bot_IsPointNearPathEnd(const AIState* ai, float radius, const float* point) {
  if (!AIPath_HasPath(&ai->head.path)) return false;
  if (radius == 0.0f) radius = ai->brain.pathDest.radius;
  float end[3];
  AIPath_GetGoalWorldPos(&ai->head.path, end);
  return DistSq(point, end) < radius * radius;
}

bool Bot_IsNearPathEnd(const AIState* ai, float radius) {
  const AIPath& p = ai->head.path;
  if (!AIPath_HasPath(&p) || !ai->head.entity) return false;
  if (radius == 0.0f) radius = ai->brain.pathDest.radius;
  float end[3];
  AIPath_GetGoalWorldPos(&p, end);
  const float* o = ai->head.entity->world.origin;
  float d = (o[0] - end[0]) * (o[0] - end[0]) + (o[1] - end[1]) * (o[1] - end[1]);
  // Height counts only while more than two waypoints remain. With radius 32, a bot 20 units off
  // sideways and 50 below the end is near on a two-point path (400 < 1024) but not on a
  // three-point one (400 + 2500 = 2900).
  if (p.count > 2) d += (o[2] - end[2]) * (o[2] - end[2]);
  return d < radius * radius;
}

// An override wins outright. Goal priorities 3 and 4 change the style only when the route leads to
// the goal: that is judged by the given point, or by the current path's end when point is null.
// Otherwise the bot's own pathStyle applies.
int32_t Bot_ChoosePathStyle(AIState* ai, const float* point) {
  const BotBrain& b = ai->brain;
  if (b.pathStyleOverride != 0) return b.pathStyleOverride;
  if (b.goal.priority == 0) return b.pathStyle;
  if (point ? !Bot_IsGoalPoint(ai, point) : !Bot_PathReachesGoal(ai)) return b.pathStyle;
  if (b.goal.priority == 3) return BOT_PATH_BEELINE;
  if (b.goal.priority == 4 && (b.botFlags & Bot_FlagBit(BOT_FLAG_USE_OBJ_PATH_STYLE))) return BOT_PATH_OBJECTIVE;
  return b.pathStyle;
}

// Gives the facing the bot remembers, not the entity's present one. A zero stamp means none was
// noted, and out is left untouched on failure, which Bot_PathToPoint relies on to keep its default
// direction.
bool Bot_GetNoticedFacing(AIState* ai, const gentity* ent, float* out) {
  if (!ent || !ent->sentientRec) return false;
  const BotSentientInfo& info = ai->brain.botSentientInfo[Sentient_GetIndex(ent->sentientRec)];
  if (info.noticeDirTime == 0) return false;
  // Missiles, script movers and turrets keep their noticed facing however old it is; for other
  // kinds it expires once it is 30000 old.
  const int32_t k = ent->entityState.kind;
  if (k != ET_MISSILE && k != ET_SCRIPTMOVER && k != ET_TURRET && level.time - info.noticeDirTime >= 30000)
    return false;
  // Only yaw is remembered, so the resulting vector is horizontal.
  const float angles[3] = {0.0f, info.noticeDirYaw, 0.0f};
  Math_AnglesToVectors(angles, out, nullptr, nullptr);
  return true;
}

// For a sentient this is the node stored when the bot noticed it, so the search reacts to what the
// bot knows. Other entities are looked up at their real position.
pathnode* Bot_GetEntityNode(AIState* ai, const gentity* ent) {
  if (!ent) return nullptr;
  if (ent->sentientRec) return AI_GetSentientInfo(ai, ent->sentientRec)->nearestNodeAtNotice;
  return PathNode_FindNearest(ent->world.origin, static_cast<int32_t>(ent->moveClipMask), nullptr);
}

bool Bot_PathToPoint(AIState* ai, const float* point, AIPath* path, float radius) {
  BotBrain& b = ai->brain;
  gentity* self = ai->head.entity;
  const int32_t now = level.time;
  AIPathQuery q{};
  b.lastPathRequestTime = now;
  // The old route must be stopped before AIPath_InitRecord wipes the record, which is usually the
  // same one.
  if (AIPath_HasPath(&ai->head.path)) Bot_StopPath(ai);
  b.brainFlags &= ~kReachedGoal;
  AIPath_InitRecord(path);
  path->team = Team(ai);
  path->clipMask = self->moveClipMask;
  path->jitterRange = now - b.brainIdleTime < 5000 ? 1000 : 200;
  q.path = path;
  q.startPos = self->world.origin;
  q.goalPos = point;
  q.startNode = ai->head.sentient ? Sentient_GetNearestNode(ai->head.sentient) : nullptr;
  q.allowTraversals = 1;
  q.allowLadders = 1;
  q.allowJumps = 0;
  q.randomizePenalties = 1;
  q.entityNum = G_EntityNumber(self);
  q.badPlacePenalty = 0.999f;
  q.traversalScale = 2.0f;
  b.brainFlags &= ~kRelaxedPath;
  // This first search may forbid traversals and ladders; avoided is remembered so that a failure
  // can be retried with them allowed.
  const bool avoided = Bot_ShouldAvoidTraversals(ai);
  if (avoided) q.allowTraversals = q.allowLadders = 0;
  int32_t style = Bot_ChoosePathStyle(ai, point);
  // Once fullPathSearchDone is set, a request is forced to the scripted style, which skips the
  // whole weighting block below: no exposure, interests or zone costs.
  if (fullPathSearchDone) style = BOT_PATH_SCRIPTED;
  fullPathSearchDone = true;
  static uint16_t zoneCosts[256];
  if (style != BOT_PATH_SCRIPTED) {
    q.exposureLayers = 2;
    if (b.botFlags & Bot_FlagBit(BOT_FLAG_HIDE_INDOORS))
      q.nodeFlagWeight = Bot_GetDifficultyParam(ai, "avoidSkyPercent") * 16.0f;
    gentity* e = AI_GetEnemyEntity(ai);
    const bool hunting = e && (b.brainFlags & kHunting);
    // A pinned enemy counts only until its time runs out and only while it is still the current
    // enemy.
    const bool pinned = e && now <= b.pathEnemyUntil && G_EntityNumber(e) == b.pathEnemyEntity;
    int32_t n = 0;
    if (e) {
      if (pathnode* node = Bot_GetEntityNode(ai, e)) {
        const float x[3] = {1.0f, 0.0f, 0.0f};
        // A minimum dot of -1 accepts every direction. The enemy weighs 64 when hunted or pinned,
        // else 4.
        AddInterest(&q, &n, node, x, -1.0f, hunting || pinned ? 64.0f : 4.0f, 0.0f);
        // Slot 0 is the enemy's, because n was 0 before the call above. A known facing narrows the
        // interest to a cone around it (dot 0.7, about 45 degrees to each side).
        if (Bot_GetNoticedFacing(ai, e, q.interestDirs[0])) q.interestMinDot[0] = 0.7f;
      }
    }
    // A hunting or pinned bot skips all of this, leaving the enemy as the only interest.
    if (!hunting && !pinned) {
      const float* w = kStyleWeights[style];
      q.totalExposureWeight = w[0];
      q.peakExposureWeight = w[1];
      q.trafficWeight = w[2];
      q.centerWeight = w[3];
      Bot_GetNodeBoundsCenter(q.centerPos, &q.centerRadius);
      const int32_t mask = path->clipMask ? static_cast<int32_t>(path->clipMask) : PATH_DEFAULT_CLIP_MASK;
      BotMemoryWalk walk;
      Bot_InitMemoryWalk(&walk);
      const int32_t allies = AlliedMask(ai);
      // The mask is 0 in free-for-all, so no team memories are read there.
      if (allies != 0) {
        while (const BotMemoryEvent* ev = Bot_NextTeamMemoryEvent(ai, allies, now, now - 60000, &walk)) {
          if (n >= 5) break;
          // Only deaths whose killer is not marked as dead are a reason to weight a place.
          if (ev->kind != kDeathEvent || (ev->flags & kKillerDied)) continue;
          float dir[3];
          EventDirection(ev, dir);
          AddInterest(&q, &n, PathNode_FindNearest(ev->position, mask, nullptr), dir, 0.7f, 64.0f, 0.0f);
        }
      }
      Bot_InitMemoryWalk(&walk);
      // The bot's own memories count for 10000, against 60000 for the team's deaths, and share the
      // slots that are left.
      while (const BotMemoryEvent* ev = Bot_NextMemoryEvent(ai, now, now - 10000, &walk)) {
        if (n >= 5) break;
        if (ev->kind == kAvoidLocation) {
          float dir[3];
          EventDirection(ev, dir);
          AddInterest(&q, &n, PathNode_FindNearest(ev->position, mask, nullptr), dir, 0.7f, 64.0f, 0.0f);
        } else if (ev->kind == kAvoidRadiusLos) {
          const float x[3] = {1.0f, 0.0f, 0.0f};
          // 90000 is a squared range, 300 units, and it applies in every direction.
          AddInterest(&q, &n, PathNode_FindNearest(ev->position, mask, nullptr), x, -1.0f, 64.0f, 90000.0f);
        }
      }
      const int32_t team = Team(ai);
      q.recencyWeight = !aiTeamModeFFA && (team == 1 || team == 2) ? 8.0f : 0.0f;
      // Capped at the size of zoneCosts; zones beyond it get no cost.
      const int32_t zones = std::min(PathNode_GetZoneCount(), 256);
      for (int32_t z = 0; z < zones; ++z) {
        // Zones that already carry counted paths of the team cost 2048, which spreads teammates
        // over different routes. A successful search adds its own zones through
        // Bot_CountPathZones.
        const bool crowded = !aiTeamModeFFA && Bot_GetZonePathCount(z, team) > 0;
        zoneCosts[z] = crowded || PathNode_ZoneNodeHasFlag8(z) ? 2048 : 0;
      }
      q.zoneCosts = zoneCosts;
      q.zoneCount = zones;
    }
  }
  if (b.botFlags & Bot_FlagBit(BOT_FLAG_PATH_MONSTER_CLIP))
    q.goalNode = PathNode_FindNearest(point, static_cast<int32_t>(path->clipMask) | PATH_DEFAULT_CLIP_MASK, nullptr);
  bool found = AIPath_RunQuery(&q) != 0;
  // The second try allows traversals and ladders and drops the weights, interests and zone costs,
  // so that any usable route is accepted. It runs only if avoidance restricted the first.
  if (!found && avoided) {
    q.allowTraversals = q.allowLadders = 1;
    q.nodeFlagWeight = q.totalExposureWeight = q.peakExposureWeight = q.trafficWeight = q.centerWeight = 0.0f;
    q.zoneCount = 0;
    q.recencyWeight = q.traversalScale = 0.0f;
    for (int32_t i = 0; i < 5; ++i) {
      q.interestWeights[i] = 0.0f;
      q.interestNodes[i] = nullptr;
    }
    found = AIPath_RunQuery(&q) != 0;
    if (found) b.brainFlags |= kRelaxedPath;
  }
  const bool atGoal = Bot_IsGoalPoint(ai, point);
  // Read here because the flag is cleared below for success and failure alike.
  const bool wanted = (b.brainFlags & kGoalPathWanted) != 0;
  if (found) {
    b.lastPathResult = 0;
    b.lastPathFailTime = 0;
    Bot_MarkPathNodes(ai, now);
    Bot_CountPathZones(ai, 1);
    AIGoalShape shape{};
    AI_SetGoalShape(&shape, point, radius != 0.0f ? radius : Bot_GetDifficultyParam(ai, "goalRadius"), 0.0f, true);
    AI_SetGoalHeight(&shape, 80.0f, true);
    std::memcpy(b.pathDest.position, shape.position, sizeof(shape.position));
    b.pathDest.radius = shape.radius;
    b.pathDest.height = shape.height;
    b.pathDest.parentNode = q.goalNode;
    // With a goal node the destination is stored in that node's frame, so it follows a moving
    // platform; PathDestWorld converts it back.
    if (q.goalNode) PathNode_WorldToLocal(q.goalNode, b.pathDest.position);
    path->flags = (path->flags & ~AIPATH_REPATH_REQUESTED) | AIPATH_OWNER_REPLANS;
    b.brainFlags &= ~(kClaimedPath | kEvasionPath | kEnemyPathFailed);
    // A relaxed route to a wanted goal is still reported to script as "bad_path", although the bot
    // will follow it.
    if ((b.brainFlags & kRelaxedPath) && atGoal && wanted) Notify(self, "bad_path");
  } else {
    // lastPathResult keeps the first failure of a run and lastPathFailTime the latest: after
    // failures at 1000 and 1600 they hold 1000 and 1600. A success resets both to 0.
    if (b.lastPathResult == 0) b.lastPathResult = now;
    b.lastPathFailTime = now;
    if (atGoal) Notify(self, "no_path");
  }
  b.brainFlags &= ~kGoalPathWanted;
  b.pathProgress = 0;
  std::memcpy(b.positionAtPathRequest, self->world.origin, sizeof(b.positionAtPathRequest));
  return found;
}

namespace {
bool InSkyGlobalBadPlace(AIState* ai) {
  const int32_t team = Team(ai);
  for (int32_t i = 0; i < BAD_PLACE_COUNT; ++i) {
    const BadPlace* p = BadPlace_Get(i);
    if (!p || p->kind != BAD_PLACE_GLOBAL || !(p->filter & BAD_PLACE_FILTER_SKY)) continue;
    // Each team is one bit, so team 2 is affected when teams contains 4. Teams outside 0 to 7
    // match no bad place.
    if (team < 0 || team > 7 || !(p->teams & (1 << team))) continue;
    if (AI_IsNearestNodeSkyOk(p->filter, ai)) return true;
  }
  return false;
}

// Entity number ENTITY_COUNT - 1 means standing on nothing; without a player state the bot counts
// as airborne.
bool OnGround(const AIState* ai) { return ai->brain.ps && ai->brain.ps->groundEntity != ENTITY_COUNT - 1; }

void PathDestWorld(const AIState* ai, float* out) {
  std::memcpy(out, ai->brain.pathDest.position, 3 * sizeof(float));
  if (ai->brain.pathDest.parentNode) PathNode_LocalToWorld(ai->brain.pathDest.parentNode, out);
}
}  // namespace

int32_t Bot_RefreshPath(AIState* ai) {
  AIPath& p = ai->head.path;
  BotBrain& b = ai->brain;
  // In the air or during a traversal the request flag stays set, so the re-plan is postponed, not
  // lost.
  if (!(p.flags & AIPATH_REPATH_REQUESTED) || !OnGround(ai) || b.traversalFlags != 0) return 0;
  if (AIPath_HasPath(&p) && !Bot_IsNearPathEnd(ai, 0.0f)) {
    // A claimed path is kept while the bot stands in such a bad place, and the request is dropped.
    if ((b.brainFlags & kClaimedPath) && InSkyGlobalBadPlace(ai)) {
      p.flags &= ~AIPATH_REPATH_REQUESTED;
      return 0;
    }
    const bool claimed = (b.brainFlags & kClaimedPath) != 0;
    // The end is copied out first because Bot_PathToPoint resets the record it is read from.
    float end[3];
    AIPath_GetGoalWorldPos(&p, end);
    Bot_PathToPoint(ai, end, &p, b.pathDest.radius);
    // A successful search clears kClaimedPath, but the destination is unchanged, so the claim is
    // put back.
    if (claimed) b.brainFlags |= kClaimedPath;
  }
  p.flags &= ~AIPATH_REPATH_REQUESTED;
  return 1;
}

int32_t Bot_RetryPathOnTimer(AIState* ai) {
  BotBrain& b = ai->brain;
  if (!OnGround(ai) || b.repathCount < 2) return 0;
  bool found = false;
  if (level.time >= b.repathTime && AIPath_HasPath(&ai->head.path) && !Bot_IsNearPathEnd(ai, 0.0f)) {
    float dest[3];
    PathDestWorld(ai, dest);
    found = Bot_PathToPoint(ai, dest, &ai->head.path, b.pathDest.radius);
    // Backdates the request by 750: a search at 10000 is recorded as 9250.
    if (found) b.lastPathRequestTime = level.time - 750;
  }
  if (b.repathCount >= 15) Bot_AbandonPath(ai->head.entity);
  return found ? 1 : 0;
}

void Bot_RefreshPlatformPath(AIState* ai, AIPath* path) {
  // On a moving platform the route goes on past the traversal without a new search.
  if (AIPath_ResumeOnParent(path)) return;
  float dest[3];
  PathDestWorld(ai, dest);
  Bot_PathToPoint(ai, dest, path, ai->brain.pathDest.radius);
}

// Returns 1 if the bot has a route to its goal or has just found one, including one to a random
// node when it has no goal. A 0 can also mean that it is still walking an earlier wander path.
int32_t Bot_PathToGoalOrWander(AIState* ai) {
  BotBrain& b = ai->brain;
  gentity* self = ai->head.entity;
  // After a failed search, waits 500 before trying again.
  if (b.lastPathFailTime != 0 && level.time - b.lastPathFailTime < 500) return 0;
  if (b.goal.priority == 0) {
    if (AIPath_HasPath(&ai->head.path) && !Bot_IsNearPathEnd(ai, 0.0f)) return 0;
    if (level.time - self->birthtime < 500) return 0;
    float origin[3], radius = 0.0f;
    const pathnode* node = PathNode_FromIndex(SV_BotFindNodeRandom(ai, &radius, nullptr));
    if (!node) return 0;
    PathNode_GetOrigin(node, origin);
    return Bot_PathToPoint(ai, origin, &ai->head.path, radius) ? 1 : 0;
  }
  float goal[3];
  std::memcpy(goal, b.goal.position, sizeof(goal));
  if (b.goal.parentNode) PathNode_LocalToWorld(b.goal.parentNode, goal);
  if (Bot_IsGoalInBadPlace(ai, goal)) return 0;
  // Checked before the existing path is accepted, so a bot already on its way gives up when it may
  // no longer claim the node.
  if (b.goal.node && !Bot_MayClaimNode(ai, b.goal.node)) {
    Bot_AbandonPath(self);
    return 0;
  }
  if (Bot_PathReachesGoal(ai)) return 1;
  const bool found = Bot_PathToPoint(ai, goal, &ai->head.path, b.goal.radius);
  if (found) {
    // Claimed after the search, since a success clears kClaimedPath and a failure should leave no
    // claim from here.
    if (b.goal.node) Bot_ClaimNode(ai, b.goal.node);
    // Stores the radius actually used, so a goal radius of 0 becomes the difficulty's goalRadius.
    b.goal.radius = b.pathDest.radius;
  } else {
    Bot_AbandonPath(self);
  }
  return found ? 1 : 0;
}

// Does nothing for null or for entities not run by a bot brain, so the AI state is fetched only
// for bot clients and bot-brain agents.
void Bot_AbandonPath(gentity* ent) {
  if (!ent) return;
  const int32_t n = G_EntityNumber(ent);
  const bool brain = (ent->gameClient && Bot_IsBotEntity(ent)) || (ent->agentRec && Agent_IsBotBrainAgentNum(n));
  AIState* ai = brain ? Bot_GetAIState(ent) : nullptr;
  if (!ai) return;
  Bot_StopPath(ai);
  Notify(ent, "bad_path");
  ai->brain.lastBadPathTime = level.time;
}

// True when waypoints 0 and 1 both lie more than 72 units above the bot, or both more than 72
// below. For a bot at height 100, waypoints at 180 and 190 qualify, but 180 and 150 do not.
bool Bot_PathEndsAtDrop(const AIState* ai) {
  const AIPath& p = ai->head.path;
  if (p.count < 2 || ai->brain.traversalFlags != 0 || !ai->head.entity) return false;
  const float z = ai->head.entity->world.origin[2];
  float a[3], c[3];
  AIPath_GetWaypointPos(&p, 0, a);
  AIPath_GetWaypointPos(&p, 1, c);
  return (a[2] - z > 72.0f && c[2] - z > 72.0f) || (z - a[2] > 72.0f && z - c[2] > 72.0f);
}
