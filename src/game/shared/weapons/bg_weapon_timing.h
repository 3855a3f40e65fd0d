/*
 * Answers how long a weapon's actions last, working each time out afresh from the weapon's
 * definition records and its attachments. The `dual` flag selects a second set of times, which
 * attachment animation entries do not touch. Fire and melee times are further multiplied by
 * attachment scales, then by a game mode scale for firing or a perk for melee. The counted reload
 * combines the start, add and end times with the player's current ammo. No state is kept between
 * calls, so they may come in any order.
 */
#pragma once
// Weapon timings: state, fire, reload and melee times in milliseconds.
#include <cstdint>

struct PlayerState;

// Times that an attachment's animation entry can replace (normal set only).
int32_t BG_GetWeaponRechamberTime(uint32_t weapon, bool alt, bool dual);
int32_t BG_GetWeaponReloadTime(uint32_t weapon, bool alt, bool dual);
int32_t BG_GetWeaponReloadEmptyTime(uint32_t weapon, bool alt, bool dual);
int32_t BG_GetWeaponReloadStartTime(uint32_t weapon, bool alt, bool dual);
int32_t BG_GetWeaponReloadEndTime(uint32_t weapon, bool alt, bool dual);
int32_t BG_GetWeaponRaiseTime(uint32_t weapon, bool alt, bool dual);
int32_t BG_GetWeaponFirstRaiseTime(uint32_t weapon, bool alt, bool dual);
int32_t BG_GetWeaponDropTime(uint32_t weapon, bool alt, bool dual);
int32_t BG_GetWeaponAltRaiseTime(const PlayerState* ps, uint32_t weapon, bool alt, bool dual);
int32_t BG_GetWeaponAltDropTime(uint32_t weapon, bool alt, bool dual);
int32_t BG_GetWeaponQuickRaiseTime(uint32_t weapon, bool alt, bool dual);
int32_t BG_GetWeaponQuickDropTime(uint32_t weapon, bool alt, bool dual);
int32_t BG_GetWeaponEmptyRaiseTime(uint32_t weapon, bool alt, bool dual);
int32_t BG_GetWeaponEmptyDropTime(uint32_t weapon, bool alt, bool dual);
int32_t BG_GetWeaponSprintInTime(uint32_t weapon, bool alt, bool dual);
int32_t BG_GetWeaponSprintOutTime(uint32_t weapon, bool alt, bool dual);
int32_t BG_GetWeaponFlinchInTime(uint32_t weapon, bool alt, bool dual);
int32_t BG_GetWeaponFlinchOutTime(uint32_t weapon, bool alt, bool dual);
int32_t BG_GetWeaponHitReactionTime(uint32_t weapon, bool alt, bool dual);
int32_t BG_GetWeaponSlideInTime(uint32_t weapon, bool alt, bool dual);
int32_t BG_GetWeaponSlideOutTime(uint32_t weapon, bool alt, bool dual);

int32_t BG_GetWeaponRechamberTimeB(uint32_t weapon, bool alt, bool dual);
int32_t BG_GetWeaponRechamberEjectTime(uint32_t weapon, bool alt, bool dual);

int32_t BG_GetWeaponReloadAddTime(uint32_t weapon, bool alt, bool dual);
int32_t BG_GetWeaponReloadEmptyAddTime(uint32_t weapon, bool alt, bool dual);
int32_t BG_GetWeaponReloadStartAddTime(uint32_t weapon, bool alt, bool dual);
// The result depends on the rounds in the clip and in reserve at the moment of the call, so it
// shrinks as the clip fills.
int32_t BG_GetCountedReloadTime(const PlayerState* ps, uint32_t weapon, bool alt);

int32_t BG_GetWeaponFireTime(const PlayerState* ps, uint32_t weapon, bool alt, bool dual, int32_t* fireTime,
                             int32_t* fireDelay);
void BG_GetWeaponAnimFireTime(uint32_t weapon, bool alt, bool dual, int32_t slot, int32_t* time, int32_t* fireDelay);
float BG_GetWeaponBurstCooldown(uint32_t weapon, bool alt);
// Melee and lunge times take the weapon from the player state's current weapon, not from an
// argument.
void BG_GetWeaponMeleeTimes(const PlayerState* ps, bool alt, bool dual, int32_t* time, int32_t* delay);
void BG_GetWeaponLungeTimes(const PlayerState* ps, bool alt, bool dual, int32_t* time, int32_t* delay, int32_t slot);
