// Shellshock files into parameters, spawn point adjustments and the quarter-turn yaw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "core/dvar.h"
#include "core/math.h"
#include "core/string_table.h"
#include "database/db_fixture.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_dvars.h"
#include "game/shared/bg_shock.h"
#include "game/shared/bg_shock_dvars.h"
#include "game/shared/bg_spawn_mod.h"

namespace {

// Keys are full paths such as "shock/flash.shock". The map sits at file scope because the reader
// is a plain function pointer and cannot carry state of its own.
std::map<std::string, std::string> g_files;
const char* ReadFile(const char* path) {
  auto it = g_files.find(path);
  // The pointer refers to text owned by the map, so it holds until that entry is changed or the
  // map is cleared. Null tells the loader that the file does not exist.
  return it == g_files.end() ? nullptr : it->second.c_str();
}

class ShockFiles : public DbFixture {
 protected:
  // Registration has to come before a test loads a file or calls AllSettings, since both work on
  // the entries of bg_shockDvars.
  void SetUp() override {
    DbFixture::SetUp();
    BG_RegisterDvars();
    g_files.clear();
    BG_SetAnimScriptFileReader(&ReadFile);
  }
  void TearDown() override {
    BG_SetAnimScriptFileReader(nullptr);
    // The settings outlive the test: later tests read them at their defaults.
    for (const Dvar* d : bg_shockDvars)
      if (d) Dvar_Reset(d, DVAR_SOURCE_INTERNAL);
    DbFixture::TearDown();
  }
  // Builds the text of a complete file, one "name value" line per setting at its reset value.
  // Tests append their own lines after it, and the later line for a name wins.
  static std::string AllSettings() {
    std::string text;
    for (int32_t i = 0; i < BG_SHOCK_DVAR_COUNT; ++i) text += std::string(bg_shockDvars[i]->name) + " " +
                                                          Dvar_ResetToString(bg_shockDvars[i]) + "\n";
    return text;
  }
};

TEST_F(ShockFiles, AFileSettingOnlySomeGivesDefaultsAndZero) {
  g_files["shock/flash.shock"] = "bg_shock_screenType flashed\nbg_shock_screenBlurBlendTime 0\nsome other line\n";
  // Zero reports a file that does not name the full set of settings, yet the lines it does have
  // take effect: the screen type below is 1, the index of "flashed".
  EXPECT_EQ(BG_LoadShockFile("flash"), 0);
  ShellshockParams p;
  BG_ShockParamsFromDvars(&p);
  EXPECT_EQ(p.screenType, 1);
  EXPECT_EQ(p.screenBlurBlendTime, 1) << "raised to 1 ms";
  EXPECT_EQ(p.screenBlurFadeTime, 1000);
  EXPECT_EQ(p.screenFixedTime, 3000);
  // The rate is the share of a kick period that passes in one millisecond: 0.001 / 0.75 is about
  // 0.00133 with the default period of 0.75 s.
  EXPECT_FLOAT_EQ(p.viewKickRate, 0.001f / 0.75f);
  EXPECT_STREQ(p.soundAliases[0], "shellshock_loop");
  EXPECT_STREQ(p.soundAliases[3], "shellshock_end_abort");
  EXPECT_STREQ(p.soundRoomType, "generic");
  // Delays may be negative and keep their sign through the conversion: -3 s becomes -3000 ms.
  EXPECT_EQ(p.soundLoopEndDelay, -3000);
  EXPECT_EQ(p.lookControlFadeTime, 2000);
  EXPECT_EQ(p.movement, 1);
}

TEST_F(ShockFiles, ACompleteFileLoadsAndAMissingOneFallsBack) {
  std::string text = AllSettings();
  // Names are matched without regard to case, so the upper-case line still overrides the movement
  // value already given by AllSettings.
  text += "bg_shock_soundRoomType stonecorridor\nBG_SHOCK_MOVEMENT 0\nbg_shock_soundModEndDelay -0.25\n";
  g_files["shock/default.shock"] = text;
  // There is no concussion.shock in the map, so the loader turns to default.shock, and the result
  // of 1 then describes that file. Once the map is cleared neither exists and the same call
  // returns 0.
  EXPECT_EQ(BG_LoadShockFile("concussion"), 1);
  ShellshockParams p;
  BG_ShockParamsFromDvars(&p);
  EXPECT_STREQ(p.soundRoomType, "stonecorridor");
  EXPECT_EQ(p.movement, 0);
  EXPECT_EQ(p.soundModEndDelay, -250);
  g_files.clear();
  EXPECT_EQ(BG_LoadShockFile("concussion"), 0);
}

TEST_F(ShockFiles, ALongAliasKeepsItsTerminator) {
  // One letter more than fits: the alias field holds 63 characters and the terminator.
  const std::string alias(64, 'a');
  g_files["shock/long.shock"] = "bg_shock_soundEnd " + alias + "\n";
  BG_LoadShockFile("long");
  ShellshockParams p;
  // Filling the record with nonzero bytes makes a missing terminator show, since the string would
  // then run on past the 63rd letter. A zeroed record would hide it.
  std::memset(&p, 0x7f, sizeof(p));
  BG_ShockParamsFromDvars(&p);
  EXPECT_EQ(std::string(p.soundAliases[2]), alias.substr(0, 63));
}

// Every field of the record from a complete file: milliseconds are floor(s x 1000 + 0.5), raised
// to 1 ms only where the record keeps a floor of 0.001 s.
TEST_F(ShockFiles, EveryFieldTakesItsSettingWithTheFloorOnlyWhereItIsKept) {
  // Starting from the complete text keeps the load result at 1, while the appended lines move most
  // fields off their defaults, so a field wired to the wrong setting shows up.
  std::string text = AllSettings();
  text +=
      "bg_shock_screenType none\n"
      "bg_shock_screenBlurBlendFadeTime 0\n"
      "bg_shock_screenFlashWhiteFadeTime 0\n"
      "bg_shock_screenFlashShotFadeTime 1.2345\n"
      "bg_shock_viewKickPeriod 0\n"
      "bg_shock_viewKickRadius 0.25\n"
      "bg_shock_sound 0\n"
      "bg_shock_soundLoop loop_a\n"
      "bg_shock_soundLoopSilent loop_b\n"
      "bg_shock_soundFadeInTime 0\n"
      "bg_shock_soundFadeOutTime 0\n"
      "bg_shock_soundLoopFadeTime 0\n"
      "bg_shock_soundLoopEndDelay -3.2\n"
      "bg_shock_soundRoomType carpetedhallway\n"
      "bg_shock_soundDryLevel 0.3\n"
      "bg_shock_soundWetLevel 0.7\n"
      "bg_shock_soundModEndDelay -0.0006\n"
      "bg_shock_lookControl 0\n"
      "bg_shock_lookControl_maxpitchspeed 45\n"
      "bg_shock_lookControl_maxyawspeed 60\n"
      "bg_shock_lookControl_mousesensitivityscale 1.5\n"
      "bg_shock_lookControl_fadeTime 0.001\n";
  g_files["shock/stun.shock"] = text;
  ASSERT_EQ(BG_LoadShockFile("stun"), 1);
  ShellshockParams p;
  BG_ShockParamsFromDvars(&p);
  EXPECT_EQ(p.screenType, 2);
  EXPECT_EQ(p.screenBlurFadeTime, 1);
  EXPECT_EQ(p.screenBlurBlendTime, 400);
  EXPECT_EQ(p.screenFlashWhiteFadeTime, 0) << "no floor";
  // 1.2345 s is 1234.5 ms, and floor(1234.5 + 0.5) gives 1235.
  EXPECT_EQ(p.screenFlashShotFadeTime, 1235);
  EXPECT_FLOAT_EQ(p.viewKickRate, 1.0f) << "the period is raised to 0.001";
  EXPECT_FLOAT_EQ(p.viewKickRadius, 0.25f);
  EXPECT_EQ(p.soundEnabled, 0);
  EXPECT_STREQ(p.soundAliases[0], "loop_a");
  EXPECT_STREQ(p.soundAliases[1], "loop_b");
  // The end alias is not among the appended lines, so it shows that neighbouring aliases do not
  // spill into it.
  EXPECT_STREQ(p.soundAliases[2], "shellshock_end");
  EXPECT_EQ(p.soundFadeInTime, 1);
  EXPECT_EQ(p.soundFadeOutTime, 1);
  EXPECT_EQ(p.soundLoopFadeTime, 1);
  EXPECT_EQ(p.soundLoopEndDelay, -3200);
  EXPECT_STREQ(p.soundRoomType, "carpetedhallway");
  EXPECT_FLOAT_EQ(p.soundDryLevel, 0.3f);
  EXPECT_FLOAT_EQ(p.soundWetLevel, 0.7f);
  EXPECT_EQ(p.soundModEndDelay, -1) << "floor(-0.6 + 0.5), not a truncation";
  EXPECT_EQ(p.lookControl, 0);
  EXPECT_FLOAT_EQ(p.lookControlMaxPitchSpeed, 45.0f);
  EXPECT_FLOAT_EQ(p.lookControlMaxYawSpeed, 60.0f);
  EXPECT_FLOAT_EQ(p.lookControlSensitivityScale, 1.5f);
  // The setting's own minimum of 0.001 s already comes to 1 ms.
  EXPECT_EQ(p.lookControlFadeTime, 1);
  EXPECT_EQ(p.movement, 1);
}

TEST(SpawnMod, RowsMoveSkipOrKeep) {
  StringTableCell cells[4 * 8] = {};
  // A row is a "map:spawn" key, an action, three origin numbers and three angles. The third row
  // has numbers but an empty action, which must leave the spawn point as it was.
  const char* texts[4][8] = {
      {"mp_town:3", "SKIP", "", "", "", "", "", ""},
      {"mp_town:4", "MoVe", "10", "20", "30", "0", "90", "0"},
      {"mp_town:5", "", "1", "2", "3", "4", "5", "6"},
      {"mp_dock:3", "skip", "", "", "", "", "", ""},
  };
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 8; ++c) {
      // Cells are stored row by row, so row 1, column 2 (the text "10") lands in cell 10. Text and
      // hash are filled together because they must agree.
      cells[r * 8 + c].text = texts[r][c];
      cells[r * 8 + c].hash = StringTable_HashText(texts[r][c]);
    }
  StringTable table{"mp/spawnMod.csv", 8, 4, cells};
  struct Case {
    const char* map;
    int32_t spawn;
    // False means the spawn point is to be dropped. The last case asks for mp_dock:4, where the
    // map and the number each occur in the table but not together, so a match on half the key
    // would fail.
    bool kept;
    float origin[3];
    float angles[3];
  } cases[] = {
      {"mp_town", 3, false, {1, 1, 1}, {0, 0, 0}},
      {"mp_town", 4, true, {10, 20, 30}, {0, 90, 0}},
      {"mp_town", 5, true, {1, 1, 1}, {0, 0, 0}},
      {"mp_town", 6, true, {1, 1, 1}, {0, 0, 0}},
      {"mp_dock", 4, true, {1, 1, 1}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Starting the origin at ones tells an untouched origin from one overwritten with zeros.
    float origin[3] = {1, 1, 1}, angles[3] = {0, 0, 0};
    EXPECT_EQ(BG_ApplySpawnMod(&table, c.map, c.spawn, origin, angles), c.kept) << c.map << ":" << c.spawn;
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(origin[i], c.origin[i]);
      EXPECT_FLOAT_EQ(angles[i], c.angles[i]);
    }
  }
  float origin[3], angles[3];
  // With no table the spawn point is kept. The arrays are left unset because nothing reads them
  // back.
  EXPECT_TRUE(BG_ApplySpawnMod(nullptr, "mp_town", 3, origin, angles));
}

TEST(SmallShared, QuadrantYawAndExactEquality) {
  const float facing[3] = {0, 30, 0};
  // The unit vector at 30 degrees, the same yaw as the facing.
  const float c = std::cos(30.0f * MATH_PI / 180.0f), sn = std::sin(30.0f * MATH_PI / 180.0f);
  // Along the facing: the yaw of v; against it: the yaw of -v, which is the facing again.
  const float along[2] = {c, sn}, against[2] = {-c, -sn};
  EXPECT_NEAR(BG_QuadrantYaw(facing, along, 0.5f), 30.0f, 1e-3f);
  EXPECT_NEAR(BG_QuadrantYaw(facing, against, 0.5f), 30.0f, 1e-3f);
  // Across the facing the two sides turn a quarter apart by half a turn.
  const float left[2] = {-sn, c}, right[2] = {sn, -c};
  EXPECT_NEAR(std::fabs(Math_AngleDiff180(BG_QuadrantYaw(facing, left, 0.5f), BG_QuadrantYaw(facing, right, 0.5f))),
              0.0f, 1e-3f);
  const float a[3] = {1, 2, 3}, b[3] = {1, 2, 3}, nan[3] = {1, 2, NAN};
  EXPECT_TRUE(Math_Vec3Equal(a, b));
  // NaN is unequal even to itself, so a vector holding one does not equal itself. A bytewise
  // comparison would wrongly report a match.
  EXPECT_FALSE(Math_Vec3Equal(nan, nan));
}

}  // namespace
