// The shared rules' settings and the team presentation settings shared with clients.
#include "game/shared/bg_dvars.h"

#include <cfloat>

#include "core/net_dvars.h"
#include "game/shared/bg_net_dvars.h"
#include "game/shared/bg_perks.h"
#include "game/shared/bg_shock_dvars.h"
#include "renderer/backend/r_setup.h"
#include "renderer/backend/r_dvars.h"
#include "ui/cg_dvars.h"

// These pointers are null until registration. BG_RegisterDvars fills them all except
// camera_thirdPerson, which BG_RegisterTeamDvars sets.
const Dvar* bg_swingSpeed;
const Dvar* bg_idleSwingSpeed;
const Dvar* bg_torsoSwingSpeed;
const Dvar* bg_bulletExplDmgFactor;
const Dvar* bg_bulletExplRadius;
const Dvar* bg_alienBulletExplRadius;
const Dvar* player_breath_snd_lerp;
const Dvar* player_breath_snd_delay;
const Dvar* useTagFlashSilenced;
const Dvar* bg_shieldHitEncodeWidthWorld;
const Dvar* bg_shieldHitEncodeHeightWorld;
const Dvar* bg_shieldHitEncodeWidthVM;
const Dvar* bg_shieldHitEncodeHeightVM;
const Dvar* missileRemoteSteerPitchRange;
const Dvar* missileRemoteSteerPitchRate;
const Dvar* missileRemoteSteerYawRate;
const Dvar* camera_thirdPerson;
const Dvar* bg_underbarrelWeaponEnabled;

// Defines each setting with its default and limits and keeps the returned pointer for direct
// reads. It has to run before code that reads through these pointers, and it also registers the
// shock and perk settings, so a caller needs no separate call for those.
void BG_RegisterDvars() {
  // The numbers are the default, the minimum and the maximum: a rate of 0.1 that may be set from 0
  // to 1. The idle and torso rates have the same limits but their own defaults.
  bg_swingSpeed = Dvar_DefineFloat("bg_swingSpeed", 0.1f, 0.0f, 1.0f, 0x4,
                                   "The rate at which the player's legs swing around when strafing (multi-player "
                                   "only)");
  bg_idleSwingSpeed = Dvar_DefineFloat("bg_idleSwingSpeed", 0.4f, 0.0f, 1.0f, 0x4,
                                       "The rate at which the player's legs swing around when idle (multi-player "
                                       "only)");
  bg_torsoSwingSpeed = Dvar_DefineFloat("bg_torsoSwingSpeed", 0.2f, 0.0f, 1.0f, 0x4,
                                        "The rate at which the player's torso swings around when strafing "
                                        "(multi-player only)");
  // The default of 1 leaves the damage at the centre as it is; 0 removes it and 100 is the largest
  // multiplier accepted.
  bg_bulletExplDmgFactor = Dvar_DefineFloat("bg_bulletExplDmgFactor", 1.0f, 0.0f, 100.0f, 0x4,
                                            "Weapon damage multiplier that will be applied at the center of the slash "
                                            "damage area.");
  bg_bulletExplRadius = Dvar_DefineFloat("bg_bulletExplRadius", 250.0f, 0.0f, 10000.0f, 0x4,
                                         "The radius of the bullet splash damage, where the damage gradually falls "
                                         "off to 0.");
  // Aliens mode has its own radius, so changing one radius leaves the other alone. Its default of
  // 75 is well under the 250 used above.
  bg_alienBulletExplRadius = Dvar_DefineFloat(
      "bg_alienBulletExplRadius", 75.0f, 0.0f, 10000.0f, 0x4,
      "The radius of the bullet splash damage for aliens mode, where the damage gradually falls off to 0.");
  // A rate and a delay with separate limits: the delay can't go above 2, while the rate may reach
  // 100.
  player_breath_snd_lerp = Dvar_DefineFloat("player_breath_snd_lerp", 2.0f, 0.0f, 100.0f, 0x4,
                                            "The interpolation rate for the player hold breath sound");
  player_breath_snd_delay = Dvar_DefineFloat("player_breath_snd_delay", 1.0f, 0.0f, 2.0f, 0x4,
                                             "The delay before playing the breathe in sound");
  BG_RegisterShockDvars();
  useTagFlashSilenced = Dvar_DefineBool("useTagFlashSilenced", true, 0x4,
                                        "When true, silenced weapons will use \"tag_flash_silenced\" instead of "
                                        "\"tag_flash\".");
  // The two values are the ends of one range, not a width and a height. From -14 to 14 is 28
  // units, so an even split into 16 columns makes each 1.75 wide. The limits of plus and minus
  // FLT_MAX leave both ends practically free, and nothing here keeps the first below the second.
  bg_shieldHitEncodeWidthWorld = Dvar_DefineVec2(
      "bg_shieldHitEncodeWidthWorld", -14.0f, 14.0f, -FLT_MAX, FLT_MAX, 0x84,
      "The encoding range, in width, of a client's world shield.  A hit in this range is encoded into one of 16 "
      "collumns.");
  // This range is not centred on 0: -25 to 20 is 45 units, or 5.625 for each of 8 even rows.
  bg_shieldHitEncodeHeightWorld = Dvar_DefineVec2(
      "bg_shieldHitEncodeHeightWorld", -25.0f, 20.0f, -FLT_MAX, FLT_MAX, 0x84,
      "The encoding range, in height, of a client's world shield.  A hit in this range is encoded into one of 8 rows.");
  // The viewmodel shield has its own extents, so a hit encoded with the world range is decoded
  // with this one. An even split of -16 to 16 makes a column 2 units wide, against 1.75 on the
  // world shield. Changing one range without the other shifts where the mark appears relative to
  // the hit.
  bg_shieldHitEncodeWidthVM = Dvar_DefineVec2("bg_shieldHitEncodeWidthVM", -16.0f, 16.0f, -FLT_MAX, FLT_MAX, 0x84,
                                              "The decoding range, in width, of a client's viewmodel shield.");
  bg_shieldHitEncodeHeightVM = Dvar_DefineVec2("bg_shieldHitEncodeHeightVM", -10.0f, 10.0f, -FLT_MAX, FLT_MAX, 0x84,
                                               "The decoding range, in height, of a client's viewmodel shield.");
  // Again the two ends of a range, here in degrees, with -180 to 180 as the limits for either end.
  // The default starts at 1 and not 0, which keeps the missile just below the horizon, and stops
  // at 87, short of straight down.
  missileRemoteSteerPitchRange = Dvar_DefineVec2(
      "missileRemoteSteerPitchRange", 1.0f, 87.0f, -180.0f, 180.0f, 0xc4,
      "Remote-controlled missile allowed up/down range.  To keep players from steering missiles above the horizon.");
  // The minimum of 0 means that a rate can stop the steering but not reverse it.
  missileRemoteSteerPitchRate = Dvar_DefineFloat("missileRemoteSteerPitchRate", 15.0f, 0.0f, FLT_MAX, 0xc4,
                                                 "Remote-controlled missile up/down steering speed.");
  missileRemoteSteerYawRate = Dvar_DefineFloat("missileRemoteSteerYawRate", 20.0f, 0.0f, FLT_MAX, 0xc4,
                                               "Remote-controlled missile left/right steering speed.");
  BG_RegisterPerkDvars();
  // Defined with no flag bits, unlike the other settings this function defines itself.
  bg_underbarrelWeaponEnabled =
      Dvar_DefineBool("bg_underbarrelWeaponEnabled", true, 0, "Enable/disable under-barrel weapon functionality.");
  // A game start finds the networked dvars at their defaults.
  NetDvar_ResetAll();
}

// Only camera_thirdPerson keeps its pointer here. The other settings defined in this function are
// reached by name, so renaming one means changing its readers as well.
void BG_RegisterTeamDvars() {
  // One flag set for the whole team group, also handed to the HUD and light registration below, so
  // a change here reaches all of them.
  constexpr uint32_t kFlags = 0x8c;
  camera_thirdPerson = Dvar_DefineBool("camera_thirdPerson", false, kFlags, "Use third person view globally");
  // The Allies and Axis rows name a fixed side, while the My and Enemy rows depend on the viewer's
  // team. A viewer on axis gets the blue MyAxis icon and the red EnemyAllies icon.
  static const struct {
    const char* name;
    const char* value;
    const char* description;
  } kIcons[] = {
      {"g_TeamIcon_Allies", "faction_128_usmc", "Icon name for the allied scores banner"},
      {"g_TeamIcon_Axis", "faction_128_arab", "Icon name for the axis scores banner"},
      {"g_TeamIcon_Free", "", "Icon name for the scores of players with no team"},
      {"g_TeamIcon_Spectator", "", "Icon name for the scores of players who are spectators"},
      {"g_TeamIcon_MyAllies", "faction_128_usmc_blue", "Icon name for the allied scores banner when you're on allies."},
      {"g_TeamIcon_MyAxis", "faction_128_arab_blue", "Icon name for the axis scores banner when you're on axis."},
      {"g_TeamIcon_EnemyAllies", "faction_128_usmc_red", "Icon name for the allied scores banner when you're on axis."},
      {"g_TeamIcon_EnemyAxis", "faction_128_arab_red", "Icon name for the axis scores banner when you're on allies."},
  };
  for (const auto& d : kIcons) Dvar_DefineString(d.name, d.value, kFlags, d.description);
  // Components run from 0 to 1, in the order red, green, blue, alpha.
  struct Colour {
    const char* name;
    float r, g, b, a;
    const char* description;
  };
  // MyTeam, MyParty and EnemyTeam are relative to the viewer; Allies and Axis are the same for
  // everyone.
  static const Colour kScores[] = {
      {"g_ScoresColor_MyTeam", 0.4f, 0.6f, 0.85f, 1.0f, "Player team color on scoreboard"},
      {"g_ScoresColor_MyParty", 0.9f, 0.7f, 0.3f, 1.0f, "Player team color on scoreboard when in the same party"},
      {"g_ScoresColor_EnemyTeam", 0.75f, 0.25f, 0.25f, 1.0f, "Enemy team color on scoreboard"},
      {"g_ScoresColor_Spectator", 0.25f, 0.25f, 0.25f, 1.0f, "Spectator team color on scoreboard"},
      {"g_ScoresColor_Free", 0.76f, 0.78f, 0.1f, 1.0f, "Free Team color on scoreboard"},
      {"g_ScoresColor_Allies", 0.09f, 0.46f, 0.07f, 1.0f, "Allies team color on scoreboard"},
      {"g_ScoresColor_Axis", 0.69f, 0.07f, 0.05f, 1.0f, "Axis team color on scoreboard"},
  };
  for (const Colour& c : kScores) Dvar_DefineColor(c.name, c.r, c.g, c.b, c.a, kFlags, c.description);
  Dvar_DefineString("g_TeamName_Allies", "GAME_ALLIES", kFlags, "Allied team name");
  Dvar_DefineString("g_TeamName_Axis", "GAME_AXIS", kFlags, "Axis team name");
  // The defaults repeat the scoreboard colours of the same three groups, but as separate settings.
  // A new scoreboard colour therefore doesn't change the titles.
  static const Colour kTitles[] = {
      {"g_TeamTitleColor_MyTeam", 0.4f, 0.6f, 0.85f, 1.0f, "Player team color for titles"},
      {"g_TeamTitleColor_EnemyTeam", 0.75f, 0.25f, 0.25f, 1.0f, "Enemy team color for titles"},
      {"g_TeamTitleColor_Spectator", 0.25f, 0.25f, 0.25f, 1.0f, "Spectator team color for titles"},
  };
  for (const Colour& c : kTitles) Dvar_DefineColor(c.name, c.r, c.g, c.b, c.a, kFlags, c.description);
  Dvar_DefineBool("bg_compassShowEnemies", false, kFlags, "Whether enemies are visible on the compass at all times");
  CG_RegisterHudDvars(kFlags);
  R_RegisterLightDvars(kFlags);
  // Takes 0x14 and not kFlags; the two have only bit 0x4 in common.
  CG_RegisterDvars(0x14);
}

// The networked dvar list is walked after this: the team settings are networked.
void BG_RegisterNetworkedDvars() { BG_RegisterTeamDvars(); }
