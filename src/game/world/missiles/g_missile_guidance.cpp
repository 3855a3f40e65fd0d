// Missile wander.
#include "game/world/missiles/g_missile_guidance.h"

#include "core/math.h"
#include "game/shared/weapons/bg_weapon_projectile.h"
#include "game/world/g_entity.h"
#include "game/world/g_random.h"
#include "game/world/missiles/g_missile.h"

namespace {
constexpr float kStep = 0.05f;
}

void G_MissileDrift(gentity* missile) {
  MissileEntity* m = G_Missile(missile);
  const uint32_t weapon = missile->entityState.weapon;
  const bool alt = missile->entityState.weaponAlternate != 0;
  Trajectory& pos = missile->entityState.positionTrajectory;
  // The drift field holds the turn rates (pitch, yaw, roll in degrees per second).
  float* rates = m->driftVelocity;
  if (static_cast<int32_t>(m->driftDelay) + pos.startTime < level.time) {
    const float amplitude = BG_GetWeaponWanderAmplitude(weapon, alt);
    if (m->flags & MISSILE_DRIFT) {
      const float r0 = G_RandomFloatRange(0.0f, 1.0f) * amplitude;
      const float r1 = G_RandomFloatRange(0.0f, 1.0f) * amplitude;
      const float r2 = G_RandomFloatRange(0.0f, 1.0f) * amplitude;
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
    return;
  }
  float angles[3];
  for (int32_t i = 0; i < 3; ++i) angles[i] = missile->entityState.angleTrajectory.base[i] + rates[i] * kStep;
  G_SetEntityAngles(missile, angles);
  int32_t speed = 0, upSpeed = 0;
  BG_GetWeaponProjectileSpeed(weapon, alt, &speed, &upSpeed);
  float forward[3];
  Math_AnglesToVectors(angles, forward, nullptr, nullptr);
  Math_Vec3Scale(forward, static_cast<float>(speed), pos.delta);
  Math_Vec3Copy(missile->world.origin, pos.base);
  pos.type = 1;
  missile->entityState.angleTrajectory.type = 1;
}
