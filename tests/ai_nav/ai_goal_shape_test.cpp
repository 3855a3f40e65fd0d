// The small geometric helpers of the AI: the goal shape's limits and the same-position and
// within-radius tests with their 80-unit height window.
#include <gtest/gtest.h>

#include "ai/nav/ai_helpers.h"

namespace {

TEST(AIGoalShape, TheRadiusIsAtLeastFourAndAClampedHeightAtLeastEighty) {
  // The unclamped row has a radius above the minimum, so it shows only that a height of 20 is left
  // alone without the flag.
  struct Case {
    float radius, height;
    bool clamp;
    float radiusOut, heightOut;
  } cases[] = {
      {1.0f, 20.0f, true, 4.0f, 80.0f},
      {10.0f, 20.0f, false, 10.0f, 20.0f},
      {4.0f, 100.0f, true, 4.0f, 100.0f},
  };
  const float at[3] = {1, 2, 3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    AIGoalShape g{};
    AI_SetGoalShape(&g, at, c.radius, c.height, c.clamp);
    EXPECT_EQ(g.position[2], 3.0f);
    EXPECT_EQ(g.radius, c.radiusOut);
    EXPECT_EQ(g.height, c.heightOut);
  }
}

TEST(AIGoalShape, SamePositionMeansTwoUnitsAcrossAndEightyUpOrDown) {
  const float a[3] = {0, 0, 0};
  // Both limits are inclusive: exactly 2 across or 80 up or down still matches.
  struct Case {
    float x, z;
    bool same;
  } cases[] = {{2.0f, 80.0f, true}, {2.1f, 0.0f, false}, {0.0f, 80.5f, false}, {0.0f, -80.0f, true}};
  for (const Case& c : cases) {
    const float b[3] = {c.x, 0, c.z};
    EXPECT_EQ(AI_IsSamePosition(a, b), c.same) << c.x << " " << c.z;
  }
  // A 3-4-5 triangle puts this point exactly 50 away horizontally, so the radius test is inclusive
  // too. Its height of 79 stays inside the window and does not count towards the distance, which
  // would be about 93 in 3D.
  const float far[3] = {30, 40, 79};
  EXPECT_TRUE(AI_IsWithinRadius2D(a, far, 50.0f));
  EXPECT_FALSE(AI_IsWithinRadius2D(a, far, 49.9f));
}

}  // namespace
