/*
 * Declares questions about a packed weapon value. Nearly all take an alt flag for the mode being
 * asked about; BG_WeaponHasAkimbo and BG_GetExtendedMagRounds go by the packed value alone. Three
 * take the player state as well, and BG_WeaponCanHoldBreath takes nothing else.
 */
#pragma once
// What kind of weapon a packed value is, and its boolean traits with attachments applied.
#include <cstdint>

#include "game/shared/weapons/bg_weapon_registry.h"
#include "script/scr_string.h"

WeaponType BG_GetWeaponType(uint32_t weapon, bool alt);
WeaponClass BG_GetWeaponClass(uint32_t weapon, bool alt);
WeaponFireType BG_GetWeaponFireType(uint32_t weapon, bool alt);
// A true answer rules out a lunge: BG_CanLunge tests it first, so a shield's melee is a swing.
bool BG_IsWeaponRiotShield(uint32_t weapon, bool alt);
// BG_UpdateWeaponModelParts hides "tag_tip" on the weapon model when this holds for alt false.
bool BG_WeaponIsSilenced(uint32_t weapon, bool alt);
// The muzzle tag: "tag_flash_silenced" for a silenced weapon while useTagFlashSilenced is on.
ScrStringId BG_GetWeaponFlashTag(uint32_t weapon, bool alt);
bool BG_WeaponHasHeartbeatSensor(uint32_t weapon, bool alt);
bool BG_WeaponHasAkimbo(uint32_t weapon);
int32_t BG_GetExtendedMagRounds(uint32_t weapon);

// From here the traits come back as a byte, so test them against zero.
uint8_t BG_WeaponAllowsFastReload(uint32_t weapon, bool alt);
uint8_t BG_WeaponFiresRifleBullets(uint32_t weapon, bool alt);
uint8_t BG_WeaponBulletImpactFlag(uint32_t weapon, bool alt);
uint8_t BG_WeaponNeedsRechamber(uint32_t weapon, bool alt);
uint8_t BG_WeaponUsesAds(uint32_t weapon, bool alt);
uint8_t BG_WeaponWaitsForAds(uint32_t weapon, bool alt);
uint8_t BG_WeaponAdsWhileRechambering(uint32_t weapon, bool alt);
uint8_t BG_WeaponAdsNeedsAmmo(uint32_t weapon, bool alt);
uint8_t BG_WeaponHasVariableZoom(uint32_t weapon, bool alt);
uint8_t BG_WeaponReloadsWholeAdds(uint32_t weapon, bool alt);
uint8_t BG_WeaponSegmentedReload(uint32_t weapon, bool alt);
uint8_t BG_WeaponCountedReload(uint32_t weapon, bool alt);

int32_t BG_WeaponCanHoldBreath(const PlayerState* ps);
bool BG_WeaponAltAnimSelect(const PlayerState* ps, uint32_t weapon, bool alt);
bool BG_WeaponBlocksProne(uint32_t weapon, bool alt);
bool BG_WeaponHasAttachmentSightToggle(const PlayerState* ps, uint32_t weapon, bool alt);
