#pragma once
// Aim accessors the weapon step reads: the ADS transition rates and thresholds, the kick
// factors, the hip spread a shot adds, and the offhand, grenade and detonator values of a
// definition.
#include <cstdint>

#include "game/shared/weapons/bg_weapon_records.h"

struct PlayerState;

// Mode-block values (the attachments' mode blocks and mode scale apply).
void BG_GetWeaponAdsTransitionRates(const PlayerState* ps, uint32_t weapon, bool alt, float* inRate, float* outRate);
int32_t BG_GetWeaponReloadAdsTime(const PlayerState* ps, uint32_t weapon, bool alt);
float BG_GetWeaponAdsFireThreshold(const PlayerState* ps, uint32_t weapon, bool alt);
bool BG_WeaponAdsFireReady(const PlayerState* ps);
// The view kick group and its scale apply.
int32_t BG_GetWeaponAdsKickFactor(uint32_t weapon, bool alt);
int32_t BG_GetWeaponHipKickFactor(uint32_t weapon, bool alt);
// The hip spread group and its scale apply.
float BG_GetWeaponHipSpreadFireAdd(uint32_t weapon, bool alt);

inline bool BG_IsFullyAds(const PlayerState* ps);
inline bool BG_IsHoldingBreath(const PlayerState* ps);

// Definition values read as they stand (mode rule only).
int32_t BG_GetWeaponPlayerAnimType(uint32_t weapon, bool alt);
int32_t BG_GetWeaponFuseTime(uint32_t weapon, bool alt);
int32_t BG_GetWeaponOffhandPrepareTime(uint32_t weapon, bool alt);
int32_t BG_GetWeaponOffhandHoldTime(uint32_t weapon, bool alt);
int32_t BG_GetWeaponPrimedHoldTime(uint32_t weapon, bool alt);
void BG_GetWeaponDetonateTimes(uint32_t weapon, bool alt, int32_t* time, int32_t* delay);
bool BG_WeaponHasActionFlag(uint32_t weapon, bool alt, wd::ActionFlag flag);

#include "game/shared/player_state.h"
inline bool BG_IsFullyAds(const PlayerState* ps) { return ps->adsFraction == 1.0f; }
inline bool BG_IsHoldingBreath(const PlayerState* ps) { return ps->breathHeldTime > 0; }
