// The player-driven helicopter: the stick (or a steering target) sets a wanted velocity in the
// frame of the helicopter's yaw, the yaw follows the driver's view, pitch and roll come from a
// damped tilt spring, and the collision move may hover over the terrain with a lookahead.
#include <algorithm>
#include <cmath>

#include "core/math.h"
#include "game/shared/user_cmd.h"
#include "game/shared/vehicles/bg_vehicle.h"

namespace {

// These are the bits user_cmd.h names BUTTON_QUARTER_SPEED and BUTTON_HALF_SPEED; in free flight
// without hover they mean climb and sink.
constexpr uint32_t kButtonUp = 0x4000;
constexpr uint32_t kButtonDown = 0x8000;

// World-space acceleration of the latest client-side move. BG_HelicopterMove writes it at its end
// and BG_HelicopterLastAcceleration hands it out.
float g_lastAcceleration[3];

float Wrap180(float a) { return Math_AngleDiff180(a, 0.0f); }

// acceleration / speed; 1 for a negative speed, and 1 for a zero speed as well so that a
// vehicle that may not move brakes instead of dividing by zero.
float Ratio(float accel, float speed) { return speed > 0.0f ? accel / speed : 1.0f; }
// A zero divisor gives 0, so a definition value left at zero switches its term off instead of
// spreading infinities into the angles.
float SafeDiv(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

void LocalFrame(float yaw, float* forward, float* right) { Math_YawToVectors(yaw, forward, right); }

// Looks for ground from 18 units above the origin to 118 below it and fills both gt and
// ms->groundNormal. With nothing hit the normal is set straight up, so later steps still have a
// unit vector to work with.
void BG_HelicopterHoverGroundTrace(PlayerMoveContext* pm, VehicleMoveState* ms, VehicleGroundTrace* gt) {
  float start[3], end[3];
  Math_Vec3Copy(ms->origin, start);
  Math_Vec3Copy(ms->origin, end);
  start[2] += 18.0f;
  end[2] -= 118.0f;
  BG_VehicleTrace(pm->side, &gt->trace, start, end, &ms->bounds, ms->passEntity, ms->contentMask);
  BG_VehicleTraceEnd(&gt->trace, start, end, gt->endPosition);
  if (gt->trace.fraction == 1.0f) {
    Math_Vec3Set(ms->groundNormal, 0.0f, 0.0f, 1.0f);
    gt->hasGround = gt->groundPlane = gt->walkable = 0;
    return;
  }
  Math_Vec3Copy(gt->trace.normal, ms->groundNormal);
  gt->hasGround = gt->groundPlane = 1;
  // A normal z of 0.1 is a slope of about 84 degrees, so nearly everything short of a wall counts
  // as walkable here.
  gt->walkable = gt->trace.normal[2] >= 0.1f ? 1 : 0;
}

float BG_HelicopterTerrainLookahead(PlayerMoveContext* pm, const VehicleMoveState* ms, float lookahead, float t,
                                    float b, float f) {
  if (lookahead > 0.0f) {
    const float start[3] = {ms->origin[0] + ms->velocity[0] * lookahead, ms->origin[1] + ms->velocity[1] * lookahead,
                            b + f};
    const float end[3] = {start[0], start[1], b - f};
    TraceResult r;
    BG_VehicleTrace(pm->side, &r, start, end, &ms->bounds, ms->passEntity, ms->contentMask);
    if (!r.allSolid && !r.startSolid && r.fraction < 1.0f) {
      float hit[3];
      BG_VehicleTraceEnd(&r, start, end, hit);
      return b + ((hit[2] + 100.0f) - b) / lookahead * t;
    }
  }
  return ms->origin[2];
}

// Steers the acceleration away from an obstacle ahead so that the helicopter comes to rest
// short of it within the lookahead time.
void BG_HelicopterSoftCollision(PlayerMoveContext* pm, const VehicleMoveState* ms, float lookahead, float t,
                                float height, float normalLimit, float* accel) {
  // Without a lookahead the divisions below have no meaning, and without horizontal speed there is
  // no path to probe.
  if (lookahead == 0.0f || (ms->velocity[0] == 0.0f && ms->velocity[1] == 0.0f)) return;
  const float start[3] = {ms->origin[0], ms->origin[1], ms->origin[2] + height};
  const float end[3] = {ms->origin[0] + ms->velocity[0] * lookahead, ms->origin[1] + ms->velocity[1] * lookahead,
                        start[2]};
  TraceResult r;
  BG_VehicleTrace(pm->side, &r, start, end, &ms->bounds, ms->passEntity, ms->contentMask);
  // Only surfaces whose normal z is below normalLimit count as obstacles: 0.1 leaves just walls
  // and overhangs, while 1.0 takes in everything but a perfectly flat floor.
  if (r.allSolid || r.startSolid || r.fraction == 1.0f || !(r.normal[2] < normalLimit)) return;
  float hit[3];
  BG_VehicleTraceEnd(&r, start, end, hit);
  // The part of the predicted path that lies beyond the hit. Under one unit of it is ignored,
  // which also keeps the division by rr sound.
  const float rx = end[0] - hit[0], ry = end[1] - hit[1];
  const float rr = rx * rx + ry * ry;
  if (rr < 1.0f) return;
  // The part of the acceleration that runs on into the obstacle is taken out.
  const float d = accel[0] * rx + accel[1] * ry;
  if (d > 0.0f) {
    accel[0] -= rx * d / rr;
    accel[1] -= ry * d / rr;
  }
  // Brings the velocity to the one that covers the distance to the hit in exactly the lookahead
  // time. At speed 400 with the hit 100 units away, lookahead 1 and t 0.05, this adds (100 - 400)
  // / 0.05 = -6000, which one step turns into a speed of 100. As the gap shrinks, so does the
  // speed allowed.
  accel[0] += ((hit[0] - ms->origin[0]) / lookahead - ms->velocity[0]) / t;
  accel[1] += ((hit[1] - ms->origin[1]) / lookahead - ms->velocity[1]) / t;
}

}  // namespace

// Points at the live array, so the values change with the next client-side move; copy them to keep
// them.
const float* BG_HelicopterLastAcceleration() { return g_lastAcceleration; }

// Picks the vertical stick for a height difference dz, vertical speed v and acceleration limit a.
// With a lookahead it compares the speed needed to cover dz in that time with v: dz 30, lookahead
// 2, v 5 and a 20 give (15 - 5) / 20 = 0.5.
float BG_HelicopterVerticalStick(float v, float a, float dz, float lookahead, float dt) {
  if (a <= 0.0f) return 0.0f;
  if (dz != 0.0f) {
    if (lookahead > 0.0f) return std::clamp(dz / lookahead - v, -a, a) / a;
    return dz > 0.0f ? a : -a;
  }
  // Already level with the goal: push against the remaining vertical speed, just enough to stop it
  // within this step if the limit allows. v 1, dt 0.05 and a 50 give -20 / 50 = -0.4.
  if (dt > 0.0f) {
    const float h = -(v / dt);
    if (h <= -a) return -1.0f;
    return std::min(h, a) / a;
  }
  return v >= 0.0f ? -a : a;
}

// Turns four signed bytes (forward, right, up, and a fourth that the callers here leave at 0) into
// stick values. Bytes 127 and 64 become 1 and 0.504, then 0.893 and 0.450 after the circle
// scaling, and with scale set the weaker side axis drops to 0.450 * (1 - 0.443) = 0.251.
void BG_HelicopterShapeStick(bool scale, const int8_t* bytes, float* stick) {
  for (int i = 0; i < 4; ++i) stick[i] = static_cast<float>(bytes[i]) / 127.0f;
  if (bytes[0] != 0 || bytes[1] != 0) {
    const float bf = static_cast<float>(bytes[0]), br = static_cast<float>(bytes[1]);
    // Maps the square stick range onto a circle, so a full diagonal has length 1 and not 1.41. The
    // outer check keeps the root from being zero.
    const float s = std::max(std::fabs(bf), std::fabs(br)) / std::sqrt(bf * bf + br * br);
    stick[0] *= s;
    stick[1] *= s;
    // The dead zone covers the side axis but not the forward one, and is tested after the circle
    // scaling.
    if (std::fabs(stick[1]) < 0.3f) stick[1] = 0.0f;
    if (scale) {
      const float af = std::fabs(stick[0]), ar = std::fabs(stick[1]);
      if (af < ar)
        stick[0] *= 1.0f - (ar - af);
      else if (ar < af)
        stick[1] *= 1.0f - (af - ar);
    }
  }
  if (std::fabs(stick[2]) < 0.3f) stick[2] = 0.0f;
  if (std::fabs(stick[3]) < 0.3f) stick[3] = 0.0f;
}

// Fills the stick to fly towards an entity, or returns false when the driver should have control:
// no target, no origin for it, target left behind, or target reached. The stick is written only
// when it returns true.
bool BG_HelicopterSteerToTarget(PlayerMoveContext* pm, const PlayerMoveLocals* pml, VehicleMoveState* ms,
                                int32_t target, float* stick) {
  if (target == ENTITYNUM_NONE) return false;
  const EntitySideCallbacks& row = g_entitySideCallbacks[pm->side ? 1 : 0];
  float goal[3];
  if (!row.entityOrigin || !row.entityOrigin(BG_SideLocalClient(pm), target, goal)) return false;
  float d[3];
  Math_Vec3Sub(goal, ms->origin, d);
  // Faster than 5 units per second and heading away from the goal counts as having passed it.
  if (Math_Vec3LengthSq(ms->velocity) > 25.0f && Math_Vec3Dot(ms->velocity, d) < 0.0f) return false;
  // Within 50 units, measured in all three axes, the goal counts as reached.
  if (Math_Vec3LengthSq(d) < 2500.0f) return false;
  const VehicleMoveDef* def = BG_GetRiddenVehicleDef(pm);
  float world[3] = {d[0], d[1], 0.0f};
  Math_Vec2Normalize(world);
  // The definition's vertical acceleration as it stands, not converted from miles per hour.
  world[2] = BG_HelicopterVerticalStick(ms->velocity[2], def->maxVerticalAccel, d[2], def->lookaheadTime,
                                        pml->stepSeconds);
  float forward[3], right[3];
  LocalFrame(ms->startAngles[1], forward, right);
  stick[0] = world[0] * forward[0] + world[1] * forward[1];
  stick[1] = world[0] * right[0] + world[1] * right[1];
  stick[2] = world[2];
  stick[3] = 0.0f;
  return true;
}

// Works out one step without moving anything: localAccel is an acceleration in the yaw frame, but
// angles is mixed. Its pitch and roll are final angles, while angles[1] is a yaw acceleration that
// the caller integrates. The step time must be above zero, since it is divided by throughout.
void BG_HelicopterFlightModel(PlayerMoveContext* pm, const PlayerMoveLocals* pml, VehicleMoveState* ms,
                              const float* stick, float* localAccel, float* angles) {
  const VehicleMoveDef* def = BG_GetRiddenVehicleDef(pm);
  const float t = pml->stepSeconds;
  const float speed = def->maxSpeed * VEH_MPH;
  const float vspeed = def->maxVerticalSpeed * VEH_MPH;
  const float accel = def->maxAccel * VEH_MPH;
  const float vaccel = def->maxVerticalAccel * VEH_MPH;
  const float ratio = Ratio(accel, speed);
  float vratio = Ratio(vaccel, vspeed);
  const float* lv = ms->localVelocity;

  const float desired[3] = {speed * stick[0], speed * stick[1], vspeed * stick[2]};
  const float L = Math_Vec3Length(desired);
  float along = 0.0f;
  float parallel[3] = {0.0f, 0.0f, 0.0f};
  float perpendicular[3];
  Math_Vec3Copy(lv, perpendicular);
  // Splits the velocity into a part along the wanted direction and a sideways rest, so that drift
  // can be braked at its own rate. Below a length of 1 there is no usable direction and the whole
  // velocity is treated as drift.
  if (L >= 1.0f) {
    float unit[3];
    Math_Vec3Scale(desired, 1.0f / L, unit);
    along = Math_Vec3Dot(unit, lv);
    Math_Vec3Scale(unit, along, parallel);
    Math_Vec3Sub(lv, parallel, perpendicular);
  }
  float decay[2], approach[2] = {0.0f, 0.0f};
  const float factor[2] = {def->decelForward, def->decelSide};
  for (int i = 0; i < 2; ++i) {
    decay[i] = (Math_DecayToward(0.0f, perpendicular[i], ratio * factor[i], t) - perpendicular[i]) / t;
    // Too slow along the wanted direction is speeding up and goes into approach; too fast is
    // braking and goes into decay with the deceleration factor. They stay apart because the tilt
    // weighs them differently.
    if (along < L)
      approach[i] = (Math_DecayToward(desired[i], parallel[i], ratio, t) - parallel[i]) / t;
    else
      decay[i] += (Math_DecayToward(desired[i], parallel[i], ratio * factor[i], t) - parallel[i]) / t;
    // The sum is clamped from the raw parts; the parts are clamped afterwards only for the tilt
    // terms below.
    localAccel[i] = std::clamp(decay[i] + approach[i], -accel, accel);
    decay[i] = std::clamp(decay[i], -accel, accel);
    approach[i] = std::clamp(approach[i], -accel, accel);
  }
  // Applies whenever the vertical speed has to shrink or reverse, when sinking as well as when
  // climbing.
  if ((lv[2] > 0.0f && desired[2] < lv[2]) || (lv[2] < 0.0f && desired[2] > lv[2])) vratio *= def->decelUp;
  localAccel[2] = std::clamp((Math_DecayToward(desired[2], lv[2], vratio, t) - lv[2]) / t, -vaccel, vaccel);

  // Yaw follows the driver's view.
  const float startYaw = ms->startAngles[1];
  const float current = ms->angularVelocity[1];
  const float k = SafeDiv(def->maxYawAccel, def->maxYawRate);
  const float aim = Math_AngleDecayToward(pm->player->viewAngles[1], startYaw, k, t);
  const float maxRate = std::max(def->maxYawRate, 0.0f);
  float wanted = std::clamp(Wrap180(aim - startYaw) / t, -maxRate, maxRate);
  // Only a faster turn is eased in. Slowing down goes straight to the wanted rate, held back by
  // nothing but the acceleration clamp in the next line.
  if (std::fabs(wanted) > std::fabs(current)) wanted = Math_DecayToward(wanted, current, k, t);
  angles[1] = std::clamp((wanted - current) / t, -def->maxYawAccel, def->maxYawAccel);

  // Tilt target from velocity, stick and acceleration.
  float tiltF = SafeDiv(lv[0], speed) * def->tiltFromVelocity + SafeDiv(desired[0], speed) * def->tiltFromStick +
                SafeDiv(approach[0], accel) * def->tiltFromAccel + SafeDiv(decay[0], accel) * def->tiltFromDecel;
  float tiltS = SafeDiv(lv[1], speed) * def->tiltFromVelocity + SafeDiv(desired[1], speed) * def->tiltFromStick +
                SafeDiv(approach[1], accel) * def->tiltFromAccel + SafeDiv(decay[1], accel) * def->tiltFromDecel;
  // Banks into turns during forward flight only. The share grows with speed and is full at
  // tiltForwardYawSpeedFraction of the top speed: a quarter of top speed with a fraction of 0.5
  // gives half the bank.
  if (lv[0] > 0.0f && current != 0.0f) {
    const float share = std::min(SafeDiv(SafeDiv(lv[0], speed), def->tiltForwardYawSpeedFraction), 1.0f);
    tiltS += -SafeDiv(current, def->maxYawRate) * share * def->tiltFromForwardYaw;
  }
  tiltF = std::clamp(tiltF, -1.0f, 1.0f);
  tiltS = std::clamp(tiltS, -1.0f, 1.0f);

  float forward[3], right[3];
  // ms->angles[1] still holds the yaw from the start of the step, because the caller turns it only
  // after this returns.
  LocalFrame(ms->angles[1], forward, right);
  for (int i = 0; i < 2; ++i) {
    const float target = forward[i] * tiltF + right[i] * tiltS;
    float& tilt = ms->tilt[i];
    float& rate = ms->tilt[2 + i];
    if (def->tiltSpeed > 0.0f) {
      // Spring step: tilt[0..1] are positions and tilt[2..3] their rates, with the position
      // advanced by the mean of the old and new rate. From rest with target 1, tiltMomentum 1,
      // tiltSpeed 0.5 and t 0.05, the rate becomes 0.1 and the tilt 0.0025.
      const float next = rate + t * ((target - tilt) * (def->tiltMomentum / def->tiltSpeed) - rate / def->tiltSpeed);
      tilt += (rate + next) * 0.5f * t;
      rate = next;
    } else {
      tilt = target;
      rate = 0.0f;
    }
    if (tilt > 1.0f) {
      tilt = 1.0f;
      // Only the outward rate is dropped at the stop, so the tilt can swing back at once.
      if (rate > 0.0f) rate = 0.0f;
    } else if (tilt < -1.0f) {
      tilt = -1.0f;
      if (rate < 0.0f) rate = 0.0f;
    }
  }
  // The tilt is kept per world axis, so at a slanted yaw its share along the body can pass 1;
  // full tilt is the most pitch and roll there is.
  const float alongForward = std::clamp(ms->tilt[0] * forward[0] + ms->tilt[1] * forward[1], -1.0f, 1.0f);
  const float alongRight = std::clamp(ms->tilt[0] * right[0] + ms->tilt[1] * right[1], -1.0f, 1.0f);
  angles[0] = alongForward * def->maxPitch + def->pitchOffset;
  angles[2] = alongRight * def->maxRoll;
}

// Applies the acceleration and moves the helicopter against the world. Hover handles height by
// itself and ignores the vertical acceleration; steering to a target turns hover off, so the
// target's height can be flown to.
void BG_HelicopterCollisionMove(PlayerMoveContext* pm, const PlayerMoveLocals* pml, VehicleMoveState* ms,
                                const float* worldAccel) {
  const VehicleMoveDef* def = BG_GetRiddenVehicleDef(pm);
  const PlayerState* ps = pm->player;
  const float t = pml->stepSeconds;
  float A[3];
  Math_Vec3Copy(worldAccel, A);
  const int32_t savedMask = ms->contentMask;
  VehicleGroundTrace gt{};
  if (def->hover && ps->vehicleTargetEnt == ENTITYNUM_NONE) {
    const float b = ms->origin[2] + def->hoverHeightOffset;
    // The whole hover move runs with the origin shifted by the hover offset, which is taken off
    // again after both branches. The traces in between see the shifted origin.
    ms->origin[2] = b;
    ms->contentMask = 0x200;
    if (def->terrainFollow) {
      const float f = def->lookaheadTime * def->maxSpeed * 9.0f;
      // Saved before the slide move, which works on the same velocity; the vertical speed is
      // rebuilt from this value below.
      const float oldVz = ms->velocity[2];
      BG_HelicopterHoverGroundTrace(pm, ms, &gt);
      BG_HelicopterSoftCollision(pm, ms, def->lookaheadTime, t, f, 0.1f, A);
      ms->velocity[0] += A[0] * t;
      ms->velocity[1] += A[1] * t;
      BG_VehicleStepSlideMove(pm, ms, &gt, gt.hasGround == 0, VEH_HOVER_STEP_HEIGHT, t);
      const float h = BG_HelicopterTerrainLookahead(pm, ms, def->lookaheadTime, t, b, f);
      // The acceleration that would reach height h at the end of this step, limited first by
      // acceleration and then by speed. Both limits are used in the definition's own units,
      // without VEH_MPH.
      const float vacc =
          std::clamp(((h - b) / t - oldVz) / t, -def->maxVerticalAccel, def->maxVerticalAccel);
      ms->velocity[2] = std::clamp(oldVz + t * vacc, -def->maxVerticalSpeed, def->maxVerticalSpeed);
      // The slide move's height is a floor: the terrain result may lift the helicopter above it
      // but not press it below.
      ms->origin[2] = std::max(ms->origin[2], b + ms->velocity[2] * t);
    } else {
      Math_Vec3Set(ms->groundNormal, 0.0f, 0.0f, 1.0f);
      gt.groundPlane = 1;
      BG_HelicopterSoftCollision(pm, ms, def->lookaheadTime, t, 0.0f, 1.0f, A);
      ms->velocity[0] += A[0] * t;
      ms->velocity[1] += A[1] * t;
      BG_VehicleSlideMove(pm, ms, &gt, false, t);
    }
    ms->origin[2] -= def->hoverHeightOffset;
  } else {
    if (ps->vehicleTargetEnt != ENTITYNUM_NONE) ms->contentMask = 1;
    Math_Vec3MA(ms->velocity, t, A, ms->velocity);
    // At a standstill both the trace and the move are skipped, and the ground normal keeps its
    // earlier value.
    if (Math_Vec3LengthSq(ms->velocity) != 0.0f) {
      BG_VehicleGroundTrace(pm, ms, &gt);
      Math_Vec3Copy(gt.trace.normal, ms->groundNormal);
      BG_VehicleSlideMove(pm, ms, &gt, false, t);
    }
  }
  // The hover and target masks are meant for this move only, so the caller gets its own mask back
  // on each path.
  ms->contentMask = savedMask;
}

// Runs one step in a fixed order: local velocity from the starting yaw, stick, flight model, new
// yaw, then the acceleration turned into the world by that new yaw, and last the collision move.
void BG_HelicopterFreeFlight(PlayerMoveContext* pm, PlayerMoveLocals* pml, VehicleMoveState* ms) {
  const VehicleMoveDef* def = BG_GetRiddenVehicleDef(pm);
  PlayerState* ps = pm->player;
  const float t = pml->stepSeconds;
  float forward[3], right[3];
  LocalFrame(ms->startAngles[1], forward, right);
  ms->localVelocity[0] = Math_Vec3Dot(ms->velocity, forward);
  ms->localVelocity[1] = Math_Vec3Dot(ms->velocity, right);
  ms->localVelocity[2] = ms->velocity[2];

  float stick[4];
  if (!BG_HelicopterSteerToTarget(pm, pml, ms, ps->vehicleTargetEnt, stick)) {
    // A target that is lost, passed or reached is dropped from the player state for good, not just
    // for this step. The collision move reads the same field, so hover is back within this very
    // step.
    ps->vehicleTargetEnt = ENTITYNUM_NONE;
    int8_t up = 0;
    if (!def->hover) {
      const bool rise = (pm->command.buttonBits & kButtonUp) != 0;
      const bool sink = (pm->command.buttonBits & kButtonDown) != 0;
      // Holding both buttons cancels out.
      if (rise && !sink) up = 127;
      if (sink && !rise) up = -127;
    }
    const int8_t bytes[4] = {pm->command.moveForward, pm->command.moveRight, up, 0};
    BG_HelicopterShapeStick(true, bytes, stick);
  }
  float a[3], angles[3];
  BG_HelicopterFlightModel(pm, pml, ms, stick, a, angles);
  ms->angularVelocity[1] += angles[1] * t;
  ms->angles[1] = Wrap180(ms->startAngles[1] + ms->angularVelocity[1] * t);
  ms->angles[0] = angles[0];
  ms->angles[2] = angles[2];

  LocalFrame(ms->angles[1], forward, right);
  for (int i = 0; i < 3; ++i) ms->acceleration[i] = forward[i] * a[0] + right[i] * a[1];
  ms->acceleration[2] += a[2];
  BG_HelicopterCollisionMove(pm, pml, ms, ms->acceleration);
}

// Loads the vehicle block of the player state into a work record, runs the spline or the free
// flight on it and stores the result. Without a vehicle definition the player state is left
// untouched, and the functions called from here rely on that check.
void BG_HelicopterMove(PlayerMoveContext* pm, PlayerMoveLocals* pml) {
  const VehicleMoveDef* def = BG_GetRiddenVehicleDef(pm);
  if (!def) return;
  PlayerState* ps = pm->player;
  VehicleMoveState ms{};
  ms.passEntity = ps->vehicleEnt;
  Math_Vec3Copy(ps->vehicleOrigin, ms.origin);
  Math_Vec3Copy(ps->vehicleAngles, ms.angles);
  Math_Vec3Copy(ps->vehicleMove, ms.velocity);
  Math_Vec3Copy(ps->vehicleAngularVelocity, ms.angularVelocity);
  for (int i = 0; i < 4; ++i) ms.tilt[i] = ps->vehicleTilt[i];
  Math_Vec3Copy(ms.origin, ms.startOrigin);
  // The start copies must be taken before any movement, as the free flight measures velocity and
  // yaw against them.
  Math_Vec3Copy(ms.angles, ms.startAngles);
  ms.splineIndex = static_cast<uint16_t>(ps->splineIndex);
  ms.splineNode = static_cast<uint16_t>(ps->splineNode);
  ms.splineFraction = ps->splineValues[0];
  ms.lateralSpeed = ps->splineValues[1];
  ms.verticalSpeed = ps->splineValues[2];
  Math_Vec3Set(ms.groundNormal, 0.0f, 0.0f, 1.0f);
  BG_VehicleGetBounds(pm, &ms.bounds);
  ms.contentMask = VEH_MASK_HELICOPTER;

  if (def->splinePlane)
    BG_SplinePlaneMove(pm, pml, &ms);
  else
    BG_HelicopterFreeFlight(pm, pml, &ms);

  Math_Vec3Copy(ms.origin, ps->vehicleOrigin);
  Math_Vec3Copy(ms.angles, ps->vehicleAngles);
  Math_Vec3Copy(ms.velocity, ps->vehicleMove);
  Math_Vec3Copy(ms.angularVelocity, ps->vehicleAngularVelocity);
  for (int i = 0; i < 4; ++i) ps->vehicleTilt[i] = ms.tilt[i];
  // The node and the spline values are written back, but splineIndex is not: a change to it inside
  // the work record is lost after the step.
  ps->splineNode = ms.splineNode;
  ps->splineValues[0] = ms.splineFraction;
  ps->splineValues[1] = ms.lateralSpeed;
  ps->splineValues[2] = ms.verticalSpeed;
  // Limited to the client side so that a server-side move does not overwrite the values kept for
  // the client.
  if (pm->side == PMOVE_SIDE_CLIENT) Math_Vec3Copy(ms.acceleration, g_lastAcceleration);
}
