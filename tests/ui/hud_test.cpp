// Screen projection and the timed fades of HUD items.
#include <gtest/gtest.h>

#include "ui/client/cg_hud.h"

namespace {

class HudProjection : public ::testing::Test {
 protected:
  void SetUp() override {
    // At the origin looking down +x with a 90-degree field both ways; 640 x 480.
    *CG_GetHudView(0) = CgHudView{{0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1.0f, 1.0f};
  }
  void TearDown() override { *CG_GetHudView(0) = CgHudView{}; }
  const CgScreen screen_{640, 480};
};

TEST_F(HudProjection, PointsInFrontMapToTheScreenAndOthersToItsEdge) {
  struct Case {
    float dir[3];
    bool inFront;
    float x;
    float y;
  };
  const Case cases[] = {
      {{1, 0, 0}, true, 320, 240},     // straight ahead: the centre
      {{1, 1, 0}, true, 0, 240},       // 45 degrees left: the left edge
      {{1, 0, -1}, true, 320, 480},    // 45 degrees down: the bottom
      {{-1, 0, 0}, false, 1280, 240},  // straight behind: c = 0 and b = 0
      {{0, 0, 1}, false, 320, -480},   // straight up: b < 0
      {{0, 0, -1}, false, 320, 960},   // straight down
      {{0, 1, 0}, false, -640, 240},   // to the left: c < 0
      {{-1, -1, -1}, false, 800, 720}, // behind, right and below: scaled to the nearer edge
  };
  for (const Case& c : cases) {
    float out[2] = {-1, -1};
    EXPECT_EQ(CG_WorldDirToScreen(0, &screen_, c.dir, out), c.inFront) << c.dir[0] << c.dir[1] << c.dir[2];
    EXPECT_FLOAT_EQ(out[0], c.x) << c.dir[0] << " " << c.dir[1] << " " << c.dir[2];
    EXPECT_FLOAT_EQ(out[1], c.y) << c.dir[0] << " " << c.dir[1] << " " << c.dir[2];
  }
  // A world point is taken relative to the view origin.
  CG_GetHudView(0)->origin[0] = 100;
  const float point[3] = {200, 100, 0};
  float out[2];
  EXPECT_TRUE(CG_WorldPosToScreen(0, &screen_, point, out));
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  const float here[3] = {100, 0, 0};
  EXPECT_FALSE(CG_WorldPosToScreen(0, &screen_, here, out)) << "the view origin itself";
}

TEST(HudFades, FadeColours) {
  EXPECT_EQ(CG_FadeColor(500, 0, 1000, 100), nullptr) << "never started";
  EXPECT_EQ(CG_FadeColor(2000, 1000, 1000, 100), nullptr) << "over";
  EXPECT_FLOAT_EQ(CG_FadeColor(1899, 1000, 1000, 0)[3], 1.0f) << "no fade: full until the end";
  EXPECT_FLOAT_EQ(CG_FadeColor(1500, 1000, 1000, 200)[3], 1.0f);
  EXPECT_FLOAT_EQ(CG_FadeColor(1900, 1000, 1000, 200)[3], 0.5f);
  // Without the client's fade setting and the online fade query nothing fades in.
  EXPECT_EQ(CG_GetHudFadeAlpha(0, "hud_fade_ammodisplay", 100, 1000), 0.0f);
  EXPECT_EQ(CG_GetTimedHudFadeAlpha(0, nullptr, 100), 0.0f);
}

}  // namespace
