// The swept-segment bounds test, alone and where a trace already cut short by a hit meets an
// inline model's leaf.
#include <gtest/gtest.h>

#include "collision/cm_test_support.h"

namespace {

using cmtest::kPoint;
using cmtest::Vec3;

struct CutSegment {
  const char* what;
  Vec3 start, end;
  Bounds box;
  float fraction;
  bool misses;
};

// Diagonal segments, cut at a fraction below 1, that pass the box's corner: a cross axis
// decides each of them, as the axial extents overlap.
const CutSegment kCutSegments[] = {
    {"reaches the box in xy by half way", {{-48, 30, 0}}, {{48, -66, 0}}, {{0, 0, 0}, {16, 16, 16}}, 0.5f, false},
    {"passes outside the xy corner", {{-48, 14, 0}}, {{48, -82, 0}}, {{0, 0, 0}, {16, 16, 16}}, 0.5f, true},
    {"reaches a box off the origin in yz", {{100, 152, 330}}, {{100, 248, 234}}, {{100, 200, 300}, {16, 16, 16}},
     0.4f, false},
    {"reaches a flat box in zx", {{-48, 0, 12}}, {{48, 0, -36}}, {{0, 0, 0}, {16, 16, 4}}, 0.5f, false},
    {"passes outside the flat box's zx corner", {{-48, 0, 4}}, {{48, 0, -44}}, {{0, 0, 0}, {16, 16, 4}}, 0.5f,
     true},
    {"reaches the box in all three axes", {{-48, 30, 25}}, {{48, -66, -71}}, {{0, 0, 0}, {16, 16, 16}}, 0.5f,
     false},
    {"is cut before it reaches the box", {{-48, 30, 0}}, {{48, -66, 0}}, {{0, 0, 0}, {16, 16, 16}}, 0.2f, true},
    {"starts inside the box at fraction 0", {{-8, 3, 0}}, {{48, -66, 0}}, {{0, 0, 0}, {16, 16, 16}}, 0.0f, false},
};

TEST(TraceBoundsTest, ASegmentCutShortIsMissedOnlyWhenItCannotReachTheBox) {
  for (const CutSegment& c : kCutSegments) {
    TraceExtents e{};
    for (int i = 0; i < 3; ++i) {
      e.start[i] = c.start.v[i];
      e.end[i] = c.end.v[i];
    }
    CM_SetupTraceExtents(&e);
    EXPECT_EQ(CM_TraceMissesBounds(&e, &c.box, c.fraction), c.misses) << c.what;
  }
}

class InlineLeafTest : public cmtest::MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    Install(R"(
name maps/mp/leaf.d3dbsp
world -1024 -1024 -512 1024 1024 512
model -16 -16 -16 16 16 16
)");
  }
};

TEST_F(InlineLeafTest, AModelReachedBeforeAnEarlierHitStillCutsTheTrace) {
  struct Case {
    const char* what;
    Vec3 start, end;
    float earlierHit;  // fraction a trace before this one already stopped at
    float fraction;    // the model's face, backed off
  };
  // The model stands at (100, 0, 0); each ray enters its -x face diagonally.
  const Case cases[] = {
      {"in xy", {{52, 30, 0}}, {{148, -66, 0}}, 0.5f, 31.875f / 96.0f},
      {"in xz", {{52, 0, 30}}, {{148, 0, -66}}, 0.5f, 31.875f / 96.0f},
      {"with three axes moving", {{52, 30, 25}}, {{148, -66, -71}}, 0.45f, 31.875f / 96.0f},
  };
  const Vec3 origin{{100, 0, 0}}, noAngles{{0, 0, 0}};
  for (const Case& c : cases) {
    TraceResult r;
    CM_ResetTraceResult(&r);
    r.fraction = c.earlierHit;
    CM_ClipTraceToInlineModelAt(&r, c.start.v, c.end.v, &kPoint, 1, CONTENTS_ALL, origin.v, noAngles.v);
    EXPECT_NEAR(r.fraction, c.fraction, 1e-4f) << c.what;
    EXPECT_FLOAT_EQ(r.normal[0], -1.0f) << c.what;
  }
}

}  // namespace
