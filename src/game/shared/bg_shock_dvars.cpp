// The shellshock settings.
#include "game/shared/bg_shock_dvars.h"

#include <cfloat>

// Creates the shellshock settings and keeps a pointer to each in an array indexed by ShockDvar,
// through which the loader and the parameter conversion reach them. BG_RegisterShockDvars walks
// the enum from 0 upward and, for each index, either defines one of the two enumerated settings
// directly or finds the matching row in a table of numbers, texts or switches. The enum alone
// decides the order, so table rows may stand in any sequence. Registration must come before any
// use of the array, whose entries are null until then.
const Dvar* bg_shockDvars[BG_SHOCK_DVAR_COUNT];

// Two enumerations, 18 numbers, 4 texts and 3 switches make up the 27 settings. A new ShockDvar
// needs exactly one row or branch here: without one its pointer stays null, and BG_LoadShockFile
// reads the name through every pointer.
void BG_RegisterShockDvars() {
  constexpr uint32_t kFlags = 0x10004;
  // The position in the list is the setting's integer value, which BG_ShockParamsFromDvars copies
  // unchanged into screenType, so reordering the names changes what the stored number means. The
  // null pointer ends the list.
  static const char* const kScreenTypes[] = {"blurred", "flashed", "none", nullptr};
  // This setting reaches the parameters as its name and not as its number, so a new name must fit
  // soundRoomType, 15 characters at most.
  static const char* const kRoomTypes[] = {
      "generic",    "paddedcell", "room",   "bathroom",   "livingroom",   "stoneroom", "auditorium",
      "concerthall", "cave",      "arena",  "hangar",     "carpetedhallway", "hallway", "stonecorridor",
      "alley",      "forest",     "city",   "mountains",  "quarry",       "plain",     "parkinglot",
      "sewerpipe",  "underwater", "drugged", "dizzy",     "psychotic",    nullptr};
  // A float setting with its default and its allowed range, in the unit the shock file uses; the
  // time values are seconds.
  struct Number {
    ShockDvar at;
    const char* name;
    float value, min, max;
    const char* description;
  };
  // The two sound delays have negative minimums because they are offsets from the end of the
  // shock: the loop's default of -3 lies three seconds before it. FLT_MAX leaves the two turning
  // speeds without a practical upper limit, and the 0.001 minimum of the look control fade equals
  // one millisecond.
  static const Number kNumbers[] = {
      {SHOCK_SCREEN_BLUR_BLEND_TIME, "bg_shock_screenBlurBlendTime", 0.4f, 0.0f, 10.0f,
       "The amount of time in seconds for the shellshock effect to blend"},
      {SHOCK_SCREEN_BLUR_BLEND_FADE_TIME, "bg_shock_screenBlurBlendFadeTime", 1.0f, 0.0f, 1000.0f,
       "The amount of time in seconds for the shellshock effect to fade"},
      {SHOCK_SCREEN_FLASH_WHITE_FADE_TIME, "bg_shock_screenFlashWhiteFadeTime", 1.0f, 0.0f, 1000.0f,
       "In seconds, how soon from the end of the effect to start blending out the whiteout layer."},
      {SHOCK_SCREEN_FLASH_SHOT_FADE_TIME, "bg_shock_screenFlashShotFadeTime", 1.0f, 0.0f, 1000.0f,
       "In seconds, how soon from the end of the effect to start blending out the screengrab layer."},
      {SHOCK_VIEW_KICK_PERIOD, "bg_shock_viewKickPeriod", 0.75f, 0.0f, 1000.0f,
       "The period of the shellshock view kick effect"},
      {SHOCK_VIEW_KICK_RADIUS, "bg_shock_viewKickRadius", 0.05f, 0.0f, 1.0f, "Shell shock kick radius"},
      {SHOCK_VIEW_KICK_FADE_TIME, "bg_shock_viewKickFadeTime", 3.0f, 0.0f, 1000.0f,
       "The time for the shellshock kick effect to fade"},
      {SHOCK_SOUND_FADE_IN_TIME, "bg_shock_soundFadeInTime", 0.25f, 0.0f, 1000.0f,
       "Shell shock sound fade in time in seconds"},
      {SHOCK_SOUND_FADE_OUT_TIME, "bg_shock_soundFadeOutTime", 2.5f, 0.0f, 1000.0f,
       "Shell shock sound fade out time in seconds"},
      {SHOCK_SOUND_LOOP_FADE_TIME, "bg_shock_soundLoopFadeTime", 1.5f, 0.0f, 1000.0f,
       "Shell shock sound loop fade time in seconds"},
      {SHOCK_SOUND_LOOP_END_DELAY, "bg_shock_soundLoopEndDelay", -3.0f, -10.0f, 1000.0f,
       "Sound loop end offset time from the end of the shellshock in seconds"},
      {SHOCK_SOUND_DRY_LEVEL, "bg_shock_soundDryLevel", 1.0f, 0.0f, 1.0f, "Shell shock sound dry level"},
      {SHOCK_SOUND_WET_LEVEL, "bg_shock_soundWetLevel", 0.5f, 0.0f, 1.0f, "Shell shock sound wet level"},
      {SHOCK_SOUND_MOD_END_DELAY, "bg_shock_soundModEndDelay", 2.0f, -1000.0f, 1000.0f,
       "The delay from the end of the shell shock to the end of the sound modification"},
      {SHOCK_LOOK_CONTROL_MAX_PITCH_SPEED, "bg_shock_lookControl_maxpitchspeed", 90.0f, 0.0f, FLT_MAX,
       "Maximum pitch movement rate while shellshocked in degrees per second"},
      {SHOCK_LOOK_CONTROL_MAX_YAW_SPEED, "bg_shock_lookControl_maxyawspeed", 90.0f, 0.0f, FLT_MAX,
       "Maximum yaw movement rate while shell shocked in degrees per second"},
      {SHOCK_LOOK_CONTROL_SENSITIVITY_SCALE, "bg_shock_lookControl_mousesensitivityscale", 0.5f, 0.0f, 2.0f,
       "Sensitivity scale to apply to a shellshocked player"},
      {SHOCK_LOOK_CONTROL_FADE_TIME, "bg_shock_lookControl_fadeTime", 2.0f, 0.001f, 1000.0f,
       "The time for the shellshock player control to fade in seconds"},
  };
  // A string setting; its value is the default sound alias.
  struct Text {
    ShockDvar at;
    const char* name;
    const char* value;
    const char* description;
  };
  static const Text kTexts[] = {
      {SHOCK_SOUND_LOOP, "bg_shock_soundLoop", "shellshock_loop", "Shellshock loop alias"},
      {SHOCK_SOUND_LOOP_SILENT, "bg_shock_soundLoopSilent", "shellshock_loop_silent",
       "The sound that gets blended with the shellshock loop alias"},
      {SHOCK_SOUND_END, "bg_shock_soundEnd", "shellshock_end", "Shellshock end sound alias"},
      {SHOCK_SOUND_END_ABORT, "bg_shock_soundEndAbort", "shellshock_end_abort", "Shellshock aborted end sound alias"},
  };
  // An on/off setting. It has no default column because all rows start out enabled.
  struct Switch {
    ShockDvar at;
    const char* name;
    const char* description;
  };
  static const Switch kSwitches[] = {
      {SHOCK_SOUND, "bg_shock_sound", "Play shell shock sound"},
      {SHOCK_LOOK_CONTROL, "bg_shock_lookControl", "Alter player control during shellshock"},
      {SHOCK_MOVEMENT, "bg_shock_movement", "Affect player's movement speed duringi shellshock"},
  };

  // In the loader's order, which is also the order of registration.
  for (int32_t i = 0; i < BG_SHOCK_DVAR_COUNT; ++i) {
    const ShockDvar at = static_cast<ShockDvar>(i);
    // A reference to the array slot, so that the assignments below store the new pointer in
    // bg_shockDvars itself.
    const Dvar*& dvar = bg_shockDvars[i];
    if (at == SHOCK_SCREEN_TYPE) {
      dvar = Dvar_DefineEnum("bg_shock_screenType", kScreenTypes, 0, kFlags, "Shell shock screen effect type");
      continue;
    }
    if (at == SHOCK_SOUND_ROOM_TYPE) {
      dvar = Dvar_DefineEnum("bg_shock_soundRoomType", kRoomTypes, 0, kFlags, "Shell shock sound room type");
      continue;
    }
    // The three scans run one after the other without an early exit; since an index occurs in one
    // table only, a single definition is made per pass.
    for (const Number& n : kNumbers) {
      if (n.at == at) dvar = Dvar_DefineFloat(n.name, n.value, n.min, n.max, kFlags, n.description);
    }
    for (const Text& t : kTexts) {
      if (t.at == at) dvar = Dvar_DefineString(t.name, t.value, kFlags, t.description);
    }
    for (const Switch& s : kSwitches) {
      if (s.at == at) dvar = Dvar_DefineBool(s.name, true, kFlags, s.description);
    }
  }
}
