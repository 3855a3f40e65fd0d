#pragma once
// The kick a shot gives to the view and to the gun, its recovery, and the sway spring values.
#include <cstdint>

struct PlayerState;

float BG_GetWeaponAdsKickPercent(uint32_t weapon, bool alt);
float BG_GetWeaponHipKickPercent(uint32_t weapon, bool alt);
// Hip accel, max speed, damping, friction, then the aimed four.
void BG_GetWeaponSpringValues(uint32_t weapon, bool alt, float out[8]);
float BG_GetGunKickRecoveryAds(uint32_t weapon, bool alt);
float BG_GetGunKickRecoveryHip(uint32_t weapon, bool alt);
void BG_ApplyWeaponKick(const PlayerState* ps, float* viewDelta, float* gunAngles, uint32_t* seed, int32_t hand);
void BG_UpdateGunKickRecovery(const PlayerState* ps, int32_t msec, float* velocity, float* angles);
