#pragma once
// Aiming down sights, breath and sight toggles, with the sight and sway accessors they read.
#include <cstdint>

struct PlayerMoveContext;
struct PlayerMoveLocals;
struct PlayerState;

bool BG_AdsAllowed(PlayerMoveContext* pm);
void BG_UpdateAdsFlag(PlayerMoveContext* pm);
void BG_UpdateAdsFraction(PlayerMoveContext* pm, int32_t msec);
void BG_ResetAds(PlayerState* ps);
bool BG_CanProneInterruptWeapon(PlayerState* ps);
void BG_UpdateBreath(PlayerMoveContext* pm, int32_t msec, float frametime);
void BG_UpdateSwayTime(PlayerState* ps, float frametime);
void BG_AccumulateSwayTime(PlayerState* ps, float frametime, int32_t* accumulator);
float BG_GetSwaySpeed(const PlayerState* ps);
void BG_ToggleAttachmentSight(PlayerMoveContext* pm);
void BG_ToggleSight(PlayerMoveContext* pm);
void BG_CycleVariableZoom(PlayerMoveContext* pm);
int32_t BG_GetMaxBreathTime(const PlayerState* ps);

// Sight toggles of a weapon.
bool BG_WeaponHasSightToggle(uint32_t weapon, bool alt);
bool BG_GetWeaponSightToggleFlag(const PlayerState* ps, uint32_t weapon, bool alt);
int32_t BG_WeaponMeleeWhileAimed(const PlayerState* ps);
bool BG_SightToggleActive(uint32_t weapon, const PlayerState* ps);
// The field of view of a held weapon's variable zoom level; 0 without a variable zoom.
float BG_GetVariableZoomFov(const PlayerState* ps, uint32_t weapon);

// Sight parameters and sway values.
const uint8_t* BG_GetWeaponAdsViewParams(uint32_t weapon, bool alt);
int32_t BG_WeaponScoped(const PlayerState* ps, uint32_t weapon, bool alt);
bool BG_IsAdsViewFlagActive(const PlayerState* ps);
void BG_GetWeaponSwayValues(const uint32_t* perks, uint32_t weapon, bool alt, float* hipAmplitude,
                            float* adsAmplitude, float* hipSpeed, float* adsSpeed);
void BG_GetWeaponMoveSpeedScales(uint32_t weapon, bool alt, float* a, float* b);
// The current weapon's two scales; false when no weapon is held.
bool BG_GetWeaponMoveSpeedScales(const PlayerState* ps, float* scales);
