#pragma once
// Test support: what a fixture forgets before it resets a table that other records point into.
// Tests of one program share a process and run in any order, so a record left naming the
// strings of a reset table, or the weapons of an unloaded zone, is released or read by a
// later test as if it were its own.
#include <cstring>

#include "collision/cm_world_sectors.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_hit_locations.h"
#include "game/world/g_services.h"
#include "physics/phys_services.h"
#include "script/scr_string.h"
#include "server/sv_local.h"

// Empties the weapon registry, its entries too: clearing it only drops the count, and a later
// test's weapon index would still find the weapons of a zone that is gone.
inline void QzTest_ForgetWeapons() {
  BG_ClearWeaponRegistry();
  for (int32_t i = 0; i < MAX_WEAPONS; ++i) {
    bg_weaponRegistry.completeDefs[i] = nullptr;
    bg_weaponRegistry.defs[i] = nullptr;
  }
}

// Empties the world sectors and every entity's link into them: clearing the sectors alone
// leaves an earlier test's entity link naming a sector, and an entity of that number linked
// later is then missing from the sectors (traces go through it).
inline void QzTest_ClearWorldSectors() {
  CM_ClearWorldSectors();
  for (uint32_t e = 0; e < CM_SECTOR_LINK_COUNT; ++e) *CM_GetSectorLink(e) = SectorLink{};
}

// Resets the script string table after forgetting, without releasing, the string ids that the
// server's configstrings and the hit-location names keep: they name the table being reset.
inline void QzTest_FreshScriptStrings() {
  std::memset(sv.configstrings, 0, sizeof(sv.configstrings));
  sv.emptyMarker = 0;
  G_FreeHitLocationTable();
  ScrStr_InitTable();
}

// Registers the settings that a game start and its frames read through setting pointers, as
// start-up does: an earlier test's registry reset may have left those pointers naming slots
// that other settings took since (a frame would read, say, a physics step count of millions).
inline void QzTest_RegisterGameSettings() {
  G_RegisterServerDvars();
  Phys_RegisterDvars();
}
