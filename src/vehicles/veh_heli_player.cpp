// Player helicopter flight: stick input to accelerations in the yaw frame, the yaw following
// the driver's view or the remote yaw axis, tilt through a damped spring with hover jitter,
// look-ahead collision softening and the slide move with its collision notifies.
#include <cmath>

#include "core/dvar.h"
#include "core/math.h"
#include "game/shared/user_cmd.h"
#include "game/world/g_entity.h"
#include "game/world/g_random.h"
#include "game/world/g_trace.h"
#include "vehicles/veh_dvars.h"
#include "vehicles/veh_heli.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_kinematic.h"
#include "vehicles/veh_script.h"
#include "vehicles/veh_seats.h"

namespace {

// Flies a helicopter under player control, one 0.05 second step per frame. Stick input and the
// local velocity of the last frame become accelerations and an angle command; the frame handler
// turns the accelerations into world space, may soften them ahead of an obstacle, adds them to the
// velocity and slides the vehicle through the world. Last it stores the velocity in the yaw frame,
// which the next frame's controls read. Tilt, yaw rate and jitter also live in the vehicle between
// frames, so the order of these steps matters.
constexpr float kStep = 0.05f;
constexpr float kFromMph = 17.6f;

// The fallback applies only while the dvar pointer is null; a registered dvar's value wins, even
// when it is 0.
float F(const Dvar* d, float fallback) { return d ? d->current.value : fallback; }
bool B(const Dvar* d, bool fallback) { return d ? d->current.enabled != 0 : fallback; }
float Clamp(float x, float limit) { return x < -limit ? -limit : (x > limit ? limit : x); }
float Clamp01(float x) { return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x); }
float Wrap(float a) { return Math_AngleDiff180(a, 0.0f); }

// Reads six consecutive floats as a Bounds, so the array must keep that layout.
const Bounds* MoveBox(const VehicleInstance* veh) { return reinterpret_cast<const Bounds*>(veh->moveBounds); }

}  // namespace

void VEH_HeliShapeStick(const int8_t* bytes, float* s) {
  for (int32_t i = 0; i < 4; ++i) s[i] = static_cast<float>(bytes[i]) / 127.0f;
  // Both bytes at zero would make the scale below 0 / 0.
  if (bytes[0] != 0 || bytes[1] != 0) {
    const float x = static_cast<float>(bytes[0]), y = static_cast<float>(bytes[1]);
    // The pair's length becomes that of its larger component.
    const float k = std::fmax(std::fabs(x), std::fabs(y)) / std::sqrt(x * x + y * y);
    s[0] *= k;
    s[1] *= k;
  }
  if (std::fabs(s[1]) < F(vehHelicopterStrafeDeadzone, 0.3f)) s[1] = 0.0f;
  if (B(vehHelicopterScaleMovement, true)) {
    const float ax = std::fabs(s[0]), ay = std::fabs(s[1]);
    // The smaller axis shrinks by the gap between the two, which pulls the course toward the main
    // axis: 0.9 and 0.4 leave 0.5 of the smaller, or 0.2. Equal axes are kept whole.
    const float keep = 1.0f - std::fabs(ax - ay);
    if (ax < ay) s[0] *= keep;
    else s[1] *= keep;
  }
  const float dead = F(vehHelicopterRightStickDeadzone, 0.3f);
  for (int32_t i = 2; i < 4; ++i)
    if (std::fabs(s[i]) < dead) s[i] = 0.0f;
}

void VEH_HeliUpdateJitter(HeliJitter* j) {
  // Two zero periods switch the jitter off and leave the last values standing.
  if (j->minPeriodMs == 0 && j->maxPeriodMs == 0) return;
  if (j->nextChangeTime < level.time) {
    if (j->minPeriodMs <= 0) j->minPeriodMs = 50;
    int32_t period = j->minPeriodMs;
    if (j->maxPeriodMs > j->minPeriodMs) period = G_RandomIntRange(j->minPeriodMs, j->maxPeriodMs);
    if (period <= 0) period = 50;
    j->nextChangeTime = level.time + period;
    for (int32_t i = 0; i < 3; ++i) {
      const float a = j->amplitude[i];
      const float target = a != 0.0f ? G_RandomFloatRange(-a, a) : 0.0f;
      // Spreads the way to the new target over the period's 50 ms frames: from 0 to 2 in 500 ms is
      // 0.2 a frame for ten frames.
      j->step[i] = (target - j->current[i]) * 50.0f / static_cast<float>(period);
    }
  }
  const float jerk = F(vehHelicopterJitterJerkyness, 0.3f);
  for (int32_t i = 0; i < 3; ++i) {
    j->current[i] += j->step[i];
    j->smoothed[i] = Math_DecayToward(j->current[i], j->smoothed[i], jerk, kStep);
  }
}

void VEH_HeliPlayerControls(gentity* ent, const gentity* driver, bool remote, const int8_t* bytes, float* a,
                            float* c) {
  VehicleInstance* veh = ent->vehicleInstance;
  const float maxSpeed = F(vehHelicopterMaxSpeed, 150.0f) * kFromMph;
  const float maxAccel = F(vehHelicopterMaxAccel, 45.0f) * kFromMph;
  float sh = maxSpeed, sv = F(vehHelicopterMaxSpeedVertical, 65.0f) * kFromMph;
  float ah = maxAccel, av = F(vehHelicopterMaxAccelVertical, 30.0f) * kFromMph;
  // While recoil lasts, its limits replace both the horizontal and the vertical ones.
  if (veh->recoilTime > 0.0f) {
    sh = sv = veh->recoilSpeedLimit;
    ah = av = veh->recoilAccelLimit;
  }
  // Acceleration over top speed serves as the decay rate of each axis; with the fallbacks 45 / 150
  // = 0.3. A top speed of 0 would divide by zero, so 1 is used.
  const float k[3] = {sh != 0.0f ? ah / sh : 1.0f, sh != 0.0f ? ah / sh : 1.0f, sv != 0.0f ? av / sv : 1.0f};

  // The stick: forward, side, vertical, then the yaw axis.
  const int8_t stickBytes[4] = {bytes[1], bytes[2], bytes[3], bytes[0]};
  float s[4];
  VEH_HeliShapeStick(stickBytes, s);
  // The pitch offset is removed because the command below adds it again; left in, it would tilt
  // the climb direction even in level flight. Yaw is 0 since velocities here are in the yaw frame.
  const float tiltAngles[3] = {veh->prevAngles[0] - F(vehHelicopterPitchOffset, 0.0f), 0.0f, veh->prevAngles[2]};
  float fwdT[3], rightT[3], up[3];
  Math_AnglesToVectors(tiltAngles, fwdT, rightT, up);
  float w[3] = {s[0] * sh, s[1] * sh, 0.0f};
  // Vertical stick pushes along the tilted up vector, so climbing while tilted also moves the
  // helicopter sideways or ahead.
  Math_Vec3MA(w, s[2] * sv, up, w);

  const float* l = veh->localVelocity;
  const float wl = Math_Vec3Length(w);
  // The velocity is split into a part along the wanted direction and the rest. With less than 1
  // unit per second wanted, all of it counts as the rest and is braked toward zero.
  float par[3] = {0, 0, 0}, perp[3] = {l[0], l[1], l[2]}, along = 0.0f;
  if (wl >= 1.0f) {
    float n[3];
    Math_Vec3Scale(w, 1.0f / wl, n);
    along = Math_Vec3Dot(n, l);
    Math_Vec3Scale(n, along, par);
    Math_Vec3Sub(l, par, perp);
  }
  float brake[2], gain[2];
  for (int32_t i = 0; i < 2; ++i) {
    const float decel = i == 0 ? F(vehHelicopterDecelerationFwd, 0.5f) : F(vehHelicopterDecelerationSide, 1.0f);
    float b = (Math_DecayToward(0.0f, perp[i], k[i] * decel, kStep) - perp[i]) / kStep;
    float g = 0.0f;
    // Already at or above the wanted speed in that direction, the difference counts as braking;
    // below it, as gain. The two are kept apart because the tilt weighs them differently.
    if (wl <= along) b += (Math_DecayToward(w[i], par[i], k[i] * decel, kStep) - par[i]) / kStep;
    else g = (Math_DecayToward(w[i], par[i], k[i], kStep) - par[i]) / kStep;
    a[i] = Clamp(b + g, ah);
    brake[i] = Clamp(b, ah);
    gain[i] = Clamp(g, ah);
  }
  float kz = k[2];
  // Applies when the vertical motion is faster than wanted in its own direction, whether climbing
  // or sinking.
  if ((l[2] > 0.0f && l[2] > w[2]) || (l[2] < 0.0f && l[2] < w[2])) kz *= F(vehHelicopterDecelerationUp, 1.5f);
  a[2] = Clamp((Math_DecayToward(w[2], l[2], kz, kStep) - l[2]) / kStep, av);

  // Yaw.
  const float maxYawRate = F(vehHelicopterMaxYawRate, 120.0f);
  const float maxYawAccel = F(vehHelicopterMaxYawAccel, 90.0f);
  const float r = maxYawAccel / maxYawRate;
  const float rate = veh->angularVelocity[1];
  float request = 0.0f;
  if (remote) {
    request = static_cast<float>(bytes[0]) / 127.0f * maxYawRate;
  } else if (const float* view = VEH_ViewAngles(driver)) {
    const float yaw = veh->angles[1];
    // Multiplying by 20 steps per second turns one step's yaw change into a rate: 1.5 degrees
    // becomes 30 per second. With no view angles the request stays 0 and the turn slows to rest.
    request = 20.0f * Wrap(Math_AngleDecayToward(view[1], yaw, r, kStep) - yaw);
  }
  request = Clamp(request, maxYawRate);
  // Eases in a faster turn; slowing down skips this and is held only by the acceleration limit, 90
  // * 0.05 = 4.5 a step with the fallback.
  if (std::fabs(request) > std::fabs(rate)) request = Math_DecayToward(request, rate, r, kStep);
  c[1] = Clamp((request - rate) / kStep, maxYawAccel);

  // Tilt input.
  const float shT = sh > 0.0f ? sh : maxSpeed;
  const float ahT = ah > 0.0f ? ah : maxAccel;
  const float fromDecel = F(vehHelicopterTiltFromDeceleration, 2.0f), fromVel = F(vehHelicopterTiltFromVelocity, 1.0f);
  const float fromAxes = F(vehHelicopterTiltFromControllerAxes, 0.0f);
  const float fromAccel = F(vehHelicopterTiltFromAcceleration, 2.0f);
  float input[2];
  for (int32_t i = 0; i < 2; ++i)
    input[i] = brake[i] / ahT * fromDecel + l[i] / shT * fromVel + w[i] / shT * fromAxes + gain[i] / ahT * fromAccel;
  // Banks a turn in forward flight, fully from the speed fraction atMax upward. With the fallback
  // weight of 0 it adds nothing.
  if (l[0] > 0.0f && rate != 0.0f) {
    const float atMax = F(vehHelicopterTiltFromFwdAndYaw_VelAtMaxTilt, 1.0f);
    const float v = l[0] / shT;
    const float f = v >= atMax ? 1.0f : v / atMax;
    input[1] -= rate / maxYawRate * f * F(vehHelicopterTiltFromFwdAndYaw, 0.0f);
  }
  const float pitchIn = Clamp01(input[0]), rollIn = Clamp01(input[1]);

  // The tilt spring in the world plane.
  float fwd[3], right[3];
  Math_YawToVectors(veh->angles[1], fwd, right);
  const float momentum = F(vehHelicopterTiltMomentum, 0.4f);
  // More momentum weakens both spring and damping, so the tilt answers more slowly; the fallbacks
  // give 3 and -2.5.
  const float spring = F(vehHelicopterTiltSpeed, 1.2f) / momentum, damping = -1.0f / momentum;
  for (int32_t i = 0; i < 2; ++i) {
    // The tilt is kept in world axes, so yawing does not carry an existing lean round with the
    // nose.
    const float target = right[i] * rollIn + fwd[i] * pitchIn;
    const float old = veh->heliTiltRate[i];
    float next = old + ((target - veh->heliTilt[i]) * spring + old * damping) * kStep;
    float& tilt = veh->heliTilt[i];
    tilt += (old + next) / 2.0f * kStep;
    if (tilt > 1.0f) {
      tilt = 1.0f;
      // At the limit only the outward rate is dropped, so the tilt can leave it at once.
      if (next > 0.0f) next = 0.0f;
    } else if (tilt < -1.0f) {
      tilt = -1.0f;
      if (next < 0.0f) next = 0.0f;
    }
    veh->heliTiltRate[i] = next;
  }
  veh->heliTilt[2] = 0.0f;
  // Back into the yaw frame, where the forward part becomes pitch and the right part roll.
  const float tiltFwd = veh->heliTilt[0] * fwd[0] + veh->heliTilt[1] * fwd[1];
  const float tiltRight = veh->heliTilt[0] * right[0] + veh->heliTilt[1] * right[1];
  c[0] = tiltFwd * F(vehHelicopterMaxPitch, 35.0f) + F(vehHelicopterPitchOffset, 0.0f);
  c[2] = tiltRight * F(vehHelicopterMaxRoll, 35.0f);

  const float threshold = F(vehHelicopterHoverSpeedThreshold, 400.0f);
  const float horizontal = std::sqrt(l[0] * l[0] + l[1] * l[1]);
  // Jitter fades with speed: 100 under a threshold of 400 applies 0.75 of it. A threshold of 0
  // never passes this test, so the division is not reached. Above the threshold the jitter stands
  // still.
  if (horizontal < threshold) {
    const float f = (threshold - horizontal) / threshold;
    VEH_HeliUpdateJitter(&veh->hoverJitter);
    c[0] += f * veh->hoverJitter.smoothed[0];
    c[2] += f * veh->hoverJitter.smoothed[2];
  }
}

bool VEH_HeliProbeMove(gentity* ent, float* end) {
  VehicleInstance* veh = ent->vehicleInstance;
  float origin[3], velocity[3];
  // The probe runs the real slide move on the vehicle, so origin and velocity are saved and put
  // back; the end point is copied out in between.
  Math_Vec3Copy(veh->origin, origin);
  Math_Vec3Copy(veh->velocity, velocity);
  VEH_ClearOnGround();
  const bool blocked = VEH_SlideMoveCheck(ent, false, kStep, nullptr);
  Math_Vec3Copy(veh->origin, end);
  Math_Vec3Copy(origin, veh->origin);
  Math_Vec3Copy(velocity, veh->velocity);
  return blocked;
}

void VEH_HeliSoftCollision(gentity* ent, float* accel) {
  VehicleInstance* veh = ent->vehicleInstance;
  if (Math_Vec3LengthSq(veh->velocity) == 0.0f) return;
  const float t = F(vehHelicopterLookaheadTime, 1.0f);
  if (t <= 0.0f) return;
  float predicted[3], velocity[3], end[3];
  Math_Vec3MA(veh->origin, t, veh->velocity, predicted);
  Math_Vec3Copy(veh->velocity, velocity);
  // The probe covers one fixed step, so the velocity is stretched to make that step span t
  // seconds: 20 times for t = 1.
  Math_Vec3Scale(velocity, t / kStep, veh->velocity);
  const bool blocked = VEH_HeliProbeMove(ent, end);
  // VEH_HeliProbeMove restores the stretched velocity, so the true one must return before any
  // exit.
  Math_Vec3Copy(velocity, veh->velocity);
  if (!blocked) return;
  float d[3];
  Math_Vec3Sub(predicted, end, d);
  const float dd = Math_Vec3LengthSq(d);
  // Under one unit of blocked path is ignored, which also keeps the division below away from zero.
  if (dd < 1.0f) return;
  const float into = Math_Vec3Dot(accel, d);
  // Removes just the part of the acceleration that points into the blocked direction; a pull away
  // from it is kept.
  if (into > 0.0f) Math_Vec3MA(accel, -into / dd, d, accel);
  // Steer to the velocity that reaches the free point within the look-ahead time.
  for (int32_t i = 0; i < 3; ++i) accel[i] += ((end[i] - veh->origin[i]) / t - velocity[i]) * 20.0f;
}

void VEH_HeliPredictCollision(gentity* ent) {
  VehicleInstance* veh = ent->vehicleInstance;
  const float t = F(vehHelicopterLookaheadTime, 1.0f);
  if (t == 0.0f || Math_Vec3LengthSq(veh->velocity) == 0.0f) return;
  float end[3];
  Math_Vec3MA(veh->origin, t, veh->velocity, end);
  TraceResult trace;
  G_TraceWorld(&trace, veh->origin, end, MoveBox(veh), ent->entityState.entityNum,
               static_cast<int32_t>(ent->moveClipMask));
  // The trace goes straight along the velocity without sliding, and the notify repeats each frame
  // while something lies within the look-ahead.
  if (trace.fraction < 1.0f) VEH_NotifyVectorVector(ent, "veh_predictedcollision", veh->velocity, trace.normal);
}

void VEH_NotifySlideCollision(gentity* ent, const float* before, const float* velocity, int32_t hitEntity) {
  const VehicleInstance* veh = ent->vehicleInstance;
  float expected[3], deviation[3];
  Math_Vec3MA(before, kStep, velocity, expected);
  Math_Vec3Sub(veh->origin, expected, deviation);
  // A move that ended where the straight path leads has no direction to normalize and is not
  // reported. At velocity 100 along x the path is 5 units; stopping at 2 gives (-3, 0, 0), passed
  // on as (-1, 0, 0).
  if (Math_Vec3LengthSq(deviation) == 0.0f) return;
  Math_Vec3Normalize(deviation);
  VEH_NotifyCollision(ent, hitEntity, deviation, velocity);
}

void VEH_HeliPlayerFrame(VehicleInstance* veh) {
  gentity* ent = veh->entity;
  gentity* seated = VEH_Owner(ent);
  gentity* remote = VEH_RemoteController(ent);
  const gentity* driver = seated ? seated : remote;
  if (!driver) return;
  // These stay zero for a seated driver or a missing command, which asks for no movement; a seated
  // driver's yaw comes from the view instead.
  int8_t bytes[4] = {0, 0, 0, 0};
  const bool isRemote = !seated;
  if (isRemote)
    if (const UserCmd* cmd = VEH_CurrentCmd(remote))
      for (int32_t i = 0; i < 4; ++i) bytes[i] = static_cast<int8_t>(cmd->remoteBytes[i]);
  float a[3], c[3];
  VEH_HeliPlayerControls(ent, driver, isRemote, bytes, a, c);
  // Yaw is commanded as an acceleration and integrated here, while pitch and roll are taken from
  // the command as finished angles.
  veh->angularVelocity[1] += c[1] * kStep;
  const float yaw = Wrap(veh->prevAngles[1] + veh->angularVelocity[1] * kStep);
  Math_Vec3Set(veh->angles, c[0], yaw, c[2]);
  float fwd[3], right[3];
  Math_YawToVectors(yaw, fwd, right);
  float world[3];
  for (int32_t i = 0; i < 3; ++i) world[i] = fwd[i] * a[0] + right[i] * a[1];
  world[2] += a[2];
  // Comes before the velocity update, since it compares the present velocity with the blocked path
  // and corrects the acceleration about to be added.
  if (B(vehHelicopterSoftCollisions, false)) VEH_HeliSoftCollision(ent, world);
  Math_Vec3MA(veh->velocity, kStep, world, veh->velocity);
  if (Math_Vec3LengthSq(veh->velocity) != 0.0f) {
    float before[3], velocity[3];
    // Saved first because the slide move changes both, and the collision notify needs the start
    // point and the velocity as they were.
    Math_Vec3Copy(veh->origin, before);
    Math_Vec3Copy(veh->velocity, velocity);
    VEH_ClearOnGround();
    int32_t hit = NoEntityNumber;
    if (VEH_SlideMoveCheck(ent, false, kStep, &hit)) VEH_NotifySlideCollision(ent, before, velocity, hit);
  }
  VEH_HeliPredictCollision(ent);
  const float* v = veh->velocity;
  // Uses the yaw axes alone, not the tilted ones, to match the frame VEH_HeliPlayerControls works
  // in.
  Math_Vec3Set(veh->localVelocity, Math_Vec3Dot(v, fwd), Math_Vec3Dot(v, right), v[2]);
  veh->speed = Math_Vec3Length(v);
}
