#pragma once
// Ammunition counts of a weapon, its ammunition and clip keys, and the player's reserve and
// clip entries.
#include <cstdint>

struct PlayerState;
struct AmmoEntry;
struct ClipEntry;

int32_t BG_GetWeaponClipSize(const PlayerState* ps, uint32_t weapon, bool alt);
int32_t BG_GetWeaponAmmoCap(uint32_t weapon, bool alt);
int32_t BG_GetWeaponMaxAmmo(uint32_t weapon, bool alt);
int32_t BG_GetWeaponShotCount(uint32_t weapon, bool alt);
int32_t BG_GetWeaponReloadAmmoAdd(uint32_t weapon, bool alt);
int32_t BG_GetWeaponReloadStartAmmoAdd(uint32_t weapon, bool alt);

uint64_t BG_GetWeaponAmmoIndex(uint32_t weapon, bool alt);
uint64_t BG_GetWeaponClipIndex(uint32_t weapon, bool alt);

void BG_AddClipAmmo(PlayerState* ps, uint64_t clipKey, int32_t hand, int32_t delta);
void BG_SetClipAmmo(PlayerState* ps, uint64_t clipKey, int32_t hand, int32_t value);
void BG_UseClipAmmo(PlayerState* ps, uint32_t weapon, bool alt, int32_t count, int32_t hand);
void BG_ClearClipEntry(PlayerState* ps, uint32_t weapon, bool alt);
int32_t BG_GetPlayerClipAmmo(const PlayerState* ps, uint32_t weapon, bool alt, int32_t hand);
int32_t BG_GetClipTotal(const PlayerState* ps, uint32_t weapon, bool alt);
int32_t BG_GetReserveAmmo(const PlayerState* ps, uint32_t weapon, bool alt);
AmmoEntry* BG_SetReserveAmmo(PlayerState* ps, uint64_t ammoKey, int32_t count);
AmmoEntry* BG_AddReserveAmmo(PlayerState* ps, uint64_t ammoKey, int32_t amount);
// The weapon needs ammunition and the player has none left for it: no round in either hand's
// clip and no reserve. A weapon marked as needing none never runs out.
bool BG_WeaponOutOfAmmo(const PlayerState* ps, uint32_t weapon);
