// The buttons that shape how a bot moves once its move input is chosen: sprint, slide, the
// dive, the stance and the jump that starts a mantle.
#include <cmath>
#include <cstdlib>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_awareness.h"
#include "ai/bots/bot_difficulty.h"
#include "ai/bots/bot_fire.h"
#include "ai/bots/bot_goal.h"
#include "ai/bots/bot_move_helpers.h"
#include "ai/bots/bot_path_request.h"
#include "ai/bots/bot_think.h"
#include "ai/bots/bot_view.h"
#include "ai/bots/bot_weapons.h"
#include "ai/bots/bot_vocab.h"
#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/path_node.h"
#include "ai/nav/sentient.h"
#include "core/error.h"
#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/shared/movement/bg_mantle.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/player_state.h"
#include "game/shared/user_cmd.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_random.h"

namespace {

// These are bits of the command's buttons; the next group belongs to brainFlags, so equal values
// there mean something else.
constexpr uint32_t kSprint = 0x2, kProne = 0x100, kCrouch = 0x200, kJump = 0x400, kSlide = 0x20000000;
constexpr uint32_t kCrouchWish = 0x1, kTurning = 0x10, kClaimedNodePath = 0x800, kEvasionPath = 0x1000,
                   kCombatNodePath = 0x2000, kEnemiesNear = 0x8000;
constexpr uint32_t kTraversalNoStand = 0x400;
// Bot flag bits.
constexpr uint32_t kForceSprint = Bot_FlagBit(BOT_FLAG_FORCE_SPRINT), kCautious = Bot_FlagBit(BOT_FLAG_CAUTIOUS),
                   kDisableStand = Bot_FlagBit(BOT_FLAG_DISABLE_STAND),
                   kDisableCrouch = Bot_FlagBit(BOT_FLAG_DISABLE_CROUCH),
                   kDisableProne = Bot_FlagBit(BOT_FLAG_DISABLE_PRONE),
                   kUseObjPathStyle = Bot_FlagBit(BOT_FLAG_USE_OBJ_PATH_STYLE);

float Param(const AIState* ai, BotDifficultyParamName name) { return Bot_GetDifficultyParam(ai, name); }

bool Reloading(const PlayerState* ps) {
  const int32_t s = ps->weaponHands[Bot_GetActiveHand(ps)].state;
  // Relies on the reload states lying next to each other in the enum; a state added between them
  // would count as reloading.
  return s >= WS_RELOAD && s <= WS_RELOAD_CLOSE;
}

bool HandHasAmmo(const PlayerState* ps) { return Bot_GetWeaponAmmo(ps, Bot_GetActiveWeapon(ps)) > 0; }

bool HoldsRiotShield(const PlayerState* ps) {
  return BG_IsWeaponRiotShield(BG_GetPlayerActiveWeapon(ps), BG_PlayerAltMode(ps));
}

// Reads the player state's raw mantle storage as a MantleState, so the two layouts must agree.
int32_t MantleFlags(const PlayerState* ps) { return reinterpret_cast<const MantleState*>(ps->mantleState)->flags; }

bool CanStartSlide(const PlayerState* ps) {
  static PlayerMoveContext pm;
  static PlayerMoveLocals pml;
  // The contexts are static and therefore cleared on each call; otherwise values from the last bot
  // would leak in. Only the time and the ground state are filled.
  pm = PlayerMoveContext{};
  pml = PlayerMoveLocals{};
  pm.command.time = level.time;
  pml.onGround = ps->groundEntity != ENTITY_COUNT - 1;
  return BG_CanStartSlide(ps, &pm, &pml);
}

bool EntityKindNoDive(const gentity* e) {
  const int32_t k = e->entityState.kind;
  return k == ET_MISSILE || k == ET_SCRIPTMOVER || k == ET_TURRET;
}

int32_t EffectivePathStyle(const AIState* ai) {
  const BotBrain& b = ai->brain;
  // A set override wins. Next comes the goal, but only if the path leads to it, and last the style
  // chosen for the path.
  if (b.pathStyleOverride != 0) return b.pathStyleOverride;
  if (b.goal.priority != 0 && Bot_PathReachesGoal(ai)) {
    if (b.goal.priority == BOT_GOAL_CAMP) return BOT_PATH_BEELINE;
    if (b.goal.priority == BOT_GOAL_OBJECTIVE && (b.botFlags & kUseObjPathStyle)) return BOT_PATH_OBJECTIVE;
  }
  return b.pathStyle;
}

}  // namespace

// Sets the sprint button when the tests allow it and otherwise leaves the buttons alone. The order
// of the tests matters, since the first one that matches decides.
void Bot_ChooseSprint(AIState* ai, UserCmd* cmd) {
  BotBrain& b = ai->brain;
  const PlayerState* ps = b.ps;
  if (!ps) return;
  auto decide = [&]() -> bool {
    if ((ps->moveFlags & MOVEF_NO_SPRINT) || Bot_IsFiring(ai, cmd)) return false;
    if (Reloading(ps) && !BG_PlayerHasPerkBit(ps, PERKBIT_SPRINTRELOAD)) return false;
    // A look that has not run out blocks the sprint, so the 500 look set by Bot_LookAheadOnPath
    // does too. A crouch timer from Bot_ChooseStance also holds it back.
    if (!AIPath_HasPath(&ai->head.path) || (b.brainFlags & kTurning) || b.stanceOverride == 2 ||
        b.stanceOverride == 4 || Bot_IsAtGoal(ai) || b.traversalFlags != 0 || level.time < b.crouchUntil ||
        level.time < b.lookUntil || ps->sprint.sprintNeedsRelease != 0)
      return false;
    // The flag overrides the tactical tests below but not the physical and path limits above.
    if (b.botFlags & kForceSprint) return true;
    const float level_ = Param(ai, "intelligentSprintLevel");
    // Levels add up: level 1 sprints near the objective, level 2 also on combat node and evasion
    // paths. Both come before the enemy tests and so ignore them.
    if (level_ >= 1.0f && b.goal.priority != 0 && Bot_PathReachesGoal(ai) && Bot_IsNearObjective(ai)) return true;
    if (level_ >= 2.0f && (b.brainFlags & (kCombatNodePath | kEvasionPath))) return true;
    const bool charge = Bot_ShouldMeleeCharge(ai);
    if ((b.brainFlags & kEnemiesNear) && !charge) return false;
    // With ammo and a visible enemy in reach the bot stays ready to shoot; an empty weapon does
    // not hold it back.
    if (Bot_CanSeeEnemy(ai) && HandHasAmmo(ps) && Bot_IsEnemyInReach(ai)) return false;
    if (charge) return true;
    if (Bot_IsSpreadOrAltState(ps) && !Bot_IsEnemyInReach(ai)) return true;
    // Without a special reason the view along the path must be long enough: with a sprintDistance
    // of 400 a look distance of 250 gives no sprint.
    return Param(ai, "sprintDistance") <= ai->head.path.lookDist;
  };
  if (decide()) cmd->buttonBits |= kSprint;
}

bool Bot_ApplySlide(AIState* ai, UserCmd* cmd) {
  const BotBrain& b = ai->brain;
  const PlayerState* ps = b.ps;
  if (!ps) return false;
  const bool sliding = (ps->moveFlags & MOVEF_SLIDE) != 0;
  // A slide under way keeps its buttons held even after slideUntil has passed; only the start
  // depends on the window.
  if (!sliding && !(level.time < b.slideUntil && CanStartSlide(ps) && level.time < b.slideUntil)) return false;
  // Prone is cleared because the slide is held together with crouch.
  cmd->buttonBits = (cmd->buttonBits & ~kProne) | kCrouch | kSlide;
  return true;
}

// Presses no button. It only sets diveUntil, which Bot_ChooseStance then turns into prone.
void Bot_ChooseDive(AIState* ai, UserCmd* cmd) {
  (void)cmd;
  BotBrain& b = ai->brain;
  const PlayerState* ps = b.ps;
  if (!ps) return;
  const Sentient* es = AI_GetEnemySentient(ai);
  gentity* e = AI_GetEnemyEntity(ai);
  const int32_t now = level.time;
  if (now < b.diveUntil) {
    // The end is replaced, not added to: with a visible enemy and ammo the bot stays down another
    // 300 to 600 from now.
    if (es && Bot_CanSeeSentient(ai, es) && HandHasAmmo(ps)) b.diveUntil = now + G_RandomIntRange(300, 600);
    // Moved along during the dive, so diveDelay starts counting when the dive ends.
    b.diveRollTime = now;
    return;
  }
  if (!e || !es || !Bot_CanSeeEnemy(ai) || Sentient_IsInHelicopter(es) || EntityKindNoDive(e) ||
      Bot_IsNoWeapon(Bot_GetEnemyGunWeapon(e)) || static_cast<float>(now - b.diveRollTime) <= Param(ai, "diveDelay"))
    return;
  // Only an enemy that came into view less than 650 ago can set off a dive.
  const int32_t visibleFor = now - b.botSentientInfo[Sentient_GetIndex(es)].visibleSinceTime;
  if (HandHasAmmo(ps) && Bot_IsEnemyInReach(ai) && b.enemyDist > 200.0f && visibleFor < 650 &&
      Bot_IsEnemyFacingMe(ai)) {
    const float* o = ai->head.entity->world.origin;
    // The trace starts 10 units above the origin, near prone height, so the bot does not drop
    // where it could no longer see its target.
    const float from[3] = {o[0], o[1], o[2] + 10.0f};
    float to[3];
    Sentient_GetSightPosition(es, to);
    if (AI_CanSeeBetween(ai, from, to, 1e8f, G_EntityNumber(e)) && G_RandomFloat() <= Param(ai, "diveChance"))
      b.diveUntil = now + 1000;
  }
  // Set even when the tests above failed, so the next attempt has to wait out diveDelay as well.
  b.diveRollTime = now;
}

void Bot_ChooseStance(AIState* ai, UserCmd* cmd) {
  BotBrain& b = ai->brain;
  const PlayerState* ps = b.ps;
  if (!ps) return;
  const AIPath& path = ai->head.path;
  const bool hasPath = AIPath_HasPath(&path);
  const int32_t now = level.time;
  // 1-2: the wish to crouch on the way.
  bool wish = false;
  if (hasPath && !Bot_IsNearPathEnd(ai, 1.02f * path.lookDist) && Param(ai, "crouchDistance") > path.lookDist &&
      ((b.brainFlags & kEnemiesNear) || (b.botFlags & kCautious)) && !Bot_ShouldStayStanding(ai)) {
    // One even roll holds for 10000, with its result kept in kCrouchWish, so the bot does not
    // flicker between stances. The call that rolls leaves the wish false; the result counts from
    // the next call.
    if (now < b.crouchRollTime) {
      wish = (b.brainFlags & kCrouchWish) != 0;
    } else {
      if (G_RandomFloat() < 0.5f)
        b.brainFlags |= kCrouchWish;
      else
        b.brainFlags &= ~kCrouchWish;
      b.crouchRollTime = now + 10000;
    }
  }
  if (Reloading(ps)) wish = true;
  // 3: forced crouch.
  const bool mantling = (ps->moveFlags & MOVEF_MANTLE) != 0;
  // Forced crouch during a mantle applies if the player is already crouched or the mantle ends
  // crouched.
  bool forced = mantling && ((ps->moveFlags & MOVEF_CROUCH) || (MantleFlags(ps) & MANTLE_FLAG_CROUCH_AT_END));
  if (!forced && HoldsRiotShield(ps) && Bot_CanSeeEnemy(ai) && b.traversalFlags == 0) {
    gentity* e = AI_GetEnemyEntity(ai);
    forced = e && Bot_IsEntityFacingMe(ai, e) && Bot_EnemySightingRecent(ai);
  }
  if (b.traversalFlags & kTraversalNoStand) forced = true;
  // 4-5: the crouch timer.
  const int32_t style = EffectivePathStyle(ai);
  // These cases drop the timer, so the wish has no effect; a forced crouch further down still
  // does.
  if (ai->head.badPlaceAlert || style == BOT_PATH_BEELINE || style == BOT_PATH_SCRIPTED || b.traversalFlags != 0 ||
      mantling) {
    b.crouchUntil = 0;
  } else if (wish && (now < b.crouchUntil || now - b.crouchUntil > 750)) {
    // A wish extends a running timer, but after it runs out 750 must pass before a new crouch.
    // With an end at 5000, a wish at 5400 is ignored and one at 5800 starts a crouch.
    b.crouchUntil = now + G_RandomIntRange(static_cast<int32_t>(std::trunc(Param(ai, "minCrouchTime"))),
                                           static_cast<int32_t>(std::trunc(Param(ai, "maxCrouchTime"))));
  }
  // 6: the path's stances, narrowed by a no-stand node the bot is on.
  int32_t m = 7;
  if (hasPath) {
    m = AIPath_GetAllowedStances(&path);
    const pathnode* own = ai->head.sentient ? Sentient_GetNearestNode(ai->head.sentient) : nullptr;
    // The node's limits count only if the path runs through it, so merely passing near a low spot
    // does not force the bot down.
    if (own && !(PathNode_GetAllowedStances(own) & 1)) {
      const int32_t index = PathNode_GetIndex(own);
      for (int32_t i = path.builtCount - 1; i >= 0; --i)
        if (i < AI_PATH_MAX_WAYPOINTS && path.waypoints[i].node == index) {
          m &= PathNode_GetAllowedStances(own);
          break;
        }
    }
  }
  // 7-8: the goal, claimed-node, dive and crouch stances.
  const bool small = std::abs(cmd->moveForward) <= 32 && std::abs(cmd->moveRight) <= 32;
  const bool still = cmd->moveForward == 0 && cmd->moveRight == 0;
  float end[3] = {0, 0, 0};
  if (hasPath) AIPath_GetGoalWorldPos(&path, end);
  // At the goal the mask is replaced, not narrowed. The bot must stand still, or barely move if
  // the goal has a node.
  if (b.goal.priority != 0 && hasPath && Bot_IsGoalPoint(ai, end) && Bot_IsNearPathEnd(ai, b.goal.radius) &&
      (still || (small && b.goal.node))) {
    m = Bot_GetNodeExposureLayers(b.goal.node);
  } else if (hasPath && Bot_IsNearPathEnd(ai, b.pathDest.radius) && small && (b.brainFlags & kClaimedNodePath)) {
    // Crouch and prone are allowed; the button choice below prefers crouch.
    m = 6;
  } else if (now < b.diveUntil && !Bot_ShouldMeleeCharge(ai)) {
    m &= 4;
  } else if (forced || now < b.crouchUntil) {
    m &= ~1;
  }
  // 9-11: script overrides and flags.
  if (b.stanceOverride == 4 || b.stanceOverride == 2 || b.stanceOverride == 1) m = b.stanceOverride;
  if (b.botFlags & kDisableStand) m &= ~1;
  if (b.botFlags & kDisableCrouch) m &= ~2;
  if (b.botFlags & kDisableProne) m &= ~4;
  // A shield holder left with prone or nothing gets crouch back, even when crouch is disabled.
  if (!(m & 3) && HoldsRiotShield(ps)) m |= 2;
  if (m == 0) Com_RaiseError(ERR_DROP, "All stances disallowed for bot");
  // The highest allowed stance wins, so a mask of 6 gives crouch and only 4 gives prone.
  if (m & 1)
    cmd->buttonBits &= ~(kProne | kCrouch);
  else if (m & 2)
    cmd->buttonBits = (cmd->buttonBits & ~kProne) | kCrouch;
  else
    cmd->buttonBits = (cmd->buttonBits & ~kCrouch) | kProne;
  // Keeps the whole allowed mask, not just the stance that was picked.
  b.stanceBits = static_cast<uint8_t>(m);
}

void Bot_JumpToMantle(AIState* ai, UserCmd* cmd) {
  const BotBrain& b = ai->brain;
  const PlayerState* ps = b.ps;
  if (!ps) return;
  const bool traversal = b.traversalFlags != 0;
  if ((ps->moveFlags & MOVEF_LADDER) || !(MantleFlags(ps) & MANTLE_FLAG_LEDGE_NEAR)) return;
  // Outside a traversal the bot must be free of a fight and pushing clearly forward; a traversal
  // jumps at any ledge in reach.
  if (!traversal && (Bot_CanFightNow(ai) || cmd->moveForward <= 100)) return;
  if (traversal) {
    cmd->buttonBits |= kJump;
    return;
  }
  float fwd[3], right[3], up[3];
  Math_AnglesToVectors(ps->viewAngles, fwd, right, up);
  // Speed along the view direction. Pushing forward at under 5 means the ledge has stopped the
  // bot, so 3 jumps while 120 keeps running.
  const float along = ps->velocity[0] * fwd[0] + ps->velocity[1] * fwd[1] + ps->velocity[2] * fwd[2];
  if (along >= 0.0f && along < 5.0f && !(b.brainFlags & kTurning)) cmd->buttonBits |= kJump;
}
