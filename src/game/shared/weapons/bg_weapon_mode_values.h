#pragma once
// Values of the aim mode that an attachment's mode block replaces (the mode-block rule).
#include <cstdint>

struct PlayerState;

float BG_GetWeaponFireTimeScale(const PlayerState* ps, uint32_t weapon, bool alt);
float BG_GetWeaponRangeScale(const PlayerState* ps, uint32_t weapon, bool alt);
