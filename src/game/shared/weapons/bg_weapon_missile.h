#pragma once
// Missile values of a weapon definition that the missile code reads. Like the projectile
// values, they are read as in the alternate mode when the packed weapon carries an alt-mode
// attachment, so an underbarrel launcher's projectile follows its own definition.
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
// The largest steering acceleration of a guided missile (units/s^2).
float BG_GetWeaponSteeringAcceleration(uint32_t weapon, bool alt);
// 0..6: which surfaces the missile sticks to or rests on.
int32_t BG_GetWeaponStickiness(uint32_t weapon, bool alt);
bool BG_WeaponSticksToPlayers(uint32_t weapon, bool alt);
bool BG_WeaponSticksToVehicles(uint32_t weapon, bool alt);
bool BG_WeaponSticksToTurrets(uint32_t weapon, bool alt);
// A resting grenade's spin changes on the roll axis instead of pitch.
bool BG_WeaponRandomStickAxis(uint32_t weapon, bool alt);
// Rolling grenade physics instead of plain bouncing.
bool BG_WeaponRolls(uint32_t weapon, bool alt);
// A larger blast-point offset and extra damage flags on riot shields.
bool BG_WeaponShieldImpactBonus(uint32_t weapon, bool alt);
// Glass breaks at any missile speed.
bool BG_WeaponAlwaysBreaksGlass(uint32_t weapon, bool alt);
// The velocity factors along and across a surface of the type (0..31); 0 without a table.
float BG_GetWeaponParallelBounce(uint32_t weapon, bool alt, int32_t surfaceType);
float BG_GetWeaponPerpendicularBounce(uint32_t weapon, bool alt, int32_t surfaceType);
// A bullet's chance (0..1) to ricochet off a riot shield.
float BG_GetWeaponRicochetChance(uint32_t weapon, bool alt);
int32_t BG_GetWeaponFlashInnerRadius(uint32_t weapon, bool alt);
