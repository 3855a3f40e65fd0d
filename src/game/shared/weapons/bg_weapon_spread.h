/*
 * Offers the spread as limits and a position: the hip minimum and maximum and the aimed spread are
 * worked out on request, while the scale is kept in PlayerState and moved on by
 * BG_UpdateSpreadScale with each step's time.
 */
#pragma once
// The hip and aimed spread of a weapon and the player's aim spread scale.
#include <cstdint>

struct PlayerMoveContext;
struct PlayerMoveLocals;
struct PlayerState;

struct WeaponHipSpreadValues {
  float standMin, standMax, crouchMin, crouchMax, proneMin, proneMax;
  float decayRate, proneDecay, crouchDecay, turnAdd, moveAdd;
};

void BG_GetWeaponHipSpreadValues(uint32_t weapon, bool alt, WeaponHipSpreadValues* out);
void BG_GetWeaponHipSpreadStances(uint32_t weapon, bool alt, float* standMin, float* standMax, float* crouchMin,
                                  float* crouchMax, float* proneMin, float* proneMax);
void BG_GetWeaponHipSpreadByStance(const PlayerState* ps, uint32_t weapon, float* min, float* max);
float BG_GetWeaponAdsSpread(const PlayerState* ps, uint32_t weapon, bool alt);
void BG_UpdateSpreadScale(PlayerMoveContext* pm, PlayerMoveLocals* pml);
