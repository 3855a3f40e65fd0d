#pragma once
// The weapon's offset from the view: the angle offset (impact dip, the sway of a scope, the
// bob) and the sway update that lags, springs, bobs and shifts the weapon with stance and
// movement.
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

// Kept by the caller between commands and copied in and out around the update.
struct WeaponViewSwayState {
  const PlayerState* ps;
  float speed;
  float frameTime;        // seconds
  float stanceSwayScale;  // moves toward the stance's sway scale
  int32_t currentTime;    // ms
  int32_t dipStartTime;   // ms, 0 none
  float dipPitch, dipRoll;
  float smoothedAngles[3];
  float smoothedPosition[3];
  float springAngles[3];    // pitch, yaw, roll; roll is carried but never integrated
  float springVelocity[3];
  float angleLag[2];        // pitch, yaw
  float carried[2];         // kept with the state; the update does not write them
  float positionLag[2];     // side, up
  float lastViewAngles[3];
  float bobAngles[3];
  int32_t shockStartTime, shockDuration, shockBoostLength;  // ms; the boost length is 3000
};

void BG_ComputeWeaponViewOffset(const WeaponViewOffsetInput* in, float* out);
// Steps the state; the outputs may be null. Without bob the bob angles are cleared.
void BG_UpdateWeaponViewSway(WeaponViewSwayState* state, float* anglesOut, float* positionOut, bool bob);
// The view bob curves of a step-cycle phase and amount: yaw (horizontal) and pitch (vertical);
// the eye position bobs with them too.
float BG_GetHorizontalViewBob(const PlayerState* ps, float phase, float amount);
float BG_GetVerticalViewBob(const PlayerState* ps, float phase, float amount);
float BG_GetWeaponCrouchSwayScale(uint32_t weapon, bool alt);
float BG_GetWeaponProneSwayScale(uint32_t weapon, bool alt);
void BG_GetWeaponAdsSwayRamp(uint32_t weapon, bool alt, float* start, float* length);
