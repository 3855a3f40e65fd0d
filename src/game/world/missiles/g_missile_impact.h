#pragma once
// What a missile's hit means: a dud, a bounce, a roll, a rest or a stick, or a hit that
// explodes; the direct damage, the events clients draw and the notifies scripts wait on.
#include <cstdint>

#include "collision/cm_trace.h"

struct gentity;

// Results of a bounce.
enum MissileBounceResult : int32_t {
  MISSILE_BOUNCE_NONE = 0,
  MISSILE_BOUNCE_BOUNCED = 1,
  MISSILE_BOUNCE_REST = 2,
  MISSILE_BOUNCE_STICK = 3,
  MISSILE_BOUNCE_ROLL = 4,
};

// Missile explosion kinds of a weapon.
enum MissileExplosionKind : int32_t {
  MISSILE_EXPLODE_GRENADE = 0,
  MISSILE_EXPLODE_ROCKET = 1,
  MISSILE_EXPLODE_FLASHBANG = 2,
  MISSILE_EXPLODE_CUSTOM = 3,
  MISSILE_EXPLODE_DUD = 4,
  MISSILE_EXPLODE_SMOKE = 5,
  MISSILE_EXPLODE_GRENADE_LIKE = 6,
};

void G_MissileImpact(gentity* missile, TraceResult* trace, const float* dir, const float* end);
int32_t G_BounceMissile(gentity* missile, TraceResult* trace, const float* end);
// Writes the reflected velocity into the delta and returns dot(velocity, normal).
float G_ReflectMissileVelocity(const float* velocity, const float* normal, uint32_t weapon, bool alt, float* delta);
// The surface's bounce factors on the delta; true when a rolling missile rolls on (its speed
// and unit direction written out).
bool G_ApplyMissileSurfaceBounce(const float* velocity, float d, const float* normal, int32_t surfaceType,
                                 uint32_t weapon, bool alt, float* delta, float* speed, float* direction);
bool G_MissileCanStick(uint32_t weapon, bool alt, const TraceResult* trace, const float* velocity);
bool G_ProjectileStopsOnImpact(gentity* missile, const TraceResult* trace);
void G_MissileImpactDamage(gentity* hit, gentity* missile, int32_t part, int32_t meansOfDeath, const float* velocity,
                           int32_t damage, bool notBounced, bool explodesOnImpact, const TraceResult* trace,
                           const float* dir);
// separate: the event goes on a new event entity when the missile rides a platform.
void G_AddMissileEvent(gentity* ent, const TraceResult* trace, int32_t event, int32_t parameter, bool separate,
                       gentity* source);
void G_NotifyGrenadeDanger(gentity* missile);
int32_t G_MissileSplashMeansOfDeath(const gentity* missile);
void G_MissileStickToPlatform(gentity* missile, const TraceResult* trace);
// Orientation of a missile that came to rest or stuck, from its angles at the impact time.
void G_MissileRestAngles(gentity* missile, const float* normal, int32_t impactTime, bool rest, int32_t axis);
void G_MissileStickAnglesOnSurface(gentity* missile, const float* normal, int32_t impactTime);
void G_MissileStickAnglesOnSlope(gentity* missile, const float* normal, int32_t impactTime);
int32_t G_MissileStickAnglesEmbedded(gentity* missile, const TraceResult* trace, const float* velocity,
                                     int32_t impactTime);
