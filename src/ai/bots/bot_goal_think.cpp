// The token holder's goal and path choice: escape, goal, then the enemy; otherwise keep,
// retry or wander.
#include <cmath>
#include <cstring>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_awareness.h"
#include "ai/bots/bot_difficulty.h"
#include "ai/bots/bot_fire.h"
#include "ai/bots/bot_memory.h"
#include "ai/bots/bot_goal.h"
#include "ai/bots/bot_move_helpers.h"
#include "ai/bots/bot_node_pick.h"
#include "ai/bots/bot_path_request.h"
#include "ai/bots/bot_view.h"
#include "ai/bots/bot_weapons.h"
#include "ai/bots/bot_vocab.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/ai_predict.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/node_claim.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/sentient.h"
#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_random.h"

namespace {

// Picks where the token holder's path leads, at most one decision per think. Bot_ThinkGoal calls
// the choosers in a fixed order, and the first to return nonzero ends the think. The choosers
// share the path in the AI head and the brain's failure stamps, flags and destination. A failed
// request closes several of them for half a second, and a failed path to the enemy sets a flag
// that lets the enemy search run where it is otherwise switched off.
constexpr uint32_t kNoEnemySearch = Bot_FlagBit(BOT_FLAG_NO_ENEMY_SEARCH);
constexpr uint32_t kCombatNode = 0x2000, kPreferExposure = 0x10000, kEnemyPathFailed = 0x400000;

float DistSq(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// A stamp of zero means no failure was recorded. With a stamp of 10000 this holds up to time 10499
// and ends at 10500.
bool RecentFail(const AIState* ai, int32_t stamp) { return stamp != 0 && level.time - stamp < 500; }

// Visibility is judged from the node the path destination is attached to, so a destination without
// a parent node counts as seeing nothing.
bool DestSees(const AIState* ai, const pathnode* n) {
  const pathnode* parent = ai->brain.pathDest.parentNode;
  return parent && n && PathNode_CanSee(parent, n);
}

// Brings an angle into the range from -180 up to but not including 180. 270 becomes -90, and 180
// becomes -180.
float WrapDegrees(float a) { return a - 360.0f * std::floor((a + 180.0f) / 360.0f); }

}  // namespace

// Returning 0 hands the think to the later choosers. That happens without a goal, within half a
// second of a failed path, when the goal is paused, or when no path could be requested.
int32_t Bot_PursueGoal(AIState* ai) {
  BotBrain& b = ai->brain;
  if (b.goal.priority == 0 || RecentFail(ai, b.lastPathFailTime)) return 0;
  if (!Bot_IsAtGoal(ai)) {
    Bot_TrySlideToObjective(ai);
  } else if (Bot_IsFacingGoalYaw(ai) && b.goalNotifyTime == 0) {
    // The stamp keeps the notify to a single one: it is sent only while goalNotifyTime is zero,
    // and setting the time here closes the branch for later thinks.
    Bot_Notify(ai->head.entity, "goal");
    b.goalNotifyTime = level.time;
  }
  if (Bot_ShouldPauseGoal(ai)) return 0;
  // A path that already reaches the goal is left alone. A new request is made only when there is
  // no path or it leads elsewhere.
  if (AIPath_HasPath(&ai->head.path) && Bot_PathReachesGoal(ai)) return 1;
  return Bot_PathToGoalOrWander(ai) ? 1 : 0;
}

// Returns 1 when the current path is kept or a new one is found. It works in two stages: first
// decide whether the existing path still serves against this enemy, then choose a point and
// request a path to it.
int32_t Bot_PathToEnemy(AIState* ai) {
  BotBrain& b = ai->brain;
  gentity* e = AI_GetEnemyEntity(ai);
  if (!e || RecentFail(ai, b.lastBadPathTime) || RecentFail(ai, b.lastPathFailTime) || !b.ps) return 0;
  Sentient* es = e->sentientRec;
  const SentientInfo* info = es ? AI_GetSentientInfo(ai, es) : nullptr;
  // Seen needs three things at once: the visible mark, a sighting less than a second old, and
  // sight that has lasted at least the reaction time.
  const bool seen = info && info->visible && level.time - info->lastVisibleTime < 1000 &&
                    static_cast<float>(level.time - info->visibleSinceTime) >= Bot_GetDifficultyParam(ai, "reactionTime");
  const uint32_t weapon = Bot_GetActiveWeapon(b.ps);
  const bool hasAmmo = Bot_GetWeaponAmmo(b.ps, weapon) > 0;
  const bool gun = Bot_GetWeaponType(b.ps, weapon) == WEAPTYPE_BULLET;
  const bool charge = Bot_ShouldMeleeCharge(ai);
  const bool shield = Bot_IsShieldFighting(ai);
  const bool heli = es && Sentient_IsInHelicopter(es);
  // The enemy's own node is the preferred target. Failing that, its origin is the target, and the
  // sentient's nearest node still serves the visibility tests below.
  pathnode* node = Bot_GetEntityNode(ai, e);
  float target[3];
  if (node) {
    PathNode_GetOrigin(node, target);
  } else {
    std::memcpy(target, e->world.origin, sizeof(target));
    node = es ? Sentient_GetNearestNode(es) : nullptr;
  }
  float dest[3];
  std::memcpy(dest, b.pathDest.position, sizeof(dest));
  // The destination is stored relative to its parent node, so it must be brought to world space
  // before any distance is measured.
  if (b.pathDest.parentNode) PathNode_LocalToWorld(b.pathDest.parentNode, dest);
  float aim[3], keepSq;
  if (hasAmmo && !shield) {
    std::memcpy(aim, target, sizeof(aim));
    // This is 256 units squared, the distance the path's end may lie from the target before it
    // counts as far.
    keepSq = 65536.0f;
  } else {
    if (info)
      AI_SentientInfoGetLastKnownPos(info, aim);
    else
      std::memcpy(aim, e->world.origin, sizeof(aim));
    // Without ammo or behind a shield the bot has to get close, so the tolerance is a quarter of
    // the melee distance. A meleeDist of 100 gives 25 units, compared as 625.
    const float keep = 0.25f * Bot_GetDifficultyParam(ai, "meleeDist");
    keepSq = keep * keep;
  }
  const bool far = DistSq(dest, aim) > keepSq;
  if (charge) b.brainFlags &= ~kCombatNode;

  // After two repaths the old path is no longer considered and a new one is requested.
  if (AIPath_HasPath(&ai->head.path) && b.repathCount < 2) {
    bool keep;
    // A path to a combat node lasts while its end sees the enemy's node. A far end is kept only
    // against a helicopter it can see, and a near end is dropped only when a known enemy node is
    // out of its sight.
    if ((b.brainFlags & kCombatNode) && node)
      keep = DestSees(ai, node);
    else if (far)
      keep = heli && DestSees(ai, node);
    else
      keep = !node || DestSees(ai, node);
    const BotSentientInfo* bi = es ? &b.botSentientInfo[Sentient_GetIndex(es)] : nullptr;
    // The enemy's notice direction is compared with the one saved when the last path was found.
    // Yaws of 80 and 350 differ by -270, which wraps to 90, and that is enough to drop the path.
    if (keep && bi && bi->noticeDirTime != 0 && (b.brainFlags & kPreferExposure) &&
        std::fabs(WrapDegrees(bi->noticeDirYaw - bi->noticeDirYawBack)) >= 90.0f)
      keep = false;
    if (keep) return 1;
  }

  // Cleared before the new choice, so that the flag stands only if a combat node is picked below.
  b.brainFlags &= ~kCombatNode;
  if (seen && Bot_CanFightNow(ai) && gun && hasAmmo && !charge && !shield && node &&
      e->entityState.kind != ET_MISSILE && e->entityState.kind != ET_SCRIPTMOVER) {
    if (pathnode* c = Bot_PickCombatNodeNear(ai, node)) {
      // The combat node replaces the point chosen earlier, and the flag makes later calls judge
      // the path by sight from its end.
      PathNode_GetOrigin(c, aim);
      b.brainFlags |= kCombatNode;
    }
  }
  // Set after the keep test, so it is the next call that first applies the notice direction test
  // because of it.
  if (Bot_GetDifficultyParam(ai, "strategyLevel") >= 3.0f && !Bot_ShouldMeleeCharge(ai)) b.brainFlags |= kPreferExposure;
  const bool found = Bot_PathToPoint(ai, aim, &ai->head.path, 0.0f);
  // The claim waits until the path is found, because only then does the destination hold the node
  // the bot is heading for.
  if (found && (b.brainFlags & kCombatNode) && b.pathDest.parentNode) Bot_ClaimNode(ai, b.pathDest.parentNode);
  // The bot turns to the enemy when no path was found or the path does not end near it. The next
  // test adds an unseen enemy with the path's look distance nearly used up and no traversal ahead.
  bool look = !found || !Bot_IsPointNearPathEnd(ai, 300.0f, e->world.origin);
  if (found && !look && !seen && AIPath_HasPath(&ai->head.path) && !AIPath_HasTraversalAhead(&ai->head.path) &&
      ai->head.path.lookDist < 20.0f)
    look = true;
  // For a helicopter this bit alone decides and overrides both tests above. heli is true only when
  // es is set, so the index needs no null check.
  if (heli) look = (b.botSentientInfo[Sentient_GetIndex(es)].vehicleBits & 0x2u) != 0;
  if (look) Bot_LookAtEntity(ai, e, 1500, 3);
  if (found) {
    Bot_Notify(ai->head.entity, "path_enemy");
    if (es) {
      BotSentientInfo& bi = b.botSentientInfo[Sentient_GetIndex(es)];
      // Saves the direction this path was made for, the baseline of the 90 degree test above.
      bi.noticeDirYawBack = bi.noticeDirYaw;
    }
    return 1;
  }
  if (!Bot_CanSeeEnemy(ai)) Bot_EndEnemySearch(ai);
  // This lets Bot_HuntEnemy run even when the bot's flags forbid the enemy search.
  b.brainFlags |= kEnemyPathFailed;
  return 0;
}

int32_t Bot_EvadePathDanger(AIState* ai) {
  BotBrain& b = ai->brain;
  Sentient* self = ai->head.sentient;
  const int32_t dn = b.pathEnemyEntity;
  // The last entity index is excluded along with negative ones, so an unset or out of range number
  // means no danger.
  gentity* d = dn >= 0 && dn < ENTITY_COUNT - 1 ? &g_entities[dn] : nullptr;
  // A missile needs only to be live, while any other danger must also have health and a sentient
  // record.
  const bool active = d && level.time <= b.pathEnemyUntil && d->isLive &&
                      (d->entityState.kind == ET_MISSILE || (d->health > 0 && d->sentientRec));
  if (!active) {
    if (b.evadeNode >= 0) {
      // The bot may have claimed another node since, so the claim is released only if it is still
      // the evade node.
      if (self && self->claimedNode && PathNode_GetIndex(self->claimedNode) == b.evadeNode)
        Sentient_ReleaseClaimedNode(self);
      b.evadeNode = -1;
    }
    b.pathEnemyUntil = 0;
    return 0;
  }
  if (RecentFail(ai, b.lastPathFailTime)) return 0;
  float p[3];
  if (d->sentientRec)
    AI_SentientInfoGetLastKnownPos(&ai->head.sentientInfo[Sentient_GetIndex(d->sentientRec)], p);
  else
    Math_Vec3Copy(d->world.origin, p);
  // A danger that has moved less than 100 units since the last choice does not justify a new node.
  // The stored position changes only when a new choice is made, so slow drift adds up until it
  // passes the limit.
  if (AIPath_HasPath(&ai->head.path) && Math_Vec3DistanceSq(p, b.track.pathEnemyPos) < 10000.0f) return 1;
  Math_Vec3Copy(p, b.track.pathEnemyPos);
  static NodeQueryHit hits[512];
  static BotScoredNode entries[512];
  const int32_t count =
      PathNode_GetNodesInRadiusNoHeight(ai->head.entity->world.origin, b.track.pathEnemyRadius, hits, 512, -1);
  if (count <= 0) return 1;
  pathnode* r = nullptr;
  // The node to hide from comes from the moment of notice for a sentient, otherwise from the
  // danger's own position. If neither gives one, the search below starts from p with the bot's
  // clip mask.
  if (d->sentientRec) r = ai->head.sentientInfo[Sentient_GetIndex(d->sentientRec)].nearestNodeAtNotice;
  else r = PathNode_FindNearest(d->world.origin, d->moveClipMask ? static_cast<int32_t>(d->moveClipMask) : PATH_DEFAULT_CLIP_MASK, nullptr);
  if (!r) {
    const int32_t mask = ai->head.entity->moveClipMask ? static_cast<int32_t>(ai->head.entity->moveClipMask)
                                                       : PATH_DEFAULT_CLIP_MASK;
    r = PathNode_FindNearest(p, mask, nullptr);
  }
  if (!r) return 0;
  for (int32_t i = 0; i < count; ++i) entries[i] = {PathNode_GetIndex(hits[i].node), 0};
  BotNodePickRequest q;
  Bot_InitNodePickRequest(ai, BOT_PICK_HIDE_FROM, &q);
  q.node = PathNode_GetIndex(r);
  q.value = static_cast<int32_t>(b.track.pathEnemyRadius);
  if (b.track.pathEnemyRadius <= 300.0f) q.options |= BOT_PICK_DONT_CROSS_ISLANDS;
  int32_t picked = -1;
  if (Bot_PickFromScoredNodes(ai, entries, count, 1, &q, 1, &picked) == 1) {
    pathnode* n = PathNode_FromIndex(picked);
    float o[3];
    PathNode_GetOrigin(n, o);
    // A pick the path already ends at needs no new claim or request.
    if (!Bot_IsPointNearPathEnd(ai, 0.0f, o)) {
      b.evadeNode = picked;
      Bot_ClaimNode(ai, n);
      Bot_PathToPoint(ai, o, &ai->head.path, 0.0f);
      b.brainFlags |= 0x1000;
    }
  }
  // Reached even when nothing was picked, so an active danger holds back the hunt and the aerial
  // search.
  return 1;
}

int32_t Bot_SeekAerialTargetNode(AIState* ai) {
  BotBrain& b = ai->brain;
  if (RecentFail(ai, b.lastPathFailTime)) return 0;
  const Sentient* enemy = AI_GetEnemySentient(ai);
  if (!enemy || !Sentient_IsInHelicopter(enemy) || !Bot_WeaponVehicleOrLockMode(ai)) {
    b.aerialTargetNode = -1;
    return 0;
  }
  // While the path still ends at the node picked earlier, the search over nearby nodes is skipped.
  if (b.aerialTargetNode >= 0 && b.pathDest.parentNode && PathNode_GetIndex(b.pathDest.parentNode) == b.aerialTargetNode)
    return 1;
  static NodeQueryHit hits[512];
  static BotScoredNode entries[512];
  const int32_t count = PathNode_GetNodesInRadiusNoHeight(ai->head.entity->world.origin, 750.0f, hits, 512, -1);
  for (int32_t i = 0; i < count; ++i) entries[i] = {PathNode_GetIndex(hits[i].node), 0};
  BotNodePickRequest q;
  Bot_InitNodePickRequest(ai, BOT_PICK_AERIAL_TARGET, &q);
  int32_t picked = -1;
  if (count <= 0 || Bot_PickFromScoredNodes(ai, entries, count, count, &q, 1, &picked) != 1) return 0;
  float o[3];
  PathNode_GetOrigin(PathNode_FromIndex(picked), o);
  Bot_PathToPoint(ai, o, &ai->head.path, 0.0f);
  b.aerialTargetNode = picked;
  return 1;
}

// Keeps a set of predicted nodes for the enemy, starts it anew when the last known position has
// moved too far, thins it by what the bot and its allies cover, and paths to the node the bot's
// own refinement returns.
int32_t Bot_HuntEnemy(AIState* ai) {
  BotBrain& b = ai->brain;
  AIPredictedNodes& search = b.movePrediction;
  gentity* self = ai->head.entity;
  if (!self) return 0;
  if ((b.botFlags & kNoEnemySearch) && !(b.brainFlags & kEnemyPathFailed)) return 0;
  gentity* e = AI_GetEnemyEntity(ai);
  Sentient* es = e ? e->sentientRec : nullptr;
  if (es && Sentient_IsInHelicopter(es)) return 0;
  float p[3] = {0, 0, 0};
  int32_t t = level.time;
  const SentientInfo* info = es ? AI_GetSentientInfo(ai, es) : nullptr;
  if (info) {
    AI_SentientInfoGetLastKnownPos(info, p);
    t = info->lastNoticeTime;
  } else if (e) {
    std::memcpy(p, e->world.origin, sizeof(p));
  }
  const bool lost = e && !Bot_CanSeeEnemy(ai);
  bool refine = false;
  if (lost) {
    if (search.liveCount > 0) {
      if (search.revisitLooked == 1 && !Bot_EnemyLastSeenLongAfterOthers(ai)) search.revisitLooked = 0;
      // Within 256 units of the position the prediction was built on, the existing search goes on
      // instead of starting over.
      if (DistSq(p, search.subjectPos) < 65536.0f) refine = true;
    }
    if (!refine && Bot_EnemyVisiblePastReaction(ai)) {
      // The start node falls back from the one at notice, to the one nearest the enemy, to one
      // within 4000 units of the last known position. Without any of them no search can begin.
      pathnode* start = info ? info->nearestNodeAtNotice : nullptr;
      if (!start) start = PathNode_FindNearest(e->world.origin, PATH_DEFAULT_CLIP_MASK, nullptr);
      if (!start) start = PathNode_FindNearestWithin(p, 4000.0f);
      if (!start) return 0;
      std::memcpy(search.subjectPos, p, sizeof(p));
      search.startNode = start;
      float m[3];
      std::memcpy(m, b.track.aimVel, sizeof(m));
      const float speed = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
      // A nearly still enemy gives no direction, so the line from the bot to the last known
      // position is used. The speed itself is passed on unchanged.
      if (speed < 0.1f)
        for (int32_t k = 0; k < 3; ++k) m[k] = p[k] - self->world.origin[k];
      // A camper's kill near the spot or a late last sighting each send the search back to
      // nodes already looked at; a death without the first still leaves the second.
      const BotMemoryEvent* death = Bot_FindMemoryEvent(ai, 0x2u, 0, 0);
      const bool revisit = (death && (death->flags & 0x1u) && DistSq(death->position, p) < 250000.0f) ||
                           Bot_EnemyLastSeenLongAfterOthers(ai);
      search.nearSpeedScale = 0.5f;
      search.farSpeedScale = 0.75f;
      AI_PredictReachableNodes(&search, m, speed, 5000, ai, true, revisit);
      // Records the goal as it stood when the search began, with its position in world space, or
      // zeros without a goal.
      b.searchGoalPriority = b.goal.priority;
      std::memset(b.searchGoalPos, 0, sizeof(b.searchGoalPos));
      if (b.goal.priority != 0) {
        std::memcpy(b.searchGoalPos, b.goal.position, sizeof(b.searchGoalPos));
        if (b.goal.parentNode) PathNode_LocalToWorld(b.goal.parentNode, b.searchGoalPos);
      }
    }
    refine = true;
  } else {
    // An enemy in sight needs no search. With no enemy at all, a search that still has entries
    // carries on.
    if (e || search.liveCount == 0) return 0;
    refine = true;
  }
  if (!refine) return 0;
  gentity* allies[5];
  const int32_t teamMask = aiTeamModeFFA || !ai->head.sentient ? 0 : ~AI_EnemyTeamMask(ai->head.sentient->eTeam);
  const int32_t n = Bot_FindCombatants(self, self->world.origin, 500.0f, true, true, true, teamMask, allies, 5);
  // Allies refine the shared prediction first and their results are dropped. Only the bot's own
  // call below names the node to go to.
  for (int32_t i = 0; i < n; ++i)
    if (AIState* other = Bot_GetAIState(allies[i])) AI_RefinePredictedNodes(&search, other, false, false);
  const bool useView = search.revisitLooked == 1 && (!e || level.time - t > 5000);
  const int32_t c = AI_RefinePredictedNodes(&search, ai, useView, true);
  int32_t result = 0;
  if (c >= 0) {
    if (pathnode* node = PathNode_FromIndex(c)) {
      float at[3], end[3];
      PathNode_GetOrigin(node, at);
      bool near = false;
      if (AIPath_HasPath(&ai->head.path)) {
        AIPath_GetGoalWorldPos(&ai->head.path, end);
        // 25 is 5 units squared, the same 5 that the path request below is given, so a path
        // already ending there is not requested again.
        near = DistSq(end, at) < 25.0f;
      }
      if (near) {
        result = 1;
      } else if (Bot_PathToPoint(ai, at, &ai->head.path, 5.0f)) {
        Bot_Notify(self, "path_enemy");
        result = 1;
      } else if (b.brainFlags & kEnemyPathFailed) {
        for (int32_t i = 0; i < search.liveCount; ++i)
          if (AIPredicted_Node(search.entries[i]) == c) search.entries[i] |= 7u << 27;
        // Returning here passes over the cleanup below, so the search lives on with this entry
        // marked.
        return 1;
      }
    }
  }
  if (search.liveCount == 0 || result == 0) {
    // An empty prediction or an unreachable node ends the search for good, so a later one has to
    // be built from the start.
    search.liveCount = 0;
    Bot_EndEnemySearch(ai);
    return 0;
  }
  return result;
}

void Bot_ThinkGoal(AIState* ai, UserCmd*) {
  // One entity at a time holds the cursor, and all others leave before any state is touched.
  if (expensiveAICursor != AI_EntityNumber(ai)) return;
  BotBrain& b = ai->brain;
  const PlayerState* ps = b.ps;
  if (!ps) return;
  Bot_YieldToOwner(ai);
  // Stamped ahead of the movement checks below, so an arrival in mid-air is still recorded.
  if (Bot_IsAtGoal(ai) && b.goalArrivalTime == 0) b.goalArrivalTime = level.time;
  if (ps->groundEntity == NoEntityNumber || (ps->statusFlags & 0x800u) ||
      ((ps->moveFlags & MOVEF_JUMPED) && ps->moveTimer == 0) || (ps->moveFlags & MOVEF_MANTLE))
    return;
  AIPath& path = ai->head.path;
  if (Bot_IsInVehicleSeat(ai) || Bot_IsHelicopterPassenger(ai)) {
    if (AIPath_HasPath(&path)) Bot_StopPath(ai);
    return;
  }
  // These three are read before the choosers run, since a chooser that returns 0 may still have
  // changed the path or its timing.
  const bool nearEnd = Bot_IsNearPathEnd(ai, 0.0f);
  // A request counts as fresh for 750 ms plus a random 300 to 500 ms, so one made at 10000 stays
  // fresh until at least 11050.
  const bool fresh = level.time < b.lastPathRequestTime + 750 + G_RandomIntRange(300, 500);
  const bool seen = AI_GetEnemyEntity(ai) && Bot_EnemyVisiblePastReaction(ai);
  // The order is the priority. A chooser further right is not called once an earlier one decides,
  // so its own upkeep, such as releasing the evade node, waits until it is reached.
  if (Bot_UpdateBadPlaceEscape(ai) || Bot_PursueGoal(ai) || Bot_EvadePathDanger(ai) || Bot_HuntEnemy(ai) ||
      Bot_SeekAerialTargetNode(ai))
    return;
  if (AIPath_HasPath(&path) && !nearEnd) {
    if (fresh || b.traversalFlags != 0) return;
    // With fewer than two repaths only a seen enemy may replace the running path. From two on,
    // control falls through as if there were no path.
    if (b.repathCount < 2) {
      if (seen) Bot_PathToEnemy(ai);
      return;
    }
  }
  // With the enemy in sight the think ends here even if no path was found, so the bot does not
  // wander off.
  if (seen) {
    Bot_PathToEnemy(ai);
    return;
  }
  if (Bot_RetryPathOnTimer(ai)) return;
  if (level.time - b.lastAimTime > AI_GetThreatUpdateInterval(ai)) Bot_PathToGoalOrWander(ai);
}
