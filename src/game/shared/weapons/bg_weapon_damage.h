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
