#pragma once
// The player's held weapons and their slots: giving and taking weapons with their reserve
// entries, finds by ammunition key and offhand class, and the totals, caps and room of the
// ammunition a player carries.
#include <cstdint>

struct PlayerState;
struct WeaponSlotState;
struct AmmoEntry;

bool BG_GivePlayerWeapon(PlayerState* ps, uint32_t weapon);
bool BG_SetPlayerWeaponSlot(PlayerState* ps, uint32_t weapon, int32_t slot);
bool BG_TakePlayerWeapon(PlayerState* ps, uint32_t weapon);
void BG_RemovePlayerWeaponAndAmmo(PlayerState* ps, uint32_t weapon);
void BG_RemoveWeaponAmmoKey(PlayerState* ps, uint32_t weapon, bool alt);
AmmoEntry* BG_SetPlayerAmmo(PlayerState* ps, uint32_t weapon, bool alt, int32_t count);
bool BG_PlayerHasWeaponWithAmmoKey(const PlayerState* ps, uint32_t weapon, bool alt);

uint32_t BG_FindOffhandWeaponOfClass(const PlayerState* ps, int32_t offhandClass);
uint32_t BG_FindWeaponOfOffhandClass(const PlayerState* ps, int32_t offhandClass);

// The slot record of a held weapon (a weapon of 0 finds the first empty slot); null otherwise.
WeaponSlotState* BG_GetWeaponSlotState(PlayerState* ps, uint32_t weapon);
const WeaponSlotState* BG_GetWeaponSlotState(const PlayerState* ps, uint32_t weapon);
int32_t BG_WeaponSlotDualWield(const PlayerState* ps, uint32_t weapon);
// The hand's rechamber-pending byte of the held weapon's slot; 0 for weapon 0 or not held.
uint8_t BG_GetWeaponSlotByte(const PlayerState* ps, uint32_t weapon, int32_t hand);
int32_t BG_CurrentWeaponDualWield(const PlayerState* ps);
int32_t BG_PlayerActiveWeaponDualWield(const PlayerState* ps);
int32_t BG_CountPrimaryWeapons(const PlayerState* ps);
bool BG_HasTwoPrimaryWeapons(const PlayerState* ps);

bool BG_WeaponClipOnly(uint32_t weapon, bool alt);
bool BG_WeaponRefillable(uint32_t weapon, bool alt);
int32_t BG_GetPlayerTotalAmmo(const PlayerState* ps, uint32_t weapon, bool alt);
bool BG_ClipEmpty(const PlayerState* ps, int32_t hand);
bool BG_CurrentClipsEmpty(const PlayerState* ps);
int32_t BG_GetPlayerMaxAmmo(const PlayerState* ps, uint32_t weapon, bool alt, uint32_t exclude);
int32_t BG_GetPlayerAmmoRoom(const PlayerState* ps, uint32_t weapon, bool alt);
