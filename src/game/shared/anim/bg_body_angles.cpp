// Player body angles: legs yaw and idle turns in the player state, and the swing of the model's
// legs and torso after the view with the bone angle offsets they give.
#include "game/shared/anim/bg_body_angles.h"

#include <cmath>
#include <cstring>

#include "anim/anim_class.h"
#include "core/math.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_anim_side.h"
#include "game/shared/bg_dvars.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/player_state.h"

namespace {

// Works out body yaw and pitch in two stages. BG_UpdateLegsYaw first keeps the player state's legs
// yaw as a byte angle, 256 units to the turn, taken from the ladder, the movement or, when
// standing, an idle turn. BG_UpdatePlayerSwingAngles then moves the legs and torso angles in
// ClientAnimInfo toward their targets, a step per frame. BG_ComputePlayerBodyAngles reads those
// stored angles, so the swing must run first for its six rows to match the current frame.
float Wrap360(float a) {
  a = std::fmod(a, 360.0f);
  if (a < 0.0f) a += 360.0f;
  return a;
}

// The result runs from -180 up to but not including 180: 190 gives -170, and 180 itself gives
// -180.
float Wrap180(float a) {
  a = Wrap360(a + 180.0f) - 180.0f;
  return a;
}

// Shortest signed way from b to a on the 256-unit circle, -128 to 127; from 250 to 10 it is 16,
// not -240.
int32_t ByteDiff(int32_t a, int32_t b) { return ((a - b + 128) & 255) - 128; }

void ClearTurn(PlayerState* ps) {
  ps->idleTurnStartTime = 0;
  ps->idleTurnLeft = 0;
  ps->idleTurnRemaining = 0;
}

// The condition is a 64-bit mask in two words, low word first, so move type 40 is bit 8 of word 1.
bool HasMoveType(const ClientAnimInfo* ci, int32_t m) {
  return (ci->conditions[ANIM_COND_MOVETYPE][m / 32] >> (m % 32) & 1u) != 0;
}

uint32_t AnimFlags(int32_t anim) { return BG_GetAnimationForIndex(anim)->flags; }

// With no context set the time is 0, so a swing takes no step but is still clamped.
float FrameMsec() {
  const BgContext* context = BG_GetContext();
  return context ? static_cast<float>(context->frameMsec) : 0.0f;
}

}  // namespace

// Adding 0.703125, half of one 1.40625-degree unit, rounds to the nearest unit; 359.5 passes 360,
// wraps and gives 0.
int32_t BG_YawToByte(float yaw) { return static_cast<int32_t>(Wrap360(yaw + 0.703125f) * 256.0f / 360.0f) & 255; }
float BG_ByteToYaw(int32_t b) { return static_cast<float>(b) * 360.0f / 256.0f; }

// Returns the new legs yaw and leaves storing it to the caller. idleWord reports the step: 2 when
// a turn starts, 1 while the legs rotate, 0 otherwise.
int32_t BG_UpdateIdleTurn(PlayerMoveContext* pm, PlayerMoveLocals* pml, bool reset) {
  PlayerState* ps = pm->player;
  const int32_t v = BG_YawToByte(ps->viewAngles[1]);
  int32_t y = ps->legsYaw & 255;
  pml->idleWord = 0;
  if (reset) {
    ClearTurn(ps);
  } else {
    int32_t t = pm->command.time - ps->idleTurnStartTime;
    bool turning = true;
    // The limit of 46 units (about 65 degrees) is below the 50-unit clamp further down, so a slow
    // view change starts a turn before the clamp drags the legs along.
    if (t >= 650 && std::abs(ByteDiff(v, y)) > 46) {
      ps->idleTurnStartTime = pm->command.time;
      ps->idleTurnRemaining = 71;
      ps->idleTurnLeft = ByteDiff(v, y) > 0 ? 1 : 0;
      pml->idleWord = 2;
      t = 0;
    } else if (t >= 750) {
      turning = false;
    }
    if (turning) {
      int32_t d = 50;
      int32_t e = 300;
      if (ps->entityFlags & PS_EFLAG_PRONE) {
        d = 150;
        e = 700;
      } else if (ps->entityFlags & PS_EFLAG_CROUCHING) {
        e = 350;
      }
      if (d < t && t < e) {
        // Spreads what is left of the 71 units over the time left in the window. Standing, with 50
        // ms steps from t = 100, the steps are 18, 18, 18 and 17, which use up all 71.
        int32_t g = static_cast<int32_t>(static_cast<float>(pml->stepMsec) * static_cast<float>(ps->idleTurnRemaining) /
                                             static_cast<float>(e - t) +
                                         0.5f);
        if (g > ps->idleTurnRemaining) g = ps->idleTurnRemaining;
        ps->idleTurnRemaining -= g;
        y = (y + (ps->idleTurnLeft ? g : -g)) & 255;
        if (pml->idleWord == 0) pml->idleWord = 1;
      }
    }
  }
  // Runs on reset too and holds the legs within 50 units of the view: a difference of 60 moves
  // them by 10.
  const int32_t diff = ByteDiff(v, y);
  if (diff >= 51) y = (y + diff - 50) & 255;
  else if (diff <= -51) y = (y + diff + 50) & 255;
  return y;
}

void BG_UpdateLegsYaw(PlayerMoveContext* pm, PlayerMoveLocals* pml, bool reset) {
  PlayerState* ps = pm->player;
  if (ps->moveFlags & MOVEF_LADDER) {
    ps->legsYaw = BG_YawToByte(Math_VecToYaw(ps->ladderFacing) + 180.0f);
  } else {
    // Input alone is not enough to count as moving: a player pushing against a wall at 5 units per
    // second or less, or in the air, still takes the standing path.
    const bool standing = reset || (pm->command.moveForward == 0 && pm->command.moveRight == 0) ||
                          ps->groundEntity == ENTITYNUM_NONE ||
                          Math_Vec3Distance(ps->position, pml->startOrigin) <= 5.0f * pml->stepSeconds;
    if (standing) {
      const AnimScriptData* data = BG_GetAnimScriptData();
      const int32_t mt = ps->animMoveType;
      const bool proneTransition = data && mt >= ANIM_MOVETYPE_FIXED && mt < ANIM_MOVETYPE_COUNT &&
                                   (data->scripts[0][mt].flags & ANIMSCRIPT_PRONE_TRANSITION);
      const bool proneAction = data && mt == ANIM_MT_IDLEPRONE && BG_IsUpperActionAnim(ps->upperAnim);
      if (proneTransition || proneAction) {
        ps->legsYaw = BG_YawToByte(ps->viewAngles[1]);
      } else {
        // Outside the three idle move types the turn state is cleared, leaving just the clamp. The
        // return below skips ClearTurn, so a running turn survives to the next step.
        ps->legsYaw = BG_UpdateIdleTurn(pm, pml, reset || mt < ANIM_MT_IDLE || mt > ANIM_MT_IDLEPRONE);
      }
      return;
    }
    float yaw;
    if (ps->moveFlags & MOVEF_PRONE) {
      yaw = ps->viewAngles[1];
    } else {
      yaw = Math_VecToYaw(ps->velocity);
      // Turns the direction of travel back toward the way the body faces: travel at yaw 120 with
      // strafe 1 gives legs at 30.
      const int32_t strafe = BG_GetStrafeDirection(pm);
      if (strafe == 1) yaw -= 90.0f;
      else if (strafe == 2) yaw += 90.0f;
      else if (ps->moveFlags & MOVEF_BACKPEDAL) yaw -= 180.0f;
    }
    ps->legsYaw = BG_YawToByte(yaw);
  }
  ClearTurn(ps);
  pml->idleWord = 0;
}

// Moves *angle toward target and keeps *swinging between calls. Within swingTolerance an idle
// angle is returned untouched; once started, the swing runs until a step reaches the target.
float BG_SwingAngle(float target, float swingTolerance, float clampTolerance, float speed, float* angle,
                    int32_t* swinging) {
  if (!*swinging) {
    if (std::fabs(Wrap180(*angle - target)) > swingTolerance) *swinging = 1;
    else return *angle;
  }
  const float d = Wrap180(target - *angle);
  // Large gaps close faster, and the 0.5 floor lets small ones finish. With 10 ms and speed 0.15,
  // a gap of 40 moves 3 degrees and a gap of 4 moves 0.75.
  const float step = std::fmax(std::fabs(d) * 0.05f, 0.5f) * FrameMsec() * speed;
  if (std::fabs(d) > step) {
    *angle += d > 0.0f ? step : -step;
  } else {
    *angle += d;
    *swinging = 0;
  }
  *angle = Wrap360(*angle);
  // The clamp overrides the speed: the angle never trails the target by more than clampTolerance,
  // and a tolerance of 0 puts it on the target at once.
  const float after = Wrap180(target - *angle);
  if (after > clampTolerance) *angle = Wrap360(target - clampTolerance);
  else if (after < -clampTolerance) *angle = Wrap360(target + clampTolerance);
  return *angle;
}

void BG_UpdatePlayerSwingAngles(const EntityState* es, ClientAnimInfo* ci) {
  const uint32_t sf = es->stateFlags;
  const float view = Wrap360(ci->viewAngles[1]);
  const float legsYaw = ci->legsYaw;
  const uint32_t legsFlags = AnimFlags(ci->lowerAnim);
  const uint32_t torsoFlags = AnimFlags(ci->upperAnim);
  const bool idle = (legsFlags & PANIMFLAG_IDLE_TRANSITION) || HasMoveType(ci, ANIM_MT_IDLE) ||
                    HasMoveType(ci, ANIM_MT_IDLECR) || HasMoveType(ci, ANIM_MT_IDLEPRONE);
  const bool noPitch = (legsFlags & PANIMFLAG_NO_PITCH_AIM) ||
                       (ci->conditions[ANIM_COND_PLAYERANIMTYPEPRIMARY][0] >> 22 & 1u) ||
                       ((sf & PS_EFLAG_PRONE) && (torsoFlags & PANIMFLAG_RELOAD));
  const bool mounted = (sf & PS_EFLAG_TURRET_MODES) != 0;
  const bool climbing = HasMoveType(ci, ANIM_MT_CLIMBUP) || HasMoveType(ci, ANIM_MT_CLIMBDOWN);
  if (mounted || climbing || (sf & 0x20000) || !idle || BG_GetConditionValue(ci, ANIM_COND_FIRING) == 1) {
    ci->torso.yawing = 1;
    ci->torso.pitching = 1;
  } else if (noPitch) {
    ci->torso.pitching = 1;
  }
  ci->legs.yawing = 1;
  float torsoTarget = view;
  float torsoClamp = 90.0f;
  float legsTarget = legsYaw;
  // BG_PlayerStateToEntityState sets this bit for move types from MOVE_DEAD up; the legs then
  // follow the view instead of the stored legs yaw.
  if (sf & 0x40000) legsTarget = view;
  if (climbing) {
    torsoTarget = legsYaw;
    torsoClamp = 0.0f;
  }
  if (sf & 0x20000) legsTarget = view;
  if (sf & 0x800000) torsoClamp = 45.0f;
  BG_SwingAngle(torsoTarget, 0.0f, torsoClamp, bg_torsoSwingSpeed->current.value, &ci->torso.yaw, &ci->torso.yawing);
  float legsSpeed = idle ? bg_idleSwingSpeed->current.value : bg_swingSpeed->current.value;
  if ((sf & PS_EFLAG_PRONE) && (torsoFlags & PANIMFLAG_UPPER_ACTION)) legsSpeed = bg_swingSpeed->current.value;
  BG_SwingAngle(legsTarget, 0.0f, 150.0f, legsSpeed, &ci->legs.yaw, &ci->legs.yawing);
  // Mounted and climbing bodies skip the swing's lag. Climbing comes last, so it wins if both
  // hold.
  if (mounted) ci->torso.yaw = ci->legs.yaw = view;
  if (climbing) ci->torso.yaw = ci->legs.yaw = legsYaw;
  float pitchTarget = 0.0f;
  if (!(noPitch || (sf & 0x40000) || mounted || climbing || sf == 0x20000)) {
    // Makes the pitch signed before doubling it, so 350 becomes -10 and then -20.
    // BG_ComputePlayerBodyAngles halves it again.
    const float pitch = ci->viewAngles[0] > 180.0f ? ci->viewAngles[0] - 360.0f : ci->viewAngles[0];
    pitchTarget = pitch * 2.0f;
  }
  BG_SwingAngle(pitchTarget, 0.0f, 140.0f, 0.15f, &ci->torso.pitch, &ci->torso.pitching);
}

void BG_ComputePlayerBodyAngles(const EntityState* es, const ClientAnimInfo* ci, float (*out)[3]) {
  std::memset(out, 0, sizeof(float) * 18);
  const uint32_t sf = es->stateFlags;
  if ((sf & PS_EFLAG_TURRET_MODES) && !(sf & PS_EFLAG_TURRET_VIEW)) return;
  const float lean = ci->lean;
  // Eases the lean and keeps its sign: 0.5 gives 0.75, and 1 gives 1.
  const float leanP = (2.0f - std::fabs(lean)) * lean;
  const float g = leanP * 50.0f;
  float h = g * 0.925f;
  const bool crouched = (sf & PS_EFLAG_CROUCHING) != 0;
  float e = 0.0f;
  if (leanP != 0.0f) e = crouched ? -(leanP > 0.0f ? leanP * 5.0f : leanP * 10.0f) : -(leanP * 7.0f);
  float f = ci->legs.yaw;
  // Normally the legs yaw is relative to the view; with this bit set it stays a world yaw.
  if (!(sf & 0x40000)) f = Wrap180(ci->legs.yaw - ci->viewAngles[1]);
  const float p1 = ci->proneTorsoPitch;
  const float p2 = ci->proneWaistPitch;
  const bool bothZero = p1 == 0.0f && p2 == 0.0f;
  const float d = bothZero ? 0.0f : Wrap180(p1 - p2);
  const float d2 = bothZero ? 0.0f : Wrap180(p2 - p1);
  if (sf & PS_EFLAG_PRONE) {
    const float rows[6][3] = {{d, 0, h * 0.3f}, {0, 0, h * 0.2f}, {0, 0, -h * 0.2f}, {d2, 0, 0}, {p1, f, 0}, {0, e, 0}};
    std::memcpy(out, rows, sizeof(rows));
    return;
  }
  if (leanP != 0.0f) {
    if (crouched) h *= leanP > 0.0f ? 0.5f : 0.8f;
    else if (leanP > 0.0f) h *= 0.7f;
  }
  const bool climbing = HasMoveType(ci, ANIM_MT_CLIMBUP) || HasMoveType(ci, ANIM_MT_CLIMBDOWN);
  const float yawF = Wrap180(ci->torso.yaw - ci->legs.yaw) * MATH_DEG2RAD;
  const float pitchE = climbing ? 0.0f : ci->torso.pitch;
  // Halves the doubled pitch, converts it to radians and flips its sign: a stored 340 (view pitch
  // -10) gives +10 degrees.
  const float halfE = pitchE < 180.0f ? pitchE * -0.008726646f : (360.0f - pitchE) * 0.008726646f;
  // Splits the lean over three axes by torso yaw and pitch while its total length stays h; with
  // the torso a quarter turn from the legs and level, all of it lands in a.
  const float bigA = h * std::cos(yawF) * std::cos(halfE);
  const float a = h * std::sin(yawF) * std::cos(halfE);
  const float b = h * std::sin(halfE);
  const float rows[6][3] = {{a / 2 + d, b / 2, bigA / 2}, {a / 2, b / 2, bigA / 2}, {-0.6f * a, -0.6f * b, -0.6f * bigA},
                            {d2, 0, 0},                   {0, f, g * 0.075f},       {0, e, 0}};
  std::memcpy(out, rows, sizeof(rows));
}

// The anim classes' spine pose: the body angles of the entity's animation record.
void BG_ComputePlayerBodyAngles(const AnimClassEntity* entity, AnimClassInstance*, float (*out)[3]) {
  const ClientAnimInfo* ci = BG_GetClientAnimInfo(entity->entityNumber);
  if (!ci || !BG_GetAnimScriptData()) {
    std::memset(out, 0, sizeof(float) * 18);
    return;
  }
  // A blank entity state is enough because the other overload reads just stateFlags from it; any
  // further field used there must be filled here.
  EntityState es{};
  es.stateFlags = entity->entityFlags;
  BG_ComputePlayerBodyAngles(&es, ci, out);
}
