#pragma once
// Missile values of a weapon definition that the missile code reads.
#include <cstdint>

// The fuse runs from the cooked timer and survives sticking.
bool BG_WeaponTimedDetonation(uint32_t weapon, bool alt);
// Thrown grenades of the weapon spin.
bool BG_WeaponSpinsWhenThrown(uint32_t weapon, bool alt);
// Seconds a rocket takes to reach its projectile speed.
float BG_GetWeaponAccelerationTime(uint32_t weapon, bool alt);
// The random drift acceleration chosen at launch.
float BG_GetWeaponDriftAcceleration(uint32_t weapon, bool alt);
// 0 none, 1 and 2 lateral homing, 3 top attack.
int32_t BG_GetWeaponGuidanceType(uint32_t weapon, bool alt);
