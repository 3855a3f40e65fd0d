// The token holder's goal and path choice: escape, goal, then the enemy; otherwise keep,
// retry or wander.
#include <cmath>
#include <cstring>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_awareness.h"
#include "ai/bots/bot_difficulty.h"
#include "ai/bots/bot_fire.h"
#include "ai/bots/bot_goal.h"
#include "ai/bots/bot_move_helpers.h"
#include "ai/bots/bot_path_request.h"
#include "ai/bots/bot_view.h"
#include "ai/bots/bot_weapons.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/sentient.h"
#include "game/shared/bg_events.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_random.h"

namespace {

constexpr uint32_t kCombatNode = 0x2000, kPreferExposure = 0x10000, kEnemyPathFailed = 0x400000;

float DistSq(const float* a, const float* b) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

bool RecentFail(const AIState* ai, int32_t stamp) { return stamp != 0 && level.time - stamp < 500; }

void NodeOrigin(const pathnode* n, float* out) {
  PathNode_GetOrigin(n, out);
  PathNode_LocalToWorld(n, out);
}

bool DestSees(const AIState* ai, const pathnode* n) {
  const pathnode* parent = ai->brain.pathDest.parentNode;
  return parent && n && PathNode_CanSee(parent, n);
}

float WrapDegrees(float a) { return a - 360.0f * std::floor((a + 180.0f) / 360.0f); }

}  // namespace

int32_t Bot_PursueGoal(AIState* ai) {
  BotBrain& b = ai->brain;
  if (b.goal.priority == 0 || RecentFail(ai, b.lastPathFailTime)) return 0;
  if (!Bot_IsAtGoal(ai)) {
    Bot_TrySlideToObjective(ai);
  } else if (Bot_IsFacingGoalYaw(ai) && b.goalNotifyTime == 0) {
    Bot_Notify(ai->head.entity, "goal");
    b.goalNotifyTime = level.time;
  }
  if (Bot_ShouldPauseGoal(ai)) return 0;
  if (AIPath_HasPath(&ai->head.path) && Bot_PathReachesGoal(ai)) return 1;
  return Bot_PathToGoalOrWander(ai) ? 1 : 0;
}

int32_t Bot_PathToEnemy(AIState* ai) {
  BotBrain& b = ai->brain;
  gentity* e = AI_GetEnemyEntity(ai);
  if (!e || RecentFail(ai, b.lastBadPathTime) || RecentFail(ai, b.lastPathFailTime) || !b.ps) return 0;
  Sentient* es = e->sentientRec;
  const SentientInfo* info = es ? AI_GetSentientInfo(ai, es) : nullptr;
  const bool seen = info && info->visible && level.time - info->lastVisibleTime < 1000 &&
                    static_cast<float>(level.time - info->visibleSinceTime) >= Bot_GetDifficultyParam(ai, "reactionTime");
  const uint32_t weapon = Bot_GetActiveWeapon(b.ps);
  const bool hasAmmo = Bot_GetWeaponAmmo(b.ps, weapon) > 0;
  const bool gun = Bot_GetWeaponType(b.ps, weapon) == WEAPTYPE_BULLET;
  const bool charge = Bot_ShouldMeleeCharge(ai);
  const bool shield = Bot_IsShieldFighting(ai);
  const bool heli = es && Sentient_IsInHelicopter(es);
  pathnode* node = Bot_GetEntityNode(ai, e);
  float target[3];
  if (node) {
    NodeOrigin(node, target);
  } else {
    std::memcpy(target, e->world.origin, sizeof(target));
    node = es ? Sentient_GetNearestNode(es) : nullptr;
  }
  float dest[3];
  std::memcpy(dest, b.pathDest.position, sizeof(dest));
  if (b.pathDest.parentNode) PathNode_LocalToWorld(b.pathDest.parentNode, dest);
  float aim[3], keepSq;
  if (hasAmmo && !shield) {
    std::memcpy(aim, target, sizeof(aim));
    keepSq = 65536.0f;
  } else {
    if (info)
      AI_SentientInfoGetLastKnownPos(info, aim);
    else
      std::memcpy(aim, e->world.origin, sizeof(aim));
    const float keep = 0.25f * Bot_GetDifficultyParam(ai, "meleeDist");
    keepSq = keep * keep;
  }
  const bool far = DistSq(dest, aim) > keepSq;
  if (charge) b.brainFlags &= ~kCombatNode;

  if (AIPath_HasPath(&ai->head.path) && b.repathCount < 2) {
    bool keep;
    if ((b.brainFlags & kCombatNode) && node)
      keep = DestSees(ai, node);
    else if (far)
      keep = heli && DestSees(ai, node);
    else
      keep = !node || DestSees(ai, node);
    const BotSentientInfo* bi = es ? &b.botSentientInfo[Sentient_GetIndex(es)] : nullptr;
    if (keep && bi && bi->noticeDirTime != 0 && (b.brainFlags & kPreferExposure) &&
        std::fabs(WrapDegrees(bi->noticeDirYaw - bi->noticeDirYawBack)) >= 90.0f)
      keep = false;
    if (keep) return 1;
  }

  b.brainFlags &= ~kCombatNode;
  if (seen && Bot_CanFightNow(ai) && gun && hasAmmo && !charge && !shield && node &&
      e->entityState.kind != ET_MISSILE && e->entityState.kind != ET_SCRIPTMOVER) {
    if (pathnode* c = Bot_PickCombatNodeNear(ai, node)) {
      NodeOrigin(c, aim);
      b.brainFlags |= kCombatNode;
    }
  }
  if (Bot_GetDifficultyParam(ai, "strategyLevel") >= 3.0f && !Bot_ShouldMeleeCharge(ai)) b.brainFlags |= kPreferExposure;
  const bool found = Bot_PathToPoint(ai, aim, &ai->head.path, 0.0f);
  if (found && (b.brainFlags & kCombatNode) && b.pathDest.parentNode) Bot_ClaimNode(ai, b.pathDest.parentNode);
  bool look = !found || !Bot_IsPointNearPathEnd(ai, 300.0f, e->world.origin);
  if (found && !look && !seen && AIPath_HasPath(&ai->head.path) && !AIPath_HasTraversalAhead(&ai->head.path) &&
      ai->head.path.lookDist < 20.0f)
    look = true;
  if (heli) look = (b.botSentientInfo[Sentient_GetIndex(es)].vehicleBits & 0x2u) != 0;
  if (look) Bot_LookAtEntity(ai, e, 1500, 3);
  if (found) {
    Bot_Notify(ai->head.entity, "path_enemy");
    if (es) {
      BotSentientInfo& bi = b.botSentientInfo[Sentient_GetIndex(es)];
      bi.noticeDirYawBack = bi.noticeDirYaw;
    }
    return 1;
  }
  if (!Bot_CanSeeEnemy(ai)) Bot_EndEnemySearch(ai);
  b.brainFlags |= kEnemyPathFailed;
  return 0;
}

void Bot_ThinkGoal(AIState* ai, UserCmd*) {
  if (expensiveAICursor != AI_EntityNumber(ai)) return;
  BotBrain& b = ai->brain;
  const PlayerState* ps = b.ps;
  if (!ps) return;
  Bot_YieldToOwner(ai);
  if (Bot_IsAtGoal(ai) && b.goalArrivalTime == 0) b.goalArrivalTime = level.time;
  if (ps->groundEntity == NoEntityNumber || (ps->statusFlags & 0x800u) ||
      ((ps->moveFlags & MOVEF_JUMPED) && ps->moveTimer == 0) || (ps->moveFlags & MOVEF_MANTLE))
    return;
  AIPath& path = ai->head.path;
  if (Bot_IsInVehicleSeat(ai) || Bot_IsHelicopterPassenger(ai)) {
    if (AIPath_HasPath(&path)) Bot_StopPath(ai);
    return;
  }
  const bool nearEnd = Bot_IsNearPathEnd(ai, 0.0f);
  const bool fresh = level.time < b.lastPathRequestTime + 750 + G_RandomIntRange(300, 500);
  const bool seen = AI_GetEnemyEntity(ai) && Bot_EnemyVisiblePastReaction(ai);
  // Evading a tracked danger, hunting a lost enemy and the helicopter spot need the scored
  // node picks, which are not built yet.
  if (Bot_UpdateBadPlaceEscape(ai) || Bot_PursueGoal(ai)) return;
  if (AIPath_HasPath(&path) && !nearEnd) {
    if (fresh || b.traversalFlags != 0) return;
    if (b.repathCount < 2) {
      if (seen) Bot_PathToEnemy(ai);
      return;
    }
  }
  if (seen) {
    Bot_PathToEnemy(ai);
    return;
  }
  if (Bot_RetryPathOnTimer(ai)) return;
  if (level.time - b.lastAimTime > AI_GetThreatUpdateInterval(ai)) Bot_PathToGoalOrWander(ai);
}
