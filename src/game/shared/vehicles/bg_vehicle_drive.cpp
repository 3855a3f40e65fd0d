// Ground vehicle drive models: the steered type turns with the stick's right axis and throttles
// with its forward axis; the directional type turns toward where the stick points relative to
// the driver's view, backing up when that is behind it.
#include <algorithm>
#include <cmath>

#include "core/math.h"
#include "game/shared/vehicles/bg_vehicle.h"

namespace {

float Wrap180(float a) { return Math_AngleDiff180(a, 0.0f); }

// Builds a fresh state from the player state before each move. Whatever is not copied here starts
// at zero, so nothing else carries over from the last step.
void FillGroundState(PlayerMoveContext* pm, VehicleMoveState* ms) {
  const PlayerState* ps = pm->player;
  *ms = VehicleMoveState{};
  ms->passEntity = ps->vehicleEnt;
  ms->contentMask = VEH_MASK_GROUND;
  Math_Vec3Copy(ps->vehicleOrigin, ms->origin);
  Math_Vec3Copy(ps->vehicleAngles, ms->angles);
  Math_Vec3Copy(ps->vehicleMove, ms->velocity);
  ms->tilt[0] = ps->vehicleTilt[0];
  ms->tilt[1] = ps->vehicleTilt[1];
  Math_Vec3Copy(ms->origin, ms->startOrigin);
  Math_Vec3Copy(ms->angles, ms->startAngles);
  // Straight up is the fallback normal: a ground trace that finds no plane leaves this value
  // alone, and the later code still reads it.
  Math_Vec3Set(ms->groundNormal, 0.0f, 0.0f, 1.0f);
  BG_VehicleGetBounds(pm, &ms->bounds);
}

// Counterpart of the fill above: a value has to be in both to last from one step to the next.
void WriteGroundState(PlayerMoveContext* pm, const VehicleMoveState* ms) {
  PlayerState* ps = pm->player;
  Math_Vec3Copy(ms->origin, ps->vehicleOrigin);
  Math_Vec3Copy(ms->angles, ps->vehicleAngles);
  Math_Vec3Copy(ms->velocity, ps->vehicleMove);
  ps->vehicleTilt[0] = ms->tilt[0];
  ps->vehicleTilt[1] = ms->tilt[1];
}

// The horizontal velocity grows by dir * change, its length limited to the maximum speed.
void AddOnSlope(VehicleMoveState* ms, const float* dir, float change, float maxSpeed) {
  ms->velocity[0] += dir[0] * change;
  ms->velocity[1] += dir[1] * change;
  const float h = std::sqrt(ms->velocity[0] * ms->velocity[0] + ms->velocity[1] * ms->velocity[1]);
  // A negative maximum counts as zero, which stops horizontal motion. Vertical velocity is not
  // limited here.
  const float limit = std::max(maxSpeed, 0.0f);
  if (h > limit) {
    const float s = h > 0.0f ? limit / h : 0.0f;
    ms->velocity[0] *= s;
    ms->velocity[1] *= s;
  }
}

void Airborne(PlayerMoveContext* pm, VehicleMoveState* ms, const VehicleGroundTrace* gt, float t) {
  // Just the directional type can come here with a ground plane, in the step after it was
  // airborne. Its fall is clipped against the ground before gravity is applied.
  if (gt->groundPlane) BG_VehicleClipVelocity(BG_GetRiddenVehicleDef(pm), ms->velocity, ms->groundNormal, ms->velocity);
  BG_VehicleStepSlideMove(pm, ms, gt, true, VEH_STEP_HEIGHT, t);
}

}  // namespace

void BG_VehicleDriveSteered(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  const VehicleMoveDef* def = BG_GetRiddenVehicleDef(pm);
  if (!def) return;
  PlayerState* ps = pm->player;
  const float t = pml->stepSeconds;
  VehicleMoveState ms;
  FillGroundState(pm, &ms);
  VehicleGroundTrace gt;
  BG_VehicleGroundTrace(pm, &ms, &gt);

  if (gt.hasGround) {
    const float fwdMove = static_cast<float>(pm->command.moveForward);
    const float rightMove = static_cast<float>(pm->command.moveRight);
    // Yaw grows to the left, hence the minus. A full right stick at 90 degrees per second turns
    // 4.5 degrees in 0.05 s, also while standing still.
    ms.angles[1] = Wrap180(ms.angles[1] - rightMove / 127.0f * def->turnRate * t);
    float forward[3], right[3];
    Math_YawToVectors(ms.angles[1], forward, right);
    const float maxSpeed = std::max(def->groundSpeed, 0.0f);
    const float desired[2] = {forward[0] * (fwdMove / 127.0f * maxSpeed), forward[1] * (fwdMove / 127.0f * maxSpeed)};
    const float diff[2] = {desired[0] - ms.velocity[0], desired[1] - ms.velocity[1]};
    const float step = std::sqrt(diff[0] * diff[0] + diff[1] * diff[1]);
    const float current = forward[0] * ms.velocity[0] + forward[1] * ms.velocity[1];
    float change;
    if (pm->command.moveForward != 0) {
      change = std::min(step, def->groundAccel * t);
      if (pm->command.moveForward < 0) change = -change;
      ps->vehicleFlags = (ps->vehicleFlags & ~VEHF_BRAKING) | VEHF_ACCELERATING;
    } else {
      // With no throttle the difference is the whole velocity, so the smaller value stops the
      // vehicle without rolling it backward: moving straight ahead at 10 with a brake step of 12,
      // it loses 10.
      change = std::min(step, def->brakeFactor * def->groundAccel * t);
      if (current >= 0.0f) change = -change;
      // The change is zero once the vehicle rests, which clears the braking flag.
      if (change != 0.0f)
        ps->vehicleFlags |= VEHF_BRAKING;
      else
        ps->vehicleFlags &= ~VEHF_BRAKING;
      ps->vehicleFlags &= ~VEHF_ACCELERATING;
    }
    if (ms.groundNormal[2] < VEH_SLOPE_LIMIT) {
      AddOnSlope(&ms, forward, change, maxSpeed);
      const float down[3] = {0.0f, 0.0f, -1.0f};
      float a[3], b[3];
      // The two cross products give the part of straight down that lies in the slope, so the pull
      // is downhill. A normal below 0.8 means steeper than about 37 degrees.
      Math_Vec3Cross(ms.groundNormal, down, a);
      Math_Vec3Cross(a, ms.groundNormal, b);
      const float pull[3] = {0.0f, 0.0f, -VEH_GRAVITY * t};
      Math_Vec3MA(ms.velocity, Math_Vec3Dot(b, pull), b, ms.velocity);
    } else {
      const float speed = std::clamp(change + current, -maxSpeed, maxSpeed);
      // Rebuilds the velocity along the heading alone, so on gentler ground a turn leaves no
      // sideways drift.
      Math_Vec3Set(ms.velocity, forward[0] * speed, forward[1] * speed, 0.0f);
    }
    // Runs without gravity; on a steep slope the downhill pull has already been added.
    BG_VehicleGroundSlide(pm, &ms, &gt, false, t);
    ps->vehicleFlags &= ~VEHF_AIRBORNE;
  } else {
    Airborne(pm, &ms, &gt, t);
    ps->vehicleFlags |= VEHF_AIRBORNE;
  }
  // Comes after the slide because the wheels are probed at the new position, and before the write
  // so that the new pitch and roll are stored.
  BG_VehicleAlignToWheels(pm, &ms, &gt, t);
  WriteGroundState(pm, &ms);
}

void BG_VehicleDriveDirectional(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  const VehicleMoveDef* def = BG_GetRiddenVehicleDef(pm);
  if (!def) return;
  PlayerState* ps = pm->player;
  const float t = pml->stepSeconds;
  VehicleMoveState ms;
  FillGroundState(pm, &ms);
  VehicleGroundTrace gt;
  BG_VehicleGroundTrace(pm, &ms, &gt);

  // The flag is from the previous step. A vehicle that has just come down therefore takes one more
  // airborne step before it can drive.
  if (!gt.hasGround || (ps->vehicleFlags & VEHF_AIRBORNE)) {
    Airborne(pm, &ms, &gt, t);
  } else {
    const float maxSpeed = std::max(def->groundSpeed, 0.0f);
    const float sf = static_cast<float>(pm->command.moveForward) / 127.0f;
    const float sr = static_cast<float>(pm->command.moveRight) / 127.0f;
    // A full diagonal push asks for 1.41 times the maximum; the clamp on the final speed or
    // AddOnSlope brings it back.
    float desiredSpeed = std::sqrt(sf * sf + sr * sr) * maxSpeed;
    float viewForward[3], viewRight[3];
    Math_YawToVectors(ps->viewAngles[1], viewForward, viewRight);
    float stick[3];
    for (int i = 0; i < 3; ++i) stick[i] = viewForward[i] * sf + viewRight[i] * sr;
    // The direction is kept at unit length: scaled by the stick as well, a partly pushed stick
    // would settle at the square of its share of the maximum speed.
    float dir[3];
    Math_Vec3NormalizeTo(stick, dir);
    float heading = Math_VecToYawSigned(stick);
    const float yaw = ms.angles[1];
    // With the stick more than 90 degrees off the nose, the tail is turned toward it instead: at
    // yaw 0 a stick at 170 degrees gives a heading of -10.
    if (std::fabs(Wrap180(heading - yaw)) > 90.0f) heading = Wrap180(heading + 180.0f);
    const float maxTurn = def->turnRate * t;
    const float turn = Wrap180(heading - yaw);
    if (std::fabs(turn) > maxTurn) {
      heading = Wrap180(yaw + (turn > 0.0f ? maxTurn : -maxTurn));
      Math_YawToVectors(heading, dir, nullptr);
      // When the turn is cut short, the motion follows the nose and the speed is the stick's share
      // along it. In the example above with a turn limit of 4.5 degrees, the nose reaches -4.5 and
      // the cosine of 174.5 degrees gives -0.995 of the maximum, which is reverse.
      desiredSpeed = Math_Vec3Dot(stick, dir) * maxSpeed;
    }
    // A centred stick has no direction, so the heading worked out from it is dropped and the yaw
    // stays.
    if (desiredSpeed != 0.0f)
      ms.angles[1] = heading;
    else
      Math_Vec3Copy(viewForward, dir);
    const float current = dir[0] * ms.velocity[0] + dir[1] * ms.velocity[1];
    float change = desiredSpeed - current;
    const bool level = ms.groundNormal[2] > VEH_SLOPE_LIMIT;
    // Braking covers both no wish to move and motion against the wished direction; the speed must
    // pass through zero before it counts as accelerating.
    const bool braking = desiredSpeed == 0.0f || (current != 0.0f && ((current > 0.0f) != (desiredSpeed > 0.0f)));
    if (braking) {
      if (level) {
        const float limit = def->brakeFactor * def->groundAccel * t;
        change = std::clamp(change, -limit, limit);
      }
      if (change != 0.0f)
        ps->vehicleFlags |= VEHF_BRAKING;
      else
        ps->vehicleFlags &= ~VEHF_BRAKING;
      ps->vehicleFlags &= ~VEHF_ACCELERATING;
    } else {
      const float limit = def->groundAccel * t;
      change = std::clamp(change, -limit, limit);
      ps->vehicleFlags = (ps->vehicleFlags & ~VEHF_BRAKING) | VEHF_ACCELERATING;
    }
    const bool slope = ms.groundNormal[2] < VEH_SLOPE_LIMIT;
    if (slope) {
      AddOnSlope(&ms, dir, change, maxSpeed);
    } else {
      const float speed = std::clamp(change + current, -maxSpeed, maxSpeed);
      Math_Vec3Set(ms.velocity, dir[0] * speed, dir[1] * speed, 0.0f);
    }
    // Gravity is passed in on a slope or on ground that cannot be walked on, so the vehicle slides
    // down there even without throttle.
    BG_VehicleGroundSlide(pm, &ms, &gt, slope || !gt.walkable, t);
  }
  const bool aligned = BG_VehicleAlignToWheels(pm, &ms, &gt, t);
  // Wheel contact close below also counts as ground, so a short gap under the body does not make
  // the vehicle airborne.
  if (aligned || gt.hasGround)
    ps->vehicleFlags &= ~VEHF_AIRBORNE;
  else
    ps->vehicleFlags |= VEHF_AIRBORNE;
  WriteGroundState(pm, &ms);
}
