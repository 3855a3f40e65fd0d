// Missile guidance and wander.
#include "game/world/missiles/g_missile_guidance.h"

#include <cfloat>
#include <cmath>

#include "core/math.h"
#include "game/shared/weapons/bg_weapon_missile.h"
#include "game/shared/bg_trajectory.h"
#include "game/shared/weapons/bg_weapon_projectile.h"
#include "game/world/g_entity.h"
#include "game/world/g_random.h"
#include "game/world/missiles/g_missile.h"

namespace {

// Steers missiles in flight by rewriting the velocity in the position trajectory. G_GuideMissile
// refreshes the target point, ends the homing once the target lies behind, and then either runs
// the top attack phases (type 3) or adds a sideways and a vertical acceleration for one step.
// G_MissileDrift does not aim: it turns the heading by random rates and rebuilds the velocity from
// it. Progress between frames is kept in the missile's flags, topAttackPhase and driftRates, and
// in the trajectory's own startTime and duration.
constexpr float kStep = 0.05f;

int32_t Guidance(const gentity* m) {
  return BG_GetWeaponGuidanceType(m->entityState.weapon, m->entityState.weaponAlternate != 0);
}
float Amax(const gentity* m) {
  return BG_GetWeaponSteeringAcceleration(m->entityState.weapon, m->entityState.weaponAlternate != 0);
}
float Speed(const gentity* m) {
  int32_t speed = 0, up = 0;
  BG_GetWeaponProjectileSpeed(m->entityState.weapon, m->entityState.weaponAlternate != 0, &speed, &up);
  return static_cast<float>(speed);
}
// The index works out to 1. Mode 0 climbs higher, turns faster and wants a steeper dive than the
// other modes.
int32_t FlightMode(const gentity* m) { return m->entityState.typeWords[22 - 21]; }
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// startTime is in milliseconds and the weapon's time in seconds: with a start at 10000 and a time
// of 1.5 this turns true at 11500. G_MissileDrift moves startTime forward, which restarts the
// count.
bool G_MissileAccelerationDone(const gentity* m) {
  const float t = BG_GetWeaponAccelerationTime(m->entityState.weapon, m->entityState.weaponAlternate != 0);
  return static_cast<float>(level.time - m->entityState.positionTrajectory.startTime) * 0.001f >= t;
}

// The offset is held in the target's own axes, so the aimed spot turns along with the target.
void G_UpdateMissileTargetPosition(gentity* missile) {
  MissileEntity* m = G_Missile(missile);
  if (!(m->flags & MISSILE_TARGET_ENTITY)) return;
  const gentity* target = EntHandle_Get(&missile->kindData.target);
  if (!target) {
    // A freed target leaves the missile flying to where it was last.
    m->flags &= ~MISSILE_TARGET_ENTITY;
    return;
  }
  Axis3 axis;
  Math_AnglesToAxisFast(target->world.angles, axis);
  for (int32_t i = 0; i < 3; ++i)
    m->targetPosition[i] = target->world.origin[i] + m->targetOffset[0] * axis[0][i] + m->targetOffset[1] * axis[1][i] +
                           m->targetOffset[2] * axis[2][i];
}

bool G_MissileGuidanceOver(gentity* missile) {
  MissileEntity* m = G_Missile(missile);
  float rel[3];
  Math_Vec3Sub(m->targetPosition, missile->entityState.positionTrajectory.base, rel);
  // Squared distances: 300 units for the top attack, 200 for the other types.
  const float reach = Guidance(missile) == 3 ? 90000.0f : 40000.0f;
  if (Math_Vec3LengthSq(rel) > reach) return false;
  float forward[3], unit[3];
  Math_AnglesToVectors(missile->world.angles, forward, nullptr, nullptr);
  Math_Vec3NormalizeTo(rel, unit);
  // A cosine below -0.2 puts the target more than about 101 degrees off the nose, so passing abeam
  // does not end the guidance yet.
  if (Math_Vec3Dot(forward, unit) >= -0.2f) return false;
  m->flags |= MISSILE_GUIDANCE_ENDED;
  return true;
}

void G_SteerLateral(const gentity* missile, const float* p, float along, float side, float h, float* out) {
  const float s = Speed(missile);
  const float amax = Amax(missile);
  if (amax <= 0.0f) return;
  // Signed radius of the circle that leaves along the flight direction and passes through the
  // target. With along 400 and side 300 it is 250000 / 600, about 417. A target dead in line needs
  // no turn, hence the huge value.
  const float r = side != 0.0f ? (along * along + side * side) / (2.0f * side) : FLT_MAX;
  const float rmin = s * s / amax;
  if (along > 0.0f) {
    // rmin is the tightest circle the weapon can fly. A target ahead but inside it cannot be
    // reached by turning now, so the missile keeps straight.
    if (side == 0.0f || rmin > std::fabs(r)) return;
    // Twice the centripetal acceleration of that circle: at h = 1000 and r = 417 about 4800,
    // positive to the right.
    const float a = Clamp(2.0f * h * h / r, -amax, amax);
    out[0] = p[0] * a;
    out[1] = p[1] * a;
    return;
  }
  // A target behind gets a full-strength turn, but only once it is 60 units clear of the tightest
  // circle. With side exactly 0 the turn goes left.
  if (rmin + 60.0f > std::fabs(r)) return;
  const float a = side > 0.0f ? amax : -amax;
  out[0] = p[0] * a;
  out[1] = p[1] * a;
}

// Picks the climb rate that meets the height on arrival: at closing speed 1000, distance 2000 and
// height 500 it is 250. The factor 20 is one over the 0.05 s step, so unless clamped the error is
// gone after one frame. c must not be 0, which G_SteerVertical checks; with the target behind,
// out[2] stays as it was.
void G_SteerTowardHeight(const gentity* missile, const float* u, float c, float height, float h, float* out) {
  if (u[0] < 0.0f) return;
  const float amax = Amax(missile);
  const float vz = missile->entityState.positionTrajectory.delta[2];
  out[2] = Clamp((std::fabs(u[0] * h) * height / c - vz) * 20.0f, -amax, amax);
}

void G_SteerVertical(gentity* missile, float along, float side, float height, float h, float* out) {
  out[2] = 0.0f;
  const float c = std::sqrt(along * along + side * side);
  if (c == 0.0f) return;
  const float u[2] = {along / c, side / c};
  const int32_t type = Guidance(missile);
  if (type == 1) {
    G_SteerTowardHeight(missile, u, c, height, h, out);
    return;
  }
  if (type != 2) return;
  // Type 2 climbs first and then holds its height. The trajectory's duration serves as the marker:
  // 0 while climbing, 1 afterwards, and nothing here sets it back.
  Trajectory& pos = missile->entityState.positionTrajectory;
  if (pos.duration == 0) {
    const float s = Speed(missile);
    const float amax = Amax(missile);
    if (s == 0.0f) return;
    const float e = along > 0.0f && h != 0.0f ? along : c;
    const float t = e / s;
    if (t == 0.0f) return;
    // The upward speed that would just reach the height when slowed by amax over time t, cut by a
    // tenth and capped at half the horizontal speed. Height 100, t = 2 and amax 400 give (50 +
    // 400) * 0.9 = 405.
    const float g = std::fmin((height / t + amax * 0.5f * t) * 0.9f, h * 0.5f);
    if (g > pos.delta[2]) {
      out[2] = Clamp((g - pos.delta[2]) * 20.0f, -amax, 1000.0f);
      return;
    }
    pos.duration = 1;  // the climb is over; from now on hold the height
  }
  G_SteerTowardHeight(missile, u, c, height, h, out);
}

float G_TurnDirectionLimited(const gentity* missile, const float* a, const float* b, float* out) {
  const float rate = FlightMode(missile) == 0 ? 100.0f : 60.0f;
  // Linear in the cosine, so it is exact at 0, 90 and 180 degrees and approximate between: a true
  // 60 degrees comes out as 45.
  const float g = (1.0f - (Math_Vec3Dot(a, b) + 1.0f) * 0.5f) * 180.0f;
  if (g > 0.1f && rate <= g / kStep) {
    float anglesA[3], anglesB[3], qa[4], qb[4], q[4];
    Axis3 axisA, axisB;
    Math_VecToAngles(a, anglesA);
    Math_VecToAngles(b, anglesB);
    Math_AnglesToAxisFast(anglesA, axisA);
    Math_AnglesToAxisFast(anglesB, axisB);
    Math_AxisToQuat(axisA, qa);
    Math_AxisToQuat(axisB, qb);
    // The fraction is one frame's turn over the whole angle. At rate 100 a frame allows 5 degrees,
    // so an angle of 45 gives 0.11.
    Math_QuatSlerp(qa, qb, rate / (g / kStep), q);
    Math_QuatToForward(q, out);
    return g;
  }
  Math_Vec3Copy(b, out);
  return 0.0f;
}

void G_SteerVelocityToward(const gentity* missile, float* v, const float* dir) {
  float s = Math_Vec3Length(v);
  float n[3], turned[3];
  // A standing missile would otherwise divide by zero.
  Math_Vec3Scale(v, 1.0f / (s != 0.0f ? s : 1.0f), n);
  const float g = G_TurnDirectionLimited(missile, n, dir, turned);
  // Speed builds up only when nearly on course, slowly while climbing and fast in the dive. The
  // cap also pulls down a missile that was faster.
  if (g < 30.0f) {
    float limit;
    if (G_Missile(missile)->topAttackPhase == 1 || v[2] > 0.0f) {
      limit = 1000.0f;
      s += 15.0f;
    } else {
      limit = 2500.0f;
      s += 225.0f;
    }
    s = std::fmin(s, limit);
  }
  // Turning costs up to 5 percent a frame: 90 degrees off leaves 97.5 percent.
  s *= 1.0f - g / 180.0f * 0.05f;
  Math_Vec3Scale(turned, s, v);
}

bool G_TopAttackDiveReady(const gentity* missile, const float* aim) {
  const MissileEntity* m = G_Missile(missile);
  if (m->flags & MISSILE_TARGET_AHEAD) return true;
  const Trajectory& pos = missile->entityState.positionTrajectory;
  const int32_t mode = FlightMode(missile);
  // Passing this test means the missile is strictly above the aim point, so the division by rel[2]
  // below cannot be by zero.
  if (!(pos.base[2] - aim[2] > (mode == 0 ? 3000.0f : 0.0f))) return false;
  float hv[2] = {pos.delta[0], pos.delta[1]};
  const float hl = std::sqrt(hv[0] * hv[0] + hv[1] * hv[1]);
  if (hl > 0.0f) {
    hv[0] /= hl;
    hv[1] /= hl;
  }
  const float rel[3] = {aim[0] - pos.base[0], aim[1] - pos.base[1], aim[2] - pos.base[2]};
  // Measured from straight down, along the heading: 4000 up and 4000 ahead is 45 degrees and
  // starts a mode 0 dive, 6000 ahead is 56 and does not.
  const float angle = std::fabs(std::atan((hv[0] * rel[0] + hv[1] * rel[1]) / rel[2]) * 57.2957764f);
  if (angle < (mode == 0 ? 50.0f : 85.0f)) return true;
  // Matters to the flatter modes just above the target, where even a short distance makes a wide
  // angle.
  return std::sqrt(rel[0] * rel[0] + rel[1] * rel[1]) < 400.0f;
}

void G_TopAttackClimbPoint(const gentity* missile, float* aim) {
  if (FlightMode(missile) == 0) {
    aim[2] += 15000.0f;
    return;
  }
  aim[2] += 10000.0f;
  // Other modes shift the climb point 700 units back toward the owner; with the owner gone, a
  // reserved entity slot supplies the position.
  const gentity* owner = EntHandle_Get(&missile->ownerHandle);
  const float* from = (owner ? owner : &g_entities[NoEntityNumber])->entityState.positionTrajectory.base;
  float toward[2] = {from[0] - aim[0], from[1] - aim[1]};
  const float l = std::sqrt(toward[0] * toward[0] + toward[1] * toward[1]);
  if (l > 0.0f) {
    aim[0] += toward[0] / l * 700.0f;
    aim[1] += toward[1] / l * 700.0f;
  }
}

// Phase 0 leaves the launch arc alone until the delay has run out, phase 1 climbs toward a point
// high above the target, phase 2 dives at the target itself. The phases only move forward, and one
// call may pass through several.
void G_GuideTopAttack(gentity* missile) {
  MissileEntity* m = G_Missile(missile);
  Trajectory& pos = missile->entityState.positionTrajectory;
  if (m->topAttackPhase == 0) {
    const int32_t delay =
        BG_GetWeaponTopAttackDelay(missile->entityState.weapon, missile->entityState.weaponAlternate != 0);
    if (level.time - missile->entityState.typeWords[0] < delay) return;
    // The turn out of the launch arc: from here on the game integrates the flight.
    m->topAttackPhase = 1;
    pos.type = 1;
    Math_Vec3Copy(missile->world.origin, pos.base);
  }
  float aim[3];
  Math_Vec3Copy(m->targetPosition, aim);
  if (m->topAttackPhase == 1) {
    if (G_TopAttackDiveReady(missile, aim)) m->topAttackPhase = 2;
    else G_TopAttackClimbPoint(missile, aim);
  }
  float dir[3];
  Math_Vec3Sub(aim, pos.base, dir);
  Math_Vec3Normalize(dir);
  G_SteerVelocityToward(missile, pos.delta, dir);
}

void G_GuideMissile(gentity* missile) {
  MissileEntity* m = G_Missile(missile);
  const int32_t type = Guidance(missile);
  if (type == 0 || !(m->flags & MISSILE_HAS_TARGET) || !G_MissileAccelerationDone(missile) ||
      (m->flags & MISSILE_GUIDANCE_ENDED))
    return;
  // Has to come before the end test and the steering, which both read targetPosition.
  G_UpdateMissileTargetPosition(missile);
  if (G_MissileGuidanceOver(missile)) return;
  if (type == 3) {
    G_GuideTopAttack(missile);
    return;
  }
  // Without a steering acceleration nothing steers.
  if (Amax(missile) <= 0.0f) return;
  Trajectory& pos = missile->entityState.positionTrajectory;
  float rel[3];
  Math_Vec3Sub(m->targetPosition, pos.base, rel);
  // Splits the way to the target along and across the horizontal heading. Velocity (600, 800) and
  // target offset (1000, 0) give along 600 and side 800, to the right. Without horizontal speed
  // both are 0 and no acceleration results.
  const float h = std::sqrt(pos.delta[0] * pos.delta[0] + pos.delta[1] * pos.delta[1]);
  const float dx = h > 0.0f ? pos.delta[0] / h : 0.0f, dy = h > 0.0f ? pos.delta[1] / h : 0.0f;
  const float p[2] = {dy, -dx};
  const float along = rel[0] * dx + rel[1] * dy;
  const float side = rel[0] * dy - rel[1] * dx;
  float a[3] = {0.0f, 0.0f, 0.0f};
  G_SteerLateral(missile, p, along, side, h, a);
  G_SteerVertical(missile, along, side, rel[2], h, a);
  Math_Vec3MA(pos.delta, kStep, a, pos.delta);
}

void G_MissileDrift(gentity* missile) {
  MissileEntity* m = G_Missile(missile);
  const uint32_t weapon = missile->entityState.weapon;
  const bool alt = missile->entityState.weaponAlternate != 0;
  Trajectory& pos = missile->entityState.positionTrajectory;
  float* rates = m->driftRates;
  if (static_cast<int32_t>(m->driftDelay) + pos.startTime < level.time) {
    const float amplitude = BG_GetWeaponWanderAmplitude(weapon, alt);
    if (m->flags & MISSILE_DRIFT) {
      const float r0 = G_RandomFloatRange(0.0f, 1.0f) * amplitude;
      const float r1 = G_RandomFloatRange(0.0f, 1.0f) * amplitude;
      const float r2 = G_RandomFloatRange(0.0f, 1.0f) * amplitude;
      // Pitch takes the old yaw's sign and yaw the reverse of the old pitch's, so both must be
      // saved first. Signs run (+,+), (+,-), (-,-), (-,+) and round again, which makes the path
      // circle.
      const float oldPitch = rates[0], oldYaw = rates[1];
      // Each turn swings back against the last one.
      rates[0] = oldYaw < 0.0f ? -r0 : r0;
      rates[1] = oldPitch > 0.0f ? -r1 : r1;
      rates[2] = r2;
    } else {
      for (int32_t i = 0; i < 3; ++i) rates[i] = G_RandomFloatRange(-1.0f, 1.0f) * amplitude;
    }
    pos.startTime = level.time;
    m->driftDelay = BG_GetWeaponWanderInterval(weapon, alt) * 1000.0f;
    m->flags |= MISSILE_DRIFT;
  } else if (!(m->flags & MISSILE_DRIFT)) {
    // Before the first draw the missile stays on its launch trajectory.
    return;
  }
  float angles[3];
  for (int32_t i = 0; i < 3; ++i) angles[i] = missile->entityState.angleTrajectory.base[i] + rates[i] * kStep;
  G_SetEntityAngles(missile, angles);
  int32_t speed = 0, upSpeed = 0;
  BG_GetWeaponProjectileSpeed(weapon, alt, &speed, &upSpeed);
  float forward[3];
  Math_AnglesToVectors(angles, forward, nullptr, nullptr);
  // The velocity is rebuilt at the weapon's nominal speed, so speed gained or lost elsewhere does
  // not survive a drift frame.
  Math_Vec3Scale(forward, static_cast<float>(speed), pos.delta);
  Math_Vec3Copy(missile->world.origin, pos.base);
  pos.type = 1;
  missile->entityState.angleTrajectory.type = 1;
}
