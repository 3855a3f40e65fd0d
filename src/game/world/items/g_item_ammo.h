#pragma once
// Ammunition given to players and agents: grants that fill the clips first and respect the
// weapon's cap, its shared cap and dual wielding, and refills to the weapon's maximum.
#include <cstdint>

struct PlayerState;

// The ammunition actually added (at least 0).
int32_t G_GivePlayerAmmo(PlayerState* ps, uint32_t weapon, bool alt, int32_t amount, bool fillClips);
void G_FillPlayerClipFromStock(PlayerState* ps, uint32_t weapon, bool alt);
// What is missing to the weapon's maximum; 0 or negative when nothing is.
int32_t G_GetPlayerAmmoNeeded(const PlayerState* ps, uint32_t weapon, bool alt);
// Fills the weapon and its alt mode; the result of the last grant.
int32_t G_RefillPlayerWeaponAmmo(PlayerState* ps, uint32_t weapon, bool stockOnly);
