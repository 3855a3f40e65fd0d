#pragma once
// Values of the aim mode that an attachment's mode block replaces (the mode-block rule).
#include <cstdint>

struct PlayerState;

float BG_GetWeaponFireTimeScale(const PlayerState* ps, uint32_t weapon, bool alt);
float BG_GetWeaponRangeScale(const PlayerState* ps, uint32_t weapon, bool alt);
// The two portions of the aiming movement over which the view's aimed effects ramp in.
void BG_GetWeaponModeValuePair(const PlayerState* ps, uint32_t weapon, bool alt, float* a, float* b);
// The field of view while aimed.
float BG_GetWeaponAdsZoomFov(const PlayerState* ps, uint32_t weapon, bool alt);
// How strongly the weapon bobs with the step while aimed.
float BG_GetWeaponAdsBobScale(const PlayerState* ps, uint32_t weapon, bool alt);
// Times adsFraction, added to the pitch of the weapon's view offset.
float BG_GetWeaponAdsViewOffsetScale(const PlayerState* ps, uint32_t weapon, bool alt);
