// Sentry placement on built collision maps (floors, walls, ledges, slopes, glass, holes under
// the feet and a platform entity), the placed box, and tracer shots queued for the effects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "collision/cm_test_support.h"
#include "collision/cm_world_sectors.h"
#include "core/dvar.h"
#include "core/cmd.h"
#include "database/assets/effects.h"
#include "fx/fx_tracer_queue.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_rules.h"
#include "game/world/g_entity.h"
#include "game/world/g_sentry_placement.h"
#include "game/world/g_tracers.h"
#include "server/sv_world.h"

namespace {

// Builds small collision maps from text and asks whether a sentry can stand in front of a player
// at the origin, then checks the origin, angles and ground entity handed back. Map has to come
// before any placement or link, since it installs the brushes and registers the entity array.
// TearDown unlinks what a test left linked before it takes that array away. The tracer test uses
// no map and checks how shots are cut into segments and queued.
constexpr int32_t kEntityCount = 128;
constexpr int32_t kPlatform = 100;
WorldEntity g_ents[kEntityCount];

const std::string kHeader =
    "name maps/mp/sentry.d3dbsp\nworld -2048 -2048 -512 2048 2048 512\nmaterial floor 0 1\n"
    "material glass 0 0x10\n";

class SentryPlacement : public cmtest::MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    // Clears out dvars and commands left by earlier tests, so that the placement settings register
    // with their defaults.
    Dvar_Shutdown();
    Cmd_Shutdown();
    Cmd_Init();
    Dvar_Init();
    Dvar_AllowCreation();
    G_RegisterSentryPlacementDvars();
    std::memset(g_ents, 0, sizeof(g_ents));
    // Numbers match indices, so the ground number handed back can be compared with kPlatform.
    for (int32_t i = 0; i < kEntityCount; ++i) g_ents[i].number = i;
  }
  void TearDown() override {
    for (WorldEntity& e : g_ents)
      if (e.linked) SV_UnlinkWorldEntity(&e);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    Dvar_Shutdown();
    MapFixture::TearDown();
  }

  void Map(const std::string& shapes) {
    Install(kHeader + shapes);
    // Empties the sectors for the new map, so that nothing linked under the one before stays in
    // them.
    CM_ClearWorldSectors();
    SV_RegisterGameArrays(g_ents, kEntityCount, sizeof(WorldEntity), nullptr, 0);
  }

  // The player at the origin looking along +x.
  bool Place(float* origin, float* angles, int32_t* ground, float radius = -1.0f) {
    const float player[3] = {0, 0, 0};
    const float eye[3] = {0, 0, 60};
    const float view[3] = {0, 0, 0};
    // A radius of -1 asks for the default one; the client test also passes real radii.
    return G_SentryPlacementTest(SENTRY_TRACE_GAME, 0, player, eye, view, origin, angles, ground, radius);
  }

  // Where the test point lies for the default settings: 47 units along a 20-degree pitch.
  static float PointX() { return 47.0f * std::cos(20.0f * 3.14159265f / 180.0f); }
};

const char* kFloor = "box -1024 -1024 -64 1024 1024 0 mat floor\n";

TEST_F(SentryPlacement, AFlatFloorTakesTheSentryAtTheTestPoint) {
  Map(kFloor);
  float origin[3], angles[3];
  int32_t ground = 0;
  ASSERT_TRUE(Place(origin, angles, &ground));
  // 47 * cos(20 degrees) is about 44.17 units ahead.
  EXPECT_NEAR(origin[0], PointX(), 0.01f);
  EXPECT_NEAR(origin[1], 0.0f, 0.01f);
  EXPECT_NEAR(origin[2], 0.0f, 0.2f);
  EXPECT_NEAR(angles[0], 0.0f, 0.01f);
  EXPECT_NEAR(angles[1], 0.0f, 0.01f);
  // The floor is part of the map and not an entity, so there is no number to give.
  EXPECT_EQ(ground, NoEntityNumber);
}

TEST_F(SentryPlacement, RefusalsOnWallsLedgesSlopesAndGlass) {
  // The test point is at x = 44.17. The wall at 20 to 30 stands before it, the ledge ends at 10,
  // and the slope's normal has a z of only 0.6. The glass top is level at height 0, so its shape
  // alone would not explain the refusal.
  struct Case {
    const char* what;
    std::string shapes;
    bool playerZ;  // the refused origin keeps the player's height
  } cases[] = {
      {"wall before the test point", std::string(kFloor) + "box 20 -200 0 30 200 200 mat floor\n", true},
      {"ledge without a floor below the point", "box -1024 -1024 -64 10 1024 0 mat floor\n", true},
      {"slope steeper than the minimum normal",
       "box -1024 -1024 -64 5 1024 0 mat floor\n"
       "brush 5 -200 -300 400 200 0 cut 0.8 0 0.6 4 mat floor\n",
       true},
      {"glass under the point", "box -1024 -1024 -64 1024 1024 -20 mat floor\nbox -100 -100 -20 200 100 0 mat glass glass 1\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Map(c.shapes);
    float origin[3], angles[3];
    int32_t ground = 0;
    EXPECT_FALSE(Place(origin, angles, &ground));
    if (c.playerZ) {
      EXPECT_EQ(origin[2], 0.0f);
    }
    // Even a refusal hands back the x of the test point.
    EXPECT_NEAR(origin[0], PointX(), 0.01f);
  }
}

TEST_F(SentryPlacement, FeetOverAHole) {
  // Holes in the floor under the feet at (+a, +b) and, in the second map, also (+a, -b) of the
  // sentry's forward and left directions (forward is not unit length, so the feet lie a little
  // inward).
  const float x = PointX();
  // Lays four boxes around a gap that runs from x + 8 to x + 24 and from y0 to y1: one behind it,
  // one beyond it and one on either side.
  auto floorWithHole = [&](float y0, float y1) {
    char text[512];
    std::snprintf(text, sizeof(text),
                  "box -1024 -1024 -64 %.1f 1024 0 mat floor\nbox %.1f -1024 -64 1024 1024 0 mat floor\n"
                  "box %.1f -1024 -64 %.1f %.1f 0 mat floor\nbox %.1f %.1f -64 %.1f 1024 0 mat floor\n",
                  x + 8, x + 24, x + 8, x + 24, y0, x + 8, y1, x + 24);
    return std::string(text);
  };
  // Only one foot is over the gap, and the placement still passes.
  Map(floorWithHole(10, 30));
  float origin[3], angles[3];
  int32_t ground = 0;
  EXPECT_TRUE(Place(origin, angles, &ground));
  // Now the gap spans both sides of the centre line, and two feet without ground are too many.
  Map(floorWithHole(-30, 30));
  EXPECT_FALSE(Place(origin, angles, &ground));
}

TEST_F(SentryPlacement, APlatformEntityIsTheGroundWhenTheCallerAsksForOne) {
  Map(std::string(kFloor) + "model -40 -40 0 40 40 8 mat floor\n");
  WorldEntity* platform = &g_ents[kPlatform];
  platform->shape = WORLD_SHAPE_INLINE;
  platform->modelIndex = 1;
  platform->contents = 1;
  // Half sizes come first, then the middle: z runs from 4 - 4 = 0 to 4 + 4 = 8, the height
  // expected of the sentry below.
  platform->box = cmtest::Box(40, 40, 4, 0, 0, 4);  // the model's bounds, as a brush entity is linked
  // Puts the platform under the test point and not under the player.
  platform->origin[0] = PointX();
  SV_LinkWorldEntity(platform);

  float origin[3], angles[3];
  int32_t ground = 0;
  ASSERT_TRUE(Place(origin, angles, &ground)) << origin[0] << " " << origin[1] << " " << origin[2];
  EXPECT_EQ(ground, kPlatform);
  EXPECT_NEAR(origin[2], 8.0f, 0.2f);
  // Without a ground pointer the caller could not learn that the sentry stands on an entity, so
  // the same spot is refused.
  EXPECT_FALSE(Place(origin, angles, nullptr));
}

TEST_F(SentryPlacement, PlacedBoxAndTheClientEntry) {
  Map(kFloor);
  static GameClient client;
  client = {};
  client.playerState.entityNumber = 0;
  client.playerState.eyeHeight = 60.0f;
  float origin[3], angles[3];
  int32_t ground = 0;
  EXPECT_TRUE(G_PlayerCanPlaceSentry(&client, origin, angles, &ground, -1.0f));
  // A radius wider than the room before a wall fails where the default passes.
  Map(std::string(kFloor) + "box 80 -200 0 90 200 200 mat floor\n");
  EXPECT_TRUE(G_PlayerCanPlaceSentry(&client, origin, angles, &ground, 5.0f));
  // The wall face at 80 is about 35.8 from the test point: room for a radius of 5, not for 40.
  EXPECT_FALSE(G_PlayerCanPlaceSentry(&client, origin, angles, &ground, 40.0f));

  static gentity sentry;
  sentry = {};
  sentry.world.number = 70;
  sentry.world.contents = 0x1 | 0x4;
  G_TurretSetPlacementBox(&sentry);
  // The result still has the 0x4 of the old contents but not the 0x1, so adding bits to the old
  // value would not be enough.
  EXPECT_EQ(sentry.world.contents, 0x2044);
  EXPECT_EQ(sentry.world.serverFlags & 4, 4);
  EXPECT_FLOAT_EQ(sentry.world.box.midPoint[2], 28.0f);
  EXPECT_FLOAT_EQ(sentry.world.box.halfSize[0], 14.0f);
  EXPECT_TRUE(sentry.world.linked);
  // The placement box call linked the sentry, which is not in g_ents, so TearDown would not unlink
  // it.
  SV_UnlinkWorldEntity(&sentry.world);
}

TEST(TracerShots, SegmentsFollowTheLengthAndTheListHoldsFortyEight) {
  TracerDef def = {};
  // Writes a float at a byte offset of the definition; memcpy avoids storing through a pointer of
  // another type.
  auto put = [&](size_t offset, float v) { std::memcpy(reinterpret_cast<uint8_t*>(&def) + offset, &v, 4); };
  put(TRACER_OFS_SPEED, 7500.0f);
  put(TRACER_OFS_EXTRA, 0.5f);
  // Marks byte 79 of the block, so the check below shows that the copy reaches at least that far.
  reinterpret_cast<uint8_t*>(&def)[TRACER_OFS_BLOCK + 79] = 0xAB;
  // The counts fit eight segments to a length: 250 / 100 * 8 = 20. A distance of 3 gives 0.24,
  // raised to 1, and 1e6 gives 80000, capped at 255. A length of zero or less cannot be divided by
  // and gives 1.
  struct Case {
    float length;     // of the definition
    float distance;   // of the shot
    int32_t segments;
  } cases[] = {{100, 3, 1}, {100, 1e6f, 255}, {100, 250, 20}, {0, 250, 1}, {-5, 250, 1}};
  // The list is shared state, so it is emptied before and after use.
  FX_ClearTracerShots();
  for (const Case& c : cases) {
    put(TRACER_OFS_LENGTH, c.length);
    const float start[3] = {0, 0, 0};
    const float end[3] = {c.distance, 0, 0};
    CG_QueueTracerShot(start, end, &def, 0);
    const TracerShot* shot = FX_GetTracerShot(FX_GetTracerShotCount() - 1);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->segments, c.segments) << c.length << " " << c.distance;
    EXPECT_FLOAT_EQ(shot->speed, 7500.0f);
    EXPECT_FLOAT_EQ(shot->extra, 0.5f);
    EXPECT_EQ(shot->block[79], 0xAB);
    EXPECT_FLOAT_EQ(shot->end[0], c.distance);
  }
  FX_ClearTracerShots();
  const float start[3] = {0, 0, 0}, end[3] = {10, 0, 0};
  // Queues one shot more than the list holds; the count has to stop at the limit.
  for (int32_t i = 0; i < FX_MAX_TRACER_SHOTS + 1; ++i) CG_QueueTracerShot(start, end, &def, 1);
  EXPECT_EQ(FX_GetTracerShotCount(), FX_MAX_TRACER_SHOTS);
  FX_ClearTracerShots();
}

}  // namespace
