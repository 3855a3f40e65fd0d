// Weapon enumeration names and the weapon system start-up.
#include "game/shared/weapons/bg_weapon_startup.h"

#include "database/asset_hash.h"

const char* const bg_weaponNames[38] = {
    "none",   "bullet",  "grenade", "projectile", "riotshield", "",
    "rifle",  "sniper",  "mg",      "smg",        "spread",     "pistol",
    "grenade", "rocketlauncher", "turret", "throwingknife", "non-player", "item",
    "primary", "offhand", "item",   "altmode",    "exclusive",  "scavenger",
    "Full Auto", "Single Shot", "2-Round Burst", "3-Round Burst", "4-Round Burst", "Double Barrel",
    "none",   "small",   "medium",  "large",
    "_camo",  "+camo",   "_scope",  "+scope",
};

const char* BG_WeaponTypeName(WeaponType type) { return bg_weaponNames[type]; }
const char* BG_WeaponClassName(WeaponClass weaponClass) { return bg_weaponNames[6 + weaponClass]; }
const char* BG_WeaponInventoryTypeName(WeaponInventoryType type) { return bg_weaponNames[18 + type]; }

WeaponCompleteDef* BG_LoadNoneWeapon() {
  return static_cast<WeaponCompleteDef*>(DB_FindAssetHeader(ASSET_TYPE_WEAPON, "none", 1).data);
}

void BG_InitWeaponRegistry() {
  ++bg_weaponRegistry.generation;
  for (int32_t i = 0; i < MAX_WEAPONS; ++i) {
    bg_weaponRegistry.completeDefs[i] = nullptr;
    bg_weaponRegistry.defs[i] = nullptr;
  }
  WeaponCompleteDef* none = BG_LoadNoneWeapon();
  bg_weaponRegistry.completeDefs[0] = none;
  bg_weaponRegistry.defs[0] = none ? none->weapDef : nullptr;
  // The player anim types are loaded by the game start beside the player animation set, which
  // needs them, once per map rather than at every reset of the registry.
}
