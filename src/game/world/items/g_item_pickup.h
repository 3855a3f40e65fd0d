#pragma once
// Weapon and ammo pickup from weapon items and thrown weapons: by touch the ammunition, by use
// the weapon itself.
#include <cstddef>
#include <cstdint>

struct gentity;

// Touch callback of the item rows: arms the item and picks it up.
void G_ItemTouch(gentity* item, gentity* other, int32_t ammoOnly);
void G_PickupWeaponItem(gentity* item, gentity* other, bool ammoOnly);
bool G_PickupAmmo(gentity* item, gentity* player, uint32_t weapon, int32_t* event);
bool G_TakeItemAmmo(gentity* item, gentity* player, bool holds, int32_t* event, bool quiet);
bool G_PickupWeapon(gentity* item, gentity* player, uint32_t weapon, int32_t* event);
bool G_GiveItemWeapon(gentity* item, gentity* player, uint32_t weapon, gentity** dropped);
void G_TransferItemAmmo(gentity* item, gentity* player);
void G_SendAmmoPickupMessage(gentity* player, uint32_t weapon);
// The player's name as the game log line carries it: no colour codes, separators or breaks.
void G_PickupLogName(const gentity* player, char* out, size_t size);
