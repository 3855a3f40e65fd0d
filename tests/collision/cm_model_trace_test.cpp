// Inline models placed at an origin and angles, entity capsules, triggers and static models.
#include <gtest/gtest.h>

#include <cmath>

#include "collision/cm_test_support.h"

namespace {

using cmtest::Box;
using cmtest::kPoint;
using cmtest::Vec3;

// Traces points, boxes and capsules against shapes that are placed by the caller instead of
// standing in the world: an inline model, entity capsules, a trigger and a static model. The
// fixture installs one small map for each test, and its model 1 and trigger 0 are the ones asked
// about. Entity capsules are not in the map at all, since their bounds, origin and angles go in
// with each call. Expected fractions are worked out by hand from the distance to contact, less a
// gap of 0.125 units.
constexpr int32_t kTriggerContents = 0x40000;

// The description has no world brush, so whatever a trace meets comes from the shape under test.
// The cube is model 1 because 0 is the world.
const char* const kModelMap = R"(
name maps/mp/models.d3dbsp
world -1024 -1024 -512 1024 1024 512
model -16 -16 -16 16 16 16
trigger 0x40000 -64 -64 0 64 64 128 slab 1 0 0 0 32
static props/crate 300 300 0 2 16 16 16
)";

class ModelTraceTest : public cmtest::MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    Install(kModelMap);
  }
  // Places model 1 at the given origin and angles for this one call, so a test can move it without
  // installing another map.
  static TraceResult Model(const Vec3& start, const Vec3& end, const Vec3& origin, const Vec3& angles,
                           const Bounds& bounds = kPoint) {
    TraceResult r;
    CM_TraceInlineModelAt(&r, start.v, end.v, &bounds, 1, CONTENTS_ALL, origin.v, angles.v, nullptr);
    return r;
  }
};

TEST_F(ModelTraceTest, AnInlineModelIsTracedWhereItIsPlaced) {
  ASSERT_TRUE(CM_IsInlineModelIndexValid(1));
  EXPECT_FALSE(CM_IsInlineModelIndexValid(2));
  EXPECT_EQ(CM_GetInlineModelContents(1), CONTENTS_SOLID);
  // The cube reaches 16 units from its origin at x = 100, so its near face is at 84. The trace
  // stops 0.125 before it, at 83.875 of 200 units.
  const TraceResult r = Model({{0, 0, 0}}, {{200, 0, 0}}, {{100, 0, 0}}, {{0, 0, 0}});
  EXPECT_FLOAT_EQ(r.fraction, 83.875f / 200.0f);
  EXPECT_FLOAT_EQ(r.normal[0], -1.0f);
  EXPECT_EQ(r.hitId, ENTITYNUM_WORLD);
  // The world itself holds no brush there.
  EXPECT_EQ(World({{0, 0, 0}}, {{200, 0, 0}}).fraction, 1.0f);
}

TEST_F(ModelTraceTest, ARotatedModelReportsItsNormalInWorldSpace) {
  const float c = 0.70710678f;
  // Turned 45 degrees, the cube's -x face looks along (-c, -c): approach along its normal.
  const Vec3 origin{{100, 0, 0}};
  // Starts 116 units from the centre along the diagonal. The face is 16 from the centre, so
  // contact comes after 100 units and the trace stops at 99.875.
  const Vec3 start{{100 - c * 116, -c * 116, 0}};
  const TraceResult r = Model(start, origin, origin, {{0, 45, 0}});
  EXPECT_NEAR(r.fraction, 99.875f / 116.0f, 1e-4f);
  EXPECT_NEAR(r.normal[0], -c, 1e-4f);
  EXPECT_NEAR(r.normal[1], -c, 1e-4f);
  // A box trace against the model turned 90 degrees about z matches the unturned one.
  const TraceResult turned = Model({{0, 0, 0}}, {{200, 0, 0}}, origin, {{0, 90, 0}}, Box(8, 8, 8));
  // A quarter turn maps the cube onto itself, so the fractions must agree although a different
  // face of the model is hit. The normal still has to be -x, which holds only if it is turned back
  // into world space.
  const TraceResult plain = Model({{0, 0, 0}}, {{200, 0, 0}}, origin, {{0, 0, 0}}, Box(8, 8, 8));
  EXPECT_NEAR(turned.fraction, plain.fraction, 1e-5f);
  EXPECT_NEAR(turned.normal[0], -1.0f, 1e-5f);
}

TEST_F(ModelTraceTest, SightAndContentsOfAPlacedModel) {
  const Vec3 a{{0, 0, 0}}, b{{200, 0, 0}}, origin{{100, 0, 0}}, none{{0, 0, 0}}, yaw{{0, 30, 0}};
  // The result is zero when the line is clear and nonzero when it is blocked.
  EXPECT_NE(CM_SightTraceModelAt(0, a.v, b.v, &kPoint, 1, CONTENTS_ALL, origin.v, none.v), 0);
  EXPECT_NE(CM_SightTraceModelAt(0, a.v, b.v, &kPoint, 1, CONTENTS_ALL, origin.v, yaw.v), 0);
  const Vec3 high{{0, 0, 40}}, high2{{200, 0, 40}};
  EXPECT_EQ(CM_SightTraceModelAt(0, high.v, high2.v, &kPoint, 1, CONTENTS_ALL, origin.v, none.v), 0);
  // CM_PointContents gets no origin, so these points are in the model's own space, where the cube
  // covers -16 to 16 on each axis.
  const Vec3 inside{{10, -10, 15}}, outside{{17, 0, 0}};
  EXPECT_EQ(CM_PointContents(1, inside.v), CONTENTS_SOLID);
  EXPECT_EQ(CM_PointContents(1, outside.v), 0);
}

TEST_F(ModelTraceTest, EntityCapsulesMeetTraceCapsules) {
  struct Case {
    const char* name;
    Bounds trace;
    Bounds entity;
    float fraction;
  };
  // Along x at the entity's height, from 100 units away: the side contact at R = re + rt,
  // backed off along the approach (0.125 |w| / f with |w| = 100, f = -20000).
  const float backOff = 0.125f * 100.0f / 20000.0f;
  // In the first case the radii add up to 30, so contact is at x = -30 after 70 of 200 units, or
  // 0.35. In the second the entity is wider than it is tall, so its radius is 10 and contact comes
  // after 90 units, or 0.45.
  const Case cases[] = {
      {"player against player: radius 15, half-segment 20", Box(15, 15, 35), Box(15, 15, 35), 0.35f},
      {"wide entity becomes a sphere of radius e.z", kPoint, Box(30, 30, 10), 0.45f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TraceResult r;
    const Vec3 start{{-100, 0, 0}}, end{{100, 0, 0}}, origin{{0, 0, 0}}, angles{{0, 0, 0}};
    // The entity's contents are passed in and come back in the result when the capsule is hit.
    CM_TraceBoxAt(&r, start.v, end.v, &c.trace, &c.entity, 0x2000000, origin.v, angles.v);
    EXPECT_NEAR(r.fraction, c.fraction - backOff, 1e-6f);
    EXPECT_FLOAT_EQ(r.normal[0], -1.0f);
    EXPECT_EQ(r.contents, 0x2000000);
    EXPECT_EQ(r.walkable, 0);
    EXPECT_EQ(r.startSolid, 0);
  }
}

TEST_F(ModelTraceTest, OverlappingEntityCapsulesAreStartSolid) {
  const Bounds player = Box(15, 15, 35);
  const Vec3 origin{{0, 0, 0}}, angles{{0, 0, 0}};
  TraceResult r;
  // The two radii add up to 30. Starting 10 from the centre is inside that, and ending at 100 is
  // outside, so the trace is start solid but not all solid. Its fraction is 0 all the same. Ending
  // at -10 stays inside, which makes it all solid.
  const Vec3 in{{10, 0, 0}}, out{{100, 0, 0}}, in2{{-10, 0, 0}};
  CM_TraceBoxAt(&r, in.v, out.v, &player, &player, 1, origin.v, angles.v);
  EXPECT_EQ(r.startSolid, 1);
  EXPECT_EQ(r.allSolid, 0);
  EXPECT_EQ(r.fraction, 0.0f);
  CM_TraceBoxAt(&r, in.v, in2.v, &player, &player, 1, origin.v, angles.v);
  EXPECT_EQ(r.allSolid, 1);
  // Not moving: all solid, but the clip leaves the contents to the caller.
  CM_TraceBoxAt(&r, in.v, in.v, &player, &player, 1, origin.v, angles.v);
  EXPECT_EQ(r.allSolid, 1);
  EXPECT_EQ(r.startSolid, 1);
  EXPECT_EQ(r.contents, 0);
}

TEST_F(ModelTraceTest, ARotatedEntityReportsItsNormalInWorldSpace) {
  TraceResult r;
  const Bounds player = Box(15, 15, 35);
  // A capsule about z looks the same after any yaw, so the turn can't change where it is hit. It
  // only shows in the normal, which would lie along y if it were left in the entity's space.
  const Vec3 start{{-100, 0, 0}}, end{{100, 0, 0}}, origin{{0, 0, 0}}, angles{{0, 90, 0}};
  CM_TraceBoxAt(&r, start.v, end.v, &kPoint, &player, 1, origin.v, angles.v);
  ASSERT_LT(r.fraction, 1.0f);
  EXPECT_NEAR(r.normal[0], -1.0f, 1e-5f);
  EXPECT_NEAR(r.normal[1], 0.0f, 1e-5f);
  EXPECT_EQ(CM_SightBoxAt(start.v, end.v, &kPoint, &player, origin.v, angles.v), 1);
  // The capsule's top is at z = 35, so a line at 60 passes over it.
  const Vec3 over{{-100, 0, 60}}, over2{{100, 0, 60}};
  EXPECT_EQ(CM_SightBoxAt(over.v, over2.v, &kPoint, &player, origin.v, angles.v), 0);
}

// The sight question answers as the clip does: a block when the moving capsule meets the
// entity's capsule before its end, or, not moving, when it overlaps it.
TEST_F(ModelTraceTest, SightTestsAgainstCapsulesAndSpheresAnswerAsTheClip) {
  // The top sphere is centred at z = 20 and ends at 35, which is why a point at 34 is blocked and
  // one at 36 is not. Against the ball the radii add up to 25 beyond a half-segment of 20,
  // reaching 45, so a capsule at z = 40 hits and one at 80 clears.
  const Bounds player = Box(15, 15, 35);  // radius 15, half-segment 20
  const Bounds ball = Box(10, 10, 10);    // a sphere of radius 10
  const Bounds trace = Box(15, 15, 35);   // a capsule trace, radius 15, half-segment 20
  struct Case {
    const char* what;
    Vec3 start, end;
    const Bounds* traceBounds;
    const Bounds* entity;
    int32_t sight;
  } cases[] = {
      {"a point through the side", {{-100, 0, 0}}, {{100, 0, 0}}, &kPoint, &player, 1},
      {"a point ending short", {{-100, 0, 0}}, {{-40, 0, 0}}, &kPoint, &player, 0},
      {"a point through the top sphere above the side's reach", {{-100, 0, 30}}, {{100, 0, 30}}, &kPoint, &player, 1},
      {"a point just inside the top sphere", {{-100, 0, 34}}, {{100, 0, 34}}, &kPoint, &player, 1},
      {"a point just over the top sphere", {{-100, 0, 36}}, {{100, 0, 36}}, &kPoint, &player, 0},
      {"a point falling onto the top", {{0, 0, 100}}, {{0, 0, 0}}, &kPoint, &player, 1},
      {"a capsule through a sphere", {{-100, 0, 0}}, {{100, 0, 0}}, &trace, &ball, 1},
      {"a capsule whose bottom sphere grazes a sphere", {{-100, 0, 40}}, {{100, 0, 40}}, &trace, &ball, 1},
      {"a capsule passing over a sphere", {{-100, 0, 80}}, {{100, 0, 80}}, &trace, &ball, 0},
      {"not moving, inside", {{0, 0, 10}}, {{0, 0, 10}}, &kPoint, &player, 1},
      {"not moving, apart", {{40, 0, 0}}, {{40, 0, 0}}, &kPoint, &player, 0},
      {"not moving, exactly touching the side", {{15, 0, 0}}, {{15, 0, 0}}, &kPoint, &player, 0},
      {"not moving, a capsule overlapping a sphere", {{0, 0, 40}}, {{0, 0, 40}}, &trace, &ball, 1},
  };
  const Vec3 origin{{0, 0, 0}}, angles{{0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(CM_SightBoxAt(c.start.v, c.end.v, c.traceBounds, c.entity, origin.v, angles.v), c.sight) << c.what;
    TraceResult r;
    CM_TraceBoxAt(&r, c.start.v, c.end.v, c.traceBounds, c.entity, 1, origin.v, angles.v);
    // The conditional operator binds last, so this reads as one bit: stopped early or started
    // solid. It must match the sight answer, and touching exactly without moving counts as
    // neither.
    EXPECT_EQ(r.fraction < 1.0f || r.startSolid ? 1 : 0, c.sight) << c.what << " (the clip)";
  }
}

TEST_F(ModelTraceTest, PointsInEntityCapsules) {
  const Bounds player = Box(15, 15, 35, 0, 0, 35);
  struct Case {
    Vec3 p;
    int32_t contents;
  };
  // The capsule's axis runs from z = 15 to 55 with radius 15. The point at z = 69 is 14 above the
  // upper centre and inside. The point (12, 68) is about 17.7 from that centre and outside, though
  // the bounding box contains it.
  const Case cases[] = {{{{0, 0, 35}}, 7}, {{{14, 0, 35}}, 7}, {{{0, 0, 69}}, 7}, {{{12, 0, 68}}, 0}, {{{16, 0, 35}}, 0}};
  for (const Case& c : cases) EXPECT_EQ(CM_PointInEntityCapsule(&player, 7, c.p.v), c.contents) << c.p.v[0] << " " << c.p.v[2];
  float local[3];
  // The offset from the origin is (10, 5, 0). With a yaw of 90 the entity's forward axis is world
  // +y and its left axis is world -x, which gives (5, -10).
  const Vec3 p{{110, 5, 0}}, origin{{100, 0, 0}}, yaw{{0, 90, 0}};
  CM_PointToEntitySpace(p.v, origin.v, yaw.v, local);
  EXPECT_NEAR(local[0], 5.0f, 1e-3f);
  EXPECT_NEAR(local[1], -10.0f, 1e-3f);
}

TEST_F(ModelTraceTest, TriggerHullsAreBoxesCutBySlabs) {
  Bounds bounds;
  CM_GetTriggerModelBounds(0, &bounds);
  // The bounds are those of the whole box: the slab narrows the hull to 32 in x, but the half size
  // stays 64.
  EXPECT_FLOAT_EQ(bounds.halfSize[0], 64.0f);
  EXPECT_FLOAT_EQ(bounds.midPoint[2], 64.0f);
  EXPECT_EQ(CM_GetTriggerModelContents(0), kTriggerContents);
  struct Case {
    Vec3 p;
    int32_t contents;
  };
  // The slab keeps |x| < 32 of the box; its face and the box's faces are outside.
  const Case points[] = {{{{0, 0, 64}}, kTriggerContents}, {{{31, 60, 1}}, kTriggerContents}, {{{32, 0, 64}}, 0},
                         {{{0, 64, 64}}, 0},                {{{0, 0, 130}}, 0}};
  for (const Case& c : points) EXPECT_EQ(CM_TriggerContentsAtPoint(0, c.p.v), c.contents) << c.p.v[0] << " " << c.p.v[1];
  const Vec3 none{{0, 0, 0}}, yaw{{0, 45, 0}};
  // A sphere of radius 8 touches the slab at x = 40 and is clear of it beyond.
  const Bounds clear = Box(8, 8, 8, 40, 0, 64);
  // At x = 40 the sphere's edge is exactly at 32, and this test does not count mere touching. One
  // unit closer, it does overlap.
  EXPECT_EQ(CM_CapsuleTouchesTrigger(&clear, 0, none.v, none.v), 0);
  const Bounds inside = Box(8, 8, 8, 39, 0, 64);
  EXPECT_EQ(CM_CapsuleTouchesTrigger(&inside, 0, none.v, none.v), 1);
  // A yaw alone is not a rotation for these tests.
  EXPECT_EQ(CM_CapsuleTouchesTrigger(&inside, 0, none.v, yaw.v), 1);
  // If the yaw were applied, the centre would be only about 28.3 from the slab's middle and the
  // answer would be 1. The 0 shows that it is ignored.
  EXPECT_EQ(CM_CapsuleTouchesTrigger(&clear, 0, none.v, yaw.v), 0);
  // Stationary sweeps count touching the slab as contact.
  const Bounds sphere = Box(8, 8, 8);
  const Vec3 touching{{40, 0, 64}}, apart{{40.5f, 0, 64}};
  // Unlike the capsule test above, a sweep counts exact contact: 40 - 8 = 32 touches, while 40.5 -
  // 8 = 32.5 does not.
  EXPECT_EQ(CM_SweepTouchesTrigger(touching.v, touching.v, &sphere, 0, CONTENTS_ALL, none.v, none.v), 1);
  EXPECT_EQ(CM_SweepTouchesTrigger(apart.v, apart.v, &sphere, 0, CONTENTS_ALL, none.v, none.v), 0);
}

TEST_F(ModelTraceTest, SweepsThroughATrigger) {
  const Vec3 none{{0, 0, 0}};
  const Bounds player = Box(15, 15, 35);
  struct Case {
    const char* name;
    Vec3 start, end;
    int32_t mask;
    int32_t touches;
  };
  // Beside the slab the player's nearest edge is at x = 60 - 15 = 45, inside the box but clear of
  // the slab at 32. From above it ends with its bottom at 100 - 35 = 65, below the box's top at
  // 128. The last case crosses the slab but shares no contents bit with the trigger.
  const Case cases[] = {
      {"across the slab", {{-200, 0, 64}}, {{200, 0, 64}}, CONTENTS_ALL, 1},
      {"across the box beside the slab", {{60, -200, 64}}, {{60, 200, 64}}, CONTENTS_ALL, 0},
      {"over it", {{-200, 0, 300}}, {{200, 0, 300}}, CONTENTS_ALL, 0},
      {"into it from above", {{0, 0, 300}}, {{0, 0, 100}}, CONTENTS_ALL, 1},
      {"with a mask it does not meet", {{-200, 0, 64}}, {{200, 0, 64}}, CONTENTS_SOLID, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CM_SweepTouchesTrigger(c.start.v, c.end.v, &player, 0, c.mask, none.v, none.v), c.touches) << c.name;
  }
}

TEST_F(ModelTraceTest, StaticModelsWithoutContentsTakeNoPartInTraces) {
  // The crate's model has no contents: a trace through its bounds is clear.
  TraceResult r;
  // The static model trace works on a result that already exists, so it is reset first to give the
  // fraction a known start of 1.
  CM_ResetTraceResult(&r);
  const Vec3 a{{300, 300, 100}}, b{{300, 300, -100}};
  CM_TraceStaticModels(&r, a.v, b.v, CONTENTS_ALL);
  EXPECT_EQ(r.fraction, 1.0f);
  // Here 1 means that the line is clear, the opposite of CM_SightBoxAt, where 1 means blocked.
  EXPECT_EQ(CM_SightStaticModels(a.v, b.v, CONTENTS_ALL), 1);
}

}  // namespace
