// Pane origins and axes: read from the fx_map's panes, refused without one or past its count.
#include <gtest/gtest.h>

#include <cmath>

#include "database/assets/world.h"
#include "fx/glass_panes.h"

namespace {

// Points the pane look-ups at a hand-built map and checks what they write, both for panes that
// exist and for refused ones. The map and its pane array are locals, so the last step sets the
// shared world pointer back to null. A refused look-up still fills its output, with a zero origin
// or identity axes.
TEST(GlassPanes, OriginsAndAxesOfThePanesTheMapHolds) {
  GlassPane panes[2]{};
  panes[0].quat[3] = 1.0f;
  panes[0].origin[0] = 10;
  panes[0].origin[2] = 64;
  const float s = std::sqrt(0.5f);  // a quarter turn about z
  panes[1].quat[2] = s;
  panes[1].quat[3] = s;
  panes[1].origin[1] = -5;
  FxWorld world{};
  world.glassSys.paneCount = 2;
  world.glassSys.panes = panes;
  Glass_SetWorldForTest(&world);

  float origin[3];
  Axis3 axis;
  ASSERT_TRUE(Glass_GetPaneOrigin(0, origin));
  EXPECT_EQ(origin[0], 10.0f);
  EXPECT_EQ(origin[2], 64.0f);
  // With z = w = sqrt(0.5), forward is (1 - 2zz, 2zw) = (0, 1).
  ASSERT_TRUE(Glass_GetPaneAxis(1, axis));
  EXPECT_NEAR(axis[0][1], 1.0f, 1e-6f);  // forward turned onto y
  EXPECT_NEAR(axis[0][0], 0.0f, 1e-6f);
  ASSERT_TRUE(Glass_GetPaneOrigin(1, origin));
  EXPECT_EQ(origin[1], -5.0f);

  // 2 is the first index past paneCount. The 7s planted below show that a refusal overwrites old
  // values.
  for (int32_t pane : {2, -1, 1000}) {
    origin[0] = 7;
    axis[0][1] = 7;
    EXPECT_FALSE(Glass_GetPaneOrigin(pane, origin)) << pane;
    EXPECT_EQ(origin[0], 0.0f);
    EXPECT_FALSE(Glass_GetPaneAxis(pane, axis)) << pane;
    EXPECT_EQ(axis[0][0], 1.0f);
    EXPECT_EQ(axis[0][1], 0.0f);
    EXPECT_EQ(axis[2][2], 1.0f);
  }
  Glass_SetWorldForTest(nullptr);
}

TEST(GlassPanes, WithoutAnFxMapEveryPaneIsRefused) {
  Glass_SetWorldForTest(nullptr);
  float origin[3] = {1, 2, 3};
  Axis3 axis{};
  EXPECT_FALSE(Glass_GetPaneOrigin(0, origin));
  EXPECT_EQ(origin[2], 0.0f);
  EXPECT_FALSE(Glass_GetPaneAxis(0, axis));
  EXPECT_EQ(axis[1][1], 1.0f);
}

}  // namespace
