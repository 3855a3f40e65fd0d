// Stance and stick speed factors, plane clipping, slope projection and the plane sort.
#include <gtest/gtest.h>

#include <cmath>

#include "game/shared/movement/bg_pmove.h"
#include "move_world.h"

namespace {

// Checks the movement code's speed factors and plane arithmetic by calling the functions directly,
// without running a movement step. The two factor tests give each row a fresh resting player,
// change the fields that choose the factor and build a command context from it. The plane tests
// pass bare vectors, often with one array as both input and output, so clipping and projection
// must work in place.
TEST(MoveScales, StanceFactors) {
  struct Case {
    const char* name;
    // The goal tells apart stances that share a flag: with MOVEF_PRONE, 11 gives 0.15 and 22 gives
    // 0.2.
    int32_t goal;
    uint32_t moveFlags;
    uint32_t perk2;
    int32_t blendStartAgo;  // 0: no transition
    int32_t blendGoal;
    // Direction matters for a goal of 40: rising to it blends, while going down to it already has
    // the crouch's 0.65 after 100 ms.
    bool blendDown;
    uint32_t buttons;
    float scale;
  } cases[] = {
      {"standing", 55, 0, 0, 0, 0, false, 0, 1.0f},
      {"crouched", 40, MOVEF_CROUCH, 0, 0, 0, false, 0, 0.65f},
      {"crouched sprinting without the perk", 40, MOVEF_CROUCH | MOVEF_SPRINT, 0, 0, 0, false, 0, 0.65f},
      {"crouched sprinting with the perk", 40, MOVEF_CROUCH | MOVEF_SPRINT, 0x2000, 0, 0, false, 0, 1.0f},
      {"prone", 11, MOVEF_PRONE, 0, 0, 0, false, 0, 0.15f},
      {"last stand", 22, MOVEF_PRONE, 0, 0, 0, false, 0, 0.2f},
      {"sliding", 32, MOVEF_SLIDE, 0, 0, 0, false, 0, 0.4f},
      {"sliding holding prone", 32, MOVEF_SLIDE, 0, 0, 0, false, BUTTON_PRONE, 0.15f},
      {"halfway down to prone", 11, MOVEF_PRONE, 0, 200, 11, true, 0, 0.4f},
      {"past the prone transition", 11, MOVEF_PRONE, 0, 500, 11, true, 0, 0.15f},
      {"halfway up to crouch", 40, MOVEF_CROUCH, 0, 200, 40, false, 0, 0.4f},
      {"down to crouch uses the stance", 40, MOVEF_CROUCH, 0, 100, 40, true, 0, 0.65f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ps = MakeRestingPlayer();
    ps->eyeHeightGoal = c.goal;
    ps->moveFlags = c.moveFlags;
    ps->perks[1] = c.perk2;
    if (c.blendStartAgo) {
      // Halfway between crouch and prone the factor is (0.65 + 0.15) / 2 = 0.4, whichever way the
      // player moves.
      ps->eyeBlendStart = ps->lastCommandTime - c.blendStartAgo;
      ps->eyeBlendGoal = c.blendGoal;
      ps->eyeBlendDownward = c.blendDown;
    }
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), 50, 127, 0, c.buttons);
    EXPECT_NEAR(BG_StanceSpeedScale(&pm), c.scale, 1e-6f);
  }
}

TEST(MoveScales, StickFactors) {
  struct Case {
    const char* name;
    int8_t forward, right;
    uint32_t moveFlags;
    int32_t moveType;
    float scriptFactor;
    float wishSpeed;  // scale x |(forward, right)|
  } cases[] = {
      {"full forward", 127, 0, 0, MOVE_NORMAL, 1, 190},
      {"diagonal", 127, 127, 0, MOVE_NORMAL, 1, 190},
      {"half stick", 64, 0, 0, MOVE_NORMAL, 1, 190 * 64.0f / 127.0f},
      {"slow aim", 127, 0, MOVEF_SLOW_AIM, MOVE_NORMAL, 1, 76},
      {"sprint", 127, 0, MOVEF_SPRINT, MOVE_NORMAL, 1, 266},
      {"script factor", 127, 0, 0, MOVE_NORMAL, 0.5f, 95},
      {"ghost", 127, 0, 0, MOVE_GHOST, 1, 570},
      {"fast ghost", 127, 0, 0, MOVE_GHOST_FAST, 1, 1140},
      {"no stick", 0, 0, 0, MOVE_NORMAL, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ps = MakeRestingPlayer();
    ps->moveFlags = c.moveFlags;
    ps->moveType = c.moveType;
    ps->scriptSpeedFactor = c.scriptFactor;
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), 50, c.forward, c.right, 0);
    // A full diagonal is 179.6 long and still gives 190, so its scale is 1.06 against 1.50
    // straight ahead. With no stick the length is 0, and an infinite or NaN scale would fail that
    // row.
    float length = std::sqrt(static_cast<float>(c.forward * c.forward + c.right * c.right));
    EXPECT_NEAR(BG_GroundStickScale(&pm, &pm.command) * length, c.wishSpeed, 1e-3f);
  }
}

TEST(MovePlanes, ClipAndProject) {
  const float up[3] = {0, 0, 1};
  float v[3] = {100, 0, -50};
  // Clipping takes away 1.001 times the inward speed: -50 + 50.05 = 0.05.
  BG_ClipAgainstPlane(v, up, v);
  EXPECT_FLOAT_EQ(v[0], 100.0f);
  EXPECT_NEAR(v[2], 0.05f, 1e-5f) << "the overbounce leaves a little outward speed";
  // Up a 45-degree slope facing -x: horizontal speed turns along it, keeping the length.
  const float n45[3] = {-0.70710678f, 0, 0.70710678f};
  float w[3] = {100, 0, 0};
  // The slope rises toward +x, so 100 across becomes 70.7 across and 70.7 up.
  BG_ProjectOnSlope(w, n45, w);
  EXPECT_NEAR(w[2], w[0], 1e-3f);
  EXPECT_NEAR(std::sqrt(w[0] * w[0] + w[2] * w[2]), 100.0f, 1e-3f);
  // Unchanged: a vertical plane, or no horizontal part.
  const float wall[3] = {1, 0, 0};
  float a[3] = {5, 6, 7};
  // The normal's z is 0, so the plane has no finite climb to follow.
  BG_ProjectOnSlope(a, wall, a);
  EXPECT_EQ(a[0], 5.0f);
  EXPECT_EQ(a[2], 7.0f);
  float b[3] = {0, 0, -30};
  BG_ProjectOnSlope(b, n45, b);
  EXPECT_EQ(b[2], -30.0f);
  // Falling onto the rising slope faster than it climbs is not projected: the output keeps its
  // value.
  float down[3] = {100, 0, -200};
  // A separate output has to be filled beforehand, since the function can return without writing
  // it.
  float out[3] = {1, 2, 3};
  BG_ProjectOnSlope(down, n45, out);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[2], 3.0f);
}

TEST(MovePlanes, SortByDot) {
  const float planes[4][3] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0.6f, 0.8f, 0}};
  const float v[3] = {1, 0.5f, 0};
  int32_t order[4];
  // The order comes back as plane indexes. Planes 0 and 3 tie, as 0.6 + 0.8 x 0.5 = 1, and must
  // keep their input order.
  float smallest = BG_SortPlanesByDot(v, 4, planes, order);
  EXPECT_FLOAT_EQ(smallest, -1.0f);
  const int32_t expected[4] = {2, 1, 0, 3};  // dots -1, 0.5, 1, 1.0 (stable)
  for (int i = 0; i < 4; ++i) EXPECT_EQ(order[i], expected[i]) << i;
}

}  // namespace
