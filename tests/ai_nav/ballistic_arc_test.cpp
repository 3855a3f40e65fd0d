// The ballistic arc test scripts ask for: two box sweeps through the apex between points pushed
// out along their directions, clear only when both run their full length outside solid.
#include <gtest/gtest.h>

#include <vector>

#include "ai/nav/ai_helpers.h"
#include "ai/nav/ai_services.h"
#include "collision/cm_trace.h"

namespace {

struct Sweep {
  float start[3], end[3], half;
  int32_t mask;
};
std::vector<Sweep> g_sweeps;
float g_ceiling = 1e9f;  // sweeps reaching above this height stop there
bool g_startSolid = false;

void World(TraceResult* r, const float* start, const float* end, const Bounds* box, int32_t mask) {
  g_sweeps.push_back({{start[0], start[1], start[2]}, {end[0], end[1], end[2]}, box ? box->halfSize[0] : 0.0f, mask});
  r->fraction = 1.0f;
  if (end[2] > g_ceiling || start[2] > g_ceiling) r->fraction = 0.5f;
  r->startSolid = g_startSolid;
}

class BallisticArc : public ::testing::Test {
 protected:
  void SetUp() override {
    g_sweeps.clear();
    g_ceiling = 1e9f;
    g_startSolid = false;
    AI_SetHelperTrace(World);
  }
  void TearDown() override { AI_SetHelperTrace(nullptr); }
};

constexpr float kStart[3] = {0, 0, 0}, kEnd[3] = {400, 0, 0};
constexpr float kOut[3] = {1, 0, 0}, kIn[3] = {-1, 0, 0};

TEST_F(BallisticArc, OpenSkySweepsFromThePushedOutPointsThroughTheApex) {
  EXPECT_TRUE(AI_BallisticArcClear(kStart, kOut, kEnd, kIn, 800.0f, 1.0f));
  ASSERT_EQ(g_sweeps.size(), 2u);
  // 23 units out along each direction; the apex over the middle, above both ends.
  EXPECT_FLOAT_EQ(g_sweeps[0].start[0], 23.0f);
  EXPECT_FLOAT_EQ(g_sweeps[1].end[0], 377.0f);
  EXPECT_FLOAT_EQ(g_sweeps[0].end[0], 200.0f);
  // The slowest launch leaves at 45 degrees and rises a quarter of the 354 units it spans.
  EXPECT_NEAR(g_sweeps[0].end[2], 88.5f, 0.5f);
  EXPECT_FLOAT_EQ(g_sweeps[0].end[2], g_sweeps[1].start[2]);
  for (const Sweep& s : g_sweeps) {
    EXPECT_FLOAT_EQ(s.half, 15.5f);
    EXPECT_EQ(s.mask, 0x800215);
  }
}

// At the slowest launch the arc leaves at the angle where the two solutions meet; the apex over
// the middle of a span d rising h lies at the worked heights below (agent jump gravity 1550).
TEST_F(BallisticArc, TheSlowestArcIsFoundWhateverTheRoundingOfItsRoot) {
  const struct {
    float span, rise, apex;
  } cases[] = {
      {150, 0, 37.5f}, {300, 0, 75.0f}, {200, 50, 76.54f}, {150, -100, -4.93f}, {250, 100, 117.31f}, {100, 0, 25.0f},
  };
  for (const auto& c : cases) {
    SetUp();
    const float end[3] = {c.span + 46.0f, 0, c.rise};
    EXPECT_TRUE(AI_BallisticArcClear(kStart, kOut, end, kIn, 1550.0f, 1.0f)) << c.span << " " << c.rise;
    ASSERT_EQ(g_sweeps.size(), 2u) << c.span << " " << c.rise;
    EXPECT_NEAR(g_sweeps[0].end[0], 23.0f + c.span * 0.5f, 1e-3f);
    EXPECT_NEAR(g_sweeps[0].end[2], c.apex, 0.05f) << c.span << " " << c.rise;
  }
  // Slower than the slowest arc nothing reaches the end.
  SetUp();
  const float far[3] = {196, 0, 0};
  EXPECT_FALSE(AI_BallisticArcClear(kStart, kOut, far, kIn, 1550.0f, 0.9f));
  EXPECT_TRUE(g_sweeps.empty());
}

// Goal points are dropped with the same trace: from 18 above the point to 1024 below it, moved
// to where the sweep stopped unless it started in solid.
TEST_F(BallisticArc, ADroppedPointFallsFrom18AboveToWhereTheSweepStops) {
  g_ceiling = -1e9f;  // every sweep stops half way
  float p[3] = {10, 20, 100};
  AI_DropPointToGround(p, nullptr);
  ASSERT_EQ(g_sweeps.size(), 1u);
  EXPECT_FLOAT_EQ(g_sweeps[0].start[2], 118.0f);
  EXPECT_FLOAT_EQ(g_sweeps[0].end[2], -924.0f);
  EXPECT_EQ(g_sweeps[0].mask, 0x820015);
  EXPECT_FLOAT_EQ(p[2], 118.0f - 521.0f);
  EXPECT_FLOAT_EQ(p[0], 10.0f);
  // Along a direction: from 18 out to 18 in.
  float q[3] = {0, 0, 0};
  const float dir[3] = {1, 0, 0};
  AI_ProjectAlongDirection(q, nullptr, dir);
  ASSERT_EQ(g_sweeps.size(), 2u);
  EXPECT_FLOAT_EQ(g_sweeps[1].start[0], 18.0f);
  EXPECT_FLOAT_EQ(g_sweeps[1].end[0], -18.0f);
  EXPECT_FLOAT_EQ(q[0], 0.0f);
  g_startSolid = true;
  float r[3] = {10, 20, 100};
  AI_DropPointToGround(r, nullptr);
  EXPECT_FLOAT_EQ(r[2], 100.0f) << "a sweep starting in solid moves nothing";
}

TEST_F(BallisticArc, BlockedOrSolidSweepsAreNotClear) {
  struct Case {
    const char* what;
    float ceiling;
    bool startSolid;
    float speedScale;
  };
  const Case cases[] = {
      {"a ceiling below the apex", 10.0f, false, 1.0f},
      {"starting in solid", 1e9f, true, 1.0f},
      {"the slowest arc rises above a low ceiling", 50.0f, false, 1.0f},
  };
  for (const Case& c : cases) {
    SetUp();
    g_ceiling = c.ceiling;
    g_startSolid = c.startSolid;
    EXPECT_FALSE(AI_BallisticArcClear(kStart, kOut, kEnd, kIn, 800.0f, c.speedScale)) << c.what;
  }
  // A faster launch takes the flatter arc, under the same ceiling.
  SetUp();
  g_ceiling = 50.0f;
  EXPECT_TRUE(AI_BallisticArcClear(kStart, kOut, kEnd, kIn, 800.0f, 2.0f));
}

}  // namespace
