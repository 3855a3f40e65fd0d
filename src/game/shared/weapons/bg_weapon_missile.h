#pragma once
// Missile values of a weapon definition that the missile code reads.
#include <cstdint>

// The fuse runs from the cooked timer and survives sticking.
bool BG_WeaponTimedDetonation(uint32_t weapon, bool alt);
// Thrown grenades of the weapon spin.
bool BG_WeaponSpinsWhenThrown(uint32_t weapon, bool alt);
