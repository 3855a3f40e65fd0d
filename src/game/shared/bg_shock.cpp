// Loading a shellshock file into the shock settings, and the settings into parameters.
#include "game/shared/bg_shock.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/dvar.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_shock_dvars.h"

namespace {

// Turns a shellshock kind's text file into settings, and those settings into a parameter record.
// BG_LoadShockFile writes the file's values into the settings behind bg_shockDvars, and
// BG_ShockParamsFromDvars reads whatever they hold at that moment, so each load must be converted
// before the next one overwrites the same shared settings. BG_RegisterShockDvars has to run before
// both, because the pointers are followed without a null test. Times go from seconds to rounded
// milliseconds, 0.4 becoming 400.
int32_t Msec(float seconds) { return static_cast<int32_t>(std::floor(seconds * 1000.0f + 0.5f)); }
// Keeps a time at 1 ms or more, so a setting of 0 seconds gives 1 and not 0.
int32_t MsecAtLeast(float seconds) { return Msec(seconds < 0.001f ? 0.001f : seconds); }

float F(ShockDvar d) { return bg_shockDvars[d]->current.value; }
bool B(ShockDvar d) { return bg_shockDvars[d]->current.enabled; }

// Copied with a terminator: an alias of the field's full size is cut by one character.
void CopyText(char* out, size_t size, const char* text) {
  std::snprintf(out, size, "%s", text ? text : "");
}

}  // namespace

int32_t BG_LoadShockFile(const char* shockName) {
  char path[64];
  std::snprintf(path, sizeof(path), "shock/%s.shock", shockName);
  // Raw files come through the shared rules' reader, the zones' raw files unless replaced.
  const char* text = BG_AnimReadRawFile(path);
  if (!text) {
    // The path is rewritten too, since it is passed on below with the text and must name the file
    // really read.
    std::snprintf(path, sizeof(path), "shock/default.shock");
    text = BG_AnimReadRawFile(path);
    if (!text) return 0;
  }
  const char* names[BG_SHOCK_DVAR_COUNT];
  for (int32_t i = 0; i < BG_SHOCK_DVAR_COUNT; ++i) names[i] = bg_shockDvars[i]->name;
  return Dvar_SetListFromText(names, BG_SHOCK_DVAR_COUNT, text, path) ? 1 : 0;
}

void BG_ShockParamsFromDvars(ShellshockParams* p) {
  std::memset(p, 0, sizeof(*p));
  p->screenBlurFadeTime = MsecAtLeast(F(SHOCK_SCREEN_BLUR_BLEND_FADE_TIME));
  p->screenBlurBlendTime = MsecAtLeast(F(SHOCK_SCREEN_BLUR_BLEND_TIME));
  p->screenFlashWhiteFadeTime = Msec(F(SHOCK_SCREEN_FLASH_WHITE_FADE_TIME));
  p->screenFlashShotFadeTime = Msec(F(SHOCK_SCREEN_FLASH_SHOT_FADE_TIME));
  p->screenType = bg_shockDvars[SHOCK_SCREEN_TYPE]->current.integer;
  p->screenFixedTime = 3000;
  float period = F(SHOCK_VIEW_KICK_PERIOD);
  if (period < 0.001f) period = 0.001f;
  // Cycles per millisecond: a period of 0.75 s gives about 0.00133. The clamp above prevents a
  // division by zero and limits the rate to 1.
  p->viewKickRate = 0.001f / period;
  p->viewKickRadius = F(SHOCK_VIEW_KICK_RADIUS);
  p->soundEnabled = B(SHOCK_SOUND) ? 1 : 0;
  const ShockDvar aliases[4] = {SHOCK_SOUND_LOOP, SHOCK_SOUND_LOOP_SILENT, SHOCK_SOUND_END, SHOCK_SOUND_END_ABORT};
  for (int32_t i = 0; i < 4; ++i)
    CopyText(p->soundAliases[i], SHOCK_ALIAS_SIZE, bg_shockDvars[aliases[i]]->current.string);
  p->soundFadeInTime = MsecAtLeast(F(SHOCK_SOUND_FADE_IN_TIME));
  p->soundFadeOutTime = MsecAtLeast(F(SHOCK_SOUND_FADE_OUT_TIME));
  p->soundDryLevel = F(SHOCK_SOUND_DRY_LEVEL);
  p->soundWetLevel = F(SHOCK_SOUND_WET_LEVEL);
  // The longest room name, "carpetedhallway", has 15 characters and just fits the 16 bytes with
  // its terminator.
  CopyText(p->soundRoomType, sizeof(p->soundRoomType), Dvar_EnumToString(bg_shockDvars[SHOCK_SOUND_ROOM_TYPE]));
  p->soundModEndDelay = Msec(F(SHOCK_SOUND_MOD_END_DELAY));
  p->soundLoopFadeTime = MsecAtLeast(F(SHOCK_SOUND_LOOP_FADE_TIME));
  // Plain Msec, because this delay may be negative: -3 seconds must stay -3000 and not be raised
  // to 1.
  p->soundLoopEndDelay = Msec(F(SHOCK_SOUND_LOOP_END_DELAY));
  p->lookControl = B(SHOCK_LOOK_CONTROL) ? 1 : 0;
  p->lookControlFadeTime = Msec(F(SHOCK_LOOK_CONTROL_FADE_TIME));
  p->lookControlSensitivityScale = F(SHOCK_LOOK_CONTROL_SENSITIVITY_SCALE);
  p->lookControlMaxPitchSpeed = F(SHOCK_LOOK_CONTROL_MAX_PITCH_SPEED);
  p->lookControlMaxYawSpeed = F(SHOCK_LOOK_CONTROL_MAX_YAW_SPEED);
  p->movement = B(SHOCK_MOVEMENT) ? 1 : 0;
}
