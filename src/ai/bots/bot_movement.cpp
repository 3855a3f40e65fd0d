// The movement step and its move sources.
#include "ai/bots/bot_movement.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_aim.h"
#include "ai/bots/bot_awareness.h"
#include "ai/bots/bot_difficulty.h"
#include "ai/bots/bot_fire.h"
#include "ai/bots/bot_goal.h"
#include "ai/bots/bot_hooks.h"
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
#include "ai/nav/path_node_query.h"
#include "ai/nav/sentient.h"
#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/shared/player_state.h"
#include "game/shared/user_cmd.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_random.h"
#include "game/world/g_trace.h"

namespace {

// The world trace sweeps a box; a point trace sweeps an empty one.
const Bounds kPointBox{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};

// The last entity slot doubles as "no entity": vehicleEnt, groundEntity and pathEnemyEntity are
// compared with it before they are used as an index or as proof of contact.
constexpr int32_t kNoEntity = ENTITY_COUNT - 1;
// Bits of brainFlags that the move sources test. They are only read here, so a source can change
// its choice on them but does not clear them.
constexpr uint32_t kTurning = 0x10, kEvasionPath = 0x1000, kCombatNodePath = 0x2000, kEnemyPathFailed = 0x400000;

float Param(const AIState* ai, BotDifficultyParamName name) { return Bot_GetDifficultyParam(ai, name); }

// The fraction is cut off before the clamp, so 88.9 becomes 88 and -200 becomes -127. Keeping -128
// out makes the range symmetric, so forward and backward have the same top speed.
int8_t MoveByte(float v) { return static_cast<int8_t>(std::clamp(static_cast<int32_t>(v), -127, 127)); }

void Stop(UserCmd* cmd) { cmd->moveForward = cmd->moveRight = 0; }

// Moves along a horizontal direction in the plane of the view yaw.
void MoveToward(const AIState* ai, UserCmd* cmd, const float* d, float strength) {
  float fwd[2], right[2];
  // Without a player state the direction is projected as if the view yaw were 0.
  Math_YawToVectors2D(ai->brain.ps ? ai->brain.ps->viewAngles[1] : 0.0f, fwd, right);
  // The dot products split the world direction into the two view axes. A direction equal to the
  // view's forward vector at strength 127 gives moveForward 127 and moveRight 0.
  cmd->moveForward = MoveByte((fwd[0] * d[0] + fwd[1] * d[1]) * strength);
  cmd->moveRight = MoveByte((right[0] * d[0] + right[1] * d[1]) * strength);
}

const float* Origin(const AIState* ai) { return ai->head.entity->world.origin; }

bool HasPath(const AIState* ai) { return AIPath_HasPath(&ai->head.path); }

// Brings an angle into [-180, 180). fmod keeps the sign of its input, so a negative remainder is
// lifted by 360 first: 270 gives 450, then 90, then -90, while -270 gives -90, then 270, then 90.
float Wrap180(float a) {
  a = std::fmod(a + 180.0f, 360.0f);
  if (a < 0.0f) a += 360.0f;
  return a - 180.0f;
}

// Null when the bot has no enemy sentient, so callers test the result before reading any of the
// times in it.
const SentientInfo* EnemyInfo(AIState* ai) {
  const Sentient* s = AI_GetEnemySentient(ai);
  return s ? AI_GetSentientInfo(ai, s) : nullptr;
}

// The complement of the enemy mask, so it covers the bot's own team and every other team bit that
// is not hostile. Free-for-all, a missing sentient and team 0 all give 0, which Bot_FollowPathMove
// hands to the neighbour search as it is.
int32_t AlliedMask(const AIState* ai) {
  if (aiTeamModeFFA || !ai->head.sentient) return 0;
  const int32_t team = ai->head.sentient->eTeam;
  if (team == 0) return 0;
  return ~AI_EnemyTeamMask(team);
}

}  // namespace

// Two independent random refreshes whose results stay in the brain until the next roll. The out
// pointer only switches the second one on; the offset itself is stored in track.lookOffset.
void Bot_UpdateLookJitter(AIState* ai, bool move, float* out) {
  BotBrain& b = ai->brain;
  // Once 500 ms have passed, each call has a 0.5% chance to roll, so the offset holds for about
  // 200 more calls on average and the bot shifts its spot only now and then.
  if (move && level.time - b.moveJitterTime > 500 && G_RandomFloat() < 0.005f) {
    // Half the destination radius, at most 8 units: a radius of 10 allows 5, a radius of 40 allows
    // 8.
    const float len = std::min(0.5f * b.pathDest.radius, 8.0f);
    const float yaw = G_RandomFloatRange(0.0f, 360.0f);
    float d[2], r[2];
    Math_YawToVectors2D(yaw, d, r);
    const float* o = Origin(ai);
    const float end[3] = {o[0] + d[0] * len, o[1] + d[1] * len, o[2]};
    TraceResult tr{};
    G_TraceWorld(&tr, o, end, &kPointBox, AI_EntityNumber(ai), 2065);
    // Scaling by the trace fraction and by 0.9 keeps the offset short of whatever the trace hit.
    // With a length of 8 and a hit halfway, the shift is 3.6 units.
    const float k = len * 0.9f * tr.fraction;
    b.moveJitter[0] = d[0] * k;
    b.moveJitter[1] = d[1] * k;
    b.moveJitterTime = level.time;
  }
  if (out && level.time - b.track.lookJitterTime > 300 && G_RandomFloat() < 0.02f) {
    b.track.lookOffset[0] = G_RandomFloat() * 5.0f;
    b.track.lookOffset[1] = G_RandomFloat() * 5.0f;
    b.track.lookJitterTime = level.time;
  }
}

// Runs one step in a fixed order: upkeep, traversal, goal and path, view, strafe state, move
// input, then the choices that build on that input. Each early return ends the step with whatever
// the command holds at that point.
void Bot_ThinkMovement(AIState* ai, UserCmd* cmd) {
  BotBrain& b = ai->brain;
  PlayerState* ps = b.ps;
  if (!ps || !ai->head.entity) return;
  if (b.goal.priority != 0 && b.goal.node) Bot_StampNodeVisit(ai, b.goal.node);
  Bot_MarkPathNodes(ai, level.time);
  // A traversal owns the whole step. View, stance and mantle still run, but goal, path and move
  // input are skipped so that nothing overwrites the command it wrote.
  if (Bot_ThinkTraversal(ai, cmd)) {
    Bot_UpdateView(ai, cmd);
    Bot_ChooseStance(ai, cmd);
    Bot_JumpToMantle(ai, cmd);
    return;
  }
  // A threshold of 0 or less turns the blinded wandering off, however strong the shock effect is.
  const float blinded = Param(ai, "visionBlinded");
  float vision = 0.0f;
  if (Bot_GetShockEffects(ai, &vision, nullptr) && blinded > 0.0f && vision >= blinded) {
    Bot_WanderMove(ai, cmd);
    return;
  }
  Bot_ThinkGoal(ai, cmd);
  // Only the bot whose entity number matches the shared cursor refreshes its path here, which
  // spreads that cost over the bots as the cursor moves.
  if (expensiveAICursor == AI_EntityNumber(ai)) Bot_RefreshPath(ai);
  Bot_LookAheadOnPath(ai);
  Bot_RetryPathOnTimer(ai);
  Bot_UpdateView(ai, cmd);
  // Has to come before the move input, because the strafe, melee and combat sources read the
  // strafeSide and strafeDir settled here.
  Bot_UpdateStrafe(ai);
  Bot_ThinkMoveInput(ai, cmd);
  Bot_ChooseSprint(ai, cmd);
  // A slide that was applied rules out a dive and a new stance in the same step.
  if (!Bot_ApplySlide(ai, cmd)) {
    Bot_ChooseDive(ai, cmd);
    Bot_ChooseStance(ai, cmd);
  }
  Bot_JumpToMantle(ai, cmd);
  // In a helicopter seat the chosen movement is dropped, unless a script move is still running.
  if (Bot_IsInVehicleSeat(ai) && ps->vehicleEnt != kNoEntity && level.time >= b.scriptMoveUntil &&
      g_entities[ps->vehicleEnt].entityState.kind == ET_HELICOPTER) {
    Stop(cmd);
    return;
  }
  // Tested after the sprint, slide and stance choices, so only the two move bytes are cleared. The
  // return also skips Bot_CheckStuck, so a bot that is held still on purpose is not checked for
  // being stuck.
  if (b.botFlags & Bot_FlagBit(BOT_FLAG_DISABLE_MOVEMENT)) {
    Stop(cmd);
    return;
  }
  Bot_CheckStuck(ai);
  const bool moving = ps->velocity[0] != 0.0f || ps->velocity[1] != 0.0f || ps->velocity[2] != 0.0f;
  if (moving && ai->head.sentient) {
    const pathnode* n = Sentient_GetNearestNode(ai->head.sentient);
    if (n && (n->spawnflags & 0x40000u)) AI_SmashGlassAhead(ai->head.entity, ps->velocity);
  }
}

// The sources are tried in order of priority and the first to return true has the final word. A
// source that declines may already have written to the command, so a later one must set both move
// bytes itself.
void Bot_ThinkMoveInput(AIState* ai, UserCmd* cmd) {
  BotBrain& b = ai->brain;
  // Cleared on every call because only a script move with both switches on writes these bytes;
  // otherwise an old value could stay in the command.
  cmd->remoteBytes[0] = cmd->remoteBytes[1] = 0;
  if (Bot_HoldForCheckSix(ai, cmd) || Bot_ApplyScriptMove(ai, cmd) || Bot_ApplyStrafeMove(ai, cmd)) return;
  // The sources above may move a bot that has neither a visible enemy nor a path; from here on one
  // of the two is required.
  if ((b.ps->statusFlags & 0x800u) || (!Bot_CanSeeEnemy(ai) && !HasPath(ai))) {
    Stop(cmd);
    return;
  }
  if (Bot_HoldForLockOn(ai, cmd) || Bot_MoveAtGoal(ai, cmd)) return;
  // While the timed evasion that Bot_CombatMove starts is running, following the path outranks
  // turning, melee and combat. The entity must still be live, and unless it is a missile it must
  // also have health and a sentient record.
  if (level.time <= b.pathEnemyUntil && b.pathEnemyEntity >= 0 && b.pathEnemyEntity < kNoEntity &&
      (b.brainFlags & kEvasionPath)) {
    const gentity* e = &g_entities[b.pathEnemyEntity];
    if (e->isLive && (e->entityState.kind == ET_MISSILE || (e->health > 0 && e->sentientRec)) &&
        Bot_FollowPathMove(ai, cmd))
      return;
  }
  if (Bot_HoldWhileTurning(ai, cmd) || Bot_MeleeApproachMove(ai, cmd) || Bot_CombatMove(ai, cmd) ||
      Bot_FollowPathMove(ai, cmd))
    return;
  // Last resort, straight ahead at full speed. It is reached by a bot that sees an enemy but has
  // no path once Bot_CombatMove has declined, for example on goal priority 5 or 6 or with an empty
  // weapon.
  cmd->moveForward = 127;
  cmd->moveRight = 0;
}

// Keeps the bot still until checkSixUntil. The hold can end early when the turn is nearly done,
// but the current call still returns true, so movement resumes with the next step.
bool Bot_HoldForCheckSix(AIState* ai, UserCmd* cmd) {
  BotBrain& b = ai->brain;
  if (level.time >= b.checkSixUntil) return false;
  Stop(cmd);
  // All-zero angles mark a hold that Bot_StartCheckSix began without a turn; such a hold runs its
  // full time.
  const bool zero = b.checkSixAngles[0] == 0.0f && b.checkSixAngles[1] == 0.0f && b.checkSixAngles[2] == 0.0f;
  if (b.goal.priority <= 1 && !AI_GetEnemyEntity(ai) && !zero) {
    // checkSixAngles keeps the yaw from the start of the turn, so this is how far the body has
    // come round. Starting at 0 and now at 140, 40 degrees remain, which is below 50, and the hold
    // ends.
    const float d = Wrap180(b.checkSixAngles[1] - ai->head.entity->world.angles[1]);
    if (180.0f - std::fabs(d) < 50.0f) {
      Bot_AbandonPath(ai->head.entity);
      b.checkSixUntil = level.time;
    }
  }
  return true;
}

// Starts a two-second hold in one of three ways: a plain one shortly after brainIdleTime, one with
// a turn when there is no enemy and the goal priority is at most 1, and otherwise one that depends
// on what nearby combatants are doing.
void Bot_StartCheckSix(AIState* ai) {
  BotBrain& b = ai->brain;
  gentity* self = ai->head.entity;
  if (level.time < b.brainIdleTime + 5000) {
    b.checkSixUntil = level.time + 2000;
    return;
  }
  if (b.goal.priority <= 1 && !AI_GetEnemyEntity(ai)) {
    float eye[3];
    if (ai->head.sentient) Sentient_GetEyePosition(ai->head.sentient, eye);
    else std::memcpy(eye, self->world.origin, sizeof(eye));
    float f[2], r[2];
    Math_YawToVectors2D(Math_AngleWrap360(self->world.angles[1] + 180.0f), f, r);
    // The look target is taken over only if the present one has expired or has priority 5 or
    // lower. The new one lies 100 units behind the bot at eye height and lasts one second.
    if (b.lookPriority <= 5 || level.time >= b.lookUntil) {
      b.lookPoint[0] = eye[0] + 100.0f * f[0];
      b.lookPoint[1] = eye[1] + 100.0f * f[1];
      b.lookPoint[2] = eye[2];
      b.lookPriority = 5;
      b.lookUntil = level.time + 1000;
      b.traversalFlags &= ~0x1u;
    }
    std::memcpy(b.checkSixAngles, self->world.angles, sizeof(b.checkSixAngles));
    b.checkSixUntil = level.time + 2000;
    return;
  }
  // Zeroed so that Bot_HoldForCheckSix does not measure a turn against angles left from an earlier
  // check.
  std::memset(b.checkSixAngles, 0, sizeof(b.checkSixAngles));
  int32_t mask = 0;
  if (ai->head.sentient && !aiTeamModeFFA) {
    const int32_t team = ai->head.sentient->eTeam;
    mask = team == 0 ? 0 : team == 3 ? ~0 : ~AI_EnemyTeamMask(team);
  }
  gentity* near[5];
  const int32_t n = Bot_FindCombatants(self, self->world.origin, 400.0f, true, true, false, mask, near, 5);
  for (int32_t i = 0; i < n; ++i) {
    const AIState* other = Bot_GetAIState(near[i]);
    // If one of up to five combatants found within 400 units is already holding, this bot starts
    // no hold of its own, so a group does not stop all at once.
    if (other && other->brain.checkSixUntil > level.time) return;
  }
  b.checkSixUntil = level.time + 2000;
}

// Turns a world yaw and a scale set for a limited time into move bytes relative to the view. Once
// the time is up, scale and switches go back to their defaults, so the next script move does not
// inherit them.
bool Bot_ApplyScriptMove(AIState* ai, UserCmd* cmd) {
  BotBrain& b = ai->brain;
  if (level.time >= b.scriptMoveUntil) {
    b.scriptMoveScale = 1.0f;
    b.scriptMoveSwitch1 = b.scriptMoveSwitch2 = 0;
    return false;
  }
  // Any traversal flag makes the script move decline, though its timer keeps running.
  if (b.traversalFlags != 0) return false;
  Stop(cmd);
  const PlayerState* ps = b.ps;
  float a[3];
  if (Bot_IsInVehicleSeat(ai) && ps->vehicleEnt != kNoEntity && Bot_VehicleSeatKeepsView(ai))
    std::memcpy(a, g_entities[ps->vehicleEnt].world.angles, sizeof(a));
  else
    std::memcpy(a, ps->viewAngles, sizeof(a));
  float F[3], R[3], U[3];
  Math_AnglesToVectors(a, F, R, U);
  // Forward and up are both flattened and their horizontal lengths kept as weights. When the bot
  // looks straight down, forward has no horizontal part left, and the flattened up vector supplies
  // the heading instead.
  float f[2] = {F[0], F[1]}, u[2] = {U[0], U[1]}, r[2] = {R[0], R[1]};
  const float lf = Math_Vec2Normalize(f);
  const float lu = Math_Vec2Normalize(u);
  Math_Vec2Normalize(r);
  float A[2] = {0.0f, 0.0f};
  if (lf + lu > 0.0f)
    for (int32_t i = 0; i < 2; ++i) A[i] = (lf * f[i] + lu * u[i]) / (lf + lu);
  float W[2], Wr[2];
  Math_YawToVectors2D(b.scriptMoveYaw, W, Wr);
  const float wa = W[0] * A[0] + W[1] * A[1];
  const float wr = W[0] * r[0] + W[1] * r[1];
  const float s = b.scriptMoveScale;
  const bool s1 = b.scriptMoveSwitch1 != 0, s2 = b.scriptMoveSwitch2 != 0;
  // With neither switch on, the result goes to the move bytes; with both on, it goes negated to
  // the remote bytes. With just one on, nothing is written and the bot stands still, since Stop
  // has run and the call still returns true.
  if (!s1 && !s2) {
    cmd->moveForward = MoveByte(wa * s * 127.0f);
    cmd->moveRight = MoveByte(wr * s * 127.0f);
  } else if (s1 && s2) {
    cmd->remoteBytes[0] = static_cast<uint8_t>(MoveByte(-wa * s * 127.0f));
    cmd->remoteBytes[1] = static_cast<uint8_t>(MoveByte(-wr * s * 127.0f));
  }
  return true;
}

void Bot_UpdateStrafe(AIState* ai) {
  BotBrain& b = ai->brain;
  const SentientInfo* info = EnemyInfo(ai);
  // The enemy was seen within the last second and has been visible for at least the bot's reaction
  // time.
  const bool fresh = info && info->lastVisibleTime != 0 && level.time - info->lastVisibleTime < 1000 &&
                     level.time - info->visibleSinceTime >= static_cast<int32_t>(Param(ai, "reactionTime"));
  bool want = b.strafeSide != 0;
  // Without a fresh sighting the wish to strafe is rolled about once a second. With one, the roll
  // is skipped and the present state carries on, so a fight does not switch strafing on or off at
  // random.
  if (level.time > b.strafeRollTime && !fresh) {
    want = G_RandomFloat() <= Param(ai, "strafeChance");
    b.strafeRollTime = level.time + 1000;
  }
  if (!fresh) want = want || b.lastPathResult != 0;
  // No strafing for 2.5 seconds after ladderTime, even when a path result asks for it.
  if (level.time < b.ladderTime + 2500 || !want) {
    b.strafeSide = 0;
    return;
  }
  // A new side and direction are rolled on the first strafe and then with a 5% chance per call, so
  // the pattern changes without a fixed rhythm.
  if (G_RandomFloat() <= 0.05f || b.strafeSide == 0) {
    b.strafeSide = 1;
    if (G_RandomFloat() < 0.5f) b.strafeSide = -1;
    const float y = G_RandomFloatRange(-1.0f, 1.0f);
    const float x = G_RandomFloatRange(-1.0f, 1.0f);
    b.strafeDir[0] = x;
    b.strafeDir[1] = y;
    b.strafeDir[2] = 0.0f;
    Math_Vec3Normalize(b.strafeDir);
  }
  gentity* e = AI_GetEnemyEntity(ai);
  // Tests the view to the enemy from 16 units out on the strafe side and changes sides if it is
  // blocked. The 350 ms gap keeps the bot from flipping back and forth on every step.
  if (fresh && e && e->sentientRec && ai->head.sentient && level.time - b.strafeSideCheckTime > 350) {
    float eye[3], fwd[3], right[3], up[3], sight[3];
    Sentient_GetEyePosition(ai->head.sentient, eye);
    Math_AnglesToVectors(b.ps->viewAngles, fwd, right, up);
    for (int32_t i = 0; i < 3; ++i) eye[i] += right[i] * 16.0f * b.strafeSide;
    Sentient_GetSightPosition(e->sentientRec, sight);
    if (!AI_CanSeeBetween(ai, eye, sight, 1e8f, G_EntityNumber(e))) b.strafeSide = static_cast<int8_t>(-b.strafeSide);
    b.strafeSideCheckTime = level.time;
  }
}

bool Bot_ApplyStrafeMove(AIState* ai, UserCmd* cmd) {
  const BotBrain& b = ai->brain;
  if (Bot_CanSeeEnemy(ai)) return false;
  // lastPathResult holds a time, with 0 meaning nothing is pending. Set at 10000, it counts as
  // failing from 10751 on.
  const bool failing = b.lastPathResult != 0 && level.time - b.lastPathResult > 750;
  const bool airborne = !HasPath(ai) && b.ps && b.ps->groundEntity == kNoEntity;
  if (!failing && !airborne) return false;
  MoveToward(ai, cmd, b.strafeDir, 127.0f);
  return true;
}

bool Bot_HoldForLockOn(AIState* ai, UserCmd* cmd) {
  gentity* e = AI_GetEnemyEntity(ai);
  if (!Bot_WeaponVehicleOrLockMode(ai) || !e || !Bot_IsEntityFacingMe(ai, e)) return false;
  Stop(cmd);
  return true;
}

// Handles a bot near the end of its path. Away from the goal node it just stands; at the node it
// drifts gently around the goal position and adds up the time spent there.
bool Bot_MoveAtGoal(AIState* ai, UserCmd* cmd) {
  BotBrain& b = ai->brain;
  if (!HasPath(ai) || !Bot_IsNearPathEnd(ai, 0.0f)) return false;
  Stop(cmd);
  if (!Bot_IsAtGoalNode(ai)) return true;
  float p[3];
  std::memcpy(p, b.goal.position, sizeof(p));
  // With a parent node the goal position is stored in that node's local space and has to be
  // converted before it is compared with the world origin.
  if (b.goal.parentNode) PathNode_LocalToWorld(b.goal.parentNode, p);
  Bot_UpdateLookJitter(ai, true, nullptr);
  p[0] += b.moveJitter[0];
  p[1] += b.moveJitter[1];
  const float* o = Origin(ai);
  float d[3] = {p[0] - o[0], p[1] - o[1], 0.0f};
  // Within 2 units the bot stays put, which avoids jittering around the spot. Beyond that it moves
  // at 32 of 127.
  if (d[0] * d[0] + d[1] * d[1] > 4.0f) {
    Math_Vec3Normalize(d);
    MoveToward(ai, cmd, d, 32.0f);
  }
  const int32_t dt = level.time - b.lastAtGoalTime;
  b.lastAtGoalTime = level.time;
  // A gap of more than 100 ms means the bot was away, so the count starts over. With calls every
  // 50 ms the total grows 0, 50, 100.
  if (dt > 100) b.timeAtGoal = 0;
  else b.timeAtGoal += dt;
  return true;
}

bool Bot_HoldWhileTurning(AIState* ai, UserCmd* cmd) {
  if (!(ai->brain.brainFlags & kTurning)) return false;
  const SentientInfo* info = EnemyInfo(ai);
  // An enemy sighted within the last 200 ms lifts the hold, so the bot can move while it is still
  // turning.
  if (info && level.time - info->lastSightingTime <= 200) return false;
  Stop(cmd);
  return true;
}

bool Bot_MeleeApproachMove(AIState* ai, UserCmd* cmd) {
  BotBrain& b = ai->brain;
  gentity* e = AI_GetEnemyEntity(ai);
  if (!e) return false;
  if (e->health > 0) {
    // Closer than 32 units to an enemy whose contents do not block this bot, it backs straight
    // off, as nothing else would keep the two from overlapping.
    if (b.enemyDist < 32.0f && !(static_cast<uint32_t>(e->world.contents) & ai->head.entity->moveClipMask)) {
      cmd->moveForward = -127;
      cmd->moveRight = 0;
      return true;
    }
    // Inside half the melee distance the bot stops advancing and only sidesteps. Missiles, script
    // movers and turrets get no sidestep, and with strafeSide at 0 the bot stands.
    if (b.enemyDist < 0.5f * Param(ai, "meleeDist")) {
      const int32_t k = e->entityState.kind;
      cmd->moveForward = 0;
      cmd->moveRight = (k == ET_MISSILE || k == ET_SCRIPTMOVER || k == ET_TURRET) ? 0 : MoveByte(127.0f * b.strafeSide);
      return true;
    }
  }
  if (Bot_IsShieldFighting(ai) && HasPath(ai) && !Bot_IsNearPathEnd(ai, 0.0f)) {
    Bot_MoveAlongPath(ai, cmd, 127.0f);
    return true;
  }
  return false;
}

// Movement while an enemy is in sight. Stop sets the base, later branches fill in or replace
// single bytes, and side records a backward or sideways step that still has to pass the ledge
// test.
bool Bot_CombatMove(AIState* ai, UserCmd* cmd) {
  BotBrain& b = ai->brain;
  if (b.goal.priority == 5 || b.goal.priority == 6 || Bot_IsNearObjective(ai) || !Bot_CanSeeEnemy(ai) ||
      ai->head.badPlaceAlert)
    return false;
  Stop(cmd);
  if (!Bot_IsInLowStance(ai)) return true;
  if (Bot_ShouldMeleeCharge(ai)) {
    if (HasPath(ai)) Bot_MoveAlongPath(ai, cmd, 127.0f);
    else cmd->moveForward = 127;
    return true;
  }
  const PlayerState* ps = b.ps;
  // An empty active weapon gives the step up, so Bot_FollowPathMove can take over.
  if (Bot_GetWeaponAmmo(ps, BG_GetPlayerActiveWeapon(ps)) == 0) return false;
  gentity* e = AI_GetEnemyEntity(ai);
  if (e && Bot_HasRiotShieldOut(e) && b.hipFireTime > 0 && level.time - b.hipFireTime < 500) {
    cmd->moveForward = -127;
    if (Bot_MoveLeadsOffLedge(ai, cmd)) cmd->moveForward = 0;
    return true;
  }
  bool side = false;
  if (!Bot_IsEnemyInReach(ai) && (HasPath(ai) || ((b.brainFlags & kEnemyPathFailed) && Bot_CanSeeEnemy(ai)))) {
    if (HasPath(ai)) Bot_MoveAlongPath(ai, cmd, 127.0f);
    else cmd->moveForward = 127;
  } else if (b.enemyDist > 200.0f && e) {
    const int32_t mask = aiTeamModeFFA || !ai->head.sentient ? 0 : ~AI_EnemyTeamMask(ai->head.sentient->eTeam);
    gentity* n = Bot_FindNearestCombatant(ai->head.entity, Origin(ai), true, mask);
    if (n) {
      const float* no = n->world.origin;
      const float* o = Origin(ai);
      const float d2 = (no[0] - o[0]) * (no[0] - o[0]) + (no[1] - o[1]) * (no[1] - o[1]) + (no[2] - o[2]) * (no[2] - o[2]);
      // The nearest ally matters only within 150 units, compared as a square.
      if (d2 < 22500.0f) {
        const float* eo = e->world.origin;
        const float ne2 =
            (no[0] - eo[0]) * (no[0] - eo[0]) + (no[1] - eo[1]) * (no[1] - eo[1]) + (no[2] - eo[2]) * (no[2] - eo[2]);
        // If the ally is nearer to the enemy than the bot is, the bot backs up, otherwise it
        // advances. At 300 units with the ally 250 from the enemy, 90000 exceeds 62500 and the bot
        // retreats.
        if (b.enemyDist * b.enemyDist > ne2) {
          cmd->moveForward = -127;
          side = true;
        } else {
          cmd->moveForward = 127;
        }
      }
    }
  }
  if (Bot_ShouldHoldLowStance(ai)) {
    const pathnode* node = ai->head.sentient ? Sentient_GetNearestNode(ai->head.sentient) : nullptr;
    if ((b.brainFlags & kCombatNodePath) && node && e && PathNode_IsPointWithinExposure(node, e->world.origin, 4) &&
        HasPath(ai)) {
      Bot_MoveAlongPath(ai, cmd, 127.0f);
    } else {
      cmd->moveRight = MoveByte(127.0f * b.strafeSide);
      side = true;
    }
  }
  if (e && Bot_IsEntityFacingMe(ai, e) && Bot_IsHandSwitching(ai) && !(ps->weaponHands[0].state >= 13 &&
      ps->weaponHands[0].state <= 15)) {
    const int32_t t = std::max(Bot_GetReloadTime(ps, BG_GetPlayerActiveWeapon(ps)), 500);
    // A new evasion starts only once the last one has been over for more than t + 1000 ms. With a
    // reload of 2000 ms it lasts 2000 ms, and the next has to wait over 3000 ms after that.
    if (Param(ai, "strategyLevel") >= 1.0f && level.time - b.pathEnemyUntil > t + 1000) {
      b.pathEnemyEntity = G_EntityNumber(e);
      b.track.pathEnemyRadius = 300.0f;
      b.pathEnemyUntil = level.time + t;
      std::memset(b.track.pathEnemyPos, 0, sizeof(b.track.pathEnemyPos));
    } else if (!(b.brainFlags & kEvasionPath)) {
      cmd->moveForward = -127;
      side = true;
    }
  }
  // If the backward or sideways step would lead off a ledge, the whole move is cancelled,
  // including any forward part.
  if (side && Bot_MoveLeadsOffLedge(ai, cmd)) Stop(cmd);
  return true;
}

// Follows the path at full strength, easing to 95 of 127 when a moving combatant just ahead is
// going the same way, so the bot does not run into its back.
bool Bot_FollowPathMove(AIState* ai, UserCmd* cmd) {
  BotBrain& b = ai->brain;
  if (!HasPath(ai) || Bot_IsNearPathEnd(ai, 0.0f)) return false;
  float s = 127.0f;
  if (!(b.botFlags & Bot_FlagBit(BOT_FLAG_SEPARATION_OFF)) && Bot_HasCombatantNear(ai, 400.0f, true)) {
    gentity* n = Bot_FindNearestCombatant(ai->head.entity, Origin(ai), true, AlliedMask(ai));
    const AIState* other = n ? Bot_GetAIState(n) : nullptr;
    const PlayerState* nps = n ? G_EntityClientOrAgent(n) : nullptr;
    if (other && nps) {
      const float speed = std::sqrt(Math_Vec3Dot(nps->velocity, nps->velocity));
      float mine[3], theirs[3];
      AIPath_GetLookDirWorld(&ai->head.path, mine);
      AIPath_GetLookDirWorld(&other->head.path, theirs);
      float to[3] = {n->world.origin[0] - Origin(ai)[0], n->world.origin[1] - Origin(ai)[1], 0.0f};
      Math_Vec3Normalize(to);
      // For unit vectors, 0.8 means the neighbour is within about 37 degrees of the path
      // direction, and 0.7 means both paths point within about 46 degrees of each other.
      if (speed > 50.0f && Math_Vec3Dot(mine, to) > 0.8f && Math_Vec3Dot(mine, theirs) > 0.7f) {
        s = 95.0f;
        if (level.time > b.checkSixRollTime) {
          // At most once in five seconds, with even odds. The hold takes effect on the next step,
          // because its test comes first in Bot_ThinkMoveInput and has already run.
          if (G_RandomFloat() < 0.5f) Bot_StartCheckSix(ai);
          b.checkSixRollTime = level.time + 5000;
        }
      }
    }
  }
  Bot_MoveAlongPath(ai, cmd, s);
  return true;
}
