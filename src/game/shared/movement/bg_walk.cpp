// Walking, air, spectator and ghost moves: friction, acceleration and the stick scales.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_rules.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/movement/bg_pmove.h"

namespace {

// Turns stick input into velocity and moves the player for one step, with one function per kind of
// move. They share a sequence: friction lowers the present velocity, a scale turns the stick
// values into a wished direction and speed, BG_AccelerateToward adds speed up to that wish, and
// the position advances. Ground, air and spectator moves advance through BG_SlideAndStep, while
// the ghost moves add their velocity straight to the position. The ground move hands over to the
// air move when a jump starts. The view vectors, step length and ground contact in pml must be
// filled in beforehand.
constexpr float kStopSpeed = 100.0f;
constexpr float kGroundFriction = 5.5f;
constexpr float kGhostFriction = 8.25f;

bool SlickGround(const PlayerMoveLocals* pml) { return (pml->groundHit.surfaceFlags & SURF_SLICK) != 0; }

// Horizontal unit forward and right of the view.
void FlatViewVectors(const PlayerMoveLocals* pml, float* forward, float* right) {
  Math_Vec3Set(forward, pml->viewForward[0], pml->viewForward[1], 0.0f);
  Math_Vec3Set(right, pml->viewRight[0], pml->viewRight[1], 0.0f);
  // Normalizing after dropping the height keeps walking speed the same when the player looks up or
  // down.
  Math_Vec3Normalize(forward);
  Math_Vec3Normalize(right);
}

// The stick's direction over the horizontal view vectors into wishDirection; the wish speed.
float FlatWish(PlayerMoveLocals* pml, const UserCmd* cmd, float scale) {
  float forward[3], right[3], wish[3];
  FlatViewVectors(pml, forward, right);
  for (int32_t i = 0; i < 3; ++i)
    wish[i] = forward[i] * static_cast<float>(cmd->moveForward) + right[i] * static_cast<float>(cmd->moveRight);
  // The stick vector's length times the scale is the wished speed. A centred stick gives zero, and
  // BG_AccelerateToward then adds nothing.
  float wishSpeed = Math_Vec3Normalize(wish) * scale;
  Math_Vec3Copy(wish, pml->wishDirection);
  return wishSpeed;
}

// Multiplied by the stick's length, this scale gives runSpeed times the largest axis over 127.
// Full forward plus full right has length 179.6 and still yields runSpeed, so diagonals are not
// faster, and a half-pushed stick gives about half speed.
float BaseStickScale(const PlayerState* ps, int32_t forward, int32_t right, int32_t up) {
  int32_t m = std::max(std::abs(forward), std::max(std::abs(right), std::abs(up)));
  // A centred stick would divide by zero below.
  if (m == 0) return 0.0f;
  float total = std::sqrt(static_cast<float>(forward * forward + right * right + up * up));
  return static_cast<float>(ps->runSpeed) * static_cast<float>(m) / (127.0f * total);
}

float MoveTypeScale(const PlayerState* ps) {
  if (ps->moveType == MOVE_GHOST) return 3.0f;
  if (ps->moveType == MOVE_GHOST_FAST) return 6.0f;
  return 1.0f;
}

// Friction of the ghost moves on the full speed.
void GhostFriction(PlayerState* ps, const PlayerMoveLocals* pml) {
  float speed = Math_Vec3Length(ps->velocity);
  if (speed < 1.0f) {
    Math_Vec3Set(ps->velocity, 0.0f, 0.0f, 0.0f);
    return;
  }
  // Speeds under 100 lose as much as 100 would, so the player really stops. At speed 50 and a 0.05
  // s step the loss is 41.25, leaving 8.75.
  float newSpeed = speed - std::max(speed, kStopSpeed) * kGhostFriction * pml->stepSeconds;
  if (newSpeed < 0.0f) newSpeed = 0.0f;
  Math_Vec3Scale(ps->velocity, newSpeed / speed, ps->velocity);
}

float GhostScale(const PlayerMoveContext* pm, int32_t f, int32_t r, int32_t up) {
  float scale = BG_StickScale3D(pm->player, f, r, up);
  // The fast buttons win over the slow ones when both are held.
  if (pm->command.buttonBits & (BUTTON_SPRINT | BUTTON_MELEE)) scale *= 15.0f;
  else if (pm->command.buttonBits & (BUTTON_PRONE | BUTTON_CROUCH)) scale *= 0.1f;
  return scale;
}

// Full stick strength up or down, with both buttons cancelling out. The 127 matches the stick
// range that BaseStickScale divides by.
int32_t GhostUpInput(const UserCmd* cmd) {
  int32_t up = 0;
  if (cmd->buttonBits & BUTTON_FIRE) up += 127;
  if (cmd->buttonBits & BUTTON_FIRE_LEFT) up -= 127;
  return up;
}

// Splits wish into direction and speed. The caller's array is normalized in place.
void AccelerateWish(PlayerMoveContext* pm, PlayerMoveLocals* pml, float* wish, float accel) {
  float wishSpeed = Math_Vec3Normalize(wish);
  Math_Vec3Copy(wish, pml->wishDirection);
  BG_AccelerateToward(pm->player, pml, wish, wishSpeed, accel);
}

}  // namespace

void BG_ClipAgainstPlane(const float* in, const float* normal, float* out) {
  float b = Math_Vec3Dot(in, normal);
  // Leaves a small speed away from the plane. Moving in at 100 makes b -100.1 and the result
  // leaves at 0.1, so rounding does not keep the move pressed into the surface.
  b -= std::fabs(b) * 0.001f;
  Math_Vec3MA(in, -b, normal, out);
}

// Tilts a vector onto the slope while keeping its length. With in (100, 0, 0) and normal (-0.6, 0,
// 0.8), newZ is 75 and s is 0.8, giving (80, 0, 60), again 100 long. A near-vertical plane or a
// vector without horizontal part is copied as it is.
void BG_ProjectOnSlope(const float* in, const float* normal, float* out) {
  if (std::fabs(normal[2]) < 0.001f || (in[0] == 0.0f && in[1] == 0.0f)) {
    Math_Vec3Copy(in, out);
    return;
  }
  float newZ = -(in[0] * normal[0] + in[1] * normal[1]) / normal[2];
  float flat = in[0] * in[0] + in[1] * in[1];
  float s = std::sqrt((in[2] * in[2] + flat) / (newZ * newZ + flat));
  // When a falling vector meets level or rising ground and s is 1 or more, out is not written, so
  // the fall does not become forward speed. The callers here pass one array as both in and out,
  // which leaves their vector unchanged in that case.
  if (s < 1.0f || newZ < 0.0f || in[2] > 0.0f) {
    float x = in[0] * s, y = in[1] * s, z = newZ * s;
    Math_Vec3Set(out, x, y, z);
  }
}

float BG_VelocityDot2D(const PlayerState* ps, const float* dir) {
  return ps->velocity[0] * dir[0] + ps->velocity[1] * dir[1];
}

float BG_GetPlayerSpeed(const PlayerState* ps, int32_t time) {
  // On a ladder the speed is vertical and signed, negative when climbing down, and it reads zero
  // for the first 500 ms after jumpStartTime.
  if (ps->moveFlags & MOVEF_LADDER) return time - ps->jumpStartTime >= 500 ? ps->velocity[2] : 0.0f;
  return std::sqrt(ps->velocity[0] * ps->velocity[0] + ps->velocity[1] * ps->velocity[1]);
}

void BG_ApplyFriction(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  float* v = ps->velocity;
  // On the ground only horizontal speed sets the friction, yet the scaling below applies to all
  // three axes.
  float speed = pml->onGround ? std::sqrt(v[0] * v[0] + v[1] * v[1]) : Math_Vec3Length(v);
  // This also keeps the division by speed at the end away from zero.
  if (speed < 1.0f) {
    Math_Vec3Set(v, 0.0f, 0.0f, 0.0f);
    return;
  }
  if (ps->moveFlags & MOVEF_MELEE_CHARGE) {
    BG_ChargeFriction(pm, pml);
    return;
  }
  float drop = 0.0f;
  if (pml->onGround && !SlickGround(pml) && !(ps->moveFlags & MOVEF_KNOCKBACK)) {
    // At speed 200 and a 0.05 s step the drop is 55, leaving 145. Below 100 the drop stays at
    // 27.5, so a speed of 20 goes straight to zero.
    float control = std::max(speed, kStopSpeed);
    if (ps->moveFlags & MOVEF_HARD_LANDING) control *= 0.3f;
    else if (ps->moveFlags & MOVEF_JUMPED) control *= BG_JumpSlowdownScale(ps);
    if (ps->moveFlags & MOVEF_SLIDE) control *= BG_SlideFrictionScale(pm);
    drop = control * kGroundFriction * pml->stepSeconds;
  }
  if (ps->moveType == MOVE_SPECTATE) drop += speed * 5.0f * pml->stepSeconds;
  float newSpeed = speed - drop;
  if (newSpeed < 0.0f) newSpeed = 0.0f;
  Math_Vec3Scale(v, newSpeed / speed, v);
}

void BG_AccelerateToward(PlayerState* ps, const PlayerMoveLocals* pml, const float* wishDir, float wishSpeed,
                         float accel) {
  // On a ladder the whole velocity is steered toward the wish, so it can also brake. The step is
  // capped at the remaining difference.
  if (ps->moveFlags & MOVEF_LADDER) {
    float d[3];
    Math_Vec3Scale(wishDir, wishSpeed, d);
    Math_Vec3Sub(d, ps->velocity, d);
    float len = Math_Vec3Normalize(d);
    float step = accel * pml->stepSeconds * wishSpeed;
    if (step > len) step = len;
    Math_Vec3MA(ps->velocity, step, d, ps->velocity);
    return;
  }
  if (ps->moveFlags & MOVEF_MELEE_CHARGE) return;
  // Only speed along the wished direction counts, and this branch never slows the player. With a
  // wish of 200, 150 already along it, accel 9 and a 0.05 s step, the step of 90 is cut to 50.
  float add = wishSpeed - Math_Vec3Dot(ps->velocity, wishDir);
  if (add <= 0.0f) return;
  float step = accel * pml->stepSeconds * std::max(wishSpeed, kStopSpeed);
  if (step > add) step = add;
  Math_Vec3MA(ps->velocity, step, wishDir, ps->velocity);
}

float BG_StickScale3D(const PlayerState* ps, int32_t forward, int32_t right, int32_t up) {
  float scale = BaseStickScale(ps, forward, right, up);
  if (ps->moveFlags & MOVEF_SLOW_AIM) scale *= 0.4f;
  return scale * MoveTypeScale(ps);
}

float BG_StickScale(const PlayerState* ps, const UserCmd* cmd) {
  return BG_StickScale3D(ps, cmd->moveForward, cmd->moveRight, 0);
}

float BG_StanceSpeedScale(const PlayerMoveContext* pm) {
  const PlayerState* ps = pm->player;
  if (ps->moveFlags & MOVEF_SLIDE) return (pm->command.buttonBits & BUTTON_PRONE) ? 0.15f : 0.4f;
  if (ps->eyeBlendStart != 0 && ps->eyeBlendGoal == VIEW_HEIGHT_PRONE) {
    // Going prone blends from 0.65 to 0.15 over 400 ms, so 100 ms in the factor is 0.525. At zero
    // or negative elapsed time the stance switch below decides.
    float t = static_cast<float>(ps->lastCommandTime - ps->eyeBlendStart) / 400.0f;
    if (t > 1.0f) return 0.15f;
    if (t > 0.0f) return 0.65f * (1.0f - t) + 0.15f * t;
  }
  // Only rising from prone into a crouch is blended. Lowering into a crouch takes the stance
  // factor directly.
  if (ps->eyeBlendStart != 0 && ps->eyeBlendGoal == VIEW_HEIGHT_CROUCH && !ps->eyeBlendDownward) {
    float t = static_cast<float>(ps->lastCommandTime - ps->eyeBlendStart) / 400.0f;
    if (t > 1.0f) return 0.65f;
    if (t > 0.0f) return 0.15f * (1.0f - t) + 0.65f * t;
  }
  switch (BG_StanceIndex(ps)) {
    case STANCE_PRONE:
      return 0.15f;
    case STANCE_CROUCH:
      return ((ps->perks[1] & 0x2000) && (ps->moveFlags & MOVEF_SPRINT)) ? 1.0f : 0.65f;
    case STANCE_LAST_STAND:
      return 0.2f;
    default:
      return 1.0f;
  }
}

float BG_GroundStickScale(const PlayerMoveContext* pm, const UserCmd* cmd) {
  const PlayerState* ps = pm->player;
  bool proneAim = (ps->moveFlags & MOVEF_PRONE) && ps->adsFraction > 0.0f;
  float scale = BaseStickScale(ps, cmd->moveForward, cmd->moveRight, 0);
  bool slowAim = (ps->moveFlags & MOVEF_SLOW_AIM) != 0;
  // Applied once, even when both kinds of aiming hold.
  if (slowAim || proneAim) scale *= 0.4f;
  if (ps->moveFlags & MOVEF_SPRINT) scale *= 1.4f;
  if (ps->moveType == MOVE_GHOST || ps->moveType == MOVE_GHOST_FAST) scale *= MoveTypeScale(ps);
  else scale *= BG_StanceSpeedScale(pm);
  float weaponScales[2];
  if (BG_GetWeaponMoveSpeedScales(ps, weaponScales)) {
    // The first weapon factor is for moving without aiming. The second serves aiming, and also a
    // first factor that is not positive.
    if (weaponScales[0] > 0.0f && !slowAim && !proneAim) scale *= weaponScales[0];
    else if (weaponScales[1] > 0.0f) scale *= weaponScales[1];
  }
  if ((ps->moveFlags & MOVEF_SHOCKED) && BG_ShockSlowsMovement(ps)) scale *= 0.4f;
  return scale * ps->scriptSpeedFactor;
}

void BG_MoveOnGround(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  UserCmd* cmd = &pm->command;
  if (ps->moveFlags & MOVEF_JUMPED) BG_ApplyJumpLanding(pm, pml);
  // This changes the command itself, so a jump taken below sees the reduced value too. A full 127
  // becomes 84.
  if (ps->moveFlags & MOVEF_SPRINT) cmd->moveRight = static_cast<int8_t>(static_cast<float>(cmd->moveRight) * 0.667f);
  // The air move applies its own friction and acceleration, so the ground part must not run in the
  // same step.
  if (BG_TryJump(pm, pml)) {
    BG_MoveInAir(pm, pml);
    return;
  }
  BG_ApplyFriction(pm, pml);
  float scale = BG_GroundStickScale(pm, cmd);
  ps->hitSlowTimer -= static_cast<int32_t>(pml->stepSeconds * 1000.0f);
  if (ps->hitSlowTimer < 0) ps->hitSlowTimer = 0;
  float wishSpeed = FlatWish(pml, cmd, scale);
  // Tilting the wish onto the slope makes the acceleration follow the ground instead of pushing
  // into or off it.
  BG_ProjectOnSlope(pml->wishDirection, pml->groundHit.normal, pml->wishDirection);
  float accel;
  if (SlickGround(pml) || (ps->moveFlags & MOVEF_KNOCKBACK)) {
    accel = 1.0f;
  } else {
    int32_t stance = BG_StanceIndex(ps);
    accel = (stance == STANCE_PRONE || stance == STANCE_LAST_STAND) ? 19.0f : stance == STANCE_CROUCH ? 12.0f : 9.0f;
    // Friction is cut to 0.3 by the same flag, so a standing player still gets moving: at low
    // speed 225 units per second squared of acceleration stand against 165 of friction.
    if (ps->moveFlags & MOVEF_HARD_LANDING) accel *= 0.25f;
  }
  BG_AccelerateToward(ps, pml, pml->wishDirection, wishSpeed, accel);
  // Added before the projection, which lays the longer vector along a falling slope and so gains
  // speed downhill.
  if (SlickGround(pml) || (ps->moveFlags & MOVEF_KNOCKBACK))
    ps->velocity[2] -= static_cast<float>(ps->gravityAccel) * pml->stepSeconds;
  BG_ProjectOnSlope(ps->velocity, pml->groundHit.normal, ps->velocity);
  if (ps->velocity[0] != 0.0f || ps->velocity[1] != 0.0f) BG_SlideAndStep(pm, pml, false, true);
  BG_UpdateLegsYaw(pm, pml, false);
}

// Uses BG_StickScale, so stance, sprint and weapon factors do not apply in the air, and
// accelerates at 1 against 9 or more on normal ground.
void BG_MoveInAir(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  const UserCmd* cmd = &pm->command;
  BG_ApplyFriction(pm, pml);
  float scale = BG_StickScale(ps, cmd);
  float wishSpeed = FlatWish(pml, cmd, scale);
  BG_AccelerateToward(ps, pml, pml->wishDirection, wishSpeed, 1.0f);
  if (pml->hitGroundPlane) BG_ClipAgainstPlane(ps->velocity, pml->groundHit.normal, ps->velocity);
  BG_SlideAndStep(pm, pml, true, true);
  // Tested after the move, at the new position. A prone body that no longer fits becomes a crouch
  // if the crouch box fits, and stays prone otherwise. Both flag sets and the eye goal change
  // together so that they agree on the stance.
  if ((ps->moveFlags & MOVEF_PRONE) && !BG_IsDeadMoveType(ps->moveType) && BG_IsNotLastStand(ps) &&
      !BG_CheckProneHere(pm)) {
    if (BG_BoxFitsHere(pm, &BG_CROUCH_BOUNDS)) {
      ps->moveFlags = (ps->moveFlags & ~MOVEF_PRONE) | MOVEF_CROUCH;
      ps->entityFlags = (ps->entityFlags & ~PS_EFLAG_PRONE) | PS_EFLAG_CROUCHING;
      ps->eyeHeightGoal = VIEW_HEIGHT_CROUCH;
      BG_QueuePlayerEvent(EV_STANCE_FORCE_CROUCH, 0, ps);
    }
  }
  BG_UpdateLegsYaw(pm, pml, true);
}

void BG_MoveSpectatorFlight(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  const UserCmd* cmd = &pm->command;
  BG_ApplyFriction(pm, pml);
  float scale = BG_StickScale(ps, cmd);
  float wish[3];
  // The view vectors keep their height here, so looking up and pushing forward climbs.
  for (int32_t i = 0; i < 3; ++i)
    wish[i] = (pml->viewForward[i] * static_cast<float>(cmd->moveForward) +
               pml->viewRight[i] * static_cast<float>(cmd->moveRight)) *
              scale;
  AccelerateWish(pm, pml, wish, 8.0f);
  BG_SlideAndStep(pm, pml, false, true);
}

void BG_GhostMove(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  const UserCmd* cmd = &pm->command;
  ps->eyeHeightGoal = BG_GetStandingViewHeight();
  GhostFriction(ps, pml);
  int32_t f = cmd->moveForward, r = cmd->moveRight, up = GhostUpInput(cmd);
  float scale = GhostScale(pm, f, r, up);
  float wish[3];
  for (int32_t i = 0; i < 3; ++i)
    wish[i] = (pml->viewForward[i] * static_cast<float>(f) + pml->viewRight[i] * static_cast<float>(r) +
               pml->viewUp[i] * static_cast<float>(up)) *
              scale;
  AccelerateWish(pm, pml, wish, 9.0f);
  // No trace is made, so the world does not stop this move.
  Math_Vec3MA(ps->position, pml->stepSeconds, ps->velocity, ps->position);
}

void BG_GhostFastMove(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  PlayerState* ps = pm->player;
  const UserCmd* cmd = &pm->command;
  ps->eyeHeightGoal = BG_GetStandingViewHeight();
  float f = cmd->moveForward, r = cmd->moveRight, up = static_cast<float>(GhostUpInput(cmd));
  // Holding both speed buttons leaves one eighth.
  if (cmd->buttonBits & BUTTON_QUARTER_SPEED) {
    f *= 0.25f;
    r *= 0.25f;
    up *= 0.25f;
  }
  if (cmd->buttonBits & BUTTON_HALF_SPEED) {
    f *= 0.5f;
    r *= 0.5f;
    up *= 0.5f;
  }
  // Releasing all input stops at once, whereas BG_GhostMove glides to a halt through friction.
  if (f == 0.0f && r == 0.0f && up == 0.0f) {
    Math_Vec3Set(ps->velocity, 0.0f, 0.0f, 0.0f);
  } else {
    GhostFriction(ps, pml);
  }
  float scale = GhostScale(pm, static_cast<int32_t>(f), static_cast<int32_t>(r), static_cast<int32_t>(up));
  const float* right = pml->viewRight;
  // Forward is the right vector turned a quarter turn in the horizontal plane: a right of (0, -1,
  // 0) gives a forward of (1, 0, 0). Looking up or down therefore does not change the height,
  // which the up input moves along the world axis.
  float wish[3] = {(r * right[0] - f * right[1]) * scale, (r * right[1] + f * right[0]) * scale,
                   (r * right[2] + up) * scale};
  AccelerateWish(pm, pml, wish, 9.0f);
  Math_Vec3MA(ps->position, pml->stepSeconds, ps->velocity, ps->position);
}
