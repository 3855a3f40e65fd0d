#pragma once
// The sun colour, intensity and direction last set by scripted sun events; the event code reads
// them back to start its next transition from the current value.
#include <cstdint>

void R_SetSunOverrideColor(const float* colour);
void R_SetSunOverrideIntensity(float intensity);
void R_SetSunOverrideDirection(const float* direction, bool transition);
bool R_GetSunOverrideColor(float* colour);
bool R_GetSunOverrideIntensity(float* intensity);
bool R_GetSunOverrideDirection(int32_t time, float* direction);
// Start-up: nothing set.
void R_ClearSunOverride();
