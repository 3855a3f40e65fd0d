#pragma once
// The weapon's angle offset from the view: the impact dip, the sway of a scope, and the bob.
#include <cstdint>

struct PlayerState;

struct WeaponViewOffsetInput {
  const PlayerState* ps;
  int32_t dipStartTime;  // ms, 0 none
  int32_t currentTime;   // ms
  float dipPitch, dipRoll;
  float speed;
  float frameTime;         // seconds
  float* stanceSwayScale;  // kept by the caller between commands
};

void BG_ComputeWeaponViewOffset(const WeaponViewOffsetInput* in, float* out);
float BG_GetHorizontalViewBob(const PlayerState* ps, float phase, float amount);
float BG_GetVerticalViewBob(const PlayerState* ps, float phase, float amount);
float BG_GetWeaponCrouchSwayScale(uint32_t weapon, bool alt);
float BG_GetWeaponProneSwayScale(uint32_t weapon, bool alt);
void BG_GetWeaponAdsSwayRamp(uint32_t weapon, bool alt, float* start, float* length);
