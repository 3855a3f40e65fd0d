// World traces against brushes: an axial box, a rotated box and a glass pane.
#include <gtest/gtest.h>

#include "collision/cm_trace.h"
#include "collision/cm_test_support.h"

namespace {

using cmtest::Box;
using cmtest::kPoint;
using cmtest::Vec3;

constexpr int32_t kConcreteFlags = 2 << SURF_TYPE_SHIFT;
constexpr int32_t kGlassContents = 0x10;

const char* const kBrushMap = R"(
name maps/mp/brushes.d3dbsp
world -512 -512 -512 512 512 512
material concrete 0x200000 1
material pane 0x300000 0x10
box 0 0 0 64 64 64 mat concrete          # brush 0
rbox 200 0 32 32 32 32 0 45 0 mat concrete  # brush 1: turned 45 degrees about z
box -200 -32 0 -196 32 64 mat pane glass 3  # brush 2: glass piece 2
)";

bool g_glassPresent = true;
bool GlassPresent(int32_t) { return g_glassPresent; }
const TraceGlassFilterFn kTestGlass = &GlassPresent;

class BrushTraceTest : public cmtest::MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    Install(kBrushMap);
    g_glassPresent = true;
  }
};

TEST_F(BrushTraceTest, SweptShapesStopAnEighthOfAUnitBeforeTheFaceTheyEnter) {
  struct Case {
    const char* name;
    Vec3 start, end;
    Bounds bounds;
    float fraction;
    float normal[3];
  };
  const Case cases[] = {
      // Enters the minimum-x face: stops at x = -0.125.
      {"ray along +x", {{-100, 32, 32}}, {{100, 32, 32}}, kPoint, 99.875f / 200.0f, {-1, 0, 0}},
      // A 16-unit box falls onto the top (z = 64): its bottom stops at 64.125.
      {"box down onto the top", {{32, 32, 200}}, {{32, 32, 0}}, Box(8, 8, 8), 127.875f / 200.0f, {0, 0, 1}},
      // A capsule 72 tall (radius 8) reaches the minimum-y face with its side.
      {"capsule along +y", {{32, -100, 32}}, {{32, 100, 32}}, Box(8, 8, 36), 91.875f / 200.0f, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TraceResult r = World(c.start, c.end, c.bounds);
    EXPECT_FLOAT_EQ(r.fraction, c.fraction);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(r.normal[i], c.normal[i]);
    EXPECT_EQ(r.surfaceFlags, kConcreteFlags);
    EXPECT_EQ(r.contents, CONTENTS_SOLID);
    EXPECT_EQ(r.hitType, TRACE_HITTYPE_ENTITY);
    EXPECT_EQ(CM_TraceHitEntityNum(&r), ENTITYNUM_WORLD);
    EXPECT_EQ(r.startSolid, 0);
    EXPECT_EQ(r.allSolid, 0);
    EXPECT_EQ(r.walkable, c.normal[2] >= 0.7f ? 1 : 0);
  }
}

TEST_F(BrushTraceTest, ARayThatEndsShortOfAFaceIsNotStoppedAndOneThatCrossesItBacksOff) {
  EXPECT_EQ(World({{-100, 32, 32}}, {{-0.125f, 32, 32}}).fraction, 1.0f);
  EXPECT_EQ(World({{-100, 32, 32}}, {{-0.0625f, 32, 32}}).fraction, 1.0f);
  EXPECT_FLOAT_EQ(World({{-100, 32, 32}}, {{0.0625f, 32, 32}}).fraction, 99.875f / 100.0625f);
  // A ray beside the brush, 0.125 off its face, passes.
  EXPECT_EQ(World({{-100, -0.125f, 32}}, {{100, -0.125f, 32}}).fraction, 1.0f);
}

TEST_F(BrushTraceTest, SolidStartsReportStartSolidAndAllSolidOnlyWhenNeverLeaving) {
  const TraceResult leaving = World({{32, 32, 32}}, {{32, 32, 200}});
  EXPECT_EQ(leaving.startSolid, 1);
  EXPECT_EQ(leaving.allSolid, 0);
  EXPECT_EQ(leaving.fraction, 1.0f);

  const TraceResult inside = World({{16, 16, 16}}, {{48, 48, 48}});
  EXPECT_EQ(inside.startSolid, 1);
  EXPECT_EQ(inside.allSolid, 1);
  EXPECT_EQ(inside.fraction, 0.0f);
  EXPECT_EQ(inside.contents, CONTENTS_SOLID);
  EXPECT_EQ(inside.surfaceFlags, 0);
}

TEST_F(BrushTraceTest, AStationaryTraceIsAPositionTest) {
  const TraceResult free = World({{-50, 32, 32}}, {{-50, 32, 32}}, Box(8, 8, 8));
  EXPECT_EQ(free.fraction, 1.0f);
  EXPECT_EQ(free.startSolid, 0);
  const TraceResult stuck = World({{-4, 32, 32}}, {{-4, 32, 32}}, Box(8, 8, 8));
  EXPECT_EQ(stuck.fraction, 0.0f);
  EXPECT_EQ(stuck.startSolid, 1);
  EXPECT_EQ(stuck.allSolid, 1);
  EXPECT_EQ(stuck.hitId, ENTITYNUM_WORLD);
}

TEST_F(BrushTraceTest, ThePositionTestByteGivesThePushOutOfTheShallowestFace) {
  const uint8_t positionTest[3] = {1, 0, 0};
  // 2 units into the top: pushed up by 2.125 even though start and end differ.
  const TraceResult top = World({{32, 32, 70}}, {{32, 32, 300}}, Box(8, 8, 8), CONTENTS_ALL, positionTest);
  EXPECT_EQ(top.allSolid, 1);
  EXPECT_FLOAT_EQ(top.normal[0], 0.0f);
  EXPECT_FLOAT_EQ(top.normal[1], 0.0f);
  EXPECT_FLOAT_EQ(top.normal[2], 2.125f);
  // 3 units into the minimum-x face: pushed toward -x.
  const TraceResult side = World({{-5, 32, 32}}, {{-5, 32, 32}}, Box(8, 8, 8), CONTENTS_ALL, positionTest);
  EXPECT_FLOAT_EQ(side.normal[0], -3.125f);
  EXPECT_FLOAT_EQ(side.normal[2], 0.0f);
}

TEST_F(BrushTraceTest, TheRotatedBrushIsEnteredThroughItsSlantedSide) {
  // Along the turned box's forward axis toward its forward face.
  const float c = 0.70710678f;
  const Vec3 start{{200 + c * 132, c * 132, 32}};
  const Vec3 end{{200 + c * 22, c * 22, 32}};
  const TraceResult r = World(start, end);
  EXPECT_NEAR(r.fraction, 99.875f / 110.0f, 1e-4f);
  EXPECT_NEAR(r.normal[0], c, 1e-5f);
  EXPECT_NEAR(r.normal[1], c, 1e-5f);
  EXPECT_NEAR(r.normal[2], 0.0f, 1e-6f);
  // A corner of its bounds that the turned box leaves empty is free.
  const TraceResult corner = World({{238, 38, 32}}, {{238, 38, 32}});
  EXPECT_EQ(corner.startSolid, 0);
  EXPECT_EQ(World({{200, 0, 32}}, {{200, 0, 32}}).allSolid, 1);
}

TEST_F(BrushTraceTest, AnAxialFaceReportsItsOwnMaterial) {
  // Brush 0 gets a second material on its minimum-x face only.
  ClipBrush& brush = const_cast<ClipBrush&>(cm().brushSetData.brushes[0]);
  brush.axialMaterialNum[0][0] = 1;
  EXPECT_EQ(World({{-100, 32, 32}}, {{100, 32, 32}}).surfaceFlags, 3 << SURF_TYPE_SHIFT);
  EXPECT_EQ(World({{200, 32, 32}}, {{-50, 32, 32}}).surfaceFlags, kConcreteFlags);  // the maximum face
}

TEST_F(BrushTraceTest, TheContentsMaskChoosesTheBrushesThatStopATrace) {
  EXPECT_EQ(World({{-100, 32, 32}}, {{100, 32, 32}}, kPoint, kGlassContents).fraction, 1.0f);
  EXPECT_LT(World({{-300, 0, 32}}, {{-100, 0, 32}}, kPoint, kGlassContents).fraction, 1.0f);
}

TEST_F(BrushTraceTest, AGlassPaneStopsTracesAndSightOnlyWhileItsPieceIsPresent) {
  const Vec3 start{{-300, 0, 32}}, end{{-100, 0, 32}};
  TraceResult r;
  CM_TraceWorldBox(&r, start.v, end.v, &kPoint, CONTENTS_ALL, &kTestGlass, nullptr);
  EXPECT_FLOAT_EQ(r.fraction, 99.875f / 200.0f);
  EXPECT_EQ(r.hitType, TRACE_HITTYPE_GLASS);
  EXPECT_EQ(CM_TraceHitGlassId(&r), 3);
  EXPECT_EQ(CM_TraceHitEntityNum(&r), ENTITYNUM_WORLD);
  EXPECT_EQ(CM_SightTrace(0, start.v, end.v, &kPoint, 0, CONTENTS_ALL, &kTestGlass), 3);

  g_glassPresent = false;
  CM_TraceWorldBox(&r, start.v, end.v, &kPoint, CONTENTS_ALL, &kTestGlass, nullptr);
  EXPECT_EQ(r.fraction, 1.0f);
  EXPECT_EQ(CM_SightTrace(0, start.v, end.v, &kPoint, 0, CONTENTS_ALL, &kTestGlass), 0);
}

TEST_F(BrushTraceTest, HitAccessorsOfAResetResult) {
  TraceResult r;
  const Vec3 p{{-400, -400, -400}};
  const uint8_t skipWorld[3] = {0, 0, 1};
  // The third flag byte returns the reset result: even a start inside a brush is not seen.
  CM_TraceWorldBox(&r, cmtest::Vec3{{32, 32, 32}}.v, p.v, &kPoint, CONTENTS_ALL, &CM_GlassFilterGame, skipWorld);
  EXPECT_EQ(r.fraction, 1.0f);
  EXPECT_EQ(r.startSolid, 0);
  EXPECT_EQ(CM_TraceHitEntityNum(&r), ENTITYNUM_NONE);
  EXPECT_EQ(CM_TraceHitGlassId(&r), 0);
}

TEST_F(BrushTraceTest, SightTracesNameTheBlockingBrush) {
  const Vec3 a{{-100, 32, 32}}, b{{100, 32, 32}};
  EXPECT_EQ(CM_SightTrace(0, a.v, b.v, &kPoint, 0, CONTENTS_ALL, &CM_GlassFilterGame), 1);
  const Vec3 high{{-100, 32, 300}}, high2{{100, 32, 300}};
  EXPECT_EQ(CM_SightTrace(0, high.v, high2.v, &kPoint, 0, CONTENTS_ALL, &CM_GlassFilterGame), 0);
  // A hint naming a brush that does not block falls back to the walk.
  EXPECT_EQ(CM_SightTrace(2, a.v, b.v, &kPoint, 0, CONTENTS_ALL, &CM_GlassFilterGame), 1);
  // A box that clears the top only as a point is blocked.
  const Vec3 over{{-100, 32, 70}}, over2{{100, 32, 70}};
  EXPECT_EQ(CM_SightTrace(0, over.v, over2.v, &kPoint, 0, CONTENTS_ALL, &CM_GlassFilterGame), 0);
  const Bounds tall = Box(8, 8, 8);
  EXPECT_EQ(CM_SightTrace(0, over.v, over2.v, &tall, 0, CONTENTS_ALL, &CM_GlassFilterGame), 1);
}

TEST_F(BrushTraceTest, PointContentsCountBrushesTheirFacesIncluded) {
  struct Case {
    Vec3 p;
    int32_t contents;
  };
  const Case cases[] = {
      {{{32, 32, 32}}, CONTENTS_SOLID}, {{{0, 32, 32}}, CONTENTS_SOLID},   {{{64, 64, 64}}, CONTENTS_SOLID},
      {{{-1, 32, 32}}, 0},              {{{200, 0, 32}}, CONTENTS_SOLID},  {{{238, 38, 32}}, 0},
      {{{-198, 0, 32}}, kGlassContents}, {{{400, 400, 400}}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CM_PointContents(0, c.p.v), c.contents) << c.p.v[0] << " " << c.p.v[1] << " " << c.p.v[2];
  }
}

}  // namespace

namespace {

// A wall across the line of sight: how far round it a detour must go decides the fraction.
TEST(SightFractionTest, TheFractionFallsWithTheDetourAroundTheBlocker) {
  if (!g_hunk.base) Hunk_Init();
  struct Case {
    int halfY;
    float fraction;
  };
  // Corners widened by 30: a detour 64 aside sees fully, 132 aside half, past 200 not at all.
  for (const Case& c : {Case{16, 1.0f}, Case{102, 0.5f}, Case{200, 0.0f}}) {
    SCOPED_TRACE(c.halfY);
    CmsMap map;
    std::string error;
    const std::string text = "name maps/mp/sight.d3dbsp\nworld -512 -512 -512 512 512 512\nbox -16 " +
                             std::to_string(-c.halfY) + " 0 16 " + std::to_string(c.halfY) + " 64\n";
    ASSERT_TRUE(CMS_BuildFromText(text, &map, &error)) << error;
    CmsImageHandle image = CMS_InstallImage(map);
    const float start[3] = {-300, 0, 32}, end[3] = {300, 0, 32};
    EXPECT_FLOAT_EQ(CM_SightFraction(start, end, &kPoint, 0, CONTENTS_ALL, &CM_GlassFilterGame), c.fraction);
    const float over[3] = {-300, 0, 100}, over2[3] = {300, 0, 100};
    EXPECT_EQ(CM_SightFraction(over, over2, &kPoint, 0, CONTENTS_ALL, &CM_GlassFilterGame), 1.0f);
  }
}

}  // namespace
