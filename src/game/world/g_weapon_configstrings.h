#pragma once
// The weapon count and weapon names that clients read from configstrings, written at the end
// of game start.
#include <cstdint>

constexpr int32_t CS_WEAPON_COUNT = 3433;

void G_SetWeaponCountConfigstring();
// Weapon n's name goes to the weapon family's slot n, except slots that hold net-constant
// strings.
void G_SetWeaponNameConfigstrings();
