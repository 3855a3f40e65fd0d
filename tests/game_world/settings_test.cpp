// The game module's settings: what each definition leaves in the registry, what a set outside
// the range does, the game type limits and the handles that outlive a module restart.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>

#include "common/fixture_resets.h"
#include "core/dvar_test_fixture.h"
#include "game/world/g_services.h"
#include "game/world/g_settings.h"

namespace {

// Registers the game module's settings in a fresh registry for each test and checks them by name
// with Dvar_Find or through the global handles such as g_knockback. Two tables, kNumbers and
// kOthers, hold the expected type, default, range and flags, and the tests loop over them. Order
// matters in SetUp: the limit settings take their names from the value of g_gametype, so they are
// registered last. TearDown drops the registry and then the handles, which point into it.
class GameSettings : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    G_RegisterServerDvars();
    G_RegisterDvars();
    G_RegisterDebugDvars();
    G_RegisterGametypeLimitDvars();
  }
  // The registry goes with the test: so do the handles into it.
  void TearDown() override {
    // Between these two calls the handles point at settings that are gone, so nothing may read
    // them there.
    DvarFixture::TearDown();
    QzTest_ForgetGameSettings();
  }
};

// One row type serves both number kinds because a double holds each 32-bit integer and each float
// exactly. A default written as 0.95f therefore comes back as the same float when the test casts
// it down.
struct NumberCase {
  const char* name;
  DvarType type;
  double value;  // the default
  double min;
  double max;
  // Compared as a whole, so an extra bit fails a test just as a missing one does.
  uint32_t flags;
};

// The numeric settings with their ranges; low and high sets are tried against each.
const NumberCase kNumbers[] = {
    {"g_knockback", DVAR_TYPE_FLOAT, 1000.0f, -FLT_MAX, FLT_MAX, 0x80},
    {"g_maxDroppedWeapons", DVAR_TYPE_INT, 16, 2, 32, 0x80},
    {"g_playerCollisionEjectSpeed", DVAR_TYPE_INT, 25, 0, 32000, 0x81},
    {"g_dropForwardSpeed", DVAR_TYPE_FLOAT, 10, 0, 1000, 0x81},
    {"g_dropUpSpeedBase", DVAR_TYPE_FLOAT, 10, 0, 1000, 0x81},
    {"g_dropUpSpeedRand", DVAR_TYPE_FLOAT, 5, 0, 1000, 0x81},
    {"g_dropHorzSpeedRand", DVAR_TYPE_FLOAT, 100, 0, 1000, 0x81},
    {"g_clonePlayerMaxVelocity", DVAR_TYPE_FLOAT, 80, 0, FLT_MAX, 0x81},
    {"g_voiceChatTalkingDuration", DVAR_TYPE_INT, 500, 0, 10000, 0x81},
    {"g_friendlyfireDist", DVAR_TYPE_FLOAT, 256, 0, 15000, 0x84},
    {"g_friendlyNameDist", DVAR_TYPE_FLOAT, 15000, 0, 15000, 0x84},
    {"player_throwbackInnerRadius", DVAR_TYPE_FLOAT, 90, 0, FLT_MAX, 0x84},
    {"player_throwbackOuterRadius", DVAR_TYPE_FLOAT, 160, 0, FLT_MAX, 0x84},
    {"player_useRadius", DVAR_TYPE_FLOAT, 128, 0, FLT_MAX, 0xc4},
    {"player_MGUseRadius", DVAR_TYPE_FLOAT, 128, 0, FLT_MAX, 0x84},
    {"g_minGrenadeDamageSpeed", DVAR_TYPE_FLOAT, 400, 0, FLT_MAX, 0x84},
    {"g_useholdtime", DVAR_TYPE_INT, 250, 0, 2147483647.0, 0x80},
    {"g_useholdspawndelay", DVAR_TYPE_INT, 500, 0, 1000, 0x84},
    {"g_mantleBlockTimeBuffer", DVAR_TYPE_INT, 500, 0, 60000, 0x84},
    {"scr_team_fftype", DVAR_TYPE_INT, 0, -2147483648.0, 2147483647.0, 0x480},
    {"scr_game_allowkillcam", DVAR_TYPE_INT, 0, -2147483648.0, 2147483647.0, 0x480},
    {"shieldBlastDamageProtection_30", DVAR_TYPE_FLOAT, 0.95f, 0, 1, 0x84},
    {"shieldBlastDamageProtection_60", DVAR_TYPE_FLOAT, 0.8f, 0, 1, 0x84},
    {"shieldBlastDamageProtection_120", DVAR_TYPE_FLOAT, 0.55f, 0, 1, 0x84},
    {"shieldBlastDamageProtection_180", DVAR_TYPE_FLOAT, 0.15f, 0, 1, 0x84},
    {"g_fogColorIntensityReadOnly", DVAR_TYPE_FLOAT, 1, 0, FLT_MAX, 0x2044},
    {"g_fogStartDistReadOnly", DVAR_TYPE_FLOAT, 0, 0, FLT_MAX, 0x2044},
    {"g_fogHalfDistReadOnly", DVAR_TYPE_FLOAT, 0.1f, 0, FLT_MAX, 0x2044},
    {"g_fogMaxOpacityReadOnly", DVAR_TYPE_FLOAT, 1, 0, 1, 0x2044},
    {"g_sunFogColorIntensityReadOnly", DVAR_TYPE_FLOAT, 1, 0, FLT_MAX, 0x2044},
    {"g_sunFogBeginFadeAngleReadOnly", DVAR_TYPE_FLOAT, 0, 0, 180, 0x2044},
    {"g_sunFogEndFadeAngleReadOnly", DVAR_TYPE_FLOAT, 180, 0, 180, 0x2044},
    {"g_sunFogScaleReadOnly", DVAR_TYPE_FLOAT, 1, 0, 100, 0x2044},
    {"sv_maxclients", DVAR_TYPE_INT, 18, 1, 18, 0x10480},
    {"ui_maxclients", DVAR_TYPE_INT, 18, 1, 18, 0x4000},
    {"g_inactivity", DVAR_TYPE_INT, 0, 0, 2147483647.0, 0x10080},
    {"scr_war_scorelimit", DVAR_TYPE_INT, 0, -2147483648.0, 2147483647.0, 0x180},
    {"scr_war_roundlimit", DVAR_TYPE_INT, 0, -2147483648.0, 2147483647.0, 0x180},
};

TEST_F(GameSettings, NumbersHaveTheirDefaultRangeAndFlags) {
  for (const NumberCase& c : kNumbers) {
    SCOPED_TRACE(c.name);
    const Dvar* dvar = Dvar_Find(c.name);
    // A missing setting ends the whole test, since the lines below read through the pointer. The
    // trace names the row that stopped it.
    ASSERT_NE(dvar, nullptr);
    EXPECT_EQ(dvar->type, c.type);
    EXPECT_EQ(dvar->flags, c.flags);
    // The type decides which member of the value and of the domain holds the data, so it also
    // picks the comparison.
    if (c.type == DVAR_TYPE_INT) {
      EXPECT_EQ(dvar->current.integer, static_cast<int32_t>(c.value));
      EXPECT_EQ(dvar->domain.integer.min, static_cast<int32_t>(c.min));
      EXPECT_EQ(dvar->domain.integer.max, static_cast<int32_t>(c.max));
    } else {
      // The default may differ by a few units in the last place; the range ends must match
      // exactly.
      EXPECT_FLOAT_EQ(dvar->current.value, static_cast<float>(c.value));
      EXPECT_EQ(dvar->domain.value.min, static_cast<float>(c.min));
      EXPECT_EQ(dvar->domain.value.max, static_cast<float>(c.max));
    }
    EXPECT_NE(G_GameSettingDescription(c.name), nullptr);
  }
}

// Passes whether such a set is clamped or refused, because only the resulting value is checked.
// For g_maxDroppedWeapons the attempts are 1 and 33, and any result from 2 to 32 is accepted.
TEST_F(GameSettings, SetsOutsideTheRangeLeaveAValueInsideIt) {
  for (const NumberCase& c : kNumbers) {
    SCOPED_TRACE(c.name);
    const Dvar* dvar = Dvar_Find(c.name);
    ASSERT_NE(dvar, nullptr);
    if (c.type == DVAR_TYPE_INT) {
      // Skipped when the lower end is the smallest 32-bit integer, as subtracting one would
      // overflow. The upper end is guarded in the same way, so g_useholdtime is tried with -1 only
      // and scr_war_scorelimit with nothing.
      if (c.min > -2147483648.0) {
        Dvar_SetInt(dvar, static_cast<int32_t>(c.min) - 1);
        EXPECT_GE(dvar->current.integer, static_cast<int32_t>(c.min));
        EXPECT_LE(dvar->current.integer, static_cast<int32_t>(c.max));
      }
      if (c.max < 2147483647.0) {
        Dvar_SetInt(dvar, static_cast<int32_t>(c.max) + 1);
        EXPECT_GE(dvar->current.integer, static_cast<int32_t>(c.min));
        EXPECT_LE(dvar->current.integer, static_cast<int32_t>(c.max));
      }
    } else {
      const float min = static_cast<float>(c.min);
      const float max = static_cast<float>(c.max);
      // At the largest float magnitude a step of 1 is lost in rounding and the value would still
      // be in range. So g_knockback gets no attempt at either end, and player_useRadius only the
      // low one, -1.
      if (min > -FLT_MAX) {
        Dvar_SetFloat(dvar, min - 1.0f);
        EXPECT_GE(dvar->current.value, min);
        EXPECT_LE(dvar->current.value, max);
      }
      if (max < FLT_MAX) {
        // The remaining upper limits are at most 15000, where a float still tells a step of 1
        // apart.
        Dvar_SetFloat(dvar, max + 1.0f);
        EXPECT_GE(dvar->current.value, min);
        EXPECT_LE(dvar->current.value, max);
      }
    }
  }
}

// Goes through the global handle instead of a lookup by name, so it also shows that the handle
// refers to the live setting.
TEST_F(GameSettings, DroppedWeaponSlotsStayBetweenTwoAndThirtyTwo) {
  Dvar_SetInt(g_maxDroppedWeapons, 1);
  // Read before the next set, which would overwrite the result. A clamp gives 2 here and a refusal
  // leaves the default 16; both pass.
  int32_t low = g_maxDroppedWeapons->current.integer;
  Dvar_SetInt(g_maxDroppedWeapons, 33);
  int32_t high = g_maxDroppedWeapons->current.integer;
  EXPECT_TRUE(low >= 2 && low <= 32) << low;
  EXPECT_TRUE(high >= 2 && high <= 32) << high;
}

// Covers strings and switches together. The text member tells them apart, and enabled has no
// meaning in a string row.
struct OtherCase {
  const char* name;
  DvarType type;
  const char* text;  // a string default, or null
  bool enabled;      // a bool default
  uint32_t flags;
};

// New bool rows need a null text, otherwise the test would read the setting as a string.
const OtherCase kOthers[] = {
    {"gamename", DVAR_TYPE_STRING, "QZ9", false, 0x2400},
    {"gamedate", DVAR_TYPE_STRING, "Jan 16 2014", false, 0x2000},
    {"g_gametype", DVAR_TYPE_STRING, "war", false, 0x482},
    {"g_hardcore", DVAR_TYPE_BOOL, nullptr, false, 0x480},
    {"xblive_competitionmatch", DVAR_TYPE_BOOL, nullptr, false, 0x480},
    {"g_listEntity", DVAR_TYPE_BOOL, nullptr, false, 0x80},
    {"g_earthquakeEnable", DVAR_TYPE_BOOL, nullptr, true, 0x84},
    {"player_stunWhiteFlash", DVAR_TYPE_BOOL, nullptr, false, 0x4},
    {"g_giveAll", DVAR_TYPE_BOOL, nullptr, false, 0x2084},
    {"melee_debug", DVAR_TYPE_BOOL, nullptr, false, 0x4},
    {"radius_damage_debug", DVAR_TYPE_BOOL, nullptr, false, 0x4},
    {"pickupPrints", DVAR_TYPE_BOOL, nullptr, false, 0x4},
    {"g_sunFogEnabledReadOnly", DVAR_TYPE_BOOL, nullptr, false, 0x2044},
    {"g_password", DVAR_TYPE_STRING, "", false, 0x10080 | DVAR_PRIVATE},
    {"g_banIPs", DVAR_TYPE_STRING, "", false, 0x81},
    {"g_deadChat", DVAR_TYPE_BOOL, nullptr, false, 0x10081},
};

TEST_F(GameSettings, StringsAndSwitchesHaveTheirDefaultAndFlags) {
  for (const OtherCase& c : kOthers) {
    SCOPED_TRACE(c.name);
    const Dvar* dvar = Dvar_Find(c.name);
    ASSERT_NE(dvar, nullptr);
    EXPECT_EQ(dvar->type, c.type);
    EXPECT_EQ(dvar->flags, c.flags);
    // Strings are compared by content, not by address, so the registry is free to keep its own
    // copy.
    if (c.text)
      EXPECT_STREQ(dvar->current.string, c.text);
    else
      EXPECT_EQ(dvar->current.enabled != 0, c.enabled);
    EXPECT_NE(G_GameSettingDescription(c.name), nullptr);
  }
}

TEST_F(GameSettings, FogRecordDefaults) {
  // Both fog colours share one expectation: four bytes in the order red, green, blue, alpha, which
  // makes the default an opaque red.
  for (const Dvar* colour : {g_fogColorReadOnly, g_sunFogColorReadOnly}) {
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->type, DVAR_TYPE_COLOR);
    EXPECT_EQ(colour->flags, 0x2044u);
    EXPECT_EQ(colour->current.color[0], 255);
    EXPECT_EQ(colour->current.color[1], 0);
    EXPECT_EQ(colour->current.color[2], 0);
    EXPECT_EQ(colour->current.color[3], 255);
  }
  ASSERT_NE(g_sunFogDirReadOnly, nullptr);
  EXPECT_EQ(g_sunFogDirReadOnly->type, DVAR_TYPE_FLOAT_3);
  EXPECT_EQ(g_sunFogDirReadOnly->current.vector[0], 1.0f);
  EXPECT_EQ(g_sunFogDirReadOnly->current.vector[1], 0.0f);
  // A vector setting has a single minimum and maximum that apply to its components alike.
  EXPECT_EQ(g_sunFogDirReadOnly->domain.vector.min, -1.0f);
  EXPECT_EQ(g_sunFogDirReadOnly->domain.vector.max, 1.0f);
}

TEST_F(GameSettings, DescriptionsAreTheGamesOwnTexts) {
  struct Case {
    const char* name;
    // Null in a row is an expected answer too: the lookup must return null for a name it does not
    // know.
    const char* text;  // null: the game defines no such setting
  };
  // The scr_dm_scorelimit row has a text although SetUp registers the limits for war only, so the
  // description does not depend on the setting being registered. The name must still fit the
  // pattern: scr_limit gets none.
  const Case cases[] = {
      {"g_clonePlayerMaxVelocity", "Maximum velocity in each axis of a cloned player\n(for death animations)"},
      {"g_fogHalfDistReadOnly", "Fog start distance that was set in the most recent call to \"setexpfog\""},
      {"g_fogStartDistReadOnly", "Fog start distance that was set in the most recent call to \"setexpfog\""},
      {"sv_maxclients", "The maximum number of clients that can connect to a server"},
      {"ui_maxclients", "The maximum number of clients that can connect to a server"},
      {"scr_dm_scorelimit", "script score limit"},
      {"scr_war_roundlimit", "script round limit"},
      {"g_password", "Password"},
      {"sv_hostname", nullptr},
      {"scr_limit", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* text = G_GameSettingDescription(c.name);
    if (c.text)
      EXPECT_STREQ(text, c.text);
    else
      EXPECT_EQ(text, nullptr);
  }
}

TEST_F(GameSettings, LimitsFollowTheGameTypeOfEachStart) {
  EXPECT_NE(Dvar_Find("scr_war_scorelimit"), nullptr);
  // The game type has to change before the registration call, which reads it at that moment to
  // build the names: dm gives scr_dm_scorelimit and scr_dm_roundlimit.
  Dvar_SetFromString(g_gametype, "dm");
  G_RegisterGametypeLimitDvars();
  ASSERT_NE(Dvar_Find("scr_dm_scorelimit"), nullptr);
  ASSERT_NE(Dvar_Find("scr_dm_roundlimit"), nullptr);
  // The two handles move on to the new game type's settings; code reading them after a start sees
  // dm, not war.
  EXPECT_EQ(g_scoreLimit, Dvar_Find("scr_dm_scorelimit"));
  EXPECT_EQ(g_roundLimit, Dvar_Find("scr_dm_roundlimit"));
}

TEST_F(GameSettings, UiMaxClientsTakesTheCurrentMaxClients) {
  // Drops what SetUp registered, so that sv_maxclients can exist with a value of its own before
  // the game registers it.
  DvarFixture::ResetAll();
  Dvar_DefineInt("sv_maxclients", 18, 1, 18, 0x10480, "");
  // 6 differs from the default of 18, so the checks can tell a kept value from a fresh one.
  Dvar_SetInt(Dvar_Find("sv_maxclients"), 6);
  // Has to meet the existing sv_maxclients, keep its 6 and pass that on as the value of
  // ui_maxclients.
  G_RegisterServerDvars();
  EXPECT_EQ(sv_maxclients->current.integer, 6);
  EXPECT_EQ(Dvar_Find("ui_maxclients")->current.integer, 6);
}

TEST_F(GameSettings, ARegistrationAgainKeepsValuesAndHandles) {
  // Any value other than the default 1000 would do; a registration that reset the setting would
  // bring 1000 back.
  Dvar_SetFloat(g_knockback, 250.0f);
  const Dvar* handle = g_knockback;
  G_RegisterDvars();
  // The same address is expected, so pointers saved before a second registration stay usable after
  // it.
  EXPECT_EQ(g_knockback, handle);
  EXPECT_EQ(g_knockback->current.value, 250.0f);
}

}  // namespace
