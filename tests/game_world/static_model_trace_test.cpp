// The game's trace wrappers and the level's static models: which wrappers meet a static model
// in the way and which go through it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "collision/cm_map.h"
#include "collision/cm_trace.h"
#include "collision/cm_world_sectors.h"
#include "collision_map_writer/cm_map_zone.h"
#include "common/fixture_resets.h"
#include "core/hunk.h"
#include "core/scratch.h"
#include "core/threads.h"
#include "database/fastfile_test_builder.h"
#include "fastfile_writer/zone_anim_builder.h"
#include "fastfile_writer/zone_stream_writer.h"
#include "game/world/g_trace.h"
#include "server/sv_world.h"

namespace {

// A level with one static wall is written as a zone in memory, read through the database and
// loaded as the collision map. Lines from x = 0 to x = 400 are then sent through the game's trace
// wrappers. The point trace and the point sight test are stopped by the wall, while the simple,
// plain and no-static-models traces and the box sight test pass through it. The map text and the
// model description share the name props/wall, which ties the placed static to its collision
// triangles.
const Bounds kZero{{0, 0, 0}, {0, 0, 0}};

// A level with a free-standing wall model at x = 300: two-sided, 128 wide and 128 high.
constexpr const char* kMap = R"(
name maps/mp/mp_props.d3dbsp
world -1024 -1024 -128 1024 1024 512
static props/wall 300 0 0 1 1 64 64
)";

class StaticModelTraces : public fftest::FastFileFixture {
 protected:
  void SetUp() override {
    // The hunk outlives a single test, so it is set up only if no earlier test has done so.
    if (!g_hunk.base) Hunk_Init();
    Hunk_ScratchInit();
    FastFileFixture::SetUp();
    Sys_SetDatabaseIdle(true);
    QzTest_FreshScriptStrings();
    FFWZone zone;
    FFW_InitZone(&zone);
    std::string error;
    FFWModelDescription wall;
    wall.name = "props/wall";
    FFWModelBone root;
    root.name = "tag_origin";
    wall.bones = {root};
    FFWModelCollisionGroup surface;
    surface.vertices = {{0.0f, -64.0f, 0.0f}, {0.0f, 64.0f, 0.0f}, {0.0f, 64.0f, 128.0f}, {0.0f, -64.0f, 128.0f}};
    // The last two triangles are the first two with their corners in the opposite order, so the
    // wall has a face towards each side.
    surface.triangles = {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}};
    wall.collision = {surface};
    // The traces below pass 1 as their contents mask; a wall without that bit would be missed by
    // all of them.
    wall.contents = 1;
    wall.lods.push_back(FFWModelLod{});
    wall.lods[0].bones = {0};
    wall.radius = 100.0f;
    // Middle 64 and half size 64 cover z from 0 to 128, the same span as the vertices. The half
    // size of 1 on x gives the flat wall's box some thickness.
    wall.boundsMid = {0.0f, 0.0f, 64.0f};
    wall.boundsHalf = {1.0f, 64.0f, 64.0f};
    FFWNode node;
    ASSERT_TRUE(FFW_BuildXModel(wall, &node, &error)) << error;
    ASSERT_TRUE(FFW_AddDescribedAsset(&zone, ASSET_TYPE_XMODEL, node, &error)) << error;
    CmsMap map;
    ASSERT_TRUE(CMS_BuildFromText(kMap, &map, &error)) << error;
    ASSERT_TRUE(CMS_AddToZone(&zone, map, &error)) << error;
    FFWLayout layout;
    ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
    stream_ = fftest::PlainStored(layout.stream);
    ASSERT_EQ(Fatal([&] { ReadFromMemory(stream_); }), "");
    uint32_t checksum = 0;
    CM_LoadMap("maps/mp/mp_props.d3dbsp", &checksum);
    // The world sectors start empty, so no entity linked earlier can stop a trace in place of the
    // wall.
    CM_ClearWorldSectors();
  }
  void TearDown() override {
    std::memset(&cm(), 0, sizeof(ClipMap));  // the test's collision map goes with its zone
    FastFileFixture::TearDown();
    QzTest_FreshScriptStrings();
  }
  // Kept as a member so that the zone's bytes last as long as the test that uses the loaded level.
  fftest::Bytes stream_;
};

TEST_F(StaticModelTraces, OnlyTheWrappersWithTheStaticModelPassMeetTheModel) {
  // Height 30 is within the wall's 0 to 128 and y = 0 is the middle of its width, so the line
  // crosses the wall well away from its edges.
  const float start[3] = {0.0f, 0.0f, 30.0f}, end[3] = {400.0f, 0.0f, 30.0f};
  struct Case {
    const char* what;
    bool meets;
    // The wrappers take different arguments; lambdas without captures bring them to this one
    // signature so that a single loop can run them.
    void (*trace)(TraceResult*, const float*, const float*);
  };
  const Case cases[] = {
      {"a point trace", true,
       [](TraceResult* r, const float* a, const float* b) { G_TraceWorldPoint(r, a, b, WORLD_NO_ENTITY, 1, nullptr); }},
      {"a point trace without static models", false,
       [](TraceResult* r, const float* a, const float* b) {
         G_TraceWorldPointNoStaticModels(r, a, b, WORLD_NO_ENTITY, 1, nullptr);
       }},
      {"the simple point trace", false,
       [](TraceResult* r, const float* a, const float* b) {
         G_TraceWorldPointSimple(r, a, b, WORLD_NO_ENTITY, 1, nullptr);
       }},
      {"the plain trace", false,
       [](TraceResult* r, const float* a, const float* b) {
         G_TraceWorld(r, a, b, &kZero, WORLD_NO_ENTITY, 1);
       }},
  };
  for (const Case& c : cases) {
    TraceResult r{};
    c.trace(&r, start, end);
    // The wall at 300 on a line of 400 gives a fraction of 0.75, with a little room for a trace
    // that stops just short of the surface. A trace that goes through must report exactly 1.
    if (c.meets) EXPECT_NEAR(r.fraction, 300.0f / 400.0f, 0.01f) << c.what;
    else EXPECT_EQ(r.fraction, 1.0f) << c.what;
  }
  EXPECT_FALSE(G_SightTraceClear(start, end, WORLD_NO_ENTITY, WORLD_NO_ENTITY, 1, 0));
  const Bounds box{{0, 0, 0}, {2, 2, 2}};
  // The box is 2 units to each side and follows the line that was just blocked, so only leaving
  // out static models can make it clear.
  EXPECT_TRUE(G_SightTraceClearBox(start, end, &box, WORLD_NO_ENTITY, WORLD_NO_ENTITY, 1));
  // Past the wall's end the line is clear for every test.
  const float beside[3] = {0.0f, 200.0f, 30.0f}, besideEnd[3] = {400.0f, 200.0f, 30.0f};
  // The wall ends at y = 64 and this line runs at y = 200, which shows that the blocked sight test
  // above was stopped by the wall itself.
  EXPECT_TRUE(G_SightTraceClear(beside, besideEnd, WORLD_NO_ENTITY, WORLD_NO_ENTITY, 1, 0));
}

}  // namespace
