#pragma once
// Shellshock kinds: a text file per kind sets the bg_shock_* settings, which are then turned
// into the parameters kept in the kind's shock slot.
#include <cstdint>

constexpr int32_t SHOCK_ALIAS_SIZE = 64;

struct ShellshockParams {
  int32_t screenBlurFadeTime;  // ms
  int32_t screenBlurBlendTime;
  int32_t screenFlashWhiteFadeTime;
  int32_t screenFlashShotFadeTime;
  int32_t screenType;  // 0 blurred, 1 flashed, 2 none
  int32_t screenFixedTime;
  float viewKickRate;
  float viewKickRadius;
  uint8_t soundEnabled;
  char soundAliases[4][SHOCK_ALIAS_SIZE];  // loop, loop silent, end, end abort
  int32_t soundFadeInTime;
  int32_t soundFadeOutTime;
  float soundDryLevel;
  float soundWetLevel;
  char soundRoomType[16];
  int32_t soundModEndDelay;
  int32_t soundLoopFadeTime;
  int32_t soundLoopEndDelay;
  uint8_t lookControl;
  int32_t lookControlFadeTime;
  float lookControlSensitivityScale;
  float lookControlMaxPitchSpeed;
  float lookControlMaxYawSpeed;
  uint8_t movement;
};

// 1 when the kind's file (or "shock/default.shock") set all 27 settings, else 0.
int32_t BG_LoadShockFile(const char* shockName);
void BG_ShockParamsFromDvars(ShellshockParams* params);
