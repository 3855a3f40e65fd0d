// Submarine flight: control axes give thrust, buoyancy and turn accelerations, five probes push
// the hull away from nearby geometry, rates and body velocities are damped and limited, pitch and
// roll return toward level, and the common slide move carries it along vehicles it meets.
#include <cmath>

#include "collision/cm_trace.h"
#include "core/dvar.h"
#include "core/math.h"
#include "game/world/g_entity.h"
#include "game/world/g_slide_move.h"
#include "game/world/g_trace.h"
#include "vehicles/veh_dvars.h"
#include "vehicles/veh_heli.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_kinematic.h"
#include "vehicles/veh_submarine.h"

namespace {

// Turns control axes and world traces into body-space accelerations, integrates them over one
// fixed step, and slides a small cube through the world to get the new origin.
// VEH_SubmarinePlayerFrame drives the sequence: VEH_SubmarineControls overwrites both acceleration
// arrays, then VEH_SubmarineProbes adds to them, so their order matters. Both work from
// prevAngles, while the integrated result goes into angles. The local velocity stored at the end
// of one frame selects the control limits of the next.
constexpr float kStep = 0.05f;
constexpr float kProbeHalf = 12.0f;
// Forward, right and up displacement of the slide cube from the vehicle origin. With zero angles
// the cube centre sits 30 units ahead and 8 above the origin.
const float kBodyOffset[3] = {30.0f, 0.0f, 8.0f};

// A null dvar pointer yields the fallback, so the movement code runs with usable tuning even where
// a dvar is not set up.
float F(const Dvar* d, float fallback) { return d ? d->current.value : fallback; }
int32_t I(const Dvar* d, int32_t fallback) { return d ? d->current.integer : fallback; }
bool B(const Dvar* d, bool fallback) { return d ? d->current.enabled != 0 : fallback; }
float Clamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

// The result is built in a temporary first, so v and out may be the same array. ToWorld writes as
// it reads and must not be given one array for both.
void ToBody(const float* v, const float* f, const float* r, const float* u, float* out) {
  const float b[3] = {Math_Vec3Dot(v, f), Math_Vec3Dot(v, r), Math_Vec3Dot(v, u)};
  Math_Vec3Copy(b, out);
}
void ToWorld(const float* b, const float* f, const float* r, const float* u, float* out) {
  for (int32_t i = 0; i < 3; ++i) out[i] = f[i] * b[0] + r[i] * b[1] + u[i] * b[2];
}

// Removes the part of the velocity that points into the plane met.
void ClipIntoPlane(const float* in, const float* n, float* out) {
  const float d = Math_Vec3Dot(in, n);
  if (d < 0.0f) Math_Vec3MA(in, -d, n, out);
  else Math_Vec3Copy(in, out);
}

}  // namespace

void VEH_SubmarineControls(gentity* ent, const int8_t* bytes, float* a, float* w) {
  VehicleInstance* veh = ent->vehicleInstance;
  float axis[4];
  // An input of 127 maps to 1.0; -128 lands slightly below -1, at about -1.008, and is not
  // clamped.
  for (int32_t i = 0; i < 4; ++i) axis[i] = static_cast<float>(bytes[i]) / 127.0f;
  const float pitchAxis = axis[0], turnAxis = axis[1], thrustAxis = axis[2], buoyAxis = axis[3];
  // The signed thrust axis is split into two non-negative values: -0.5 gives throttle 0 and brake
  // 0.5.
  veh->throttle = std::fmax(thrustAxis, 0.0f);
  veh->brake = std::fmax(-thrustAxis, 0.0f);
  float f[3], r[3], u[3];
  Math_AnglesToVectors(veh->prevAngles, f, r, u);
  const float thrust = thrustAxis * (thrustAxis > 0.0f ? F(vehSubmarineMaxForwardAccel, 200.0f)
                                                       : F(vehSubmarineMaxReverseAccel, 20.0f));
  const float g = buoyAxis * (buoyAxis > 0.0f ? F(vehSubmarineMaxPositiveBuoyancy, 40.0f)
                                              : F(vehSubmarineMaxNegativeBuoyancy, 40.0f));
  // Buoyancy acts along world up. The z components of the three body axes are the projection of
  // world up onto them, so a level hull gets all of g on its up axis, and a pitched one gets part
  // of it as forward acceleration.
  Math_Vec3Set(a, f[2] * g + thrust, r[2] * g, u[2] * g);

  const float v = veh->localVelocity[0];
  // Speeds from -s to s count as stopped, which selects the stopped turn limits and suppresses
  // roll input.
  const float s = F(vehSubmarineStoppedVel, 0.4f);
  float pitchLimit, yawLimit;
  if (v > s) {
    pitchLimit = F(vehSubmarineMaxForwardPitchAccel, 10.0f);
    yawLimit = F(vehSubmarineMaxForwardYawAccel, 10.0f);
  } else if (v < -s) {
    pitchLimit = F(vehSubmarineMaxReversePitchAccel, 5.0f);
    yawLimit = F(vehSubmarineMaxReverseYawAccel, 5.0f);
  } else {
    pitchLimit = F(vehSubmarineMaxStoppedPitchAccel, 3.0f);
    yawLimit = F(vehSubmarineMaxStoppedYawAccel, 3.0f);
  }
  const float roll = v > s ? turnAxis * F(vehSubmarineMaxRollAccel, 3.0f) : 0.0f;
  float yaw = -(turnAxis * yawLimit);
  // When enabled, yaw authority grows with bank: at roll 5, rollDriven 1 and maxRoll 10 the yaw is
  // halved, and the factor is capped at 1. A level hull then gets no yaw from the turn axis. The
  // maxRoll test avoids dividing by zero.
  const float rollDriven = F(vehSubmarineRollDrivenYaw, 0.0f);
  if (rollDriven > 0.0f) {
    const float maxRoll = F(vehSubmarineMaxRoll, 10.0f);
    yaw *= maxRoll > 0.0f ? std::fmin(std::fabs(veh->prevAngles[2]) * rollDriven / maxRoll, 1.0f) : 1.0f;
  }
  float pitch = pitchAxis * pitchLimit;
  const float rollAngles[3] = {0.0f, 0.0f, veh->prevAngles[2]};
  Axis3 m;
  Math_AnglesToAxis(rollAngles, m);
  const float p0 = pitch, y0 = yaw;
  // The low two bits choose how roll mixes pitch and yaw input; 0 keeps them unmixed. At zero roll
  // the matrix is the identity, so modes 1 and 3 change nothing, while mode 2 drops the turn input
  // and takes yaw purely from pitch input through the bank.
  switch (I(vehSubmarineBodyRelRotation, 1) & 3) {
    case 1:
      pitch = m[2][2] * p0 - m[1][2] * y0;
      yaw = m[1][1] * y0 - m[2][1] * p0;
      break;
    case 2:
      pitch = m[2][2] * p0;
      yaw = -m[2][1] * p0;
      break;
    case 3:
      pitch = m[2][2] * p0;
      yaw = y0 - m[2][1] * p0;
      break;
    default: break;
  }
  Math_Vec3Set(w, pitch, yaw, roll);
}

// Linear pushes accumulate in a, but angular terms replace one another within this call. The
// incoming w is therefore set aside, w is zeroed for the probes, and the saved control part is
// added back at the end.
void VEH_SubmarineProbes(gentity* ent, float h, float* a, float* w) {
  VehicleInstance* veh = ent->vehicleInstance;
  const float saved[3] = {w[0], w[1], w[2]};
  Math_Vec3Set(w, 0, 0, 0);
  float f[3], r[3], u[3];
  Math_AnglesToVectors(veh->prevAngles, f, r, u);
  // Each row pairs a trace direction with the rate it turns (0 pitch, 1 yaw) and the body axis it
  // pushes (1 right, 2 up). The linear sign is opposite to the trace direction, so the push leads
  // away from the hit.
  struct Probe {
    const float* dir;
    float dirSign;
    int32_t angularAxis;
    float angularSign;
    int32_t linearAxis;
    float linearSign;
  };
  const Probe probes[4] = {
      {u, 1.0f, 0, 1.0f, 2, -1.0f},
      {u, -1.0f, 0, -1.0f, 2, 1.0f},
      {r, 1.0f, 1, 1.0f, 1, -1.0f},
      {r, -1.0f, 1, -1.0f, 1, 1.0f},
  };
  const Bounds* box = reinterpret_cast<const Bounds*>(veh->moveBounds);
  const int32_t pass = ent->entityState.entityNum;
  const int32_t mask = static_cast<int32_t>(ent->moveClipMask);
  const float sideLength = 1.75f * h;
  const float minDist = F(vehSubmarineSideProbeMinDist, 24.0f);
  for (const Probe& p : probes) {
    float dir[3], end[3];
    Math_Vec3Scale(p.dir, p.dirSign, dir);
    Math_Vec3MA(veh->origin, sideLength, dir, end);
    TraceResult t;
    G_TraceWorld(&t, veh->origin, end, box, pass, mask);
    if (t.fraction >= 1.0f) continue;
    // 0 for a surface met head-on by the probe, 1 for one parallel to it. A squarely facing wall
    // thus causes no turn, though the 0.1 added below still lets it push.
    const float along = std::fmax(Math_Vec3Dot(t.normal, dir) + 1.0f, 0.0f);
    // The hull is turned only while the nose is not already pointing away from the surface.
    if (Math_Vec3Dot(f, t.normal) <= 0.0f)
      w[p.angularAxis] = p.angularSign * (t.startSolid ? 0.01f : (1.0f - t.fraction) * along) *
                         F(vehSubmarineSideCollMaxAngAccel, 500.0f) * 0.2f;
    const float hitDist = t.fraction * sideLength;
    // Below minDist the push rises linearly toward 1. With h = 12 the probe reaches 21 units,
    // under the fallback minDist of 24, so this branch handles those hits: fraction 0.5 gives 10.5
    // units, push 1 - 10.5/24 = 0.5625 and an acceleration of 562.5.
    const float push = hitDist >= minDist ? (along + 0.1f) * (1.0f - t.fraction)
                                          : 1.0f - (minDist > 0.0f ? hitDist / minDist : 0.0f);
    a[p.linearAxis] += p.linearSign * F(vehSubmarineSideCollMaxAccel, 1000.0f) * push;
  }
  float end[3];
  Math_Vec3MA(veh->origin, 3.5f * h, f, end);
  TraceResult t;
  G_TraceWorld(&t, veh->origin, end, box, pass, mask);
  if (t.fraction < 1.0f) {
    float n[3];
    ToBody(t.normal, f, r, u, n);
    const float facing = -n[0];
    const float fwdAccel = F(vehSubmarineFwdCollMaxAccel, 100.0f);
    // Nearly head-on, the normal and the forward axis are almost parallel and their cross product
    // gives no dependable turning axis, so the hull is slowed instead. At facing 1 with fallback
    // tuning this adds -11 to forward acceleration.
    if (facing > 0.99f) {
      a[0] += n[0] * (facing + 0.1f) * fwdAccel * 0.1f;
    } else if (!t.startSolid) {
      float cross[3], c[3];
      Math_Vec3Cross(t.normal, f, cross);
      Math_Vec3Normalize(cross);
      ToBody(cross, f, r, u, c);
      const float k = std::fmin(1.1f - t.fraction, 1.0f) * facing * F(vehSubmarineFwdCollMaxAngAccel, 200.0f) * 0.2f;
      // Results of 0.01 or less leave the side probes' turn in place; larger ones replace it.
      if (std::fabs(c[1] * k) > 0.01f) w[0] = c[1] * k;
      if (std::fabs(c[2] * k) > 0.01f) w[1] = -c[2] * k;
    }
    a[1] += n[1] * (facing + 0.1f) * fwdAccel * 0.1f;
    a[2] += n[2] * (facing + 0.1f) * fwdAccel * 0.1f;
  }
  for (int32_t i = 0; i < 3; ++i) w[i] += saved[i];
}

void VEH_SubmarinePlayerFrame(VehicleInstance* veh) {
  gentity* ent = veh->entity;
  // No client input reaches the submarine: with zero axes only the probes, damping, restoring
  // and limits move it.
  const int8_t bytes[4] = {0, 0, 0, 0};
  float a[3], w[3];
  VEH_SubmarineControls(ent, bytes, a, w);
  VEH_SubmarineProbes(ent, kProbeHalf, a, w);

  float* rate = veh->angularVelocity;
  // Damping is applied per frame and not scaled by the step. A constant yaw acceleration of 10
  // adds 0.5 each frame and settles at 0.5 / (1 - 0.95) = 10 degrees per second.
  rate[1] = F(vehSubmarineYawDampening, 0.95f) * rate[1] + w[1] * kStep;
  rate[0] = F(vehSubmarinePitchDampening, 0.9f) * rate[0] + w[0] * kStep;
  rate[2] = F(vehSubmarineRollDampening, 0.9f) * rate[2] + w[2] * kStep;
  float angles[3];
  angles[1] = Math_AngleDiff180(veh->prevAngles[1] + rate[1] * kStep, 0.0f);
  angles[0] = veh->prevAngles[0] + rate[0] * kStep;
  const float down = F(vehSubmarineMaxDownPitch, 30.0f), up = F(vehSubmarineMaxUpPitch, 30.0f);
  // Clearing the rate at the limit keeps stored rotation from pressing the hull against it in
  // later frames. Roll is treated the same way below.
  if (angles[0] < -down || angles[0] > up) {
    angles[0] = Clamp(angles[0], -down, up);
    rate[0] = 0.0f;
  }
  const float maxRoll = F(vehSubmarineMaxRoll, 10.0f);
  angles[2] = veh->prevAngles[2] + rate[2] * kStep;
  if (angles[2] < -maxRoll || angles[2] > maxRoll) {
    angles[2] = Clamp(angles[2], -maxRoll, maxRoll);
    rate[2] = 0.0f;
  }
  // Restoring waits until neither controls nor probes ask for pitch, and until forward speed is
  // low; reversing qualifies too. A pitch of 20 becomes 19.8 after one frame.
  if (w[0] == 0.0f && veh->localVelocity[0] < F(vehSubmarineMinVelNoRestore, 5.0f))
    angles[0] *= F(vehSubmarinePitchRestore, 0.99f);
  if (w[2] == 0.0f) angles[2] *= F(vehSubmarineRollRestore, 0.95f);
  Math_Vec3Copy(angles, veh->angles);

  float f[3], r[3], u[3];
  Math_AnglesToVectors(veh->angles, f, r, u);
  float worldAccel[3];
  ToWorld(a, f, r, u, worldAccel);
  Math_Vec3MA(veh->velocity, kStep, worldAccel, veh->velocity);
  float body[3];
  ToBody(veh->velocity, f, r, u, body);
  body[0] *= F(vehSubmarineForwardDampening, 0.95f);
  const float lateral = F(vehSubmarineLateralDampening, 0.95f);
  body[1] *= lateral;
  body[2] *= lateral;
  const float minForward = F(vehSubmarineMinForwardVel, 0.0f);
  // Applied before the clamp, so the maximum forward speed wins if the two settings conflict. Zero
  // or less turns the minimum off.
  if (minForward > 0.0f && body[0] < minForward) body[0] = minForward;
  body[0] = Clamp(body[0], -F(vehSubmarineMaxReverseVel, 20.0f), F(vehSubmarineMaxForwardVel, 200.0f));
  const float maxLateral = F(vehSubmarineMaxLateralVel, 20.0f);
  body[1] = Clamp(body[1], -maxLateral, maxLateral);
  body[2] = Clamp(body[2], -maxLateral, maxLateral);
  ToWorld(body, f, r, u, veh->velocity);

  if (Math_Vec3LengthSq(veh->velocity) != 0.0f) {
    float offset[3], p[3], end[3];
    // The slide moves the offset point p, and the same offset is subtracted afterwards to recover
    // the vehicle origin.
    ToWorld(kBodyOffset, f, r, u, offset);
    Math_Vec3Add(veh->origin, offset, p);
    Math_Vec3MA(p, kStep, veh->velocity, end);
    const Bounds cube = {{0, 0, 0}, {kProbeHalf, kProbeHalf, kProbeHalf}};
    const int32_t pass = ent->entityState.entityNum;
    const int32_t mask = static_cast<int32_t>(ent->moveClipMask);
    TraceResult probe;
    G_TraceWorld(&probe, p, end, &cube, pass, mask);
    const uint16_t hitNum = CM_TraceHitEntityNum(&probe);
    const VehicleInstance* carrier = nullptr;
    if (hitNum != ENTITYNUM_WORLD && hitNum < ENTITY_COUNT && g_entities[hitNum].vehicleInstance)
      carrier = g_entities[hitNum].vehicleInstance;
    float carry[3] = {0, 0, 0};
    if (carrier) Math_Vec3Copy(carrier->velocity, carry);
    float before[3], velocity[3], moveVelocity[3];
    Math_Vec3Copy(veh->origin, before);
    Math_Vec3Copy(veh->velocity, velocity);
    // Against another vehicle the slide runs in that vehicle's frame. At 30 with a carrier moving
    // at 10 in the same direction, it slides at 20; then 10 * 0.05 = 0.5 units of carry are added
    // to the origin and 10 back to the velocity.
    Math_Vec3Sub(veh->velocity, carry, moveVelocity);
    VEH_ClearOnGround();
    uint8_t stuck = 0;
    // The record holds pointers, so the move changes p, moveVelocity and stuck in place. The
    // earlier origin and velocity were copied first because the collision notify needs the values
    // from before the slide.
    SlideMoveRecord m{};
    m.frameTime = kStep;
    m.origin = p;
    m.velocity = moveVelocity;
    m.bounds = &cube;
    m.keepVerticalOnStuck = 1;
    m.stuckFlag = &stuck;
    m.passEntity = pass;
    m.clipMask = mask;
    m.clipVelocity = ClipIntoPlane;
    const bool blocked = G_BoxSlideMove(&m);
    Math_Vec3Sub(p, offset, veh->origin);
    if (carrier && !stuck) {
      Math_Vec3MA(veh->origin, kStep, carry, veh->origin);
      Math_Vec3Add(moveVelocity, carry, veh->velocity);
    } else {
      Math_Vec3Copy(moveVelocity, veh->velocity);
    }
    if (stuck && B(vehSubmarineAllowInSolid, false)) Math_Vec3MA(veh->origin, kStep, veh->velocity, veh->origin);
    if (blocked) VEH_NotifySlideCollision(ent, before, velocity, m.hitEntity);
  }
  VEH_HeliPredictCollision(ent);
  // Taken after the slide, so the next control step sees the speed that collisions left.
  ToBody(veh->velocity, f, r, u, veh->localVelocity);
  veh->speed = Math_Vec3Length(veh->velocity);
}
