// The shared rules' settings: defaults, limits and flags as registered.
#include <gtest/gtest.h>

#include <cfloat>

#include "core/dvar.h"
#include "core/net_dvars.h"
#include "database/db_fixture.h"
#include "game/shared/bg_dvars.h"
#include "game/shared/bg_shock_dvars.h"

namespace {

// The two registration calls are left to each test, because the last test needs to act between
// finding a setting and registering the rules again.
class SharedSettings : public DbFixture {};

TEST_F(SharedSettings, RegisteredWithTheirDefaultsLimitsAndFlags) {
  BG_RegisterDvars();
  BG_RegisterTeamDvars();
  struct Case {
    const char* name;
    uint32_t flags;
    // The value is the default right after registration, and min and max are the domain's bounds.
    // FLT_MAX as a max means the setting has no practical upper limit.
    float value, min, max;
  } cases[] = {
      {"bg_swingSpeed", 0x4, 0.1f, 0.0f, 1.0f},
      {"bg_bulletExplRadius", 0x4, 250.0f, 0.0f, 10000.0f},
      {"bg_alienBulletExplRadius", 0x4, 75.0f, 0.0f, 10000.0f},
      {"player_breath_snd_delay", 0x4, 1.0f, 0.0f, 2.0f},
      {"missileRemoteSteerYawRate", 0xc4, 20.0f, 0.0f, FLT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Dvar* d = Dvar_FindByName(c.name);
    ASSERT_NE(d, nullptr);
    // The mask drops the bits above the low sixteen, so a flag such as 0x10000 would go unnoticed
    // here; the shock test below uses a wider mask to see that one.
    EXPECT_EQ(d->flags & 0xFFFF, c.flags);
    EXPECT_FLOAT_EQ(d->current.value, c.value);
    EXPECT_FLOAT_EQ(d->domain.value.min, c.min);
    EXPECT_FLOAT_EQ(d->domain.value.max, c.max);
  }
  EXPECT_TRUE(bg_underbarrelWeaponEnabled->current.enabled);
  EXPECT_EQ(bg_underbarrelWeaponEnabled->flags & 0xFFFF, 0u);
  EXPECT_FLOAT_EQ(bg_shieldHitEncodeHeightWorld->current.vector[0], -25.0f);
  EXPECT_FLOAT_EQ(bg_shieldHitEncodeHeightWorld->current.vector[1], 20.0f);
  const Dvar* icon = Dvar_FindByName("g_TeamIcon_MyAxis");
  ASSERT_NE(icon, nullptr);
  EXPECT_STREQ(icon->current.string, "faction_128_arab_blue");
  EXPECT_EQ(icon->flags & 0xFFFF, 0x8cu);
}

TEST_F(SharedSettings, ShockSettingsInTheLoadersOrder) {
  BG_RegisterDvars();
  struct Case {
    ShockDvar at;
    const char* name;
    const char* value;
    float min, max;  // floats only
  } cases[] = {
      {SHOCK_SCREEN_TYPE, "bg_shock_screenType", "blurred", 0, 0},
      {SHOCK_SCREEN_BLUR_BLEND_TIME, "bg_shock_screenBlurBlendTime", "0.4", 0.0f, 10.0f},
      {SHOCK_VIEW_KICK_FADE_TIME, "bg_shock_viewKickFadeTime", "3", 0.0f, 1000.0f},
      {SHOCK_SOUND_LOOP_SILENT, "bg_shock_soundLoopSilent", "shellshock_loop_silent", 0, 0},
      {SHOCK_SOUND, "bg_shock_sound", "1", 0, 0},
      {SHOCK_SOUND_LOOP_END_DELAY, "bg_shock_soundLoopEndDelay", "-3", -10.0f, 1000.0f},
      {SHOCK_SOUND_ROOM_TYPE, "bg_shock_soundRoomType", "generic", 0, 0},
      {SHOCK_SOUND_MOD_END_DELAY, "bg_shock_soundModEndDelay", "2", -1000.0f, 1000.0f},
      {SHOCK_LOOK_CONTROL_MAX_YAW_SPEED, "bg_shock_lookControl_maxyawspeed", "90", 0.0f, FLT_MAX},
      {SHOCK_LOOK_CONTROL_FADE_TIME, "bg_shock_lookControl_fadeTime", "2", 0.001f, 1000.0f},
      {SHOCK_MOVEMENT, "bg_shock_movement", "1", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The index is the enum value and the name comes from the table row, so a setting registered
    // into the wrong slot fails the pointer comparison below.
    const Dvar* d = bg_shockDvars[c.at];
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d, Dvar_FindByName(c.name));
    EXPECT_EQ(d->flags & 0x1FFFF, 0x10004u);
    // Comparing as text lets one column serve floats, booleans, strings and enumerations: a
    // boolean reads "1" and an enumeration reads as its name.
    EXPECT_STREQ(Dvar_CurrentToString(d), c.value);
    if (d->type == DVAR_TYPE_FLOAT) {
      EXPECT_FLOAT_EQ(d->domain.value.min, c.min);
      EXPECT_FLOAT_EQ(d->domain.value.max, c.max);
    }
  }
  // The table above samples some slots; this loop catches a slot left empty among the others.
  for (const Dvar* d : bg_shockDvars) EXPECT_NE(d, nullptr);
  // The last of the 26 room types.
  ASSERT_EQ(bg_shockDvars[SHOCK_SOUND_ROOM_TYPE]->domain.enumeration.stringCount, 26);
  // An enumeration is set by name and stored as an index, so the last of 26 names must give 26 - 1
  // = 25.
  Dvar_SetFromString(bg_shockDvars[SHOCK_SOUND_ROOM_TYPE], "psychotic");
  EXPECT_EQ(bg_shockDvars[SHOCK_SOUND_ROOM_TYPE]->current.integer, 25);
}

TEST_F(SharedSettings, RegisteringTheRulesResetsTheNetworkedDvars) {
  NetDvar_ResetForTest();
  NetDvar_RebuildList();  // the team settings among them
  const Dvar* thirdPerson = Dvar_FindByName("camera_thirdPerson");
  ASSERT_NE(thirdPerson, nullptr);
  // The value must first move off false, or the check after registration would pass without a
  // reset having happened.
  Dvar_SetBool(thirdPerson, true);
  BG_RegisterDvars();
  EXPECT_FALSE(thirdPerson->current.enabled);
  NetDvar_ResetForTest();
}

}  // namespace
