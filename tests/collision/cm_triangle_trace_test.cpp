// Traces against triangle partitions: a flat floor of two triangles with its borders, and a
// ramp beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "collision/cm_test_support.h"

namespace {

using cmtest::Box;
using cmtest::kPoint;
using cmtest::Vec3;

constexpr int32_t kGroundFlags = 4 << SURF_TYPE_SHIFT;

std::string FloorMap(int walkableEdges) {
  return R"(
name maps/mp/floor.d3dbsp
world -512 -512 -512 512 512 512
material ground 0x400000 1
floor -128 -128 0   128 -128 0   128 128 0   -128 128 0 mat ground walkable )" +
         std::to_string(walkableEdges) + R"(
floor 128 -128 0   384 -128 128   384 128 128   128 128 0 mat ground
)";
}

class TriangleTraceTest : public cmtest::MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    Install(FloorMap(0));
  }
};

TEST_F(TriangleTraceTest, ARayStopsOnTheFloorAndOnTheRamp) {
  const TraceResult floor = World({{40, -20, 100}}, {{40, -20, -100}});
  EXPECT_FLOAT_EQ(floor.fraction, 0.5f);
  EXPECT_FLOAT_EQ(floor.normal[2], 1.0f);
  EXPECT_EQ(floor.surfaceFlags, kGroundFlags);
  EXPECT_EQ(floor.contents, CONTENTS_SOLID);
  EXPECT_EQ(floor.hitType, TRACE_HITTYPE_ENTITY);
  EXPECT_EQ(floor.hitId, ENTITYNUM_WORLD);
  EXPECT_EQ(floor.walkable, 1);

  // The ramp rises 128 over 256: at x = 256 it is 64 high, its normal (-1, 0, 2) / sqrt 5.
  const TraceResult ramp = World({{256, 10, 200}}, {{256, 10, -100}});
  EXPECT_NEAR(ramp.fraction, 136.0f / 300.0f, 1e-5f);
  EXPECT_NEAR(ramp.normal[0], -1.0f / std::sqrt(5.0f), 1e-5f);
  EXPECT_NEAR(ramp.normal[2], 2.0f / std::sqrt(5.0f), 1e-5f);
}

TEST_F(TriangleTraceTest, ACapsuleLandsOnTheFaceWithItsLowerSphere) {
  // Radius 16 and half-segment 20: the bottom reaches the floor when the centre is 36 up.
  const TraceResult r = World({{40, -20, 100}}, {{40, -20, -100}}, Box(16, 16, 36));
  EXPECT_FLOAT_EQ(r.fraction, 63.875f / 200.0f);
  EXPECT_FLOAT_EQ(r.normal[2], 1.0f);
  EXPECT_EQ(r.startSolid, 0);
  EXPECT_EQ(r.walkable, 1);
}

TEST_F(TriangleTraceTest, TracesParallelToTheFloorPassOverIt) {
  EXPECT_EQ(World({{-300, 0, 50}}, {{100, 0, 50}}, Box(16, 16, 36)).fraction, 1.0f);
  EXPECT_EQ(World({{-100, 0, 0.5f}}, {{100, 0, 0.5f}}).fraction, 1.0f);
}

TEST_F(TriangleTraceTest, ACapsuleThatStraddlesTheFloorHitsItsBorderWithItsSide) {
  // Centre at the floor's height, coming from -x: the border at x = -128 faces -x.
  const TraceResult r = World({{-300, 0, 0}}, {{300, 0, 0}}, Box(16, 16, 36));
  EXPECT_NEAR(r.fraction, (172.0f - 16.125f) / 600.0f, 1e-6f);
  EXPECT_FLOAT_EQ(r.normal[0], -1.0f);
  EXPECT_FLOAT_EQ(r.normal[2], 0.0f);
  EXPECT_EQ(r.walkable, 0);
  // A sphere (no half-segment) has no side: the borders are not traced, and moving in the
  // floor's plane it meets no face (it stops short of the ramp).
  EXPECT_EQ(World({{-300, 0, 0}}, {{100, 0, 0}}, Box(16, 16, 16)).fraction, 1.0f);
}

TEST_F(TriangleTraceTest, AnEdgeHitIsWalkableByTheEdgesBit) {
  // A sphere falling 14 units outside the floor's -x edge touches the edge with a steep
  // normal (z below 0.7): only the edge's walkable bit can make it floor.
  for (int walkable : {0, 1}) {
    SCOPED_TRACE(walkable);
    Install(FloorMap(walkable));
    const TraceResult r = World({{-142, 0, 100}}, {{-142, 0, -100}}, Box(16, 16, 16));
    ASSERT_LT(r.fraction, 1.0f);
    EXPECT_LT(r.normal[2], 0.7f);
    EXPECT_LT(r.normal[0], 0.0f);
    EXPECT_EQ(r.walkable, walkable);
  }
}

TEST_F(TriangleTraceTest, PositionTestsFindACapsuleSunkIntoTheFloor) {
  const TraceResult sunk = World({{40, -20, 35}}, {{40, -20, 35}}, Box(16, 16, 36));
  EXPECT_EQ(sunk.allSolid, 1);
  EXPECT_EQ(sunk.startSolid, 1);
  EXPECT_EQ(sunk.fraction, 0.0f);
  EXPECT_EQ(sunk.surfaceFlags, kGroundFlags);
  const TraceResult above = World({{40, -20, 37}}, {{40, -20, 37}}, Box(16, 16, 36));
  EXPECT_EQ(above.startSolid, 0);
  EXPECT_EQ(above.fraction, 1.0f);
  // A sphere uses the exact distance to the triangle: beside the floor's edge, within reach.
  EXPECT_EQ(World({{-140, 0, 5}}, {{-140, 0, 5}}, Box(16, 16, 16)).allSolid, 1);
  EXPECT_EQ(World({{-140, 0, 12}}, {{-140, 0, 12}}, Box(16, 16, 16)).allSolid, 0);
}

TEST_F(TriangleTraceTest, SightTracesNameTheTriangleTree) {
  const Vec3 a{{40, -20, 100}}, b{{40, -20, -100}};
  const int32_t code = CM_SightTrace(0, a.v, b.v, &kPoint, 0, CONTENTS_ALL, &CM_GlassFilterGame);
  // Past the brushes (none here), the code names a tree node of the map.
  EXPECT_GT(code, static_cast<int32_t>(cm().brushSetData.brushCount));
  EXPECT_LE(code, static_cast<int32_t>(cm().aabbTreeCount));
  const Vec3 c{{40, -20, 100}}, d{{40, -20, 10}};
  EXPECT_EQ(CM_SightTrace(0, c.v, d.v, &kPoint, 0, CONTENTS_ALL, &CM_GlassFilterGame), 0);
}

}  // namespace

namespace {

// Seventy floors under one tree node whose children each lead to one floor: scanning that
// range pends more child ranges than the walk's stack holds, and every floor must still be hit.
TEST(TriangleTreeTest, AWalkWiderThanItsStackStillReachesEveryPartition) {
  if (!g_hunk.base) Hunk_Init();
  constexpr int kFloors = 70;
  std::string text = "name maps/mp/wide.d3dbsp\nworld -2048 -2048 -64 2048 2048 64\n";
  for (int i = 0; i < kFloors; ++i) {
    const int x = -2000 + 56 * i;
    text += "floor " + std::to_string(x) + " -20 0 " + std::to_string(x + 40) + " -20 0 " + std::to_string(x + 40) +
            " 20 0 " + std::to_string(x) + " 20 0\n";
  }
  CmsMap map;
  std::string error;
  ASSERT_TRUE(CMS_BuildFromText(text, &map, &error)) << error;
  ASSERT_EQ(map.partitions.size(), static_cast<size_t>(kFloors));
  // Rebuild the trees: node 0 spans everything with kFloors children (1..kFloors), each with
  // one child, the floor's own node (kFloors + 1 + i).
  std::vector<CollisionAabbNode> nodes(1 + 2 * kFloors);
  for (int i = 0; i < kFloors; ++i) {
    CollisionAabbNode floor = map.aabbNodes[map.aabbNodes.size() - kFloors + i];
    floor.childCount = 0;
    floor.u = i;
    nodes[kFloors + 1 + i] = floor;
    CollisionAabbNode middle = floor;  // spans everything: every one passes the cull
    for (int k = 0; k < 3; ++k) {
      middle.midPoint[k] = 0.0f;
      middle.halfSize[k] = 2100.0f;
    }
    middle.childCount = 1;
    middle.u = kFloors + 1 + i;
    nodes[1 + i] = middle;
  }
  nodes[0] = nodes[kFloors + 1];
  for (int k = 0; k < 3; ++k) nodes[0].halfSize[k] = 2100.0f;
  nodes[0].midPoint[0] = nodes[0].midPoint[1] = nodes[0].midPoint[2] = 0.0f;
  nodes[0].childCount = kFloors;
  nodes[0].u = 1;
  map.aabbNodes = nodes;
  for (ClipLeaf& leaf : map.leaves) {
    leaf.firstCollAabbIndex = 0;
    leaf.collAabbCount = leaf.terrainContents ? 1 : 0;
  }
  CmsImageHandle image = CMS_InstallImage(map);
  const char* why = nullptr;
  ASSERT_TRUE(CM_ValidateClipMap(&cm(), &why)) << why;
  for (int i = 0; i < kFloors; ++i) {
    const float x = -2000.0f + 56.0f * i + 20.0f;
    const float start[3] = {x, 0, 50}, end[3] = {x, 0, -50};
    TraceResult r;
    CM_TraceWorldBox(&r, start, end, &kPoint, CONTENTS_ALL, &CM_GlassFilterGame, nullptr);
    EXPECT_FLOAT_EQ(r.fraction, 0.5f) << "floor " << i;
  }
}

}  // namespace
