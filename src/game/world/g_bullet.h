#pragma once
// Instant-hit bullets: one shot's bullets or pellets scattered in the spread cone, each traced
// through glass, players and (for penetrating weapons) surfaces, with damage over distance,
// shield ricochets, explosive bullets and the impact events.
#include <cstdint>

#include "collision/cm_trace.h"
#include "game/shared/weapons/bg_bullet.h"
#include "game/world/g_hit_locations.h"

struct gentity;

struct WeaponDef;
struct WeaponCompleteDef;

struct WeaponFireParams {
  float forward[3];
  float right[3];
  float up[3];
  float muzzle[3];
  float fireCodeVector[3];  // the fire code's own
  uint32_t weapon;          // PackedWeapon
  uint8_t alternate;
  // The weapon's definitions, looked up once by the player fire path.
  const WeaponDef* def;
  const WeaponCompleteDef* completeDef;
};

struct BulletHit {
  TraceResult trace;
  gentity* hitEntity;
  float position[3];
  uint8_t ignored;
  int32_t surfaceType;
};

constexpr int32_t BULLET_CONTENTS = 0x280e831;
constexpr int32_t BULLET_MAX_SIMPLE_TRACES = 12;
constexpr int32_t BULLET_MAX_PENETRATIONS = 5;
constexpr float BULLET_SURFACE_STEP = 0.135f;
constexpr int32_t SURF_TYPE_FLESH = 7;
constexpr int32_t SURF_TYPE_RIOTSHIELD = 29;
constexpr uint32_t PERK_BULLET_PENETRATION_BIT = 0x4000000;

// Hit-location priorities for the model trace, by hit location.
extern const uint8_t g_hitPriorityFlat[22];
extern const uint8_t g_hitPriorityRifle[22];

// The band [minSpread, maxSpread] (degrees) and sector [angleMin, angleMax) of one bullet.
struct PelletSpread {
  float minSpread;
  float maxSpread;
  float angleMin;
  float angleMax;
};
// The bands and sectors of a shot of count bullets; seed advances by the start angle's draw
// when the rings are used.
void G_PelletSpreads(uint32_t* seed, int32_t count, float spread, bool rings, PelletSpread* out);

int32_t G_FireBulletWeapon(gentity* shooter, float spread, const WeaponFireParams* params, gentity* ignore,
                           bool secondHand, int32_t fireTime);
// The listeners of a bullet's AI line event: a player's bullets reach the other playing team;
// other shooters' reach everyone in a free-for-all, else by their own team (1: team 2, 2: team
// 1, any other: everyone).
int32_t G_BulletLineEventMask(const gentity* shooter);
int32_t G_FireBullets(gentity* shooter, float spread, const WeaponFireParams* params, gentity* ignore,
                      bool secondHand, int32_t fireTime, bool noRicochet);
void G_BulletSpreadPoint(uint32_t* seed, float minSpread, float maxSpread, float angleMin, float angleMax,
                         const WeaponFireParams* params, float range, float* end, float* dir);
bool G_BulletTrace(BulletRecord* bullet, uint32_t weapon, bool alternate, gentity* shooter, BulletHit* hit,
                   int32_t previousSurface);
bool G_BulletHit(uint32_t* seed, BulletRecord* bullet, BulletHit* hit, uint32_t weapon, bool alternate,
                 gentity* shooter, int32_t dflags, int32_t fireTime, bool impactEvents);
int32_t G_BulletDamage(const BulletRecord* bullet, const BulletHit* hit, uint32_t weapon, bool alternate,
                       gentity* shooter);
void G_FireBulletSimple(uint32_t* seed, BulletRecord* bullet, uint32_t weapon, bool alternate, gentity* shooter,
                        int32_t fireTime);
void G_FireBulletPenetrate(uint32_t* seed, BulletRecord* bullet, uint32_t weapon, bool alternate,
                           gentity* shooter, int32_t fireTime);
bool G_BulletHitShield(uint32_t* seed, BulletRecord* bullet, BulletHit* hit, uint32_t weapon, bool alternate,
                       gentity* shooter, int32_t fireTime);
// True when the bullet ricocheted.
bool G_BulletRicochet(uint32_t* seed, gentity* shieldHolder, gentity* shooter, uint32_t weapon, bool alternate,
                      const float* hitPosition, const float shieldAxes[3][3], const float* dir, int32_t fireTime);
void G_ExplodeBullet(const BulletRecord* bullet, const BulletHit* hit, uint32_t weapon, bool alternate,
                     gentity* inflictor, gentity* shooter);
void G_BulletImpactEvents(const BulletRecord* bullet, const BulletHit* hit, uint32_t weapon, bool alternate,
                          gentity* shooter, int32_t dflags);
void G_BulletMiss(const BulletRecord* bullet, const BulletHit* hit, uint32_t weapon, bool alternate,
                  gentity* shooter);

// The ricochet chance of a weapon, 0..1 (tests may set their own).
extern float (*g_bulletRicochetChance)(uint32_t weapon, bool alternate);

// Event entity words of bullet events.
constexpr int32_t BULLET_EVENT_WORD_PARAM = 0;    // direction byte
constexpr int32_t BULLET_EVENT_WORD_FLAGS = 1;
constexpr int32_t BULLET_EVENT_WORD_SHOOTER = 2;
constexpr int32_t BULLET_EVENT_WORD_VICTIM = 3;
constexpr int32_t BULLET_EVENT_WORD_SURFACE = 4;
