#pragma once
// Names of the weapon enumerations and the weapon system's start with the game.
#include "game/shared/weapons/bg_weapon_registry.h"

// Types at 0, an empty entry, classes at 6, inventory types at 18, fire types at 24,
// penetration types at 30, then the four full-name suffixes.
extern const char* const bg_weaponNames[38];

const char* BG_WeaponTypeName(WeaponType type);
const char* BG_WeaponClassName(WeaponClass weaponClass);
const char* BG_WeaponInventoryTypeName(WeaponInventoryType type);
WeaponCompleteDef* BG_LoadNoneWeapon();
void BG_InitWeaponRegistry();
