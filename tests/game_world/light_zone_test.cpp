// Lights placed by the map: the primary light list that the collision-map writer puts beside a
// collision map, loaded from a zone through the real database, and the light entities naming it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "collision/cm_map.h"
#include "collision_map_writer/cm_map_zone.h"
#include "common/fixture_resets.h"
#include "core/hunk.h"
#include "core/scratch.h"
#include "core/threads.h"
#include "database/fastfile_test_builder.h"
#include "fastfile_writer/zone_stream_writer.h"
#include "game/shared/bg_events.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_level.h"
#include "game/world/g_spawn_vars.h"
#include "script/scr_string.h"
#include "server/sv_game_services.h"

namespace {

// Each index is a word number less 21, the number of the first type word, which gives 14 for the
// light index and 0, 1 and 2 for colour, intensity and radius.
constexpr int32_t kLightIndexWord = 35 - 21;
constexpr int32_t kColorWord = 21 - 21;
constexpr int32_t kIntensityWord = 22 - 21;
constexpr int32_t kRadiusWord = 23 - 21;

// The word carries the bits of a float. They are copied, since a cast would convert the integer's
// value instead.
float WordFloat(int32_t word) {
  float f;
  std::memcpy(&f, &word, sizeof(f));
  return f;
}

// A light line gives the kind, three numbers of origin, three of direction, three of colour, the
// radius and two more. Its place among the light lines is its number in the list, so the spot
// light is 0 and the black omni light is 1.
constexpr const char* kMap = R"(
name maps/mp/mp_lit.d3dbsp
world -512 -512 -128 512 512 512
box -512 -512 -128 512 512 0
light 2 100 -50 300 0 0 -1 2 1 0.5 400 0.5 0.9
light 3 -200 0 128 0 0 -1 0 0 0 256 0 0
)";

// Each test turns a map description into a zone stream in memory, reads it back through the
// database, and then spawns light entities that name a light by its number. The sample arena test
// reads a built file instead.
class LightZone : public fftest::FastFileFixture {
 protected:
  void SetUp() override {
    // The hunk is set up once for the whole process and kept between tests; only the scratch area
    // is renewed each time.
    if (!g_hunk.base) Hunk_Init();
    Hunk_ScratchInit();  // a fresh scratch area whatever earlier tests left
    FastFileFixture::SetUp();
    Sys_SetDatabaseIdle(true);
    QzTest_FreshScriptStrings();
    level = {};
    G_ResetEntityPool(0);
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    SV_SetWorldCentre(centre);
    g_spawnVars = {};
  }
  void TearDown() override {
    g_spawnVars = {};
    G_ResetEntityPool(0);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    // The collision map points into zone memory, so it is cleared before the base fixture takes
    // the database down.
    std::memset(&cm(), 0, sizeof(ClipMap));  // the test's collision map goes with its zone
    FastFileFixture::TearDown();
    QzTest_FreshScriptStrings();
  }

  // The name has to be the one in the description's name line. A failed assertion in here ends
  // only this helper, not the test that called it.
  void LoadMap(const std::string& description, const char* name) {
    CmsMap map;
    std::string error;
    ASSERT_TRUE(CMS_BuildFromText(description, &map, &error)) << error;
    FFWZone zone;
    FFW_InitZone(&zone);
    ASSERT_TRUE(CMS_AddToZone(&zone, map, &error)) << error;
    FFWLayout layout;
    ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
    // The bytes are kept in the fixture, so they remain valid after this function returns.
    stream_ = fftest::PlainStored(layout.stream);
    ASSERT_EQ(Fatal([&] { ReadFromMemory(stream_); }), "");
    uint32_t checksum = 0;
    CM_LoadMap(name, &checksum);
  }

  // Spawns a light entity whose primary-light key holds the text; what it printed comes back.
  std::string SpawnLight(const char* index, gentity** out) {
    g_spawnVars = {};
    std::strcpy(g_spawnVars.text, index);
    // Key 1 is the one that names the primary light, as in the sample arena's entity text.
    g_spawnVars.vars[0] = {1, g_spawnVars.text};
    g_spawnVars.count = 1;
    *out = G_Spawn();
    // Capture starts after G_Spawn and covers SP_Light alone, so an empty result means that the
    // light itself printed no warning.
    testing::internal::CaptureStdout();
    SP_Light(*out);
    return testing::internal::GetCapturedStdout();
  }
  fftest::Bytes stream_;
};

TEST_F(LightZone, ALightNamingALightOfTheListTakesItsPlaceAndValues) {
  LoadMap(kMap, "maps/mp/mp_lit.d3dbsp");
  gentity* ent = nullptr;
  EXPECT_EQ(SpawnLight("0", &ent), "");
  ASSERT_TRUE(ent->isLive);
  const EntityState& es = ent->entityState;
  EXPECT_EQ(es.kind, ET_PRIMARY_LIGHT);
  EXPECT_EQ(es.typeWords[kLightIndexWord], 0);
  // Colour (2, 1, 0.5): the largest channel is the intensity, the rest goes out scaled to it,
  // with the kind byte in place of the fourth channel.
  uint8_t packed[4];
  std::memcpy(packed, &es.typeWords[kColorWord], sizeof(packed));
  // The largest channel, 2, becomes 255. The others are divided by it and rounded: 1 / 2 * 255 =
  // 127.5 gives 128, and 0.5 / 2 * 255 = 63.75 gives 64.
  EXPECT_EQ(packed[0], 255);
  EXPECT_EQ(packed[1], 128);
  EXPECT_EQ(packed[2], 64);
  EXPECT_EQ(packed[3], 2);
  EXPECT_EQ(WordFloat(es.typeWords[kIntensityWord]), 2.0f);
  EXPECT_EQ(WordFloat(es.typeWords[kRadiusWord]), 400.0f);
  EXPECT_EQ(ent->world.origin[0], 100.0f);
  EXPECT_EQ(ent->world.origin[2], 300.0f);

  // A black light has no largest channel to scale by. It must still be accepted, with intensity 0
  // and its own radius.
  gentity* dark = nullptr;
  EXPECT_EQ(SpawnLight("1", &dark), "");
  ASSERT_TRUE(dark->isLive);
  EXPECT_EQ(dark->entityState.typeWords[kLightIndexWord], 1);
  EXPECT_EQ(WordFloat(dark->entityState.typeWords[kIntensityWord]), 0.0f);
  EXPECT_EQ(WordFloat(dark->entityState.typeWords[kRadiusWord]), 256.0f);
}

TEST_F(LightZone, ALightNamingNoLightOfTheListIsReleasedWithAWarning) {
  struct Case {
    const char* map;
    const char* index;
  };
  const std::string unlit = "name maps/mp/mp_dark.d3dbsp\nworld -64 -64 -64 64 64 64\nbox -64 -64 -64 64 64 0\n";
  // The lit map has lights 0 and 1, so "2" is the first number past the end. The unlit map has an
  // empty list, where even "0" names nothing.
  const Case cases[] = {{"lit", "2"}, {"lit", "-1"}, {"lit", "70000"}, {"unlit", "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.map) + " " + c.index);
    const bool lit = std::string(c.map) == "lit";
    LoadMap(lit ? kMap : unlit, lit ? "maps/mp/mp_lit.d3dbsp" : "maps/mp/mp_dark.d3dbsp");
    gentity* ent = nullptr;
    const std::string printed = SpawnLight(c.index, &ent);
    EXPECT_FALSE(ent->isLive);
    // The entity has been released by now, but its slot still gives the number that the warning
    // must mention.
    const std::string named = "light entity " + std::to_string(G_EntityNumber(ent)) + " names primary light ";
    EXPECT_NE(printed.find("WARNING: " + named), std::string::npos) << printed;
    // Each case loads its map into a fresh database.
    TearDown();
    // Setting up again after the last case as well leaves the fixture ready for the TearDown that
    // the test framework runs itself.
    SetUp();
  }
}

TEST_F(LightZone, TheSampleArenasLightEntityNamesItsFloodlight) {
  ResetDatabase();
  AddZone(1, "mp_stadium", DB_ZONE_CODE);
  g_loadingZoneIndex = 1;
  Hunk_InitZoneMemory();
  ASSERT_TRUE(Sys_LoadFastFileKey(QZ_PUBLIC_KEY));
  // This reads the file the build puts in its bin directory, so the arena must have been built
  // before the test runs.
  const fftest::Bytes file = fftest::ReadFileBytes(QZ_BINARY_DIR "/bin/mp_stadium.ff");
  ASSERT_FALSE(file.empty());
  ASSERT_EQ(Fatal([&] { ReadFromFile(file, "mp_stadium.ff"); }), "");
  uint32_t checksum = 0;
  CM_LoadMap("maps/mp/mp_stadium.d3dbsp", &checksum);
  const char* text = CM_GetMapEntityString();
  ASSERT_NE(text, nullptr);
  // The light's entity names primary light 0, and the checks below show that the list holds just
  // that one light.
  EXPECT_NE(std::string(text).find("97 \"light\"\n1 \"0\"\n"), std::string::npos);
  const PrimaryLight* light = CM_GetPrimaryLight(0);
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->kind, 3);
  EXPECT_GT(light->radius, 0.0f);
  EXPECT_EQ(CM_GetPrimaryLight(1), nullptr);
  // The key is dropped again so that later tests do not start with it loaded.
  Sys_LoadFastFileKey(nullptr);
}

TEST_F(LightZone, TheWriterRefusesAMalformedLight) {
  struct Case {
    const char* line;
    const char* error;
  };
  // A full line has 13 numbers after the word. The first case has all of them but a kind out of
  // range, the second has 12 and the third has 14.
  const Case cases[] = {
      {"light 4 0 0 0 0 0 -1 1 1 1 100 0 0", "a light's kind is 1 (directional), 2 (spot) or 3 (omni)"},
      {"light 3 0 0 0 0 0 -1 1 1 1 100 0", "a number is missing"},
      {"light 3 0 0 0 0 0 -1 1 1 1 100 0 0 9", "\"9\" is not expected here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CmsMap map;
    std::string error;
    // The name and world lines are well formed, so the light line is the only thing that can be
    // refused.
    EXPECT_FALSE(CMS_BuildFromText(std::string("name maps/mp/x.d3dbsp\nworld 0 0 0 1 1 1\n") + c.line + "\n", &map, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
