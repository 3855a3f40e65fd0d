// View angles of a step: the command's angles with their offsets, the pitch limit, the view
// limits the game sets, the prone body and ladder rules, the lean and the turret view.
#include <algorithm>
#include <cmath>

#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/shared/movement/bg_mantle.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/movement/bg_prone_fit.h"
#include "game/shared/weapons/bg_weapon_registry.h"

namespace {

// Turns a command's raw angles into the player's view for one step, then derives the lean from it.
// BG_ComputeViewAngles drives the rest: frozen, dead and unsteered players leave early, the others
// get the command angles with the pitch limit and then at most one clamp, for view limits, mantle,
// ladder or prone. The command itself is not modified. The clamps here write the limited view and
// shift angleOffsets by the same amount, so the next command with the same raw angles lands on the
// limit again. Order matters, as two clamps need the yaw from before the step and the lean needs
// the final yaw.
constexpr float kPitchLimit = 70.0f;
constexpr float kProneYawLimit = 85.0f;
constexpr float kPronePitchLimit = 45.0f;
constexpr float kLadderYawLimit = 100.0f;

// The result lies in [-180, 180): 190 becomes -170, and exactly 180 becomes -180.
float Wrap180(float a) { return a - 360.0f * std::floor(a / 360.0f + 0.5f); }

// Command angles are 16-bit fractions of a full turn. The mask drops the sign, so the result lies
// in [0, 360): 16384 gives 90 degrees and -16384 gives 270.
float CommandAngle(const UserCmd* cmd, int32_t i) {
  return static_cast<float>(cmd->aimAngles[i] & 0xFFFF) * (360.0f / 65536.0f);
}

bool RidingVehicle(const PlayerState* ps) { return ps->vehicleEnt >= 18 && ps->vehicleEnt != ENTITYNUM_NONE; }

bool ProneBodyFits(const PlayerMoveContext* pm, const PlayerState* ps, float yaw, float limit) {
  return BG_CheckProneFit(ps->entityNumber, ps->position, 15.0f, 30.0f, yaw, nullptr, nullptr, false,
                          ps->groundEntity != ENTITYNUM_NONE, true, pm->side, false, limit, BG_IsNotLastStand(ps),
                          nullptr);
}

bool ProneTurnAllowed(PlayerMoveContext* pm, const PlayerState* ps, float candidate) {
  return BG_ProneTurnAllowed(pm, ps, candidate, true);
}

// Holds the view yaw within 85 degrees of the body. With the body at 0 and the view at 100, d is
// 100, the offset drops by 15 and the view becomes 85.
void BG_ClampProneYaw(PlayerState* ps) {
  const float d = Math_AngleDiff180(ps->viewAngles[1], ps->proneBodyYaw);
  if (std::fabs(d) <= kProneYawLimit) return;
  const float limit = d > 0.0f ? kProneYawLimit : -kProneYawLimit;
  ps->angleOffsets[1] += limit - d;
  ps->viewAngles[1] = Math_AngleWrap360(ps->proneBodyYaw + limit);
}

void BG_ClampPronePitch(PlayerState* ps, float torsoPitch) {
  const float d = Math_AngleDiff180(ps->viewAngles[0], torsoPitch);
  if (std::fabs(d) <= kPronePitchLimit) return;
  const float limit = d > 0.0f ? kPronePitchLimit : -kPronePitchLimit;
  ps->angleOffsets[0] += limit - d;
  ps->viewAngles[0] = Math_AngleWrap360(torsoPitch + limit);
}

// Works in three stages: the body turns toward the view, the view is pulled back if the body could
// not fit under it, and the fixed yaw and pitch limits are applied to what is left. Changes to the
// view also go into angleOffsets, otherwise the next command would undo them.
void BG_ProneViewClamp(PlayerMoveContext* pm, PlayerState* ps, float msec, const UserCmd* cmd, float oldYaw) {
  bool blocked = false;
  const float d = Math_AngleDiff180(ps->viewAngles[1], ps->proneBodyYaw);
  const bool moving = cmd->moveForward != 0 || cmd->moveRight != 0;
  // The body stays put for small looks around. It turns once the view is more than 80 degrees off,
  // which is 5 before the hard yaw limit, or on any difference while moving, or while the prone
  // button is held.
  if (std::fabs(d) > 80.0f || (moving && d != 0.0f) || (cmd->buttonBits & BUTTON_PRONE)) {
    // The body turns at most 55 degrees a second, so a 50 ms step allows 2.75 degrees. A smaller
    // difference is closed in one go by taking the view yaw itself.
    const float step = msec * 0.055f;
    float candidate = step > std::fabs(d) ? ps->viewAngles[1] : ps->proneBodyYaw + (d > 0.0f ? step : -step);
    const float old = ps->proneBodyYaw;
    if (!ProneTurnAllowed(pm, ps, candidate) && BG_IsNotLastStand(ps)) {
      // Back toward the old direction a degree at a time until the body fits.
      for (int32_t i = 0; i < 360 && !ProneTurnAllowed(pm, ps, candidate); ++i) {
        const float back = Math_AngleDiff180(old, candidate);
        // Within the last degree the old yaw is taken exactly, so the search cannot step past it
        // and swing back and forth.
        if (std::fabs(back) <= 1.0f) {
          candidate = old;
          break;
        }
        candidate += back > 0.0f ? 1.0f : -1.0f;
      }
    }
    // Last stand takes the new yaw without a fit test. Otherwise the body must fit both at the
    // view yaw and at the candidate, or it keeps its old yaw.
    if (!BG_IsNotLastStand(ps) ||
        (ProneBodyFits(pm, ps, ps->viewAngles[1], 45.0f) && ProneBodyFits(pm, ps, candidate, 45.0f)))
      ps->proneBodyYaw = Math_AngleWrap360(candidate);
    else
      blocked = true;
  }
  // A view the body could not follow is brought back toward the body, whether or not the body
  // turned this step.
  if (Math_AngleDiff180(ps->viewAngles[1], ps->proneBodyYaw) != 0.0f) {
    // Each pass tests first and then moves at most one degree, so a view that fits is not touched.
    // With the body at 0 and a view at 2.5 that never fits, the view goes to 1.5, 0.5 and 0, where
    // the zero move ends the loop.
    for (int32_t i = 0; i < 180; ++i) {
      if (ProneBodyFits(pm, ps, ps->viewAngles[1], 45.0f)) break;
      const float back = Math_AngleDiff180(ps->proneBodyYaw, ps->viewAngles[1]);
      const float move = std::fabs(back) <= 1.0f ? back : (back > 0.0f ? 1.0f : -1.0f);
      if (move == 0.0f) break;
      ps->viewAngles[1] = Math_AngleWrap360(ps->viewAngles[1] + move);
      ps->angleOffsets[1] += move;
      blocked = true;
    }
  }
  BG_ClampProneYaw(ps);
  if (blocked) {
    BG_QueuePlayerEvent(EV_STANCE_INVALID, 3, ps);
    const float moved = Math_AngleDiff180(ps->viewAngles[1], oldYaw);
    const float before = Math_AngleDiff180(oldYaw, ps->proneBodyYaw);
    // A blocked view that moved away from the body by no more than a degree gets 98 percent of
    // that movement undone. With the body at 0, an old yaw of 20 and a new yaw of 20.5, the result
    // is 20.01, so pushing against the obstacle hardly moves the view.
    if (std::fabs(moved) <= 1.0f && moved * before > 0.0f) {
      ps->viewAngles[1] = Math_AngleWrap360(ps->viewAngles[1] - moved * 0.98f);
      ps->angleOffsets[1] -= moved * 0.98f;
    }
  }
  BG_ClampPronePitch(ps, ps->proneChestPitch);
}

// Moves viewLimitCenter, which BG_ClampViewToLimits reads, toward the middle of the turret's arcs.
// Without arcs or a turret transform the centre keeps its last value. The view yaw used here is
// still that of the previous step, because the command angles are applied afterwards.
void BG_UpdateTurretView(PlayerMoveContext* pm, float msec) {
  PlayerState* ps = pm->player;
  float arcs[4];
  if (!BG_GetTurretArcs(BG_GetUsedEntityWeapon(pm->side, ps), arcs)) return;
  auto record = g_entitySideCallbacks[pm->side].entityTransform;
  EntityTransform turret{};
  if (!record || !record(BG_SideLocalClient(pm), ps->turretEnt, &turret)) return;
  // Opposite arcs are subtracted, so equal ones give a centre of zero. Yaw arcs of 60 and 40 put
  // the centre at 10.
  const float centre[3] = {(arcs[3] - arcs[2]) * 0.5f, (arcs[0] - arcs[1]) * 0.5f, 0.0f};
  float c[4], q[4], target[4];
  Math_AnglesToQuat(centre, c);
  Axis3 axis;
  Math_AnglesToAxis(turret.angles, axis);
  Math_AxisAngleToQuat(ps->viewAngles[1] * (MATH_PI / 180.0f), axis[2], q);
  BG_QuatMultiply(c, q, target);
  Axis3 out;
  Math_QuatToAxis(target, out);
  float angles[3];
  Math_AxisToAngles(out, angles);
  const float seconds = msec / 1000.0f;
  // Only pitch and yaw are eased. The roll of the target has no limit centre to go to.
  for (int32_t i = 0; i < 2; ++i)
    ps->viewLimitCenter[i] =
        Math_AngleWrap360(Math_AngleDecayToward(angles[i], ps->viewLimitCenter[i], 2.0f, seconds));
}

}  // namespace

// Quaternions are stored x, y, z, w. As rotations, a is applied first and b second.
void BG_QuatMultiply(const float* a, const float* b, float* out) {
  // out = b * a (Hamilton product, b on the left).
  const float x = b[3] * a[0] + b[0] * a[3] + b[1] * a[2] - b[2] * a[1];
  const float y = b[3] * a[1] - b[0] * a[2] + b[1] * a[3] + b[2] * a[0];
  const float z = b[3] * a[2] + b[0] * a[1] - b[1] * a[0] + b[2] * a[3];
  const float w = b[3] * a[3] - b[0] * a[0] - b[1] * a[1] - b[2] * a[2];
  out[0] = x;
  out[1] = y;
  out[2] = z;
  out[3] = w;
}

void BG_ApplyCommandAnglesFree(PlayerState* ps, const UserCmd* cmd) {
  for (int32_t i = 0; i < 3; ++i) ps->viewAngles[i] = Wrap180(CommandAngle(cmd, i) + ps->angleOffsets[i]);
}

void BG_ApplyCommandAngles(PlayerState* ps, const UserCmd* cmd) {
  for (int32_t i = 0; i < 3; ++i) {
    // A command yaw of 350 with an offset of 20 sums to 370 and is stored as 10.
    float a = Wrap180(CommandAngle(cmd, i) + ps->angleOffsets[i]);
    const bool freeLook = (ps->moveType == MOVE_LINKED || ps->moveType == MOVE_DEAD_LINKED) &&
                          (ps->controlFlags & PS_CONTROL_FREE_LOOK);
    if (i == 0 && !RidingVehicle(ps) && !freeLook && std::fabs(a) > kPitchLimit) {
      a = a > 0.0f ? kPitchLimit : -kPitchLimit;
      // The offset is rebuilt so that this same command gives exactly the limit. A command pitch
      // of 80 with no offset yields 70 and an offset of -10, so moving the aim back by one degree
      // shows at once as 69.
      ps->angleOffsets[0] = a - Wrap180(CommandAngle(cmd, 0));
    }
    ps->viewAngles[i] = a;
  }
}

bool BG_HasViewLimits(const PlayerState* ps) {
  return (ps->moveType == MOVE_LINKED && !(ps->controlFlags & PS_CONTROL_FREE_LOOK)) ||
         (ps->controlFlags & PS_CONTROL_REMOTE) || (ps->entityFlags & PS_EFLAG_TURRET_MODES);
}

void BG_ClampViewToLimits(PlayerState* ps, float oldYaw) {
  for (int32_t i = 0; i < 2; ++i) {
    const float range = ps->viewLimitRange[i];
    // A range of 180 or more covers the full circle and means no limit on this axis.
    if (range >= 180.0f) continue;
    const float centre = ps->viewLimitCenter[i];
    // Yaw is measured in two legs through the old yaw, so the sum can pass 180 and keep the side
    // the view came from. With centre 0, range 170, old yaw 165 and a turn to 200, the legs give
    // -165 and -35, so d is -200 and the view stops at 170. Measured directly, 200 counts as -160
    // and would pass as inside the range.
    const float d = i == 1 ? Math_AngleDiff180(centre, oldYaw) + Math_AngleDiff180(oldYaw, ps->viewAngles[1])
                           : Math_AngleDiff180(centre, ps->viewAngles[0]);
    if (std::fabs(d) <= range) continue;
    // d is centre - view: a positive d means the view crossed below the centre.
    const float excess = d > 0.0f ? d - range : d + range;
    ps->angleOffsets[i] += excess;
    ps->viewAngles[i] = Math_AngleWrap360(d > 0.0f ? centre - range : centre + range);
  }
}

void BG_ComputeLean(PlayerMoveContext* pm, PlayerState* ps, float msec, const UserCmd* cmd) {
  float direction = 0.0f;
  const bool airborneJump = ps->groundEntity == ENTITYNUM_NONE && (ps->moveFlags & MOVEF_JUMPED);
  // Both lean buttons together cancel out. A jumping player cannot lean in the air unless linked.
  if ((cmd->buttonBits & (BUTTON_LEAN_LEFT | BUTTON_LEAN_RIGHT)) && BG_IsNotLastStand(ps) &&
      !BG_IsDeadMoveType(ps->moveType) && (ps->moveType == MOVE_LINKED || !airborneJump)) {
    if (cmd->buttonBits & BUTTON_LEAN_LEFT) direction -= 1.0f;
    if (cmd->buttonBits & BUTTON_LEAN_RIGHT) direction += 1.0f;
  }
  if ((ps->entityFlags & PS_EFLAG_TURRET_MODES) || (ps->entityFlags & PS_EFLAG_KEEP_VELOCITY) ||
      ps->dualWieldActive)
    direction = 0.0f;
  const float e = (BG_StanceIndex(ps) == STANCE_PRONE || !BG_IsNotLastStand(ps)) ? 0.25f : 0.5f;
  float inRate = 1.0f / 350.0f, outRate = 1.0f / 280.0f;
  const uint32_t weapon = BG_GetPlayerActiveWeapon(ps);
  if (weapon != 0) BG_GetWeaponAdsTransitionRates(ps, weapon, &inRate, &outRate);
  const float goal = direction * e;
  // The step is scaled by the same factor as the goal, so a full lean takes equally long in each
  // stance. At the default rate a 50 ms step adds 0.071 toward a goal of 0.5, which is reached
  // after 350 ms.
  const float step = direction != 0.0f ? msec * inRate * e : msec * outRate * e;
  float& lean = ps->leanAmount;
  // Stopping at the goal prevents overshoot and lets a released lean reach exactly zero, which the
  // return below tests for.
  if (lean < goal) lean = std::min(lean + step, goal);
  else if (lean > goal) lean = std::max(lean - step, goal);
  if (lean == 0.0f) return;
  const float side = lean > 0.0f ? 1.0f : -1.0f;
  const float angles[3] = {0.0f, ps->viewAngles[1], 16.0f * side};
  float forward[3], right[3], up[3];
  Math_AnglesToVectors(angles, forward, right, up);
  float eye[3] = {ps->position[0], ps->position[1], ps->position[2] + ps->eyeHeight};
  float end[3];
  // The sweep covers the full 20 units although the lean goal is at most 0.5, because its fraction
  // is turned into a lean limit afterwards.
  Math_Vec3MA(eye, 20.0f * side, right, end);
  static const Bounds kLeanBox = {{0.0f, 0.0f, 0.0f}, {8.0f, 8.0f, 8.0f}};
  TraceResult trace;
  BG_SideTrace(pm->side, &trace, eye, end, &kLeanBox, ps->entityNumber, 0x2814011, ps);
  // This inverts the curve (2 - lean) * lean that BG_GetPlayerEyePosition uses for the sideways
  // shift, so the eye stops where the trace did. A fraction of 0.75 allows a lean of 0.5, and 0.5
  // puts the eye at 0.75 of the 20 units. The two formulas must change together.
  const float allowed = 1.0f - std::sqrt(1.0f - trace.fraction);
  if (allowed < std::fabs(lean)) lean = allowed * side;
}

void BG_ComputeViewAngles(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  const UserCmd* cmd = &pm->command;
  const float msec = static_cast<float>(pml->stepMsec);
  if (ps->moveType == MOVE_FROZEN) return;
  if (BG_IsDeadMoveType(ps->moveType)) {
    // 999 marks a yaw not yet recorded. The first dead step stores whole degrees and later steps
    // leave them alone, as the stored value stays below 360.
    if (ps->yawWhenDead == 999)
      ps->yawWhenDead = static_cast<int32_t>(Math_AngleWrap360(CommandAngle(cmd, 1) + ps->angleOffsets[1]));
    return;
  }
  // This path skips the pitch limit, the clamps and the lean, so leanAmount keeps its last value.
  if ((ps->moveFlags & MOVEF_NO_STEER) || (cmd->buttonBits & BUTTON_NO_MOVE_INPUT)) {
    BG_ApplyCommandAnglesFree(ps, cmd);
    return;
  }
  // Must be read before the command angles overwrite the view, since the clamps use it to tell
  // which way the view turned.
  const float oldYaw = ps->viewAngles[1];
  if ((ps->entityFlags & PS_EFLAG_TURRET_VIEW) && !(ps->controlFlags & PS_CONTROL_REMOTE))
    BG_UpdateTurretView(pm, msec);
  BG_ApplyCommandAngles(ps, cmd);
  if (BG_HasViewLimits(ps)) {
    BG_ClampViewToLimits(ps, oldYaw);
  } else if (ps->moveFlags & MOVEF_MANTLE) {
    const bool changed = cmd->aimAngles[0] != pm->previousCommand.aimAngles[0] ||
                         cmd->aimAngles[1] != pm->previousCommand.aimAngles[1];
    BG_MantleClampViewYaw(ps, cmd, changed);
    return;
  } else if ((ps->moveFlags & MOVEF_LADDER) && ps->groundEntity == ENTITYNUM_NONE) {
    // The limit is centred on the direction opposite to ladderFacing, and it applies only while
    // the player is off the ground.
    const float facing = Math_VecToYaw(ps->ladderFacing) + 180.0f;
    const float d = Math_AngleDiff180(ps->viewAngles[1], facing);
    if (std::fabs(d) > kLadderYawLimit) {
      const float limit = d > 0.0f ? kLadderYawLimit : -kLadderYawLimit;
      ps->angleOffsets[1] += limit - d;
      ps->viewAngles[1] = Wrap180(facing + limit);
    }
  } else if ((ps->moveFlags & MOVEF_PRONE) && !RidingVehicle(ps)) {
    // Last stand lies prone too: its body holds the view the same way.
    BG_ProneViewClamp(pm, ps, msec, cmd, oldYaw);
  }
  // Runs after the clamps because the lean trace goes sideways from the final view yaw.
  BG_ComputeLean(pm, ps, msec, cmd);
}
