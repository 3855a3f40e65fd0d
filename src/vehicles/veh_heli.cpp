// Helicopter goal flight: accelerate toward a script goal, brake to stop on it, hover around
// it, and yaw and tilt like a helicopter; also the idle handler and the helicopter spawn.
#include "vehicles/veh_heli.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/dvar.h"
#include "core/error.h"
#include "core/math.h"
#include "game/players/p_game_client.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_random.h"
#include "game/world/g_tag_link.h"
#include "vehicles/veh_defs.h"
#include "vehicles/veh_dvars.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_kinematic.h"
#include "vehicles/veh_script.h"
#include "vehicles/veh_seats.h"

namespace {

// Flies a helicopter toward a goal in fixed steps of 0.05 seconds. A goal frame copies the
// vehicle's motion and limits into the helicopter block, runs one flight or hover step there and
// copies the motion back. The flight step checks the goal, picks a speed, limits the velocity
// change, moves the origin and last turns and tilts the body from the new motion. Goal state, the
// braking flag and the settled flags carry over between steps, so the setters must reset what a
// new goal makes stale.
constexpr float kStep = 0.05f;
// Inches per second in one mile per hour: 63360 / 3600 = 17.6, so 100 mph is 1760.
constexpr float kFromMph = 17.6f;

float Wrap(float a) { return Math_AngleDiff180(a, 0.0f); }
float Clamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }
// Stops exactly at the target instead of passing it: from 10 to 12 by 5 gives 12.
float StepToward(float from, float to, float by) {
  if (from < to) return from + by < to ? from + by : to;
  return from - by > to ? from - by : to;
}
float Length2(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1]); }

void Notify(HeliMoveState* h, const char* name) {
  if (h->entity) VEH_Notify(h->entity, name);
}

// The step time of this frame when braking must begin within it.
float VEH_HeliBrakeStep(HeliMoveState* h, float dist) {
  // Braking is judged by the speed after one more step of acceleration, as waiting another step
  // could overrun the goal. Stopping takes speed squared over twice maxDecel. At speed and
  // maxSpeed 200, maxDecel 100 and distance 205, that is 200, and 200 >= 205 - 10 starts braking.
  // The brake point is 5 units ahead, or 0.025 s, so 0.025 s of the step is left for braking.
  const float a = StepToward(h->speed, h->maxSpeed, h->maxAccel * kStep);
  const float s = a * a / (2.0f * h->maxDecel);
  // The speed test keeps the division below away from zero and lets a helicopter at rest start off
  // even when the goal is near.
  if (s >= dist - a * kStep && h->speed > 0.0f) {
    h->braking = 1;
    const float c = kStep - (dist - s) / h->speed;
    if (dist <= s) return kStep;
    if (c <= 0.0f) return 0.0f;
    return c < kStep ? c : kStep;
  }
  h->braking = 0;
  return kStep;
}

void VEH_HeliTurnBrake(HeliMoveState* h, const float* d, float r, float* dv) {
  const float c = Length2(d);
  if (c < 1.0f) return;
  const float* v = h->velocity;
  const float f = Length2(v);
  if (h->stopAtGoal) {
    const float n[2] = {v[0] + dv[0], v[1] + dv[1]};
    const float nl = Length2(n);
    if (nl > 0.0f) {
      // Losing speed f evenly over the horizontal distance c takes f * f / (2c) per second. At 200
      // with 400 to go that is 50, or 2.5 a step. If the planned speed change is smaller, the new
      // velocity keeps its direction but its length becomes 197.5.
      const float need = f * f / (2.0f * c) * kStep;
      if (need > std::fabs(nl - f)) {
        dv[0] = n[0] * (f - need) / nl - v[0];
        dv[1] = n[1] * (f - need) / nl - v[1];
      }
      return;
    }
  }
  const float cross = std::fabs(d[0] * v[1] - d[1] * v[0]);
  // cross / c is the speed across the line to the goal; at 1 or less the course is straight
  // enough. Passing this test also proves f is above zero for the divisions below.
  if (cross <= c) return;
  const float along = (v[0] * d[0] + v[1] * d[1]) / f;
  const float side = cross / f;
  // Radius of the circle that starts along the current velocity and passes through the goal: 300
  // ahead and 100 aside give 100000 / 200 = 500. Holding it takes f * f / radius of sideways
  // acceleration; when that exceeds r the turn would miss the goal, so speed is shed.
  const float radius = (along * along + side * side) / (2.0f * side);
  if (radius <= 1.0f || f * f <= radius * r) return;
  const float brake = h->stopAtGoal ? 1.0f : h->turnBrake;
  const float k = brake * std::fmin(f * f / radius, f) / f * -kStep;
  dv[0] += v[0] * k;
  dv[1] += v[1] * k;
}

void VEH_HeliVerticalBrake(HeliMoveState* h, float dz, float* dv) {
  const float a = dv[2], b = h->velocity[2];
  // Acts only while the planned change opposes the vertical motion and that motion leads toward
  // the goal height.
  if (std::fabs(a) < 0.001f || std::fabs(b) < 0.001f || a * b >= 0.0f || b * dz <= 0.0f) return;
  // Time to cover dz at half the present vertical speed, the mean of an even stop. With dz -40 and
  // b -40 it is 2 s, so each step must change the speed by 40 * 0.05 / 2 = 1; a planned 0.5 would
  // take 4 s and is raised to 1.
  const float t = dz / (b / 2.0f);
  if (-(b * kStep / a) <= t) return;
  const float x = -b * kStep / t;
  if (x * x <= a * a) return;
  const float limit = h->maxDecel * kStep * 3.0f;
  dv[2] = Clamp(x, -limit, limit);
}

float VEH_HeliTiltAccel(HeliMoveState* h) {
  if (h->state != HELI_GOAL_REACHED) {
    h->hoverSettled = 0;
    return h->maxAccel;
  }
  // A latch: tilting stays quick after arrival until pitch and roll are nearly level and slow,
  // then becomes gentle. Later tilting beyond these limits does not undo it; leaving the reached
  // state does.
  if (!h->hoverSettled && std::fabs(h->angles[0]) <= 5.0f && std::fabs(h->angles[2]) <= 5.0f &&
      std::fabs(h->angularVelocity[0]) <= 3.0f && std::fabs(h->angularVelocity[2]) <= 3.0f)
    h->hoverSettled = 1;
  return h->hoverSettled ? h->hoverAccel : h->maxAccel;
}

// The first source that applies wins: look-at point, goal yaw close to the stop, target yaw, the
// present yaw once arrived, and last the direction of flight.
float VEH_HeliDesiredYaw(const HeliMoveState* h, const float* dir) {
  if (h->hasLookAt) {
    float d[3];
    Math_Vec3Sub(h->lookAtPos, h->origin, d);
    return d[0] == 0.0f && d[1] == 0.0f ? 0.0f : Math_VecToYaw(d);
  }
  if (h->hasGoalYaw && (h->braking || h->state == HELI_GOAL_REACHED)) {
    const float yawSpeed = h->maxAngleRate[1];
    // Estimates the time to turn to the goal yaw, so the turn starts when the time left to stop is
    // no longer than that. Speeding up and slowing down take 2 * rate / accel and cover rate *
    // rate / accel degrees. With rate 15 and accel 5 that is 6 s and 45 degrees; a 90 degree turn
    // adds 45 / 15 = 3 s, giving 9 s.
    float t = 2.0f * yawSpeed / h->yawAccel;
    const float stop = h->speed / h->maxDecel;
    if (stop > t) {
      const float e = std::fabs(Wrap(h->goalYaw - h->angles[1]));
      const float a = yawSpeed * yawSpeed / h->yawAccel;
      if (e > a) t += (e - a) / yawSpeed;
    }
    if (stop <= t) return h->goalYaw;
  }
  if (h->hasTargetYaw) return h->targetYaw;
  if (h->state == HELI_GOAL_REACHED) return h->angles[1];
  return dir[0] == 0.0f && dir[1] == 0.0f ? 0.0f : Math_VecToYaw(dir);
}

void VEH_HeliSteerYaw(HeliMoveState* h, float desired) {
  if (std::fabs(desired - h->lastDesiredYaw) > 0.001f) {
    h->lastDesiredYaw = desired;
    h->yawSettled = 0;
  }
  // Measured before the spring moves the angle, to be compared with the error afterwards. It
  // follows goalYaw even while another yaw is being steered to.
  const float before = Wrap(h->angles[1] - h->goalYaw);
  const bool watched = h->hasGoalYaw && std::fabs(before) > 0.001f;
  const float overshoot = h->hasGoalYaw || h->hasTargetYaw ? h->yawOvershoot : 0.0f;
  const float scale = h->yawSettled ? 0.2f : 1.0f;
  const float oldRate = h->angularVelocity[1];
  VEH_HeliAngleSpring(h, 1, desired, h->yawAccel * scale, h->yawDecel * scale, overshoot);
  const bool atHeldYaw = (h->hasGoalYaw && desired == h->goalYaw) || (h->hasTargetYaw && desired == h->targetYaw);
  // A change of sign in the turn rate means the body has swung past the held yaw and is coming
  // back. From then on a fifth of the acceleration is used, which calms the swing until the
  // desired yaw changes.
  if (atHeldYaw && oldRate * h->angularVelocity[1] < 0.0f) h->yawSettled = 1;
  if (watched) {
    const float after = Wrap(h->angles[1] - h->goalYaw);
    if (after * before < 0.0f || std::fabs(after) < 0.001f) Notify(h, "goal_yaw");
  }
}

void VEH_HeliHover(HeliMoveState* h) {
  float point[3];
  Math_Vec3Add(h->goal, h->hoverOffset, point);
  VEH_HeliFlyTo(h, point);
  // A new offset is drawn only close to the old point. Subtracting half the old offset favours the
  // other side of the goal: with radius 100 and offset 80 the next lies between -140 and 60. With
  // radius 0 no distance is below the limit, so the offset stays.
  if (Math_Vec3Distance(h->origin, point) >= h->hoverRadius / 4.0f) return;
  for (float& o : h->hoverOffset)
    o = h->hoverRadius == 0.0f ? 0.0f : G_RandomFloatRange(-h->hoverRadius, h->hoverRadius) - o * 0.5f;
}

// Runs on each goal frame without drone following, so other limits put on the driver's view last
// no longer than the next such frame.
void VEH_HeliSetDriverViewClamp(VehicleInstance* veh) {
  gentity* driver = VEH_Driver(veh->entity);
  if (!driver || !driver->gameClient) return;
  const VehicleDef* def = VEH_DefOf(veh);
  GameClient* client = driver->gameClient;
  PlayerViewClamp& c = client->frame.viewClamp;
  // Top and right limits are the negative sides of pitch and yaw.
  c.targetTop = -def->turretTopArc;
  c.targetBottom = def->turretBottomArc;
  c.targetRight = -def->turretRightArc;
  c.targetLeft = def->turretLeftArc;
  client->frame.linkViewFraction = 0.0f;
  G_ResetPlayerViewClamp(&c);
}

}  // namespace

void VEH_HeliCheckGoal(HeliMoveState* h, float dist) {
  bool reached;
  // A stop with a hover radius counts as reached inside the radius below 35.2, which is 2 mph.
  // Without a radius it needs a full stop, and the braking flag from the previous step tells that
  // stop from a helicopter that has not set off yet.
  if (h->stopAtGoal) {
    if (h->hoverRadius != 0.0f)
      reached = dist <= h->hoverRadius && h->speed < 35.2f;
    else
      reached = (h->braking || dist == 0.0f) && h->speed == 0.0f;
    if (reached) {
      h->state = HELI_GOAL_REACHED;
      if (h->hoverRadius == 0.0f) {
        Math_Vec3Set(h->velocity, 0, 0, 0);
        Math_Vec3Set(h->accel, 0, 0, 0);
      }
    }
  } else {
    // A pass-through goal is reached when one step at the present speed covers the distance. The
    // state stays HELI_GOAL_MOVING, so flight toward the same point goes on until another goal is
    // set.
    reached = dist <= h->speed * kStep;
  }
  if (reached) Notify(h, "goal");
}

void VEH_HeliAngleSpring(HeliMoveState* h, int32_t axis, float target, float acc, float dec, float overshoot) {
  float& angle = h->angles[axis];
  float& rate = h->angularVelocity[axis];
  float limit = h->maxAngleRate[axis];
  const float err = Wrap(target - angle);
  // Within 0.01 degrees and 0.05 degrees per second the angle snaps to the target, which ends
  // endless tiny corrections.
  if (err * err < 0.0001f && rate * rate < 0.0025f) {
    angle = Wrap(target);
    rate = 0.0f;
    return;
  }
  const float m = std::fabs(rate), e = std::fabs(err);
  // Brakes once the angle needed to stop reaches the remaining error. At rate 30 and dec 22.5 that
  // is 900 / 45 = 20 degrees; an overshoot of 0.5 halves it, so braking starts with 10 left and
  // the angle swings past.
  if (rate * err >= 0.0f && m * m / (2.0f * dec) * (1.0f - overshoot) >= e) {
    limit = 0.0f;
    acc = dec;
  }
  // Lands on the target when this step could cancel the whole rate and would carry the angle past
  // it.
  if (m < acc * kStep && e < m * kStep) {
    angle = Wrap(target);
    rate = 0.0f;
    return;
  }
  rate = StepToward(rate, err < 0.0f ? -limit : limit, acc * kStep);
  angle = Wrap(angle + rate * kStep);
}

void VEH_HeliOrient(HeliMoveState* h, const float* dir, float dist) {
  // Yaw goes first because the tilt below is split into forward and right by the new yaw.
  VEH_HeliSteerYaw(h, VEH_HeliDesiredYaw(h, dir));
  const float hs = Length2(h->velocity);
  const float full = h->fullTiltSpeed > 0.0f ? h->fullTiltSpeed : 1.0f;
  const float fh = std::fmin(hs, full) / full;
  float t[2] = {h->accel[0], h->accel[1]};
  // Adds a push along the velocity so that steady flight, with no acceleration, still tilts. It
  // grows with the square of the speed: 1.25 at half of fullTiltSpeed and 5 at or above it.
  if (hs > 0.0f) {
    t[0] += h->velocity[0] / hs * 5.0f * fh * fh;
    t[1] += h->velocity[1] / hs * 5.0f * fh * fh;
  }
  // The accel field holds velocity change per step, so dividing by the step time gives a rate per
  // second.
  const float ah = Length2(t) / kStep;
  // The vertical part is included in the length, so a mostly vertical change leaves little tilt.
  const float norm = std::sqrt(t[0] * t[0] + t[1] * t[1] + h->accel[2] * h->accel[2]);
  if (norm != 0.0f) {
    t[0] /= norm;
    t[1] /= norm;
  }
  const float ref = h->tiltAccelRef;
  float forward = 0.0f, right = 0.0f, scale = 0.0f;
  // Close to a full stop, under 15 units away and below 176 (10 mph), the tilt targets stay zero
  // so that the body arrives level.
  const bool levelStop = h->hoverRadius == 0.0f && h->stopAtGoal && dist < 15.0f && h->speed < 176.0f;
  if (!levelStop) {
    const float f = ref > 0.0f ? Clamp(ah, 0.0f, ref) / ref : 0.0f;
    float d = 1.0f;
    if (h->braking && ah > 0.0f) {
      // Levels the body as it stops. The lead time runs from 3.5 s at weak braking to 2.5 s at
      // full; with 2.5 s of lead and 1.25 s left to stop, the tilt is halved.
      const float tilt = 2.5f * f + 3.5f * (1.0f - f);
      const float toStop = hs / ah;
      if (tilt > toStop) d = toStop / tilt;
    }
    const float yaw = h->angles[1] * MATH_DEG2RAD;
    // Turns the world direction into the yaw frame. At yaw 0 a push along +y gives right = -1.
    forward = (t[0] * std::cos(yaw) + t[1] * std::sin(yaw)) * d;
    right = (t[0] * std::sin(yaw) - t[1] * std::cos(yaw)) * d;
    scale = 0.1f + 0.9f * f;
  }
  const float tiltAccel = VEH_HeliTiltAccel(h);
  const float g = ref > 0.0f ? Clamp(tiltAccel, 0.0f, ref) / ref : 0.0f;
  // Tilt acceleration runs from 1 to 45 as tiltAccel nears the reference; at half of it the result
  // is 23.
  const float a = 45.0f * g + (1.0f - g);
  VEH_HeliAngleSpring(h, 0, forward * h->maxPitch * scale, a, 0.4f * a, 0.0f);
  VEH_HeliAngleSpring(h, 2, right * h->maxRoll * scale, a, 0.4f * a, 0.0f);
}

void VEH_HeliFlyTo(HeliMoveState* h, const float* point) {
  float d[3];
  Math_Vec3Sub(point, h->origin, d);
  const float dist = Math_Vec3Length(d);
  bool reached = h->state == HELI_GOAL_REACHED;
  if (!reached) {
    if (h->nearGoalDist != 0.0f && dist < h->nearGoalDist) Notify(h, "near_goal");
    VEH_HeliCheckGoal(h, dist);
    // Read again because the goal check may just have changed the state, and the hover limits must
    // then apply in this same step.
    reached = h->state == HELI_GOAL_REACHED;
  }
  // At the exact point there is no direction to normalize, so the move and the orientation are
  // both skipped.
  if (!(dist > 0.0f)) return;
  float dt = kStep, speedTo = h->maxSpeed, acc = h->maxAccel, dec = h->maxDecel;
  if (h->stopAtGoal || reached) {
    dt = VEH_HeliBrakeStep(h, dist);
    if (reached) {
      speedTo = h->hoverSpeed;
      acc = h->hoverAccel;
      dec = h->hoverAccel / 2.0f;
    }
  }
  float u, r;
  if (h->braking) {
    u = StepToward(h->speed, 0.0f, dec * dt);
    r = dec;
  } else {
    u = StepToward(h->speed, speedTo, acc * dt);
    r = acc;
  }
  float dir[3], dv[3];
  Math_Vec3Scale(d, 1.0f / dist, dir);
  for (int32_t i = 0; i < 3; ++i) dv[i] = dir[i] * u - h->velocity[i];
  const float* v = h->velocity;
  if (!h->braking && h->maxSpeed >= h->speed && dir[0] * v[0] + dir[1] * v[1] > 0.0f &&
      dv[0] * v[0] + dv[1] * v[1] < 0.0f) {
    // Turn without losing speed: drop the part of the change that brakes.
    const float vl = Length2(v);
    // With velocity (100, 0) and change (-40, 80) this leaves (0, 80): the course bends but the
    // forward speed stays.
    const float along = (dv[0] * v[0] + dv[1] * v[1]) / vl;
    dv[0] -= v[0] / vl * along;
    dv[1] -= v[1] / vl * along;
  }
  const float limit = r * dt;
  const float dvl = Math_Vec3Length(dv);
  // With dt 0 the limit is 0 and the planned change vanishes. The brakes below come after this
  // limit, so they may exceed it.
  if (dvl > limit) Math_Vec3Scale(dv, limit / dvl, dv);
  if (!reached) {
    VEH_HeliTurnBrake(h, d, r, dv);
    if (d[2] != 0.0f) VEH_HeliVerticalBrake(h, d[2], dv);
  }
  float oldVelocity[3];
  Math_Vec3Copy(h->velocity, oldVelocity);
  Math_Vec3Add(h->velocity, dv, h->velocity);
  h->speed = Math_Vec3Length(h->velocity);
  // Averaging with the previous value smooths the tilt that VEH_HeliOrient derives from this
  // field.
  for (int32_t i = 0; i < 3; ++i) h->accel[i] = (h->accel[i] + dv[i]) / 2.0f;
  const float al = Math_Vec3Length(h->accel);
  if (al > limit && !h->stopAtGoal) Math_Vec3Scale(h->accel, limit / al, h->accel);
  // Coast at the old velocity until the moment within the step at which braking begins.
  if (dt < kStep) Math_Vec3MA(h->origin, kStep - dt, oldVelocity, h->origin);
  // Moves by the mean of old and new velocity, exact for an even change over dt.
  for (int32_t i = 0; i < 3; ++i) h->origin[i] += (oldVelocity[i] + h->velocity[i]) / 2.0f * dt;
  VEH_HeliOrient(h, dir, dist);
}

void VEH_HeliSyncFromVehicle(VehicleInstance* veh) {
  HeliMoveState* h = &veh->heli;
  const gentity* target = EntHandle_Get(&veh->targetHandle);
  h->hasLookAt = target ? 1 : 0;
  if (target) Math_Vec3Copy(target->world.origin, h->lookAtPos);
  // Overwrites the block's limits on each sync, so a speed written to the block alone lasts until
  // the next goal frame.
  h->maxSpeed = veh->scriptSpeed;
  h->maxAccel = veh->scriptAccel;
  h->maxDecel = veh->scriptDecel;
  h->tiltAccelRef = VEH_DefOf(veh)->maxAccel;
  Math_Vec3Copy(veh->origin, h->origin);
  Math_Vec3Copy(veh->angles, h->angles);
  Math_Vec3Copy(veh->velocity, h->velocity);
  Math_Vec3Copy(veh->angularVelocity, h->angularVelocity);
  Math_Vec3Copy(veh->accel, h->accel);
  h->speed = veh->speed;
  h->entity = veh->entity;
}

void VEH_HeliGoalFrame(VehicleInstance* veh) {
  VEH_HeliSyncFromVehicle(veh);
  HeliMoveState* h = &veh->heli;
  if (veh->droneFollow) {
    if (h->state == HELI_GOAL_MOVING) VEH_DroneFollow(veh);
    else if (h->state == HELI_GOAL_REACHED) VEH_DroneHold(veh);
  } else {
    if (h->state == HELI_GOAL_MOVING) VEH_HeliFlyTo(h, h->goal);
    else if (h->state == HELI_GOAL_REACHED) VEH_HeliHover(h);
    VEH_HeliSetDriverViewClamp(veh);
  }
  // Position, angles and motion are copied back whole, so changes a step makes to these vehicle
  // fields directly are lost here.
  Math_Vec3Copy(h->origin, veh->origin);
  Math_Vec3Copy(h->angles, veh->angles);
  Math_Vec3Copy(h->velocity, veh->velocity);
  Math_Vec3Copy(h->angularVelocity, veh->angularVelocity);
  Math_Vec3Copy(h->accel, veh->accel);
  veh->speed = h->speed;
}

void VEH_HeliIdleFrame(VehicleInstance* veh) {
  if (veh->physVehicle) {
    VEH_PhysIdle(veh);
    return;
  }
  if (VEH_Driver(veh->entity) || VEH_DefOf(veh)->heliIdleMode != 1) {
    VEH_StopMotion(veh);
    return;
  }
  // An empty helicopter with idle mode 1 drifts on in a straight line at its kept velocity, with
  // no collision test.
  Math_Vec3MA(veh->origin, kStep, veh->velocity, veh->origin);
  for (float* v : {veh->localVelocity, veh->accel, veh->localAccel, veh->angularVelocity}) Math_Vec3Set(v, 0, 0, 0);
}

bool VEH_HeliSlotAvailable() { return VEH_HasFreeSlot(); }

void VEH_SpawnHelicopter(gentity* ent, gentity* owner, const char* defName, const char* model) {
  G_SetEntityModelName(ent, model);
  VEH_InitVehicle(ent, defName, owner, false);
  VehicleInstance* veh = ent->vehicleInstance;
  // The type can be checked only after VEH_InitVehicle, as the definition is reached through the
  // instance.
  if (VEH_DefOf(veh)->type != VEH_HELICOPTER)
    Com_RaiseError(ERR_DROP, "Invalid vehicle type.  Can't spawn a helicopter of vehicletype [%s]\n", defName);
  // The last three values are half sizes, so the fallback of 50 gives a cube 100 units wide.
  const float r = vehHelicopterBoundsRadius ? vehHelicopterBoundsRadius->current.value : 50.0f;
  for (int32_t i = 0; i < 3; ++i) {
    veh->moveBounds[i] = 0.0f;  // centred on the origin
    veh->moveBounds[3 + i] = r;
  }
  VEH_UpdateWheelHeights(ent, veh);
  VEH_SetEntityPlacement(ent, veh->origin, veh->angles);
  // Copied after placement so that the first frame sees no movement since the previous one.
  Math_Vec3Copy(veh->origin, veh->prevOrigin);
  Math_Vec3Copy(veh->angles, veh->prevAngles);
  ent->health = 99999;
}

void VEH_HeliSetGoal(HeliMoveState* h, const float* point, bool stop) {
  Math_Vec3Copy(point, h->goal);
  h->state = HELI_GOAL_MOVING;
  h->stopAtGoal = stop ? 1 : 0;
  // A flag left from the last stop, together with speed 0, would make VEH_HeliCheckGoal report the
  // new goal as reached at once.
  h->braking = 0;
}

void VEH_HeliSetSpeed(HeliMoveState* h, float mph, float accelMph) {
  h->maxSpeed = std::fmax(mph, 0.0f) * kFromMph;
  h->maxAccel = accelMph * kFromMph;
  if (h->maxAccel <= 0.0f) h->maxAccel = kFromMph;
  // From a slower speed the limit is never reached in under a second: 10 mph with acceleration 20
  // gives 176 for both, and 88 for maxDecel.
  if (h->speed < h->maxSpeed && h->maxAccel > h->maxSpeed) h->maxAccel = h->maxSpeed;
  h->maxDecel = h->maxAccel / 2.0f;
}

void VEH_HeliSetSpeedEx(HeliMoveState* h, float mph, float accelMph, float decelMph) {
  // Must run first, since it sets maxDecel to half the acceleration, which the next lines replace.
  VEH_HeliSetSpeed(h, mph, accelMph);
  h->maxDecel = decelMph * kFromMph;
  if (h->maxDecel <= 0.0f) h->maxDecel = kFromMph;
}

void VEH_HeliSetGoalEx(HeliMoveState* h, const HeliGoalOptions& o) {
  if (o.hasFullTiltSpeed) VEH_HeliSetFullTiltSpeed(h, o.fullTiltSpeed);
  if (o.hasSpeed) {
    // A quarter of the speed, held between 15 and 25: 40 mph gives 15, 80 gives 20 and 200 gives
    // 25. Acceleration and deceleration options have no effect without a speed.
    const float accel = o.hasAccel ? o.accel : Clamp(o.speed * 0.25f, 15.0f, 25.0f);
    if (o.hasDecel) VEH_HeliSetSpeedEx(h, o.speed, accel, o.decel);
    else VEH_HeliSetSpeed(h, o.speed, accel);
  }
  // The two yaw kinds exclude each other: setting one clears the other, and any other mode clears
  // both.
  if (o.yawMode == 1) {
    VEH_HeliSetGoalYaw(h, o.yaw);
    VEH_HeliClearTargetYaw(h);
  } else if (o.yawMode == 2) {
    VEH_HeliSetTargetYaw(h, o.yaw);
    VEH_HeliClearGoalYaw(h);
  } else {
    VEH_HeliClearGoalYaw(h);
    VEH_HeliClearTargetYaw(h);
  }
  VEH_HeliSetGoal(h, o.point, o.stop);
}

void VEH_HeliSetGoalYaw(HeliMoveState* h, float yaw) {
  h->goalYaw = yaw;
  h->hasGoalYaw = 1;
}
void VEH_HeliClearGoalYaw(HeliMoveState* h) {
  h->goalYaw = 0.0f;
  h->hasGoalYaw = 0;
}
void VEH_HeliSetTargetYaw(HeliMoveState* h, float yaw) {
  h->targetYaw = yaw;
  h->hasTargetYaw = 1;
}
void VEH_HeliClearTargetYaw(HeliMoveState* h) {
  h->targetYaw = 0.0f;
  h->hasTargetYaw = 0;
}

void VEH_HeliSetYawProfile(HeliMoveState* h, float speed, float accel, float decel, float overshoot) {
  h->maxAngleRate[1] = speed;
  h->yawAccel = accel;
  h->yawDecel = decel;
  // Above 1 the factor (1 - overshoot) in VEH_HeliAngleSpring would turn negative and the turn
  // would not brake before its target.
  h->yawOvershoot = Clamp(overshoot, 0.0f, 1.0f);
}

void VEH_HeliSetTurningAbility(HeliMoveState* h, const char* name) {
  struct Profile {
    const char* name;
    float speed, accel, decel;
  };
  static const Profile kProfiles[] = {
      {"instant", 290.0f, 245.0f, 222.5f}, {"faster", 180.0f, 90.0f, 22.5f},
      {"fast", 90.0f, 45.0f, 22.5f},       {"slow", 15.0f, 5.0f, 15.0f},
  };
  // A null or unknown name falls back to this row, "fast", so reordering the table changes the
  // default.
  const Profile* p = &kProfiles[2];
  for (const Profile& row : kProfiles)
    if (name && std::strcmp(name, row.name) == 0) p = &row;
  VEH_HeliSetYawProfile(h, p->speed, p->accel, p->decel, 0.0f);
}

// The floor of 1 mph keeps the divisor in VEH_HeliOrient above zero.
void VEH_HeliSetFullTiltSpeed(HeliMoveState* h, float mph) { h->fullTiltSpeed = std::fmax(mph, 1.0f) * kFromMph; }
