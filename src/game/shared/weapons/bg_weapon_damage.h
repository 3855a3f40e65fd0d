#pragma once
// Weapon damage, damage ranges, melee values and bullet penetration depths.
#include <cstdint>

struct PlayerState;

// Rows "none" (all zero), "small", "medium", "large"; columns are the surface types 0..30.
struct BulletPenetrationTable {
  float depth[4][31];
  bool loaded;
};
extern BulletPenetrationTable bg_penetrationTable;

void BG_LoadBulletPenetrationTable();
// Fills the rows from an info text of "<row>_<surface>\<depth>" pairs (drop errors as the file's).
void BG_ParseBulletPenetrationInfo(const char* info);
float BG_GetBulletPenetrationDepth(uint32_t weapon, bool alt, int32_t surfaceType);

int32_t BG_GetWeaponDamage(uint32_t weapon, bool alt);
int32_t BG_GetWeaponMinDamage(uint32_t weapon, bool alt);
int32_t BG_GetWeaponMeleeDamage(uint32_t weapon, bool alt);
void BG_GetWeaponPlayerDamage(uint32_t weapon, bool alt, int32_t* playerDamage, int32_t* minPlayerDamage);
float BG_GetWeaponDamageRangesRaw(const PlayerState* ps, uint32_t weapon, bool alt, float* farRange, float* nearRange);
void BG_GetWeaponDamageRanges(const PlayerState* ps, uint32_t weapon, bool alt, float* farRange, float* nearRange);
int32_t BG_GetWeaponDamageAtDistance(const PlayerState* ps, uint32_t weapon, bool alt, const float* from,
    const float* to);

bool BG_WeaponFiresExplosiveBullets(const uint32_t* perks, uint32_t weapon, bool alt);
bool BG_BulletCanPenetrate(const uint32_t* perks, uint32_t weapon, bool alt);
// 3 explosive bullet, 2 rifle bullet, 1 pistol bullet.
int32_t BG_GetBulletMeansOfDeath(const uint32_t* perks, uint32_t weapon, bool alt);
bool BG_BulletUsesSpreadRules(const uint32_t* perks, uint32_t weapon, bool alt);
int32_t BG_GetBulletHitEventForDamageKind(int32_t meansOfDeath);
// The event the victim alone sees of a bullet hit of that means of death (0 none).
int32_t BG_GetVictimBulletHitEvent(int32_t meansOfDeath);
int32_t BG_GetWeaponDamageForDistance(const PlayerState* ps, uint32_t weapon, bool alt, const float* from,
                                      const float* to, int32_t* meansOfDeath);
float BG_GetBulletExplosionDamage(uint32_t weapon, bool alt);
float BG_GetBulletExplosionRadius(uint32_t weapon, bool alt);
// 22 multipliers in hit-location order; valid until the next call.
const float* BG_GetWeaponLocationDamage(uint32_t weapon, bool alt);

float BG_GetWeaponMeleeAssistRate(uint32_t weapon, bool alt);
float BG_GetWeaponMeleeRange(const PlayerState* ps, uint32_t weapon, bool alt);
float BG_GetWeaponMeleeBoxExtentB(uint32_t weapon, bool alt);
float BG_GetWeaponLungeRange(int32_t targetEntity, uint32_t weapon, bool alt);
float BG_GetWeaponMeleeBoxExtentA(uint32_t weapon, bool alt);
