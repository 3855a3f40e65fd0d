// View angles of a step: the pitch limit, view limits, the dead yaw, the ladder rule and lean;
// and the view vectors and eye position.
#include <cmath>

#include "core/math.h"
#include "game/shared/movement/bg_prone_fit.h"
#include "move_rules_fixture.h"

namespace {

using ViewAngles = MoveRulesTest;

TEST_F(ViewAngles, PitchIsHeldWithinSeventyDegrees) {
  world.AddFloor(0);
  struct Case {
    float pitch;
    int32_t moveType;
    uint32_t controlFlags;
    float view;
    float offset;
  } cases[] = {
      {80.0f, MOVE_NORMAL, 0, 70.0f, -10.0f},
      {-85.0f, MOVE_NORMAL, 0, -70.0f, 15.0f},
      {45.0f, MOVE_NORMAL, 0, 45.0f, 0.0f},
      {80.0f, MOVE_LINKED, PS_CONTROL_FREE_LOOK, 80.0f, 0.0f},  // free look while linked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pitch);
    ps = MakeRestingPlayer();
    ps->moveType = c.moveType;
    ps->controlFlags = c.controlFlags;
    Run(50, 0, 0, 0, 0.0f, c.pitch);
    EXPECT_NEAR(ps->viewAngles[0], c.view, 0.01f);
    EXPECT_NEAR(ps->angleOffsets[0], c.offset, 0.01f);
  }
}

TEST(ViewLimits, YawAndPitchHeldWithinTheirRanges) {
  struct Case {
    float centreYaw, rangeYaw, centrePitch, rangePitch;
    float viewYaw, viewPitch;
    float expectYaw, expectPitch;
  } cases[] = {
      {0, 30, 0, 20, 50, 10, 30, 10},
      {0, 30, 0, 20, -50, -35, 330, 340},
      {90, 180, 0, 180, 300, 60, 300, 60},  // a range of 180 disables the limit
  };
  for (const Case& c : cases) {
    auto ps = MakeRestingPlayer();
    ps->moveType = MOVE_LINKED;
    ps->viewLimitCenter[0] = c.centrePitch;
    ps->viewLimitCenter[1] = c.centreYaw;
    ps->viewLimitRange[0] = c.rangePitch;
    ps->viewLimitRange[1] = c.rangeYaw;
    ASSERT_TRUE(BG_HasViewLimits(ps.get()));
    UserCmd cmd{};
    cmd.aimAngles[0] = static_cast<int32_t>(std::lround(c.viewPitch * 65536.0f / 360.0f)) & 0xFFFF;
    cmd.aimAngles[1] = static_cast<int32_t>(std::lround(c.viewYaw * 65536.0f / 360.0f)) & 0xFFFF;
    BG_ApplyCommandAngles(ps.get(), &cmd);
    BG_ClampViewToLimits(ps.get(), c.centreYaw);
    EXPECT_NEAR(Math_AngleWrap360(ps->viewAngles[1]), c.expectYaw, 0.01f);
    EXPECT_NEAR(Math_AngleWrap360(ps->viewAngles[0]), c.expectPitch, 0.01f);
    // The excess went into the offsets: the next command at the same angles stays at the limit.
    BG_ApplyCommandAngles(ps.get(), &cmd);
    EXPECT_NEAR(Math_AngleWrap360(ps->viewAngles[1]), c.expectYaw, 0.01f);
  }
}

TEST_F(ViewAngles, DeadPlayersKeepTheirFirstDeadYaw) {
  world.AddFloor(0);
  ps->moveType = MOVE_DEAD;
  Run(50, 0, 0, 0, 123.4f);
  EXPECT_EQ(ps->yawWhenDead, 123);
  Run(50, 0, 0, 0, 200.0f);
  EXPECT_EQ(ps->yawWhenDead, 123);
}

TEST_F(ViewAngles, OnALadderTheYawStaysWithinHundredDegreesOfIt) {
  ps->moveFlags |= MOVEF_LADDER;
  ps->groundEntity = ENTITYNUM_NONE;
  ps->position[2] = 100.0f;
  Math_Vec3Set(ps->ladderFacing, -1.0f, 0.0f, 0.0f);  // facing the ladder is yaw 0
  ps->jumpStartTime = -10000;
  world.AddBox(16, -64, 0, 40, 64, 512).surfaceFlags = 0x8;
  Run(50, 0, 0, 0, 150.0f);
  EXPECT_NEAR(Math_AngleWrap360(ps->viewAngles[1]), 100.0f, 0.01f);
}

TEST_F(ViewAngles, LeanBuildsUpAndReturnsAtTheDefaultRates) {
  world.AddFloor(0);
  RunFor(3, 0, 0, BUTTON_LEAN_RIGHT);
  EXPECT_NEAR(ps->leanAmount, 0.5f * 150.0f / 350.0f, 1e-4f);
  RunFor(4, 0, 0, BUTTON_LEAN_RIGHT);
  EXPECT_FLOAT_EQ(ps->leanAmount, 0.5f);
  RunFor(4, 0, 0, BUTTON_LEAN_RIGHT | BUTTON_LEAN_LEFT);  // both: back toward upright
  EXPECT_NEAR(ps->leanAmount, 0.5f - 0.5f * 200.0f / 280.0f, 1e-4f);
  RunFor(2, 0, 0);
  EXPECT_FLOAT_EQ(ps->leanAmount, 0.0f);
  RunFor(8, 0, 0, BUTTON_LEAN_LEFT);
  EXPECT_FLOAT_EQ(ps->leanAmount, -0.5f);
}

TEST_F(ViewAngles, AWallBesideTheEyeLimitsTheLean) {
  world.AddFloor(0);
  // Yaw 0: the right side is -y. The lean probe of half-size 8 travels about 19.2 units to the
  // side; a wall 17.6 units away stops it near halfway.
  world.AddBox(-64, -100, 0, 64, -17.6f, 200);
  RunFor(8, 0, 0, BUTTON_LEAN_RIGHT);
  EXPECT_GT(ps->leanAmount, 0.15f);
  EXPECT_LT(ps->leanAmount, 0.45f);
  // The lean equals 1 - sqrt(1 - f) for the fraction f the probe made.
  const float angles[3] = {0.0f, ps->viewAngles[1], 16.0f};
  float f[3], r[3], u[3];
  Math_AnglesToVectors(angles, f, r, u);
  const float eye[3] = {ps->position[0], ps->position[1], ps->position[2] + ps->eyeHeight};
  float end[3];
  Math_Vec3MA(eye, 20.0f, r, end);
  const Bounds probe = {{0, 0, 0}, {8, 8, 8}};
  TraceResult tr;
  world.Trace(&tr, eye, end, &probe, 0x2814011);
  EXPECT_NEAR(ps->leanAmount, 1.0f - std::sqrt(1.0f - tr.fraction), 1e-4f);
}

TEST_F(ViewAngles, ProneBodyTurnsSlowlyAndHoldsTheView) {
  world.AddFloor(0);
  ps->moveFlags |= MOVEF_PRONE;
  ps->eyeHeightGoal = VIEW_HEIGHT_PRONE;
  ps->eyeHeight = 11.0f;
  ps->proneBodyYaw = 0.0f;
  struct Step {
    int32_t msec;
    float bodyYaw;
    float viewYaw;
  } steps[] = {{100, 5.5f, 90.5f}, {200, 16.5f, 90.5f}};  // the excess went into the yaw offset
  for (const Step& step : steps) {
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), step.msec, 0, 0, BUTTON_PRONE, 120.0f);
    PlayerMoveLocals pml{};
    pml.stepMsec = step.msec;
    BG_ComputeViewAngles(&pm, &pml);
    EXPECT_NEAR(ps->proneBodyYaw, step.bodyYaw, 1e-3f);
    EXPECT_NEAR(Math_AngleWrap360(ps->viewAngles[1]), step.viewYaw, 1e-3f);
  }
}

// The pitch is held within 45 degrees of the torso pitch state, which follows the slope along
// the view, not of the body's pitch along its own yaw.
TEST_F(ViewAngles, APronePlayersPitchIsHeldAroundTheTorsoPitch) {
  world.AddFloor(0);
  ps->moveFlags |= MOVEF_PRONE;
  ps->eyeHeightGoal = VIEW_HEIGHT_PRONE;
  ps->eyeHeight = 11.0f;
  ps->proneBodyYaw = 0.0f;
  ps->proneBodyPitch = 0.0f;
  ps->proneChestPitch = 20.0f;
  PlayerMoveContext pm;
  MakeMoveContext(&pm, ps.get(), 50, 0, 0, 0, 0.0f);
  pm.command.aimAngles[0] = static_cast<int32_t>(std::lround(-40.0f * 65536.0f / 360.0f)) & 0xFFFF;
  PlayerMoveLocals pml{};
  pml.stepMsec = 50;
  BG_ComputeViewAngles(&pm, &pml);
  EXPECT_NEAR(Math_AngleDiff180(ps->viewAngles[0], 0.0f), -25.0f, 1e-3f);
  EXPECT_NEAR(ps->angleOffsets[0], 15.0f, 0.01f);  // the command pitch is a 16-bit angle
}

// A still prone player whose body does not turn may not look where the body would not fit. The
// body lies behind a living player and in front of one in last stand; a wall on that side of a
// view turned 60 degrees to the left takes the room the body needs there, so the view is brought
// back toward the body until it fits, and the refusal is told.
TEST_F(ViewAngles, AStillPronePlayersViewIsHeldWhereTheBodyFits) {
  struct Case {
    const char* name;
    float wallY0, wallY1;  // 0, 0: no wall
    bool lastStand;
  } cases[] = {
      {"open ground", 0, 0, false},
      {"wall behind on the right", -200, -20, false},
      {"wall in front on the left, last stand", 20, 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool wall = c.wallY0 != c.wallY1;
    world.brushes.clear();
    world.AddFloor(0);
    if (wall) world.AddBox(-200, c.wallY0, 0, 200, c.wallY1, 200);
    ps = MakeRestingPlayer();
    ps->entityNumber = 3;
    ps->linkWords[4] = ENTITYNUM_NONE;
    ps->turretEnt = ENTITYNUM_NONE;
    ps->moveFlags |= MOVEF_PRONE;
    ps->eyeHeightGoal = c.lastStand ? VIEW_HEIGHT_LAST_STAND : VIEW_HEIGHT_PRONE;
    ps->eyeHeight = c.lastStand ? 22.0f : 11.0f;
    if (c.lastStand) ps->statusFlags |= 0x800;
    ps->proneBodyYaw = 0.0f;
    const int32_t sequence = ps->events.sequence;
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), 50, 0, 0, 0, 60.0f);  // within 80 of the body: it stays
    PlayerMoveLocals pml{};
    pml.stepMsec = 50;
    BG_ComputeViewAngles(&pm, &pml);
    EXPECT_FLOAT_EQ(ps->proneBodyYaw, 0.0f);
    const float yaw = Math_AngleDiff180(ps->viewAngles[1], 0.0f);
    if (!wall) {
      EXPECT_NEAR(yaw, 60.0f, 0.01f);
      EXPECT_EQ(ps->events.sequence, sequence);
      continue;
    }
    EXPECT_LT(yaw, 59.0f);
    EXPECT_GT(yaw, 0.0f);
    const bool reverse = BG_IsNotLastStand(ps.get());
    auto fits = [&](float at) {
      return BG_CheckProneFit(ps->entityNumber, ps->position, 15.0f, 30.0f, at, nullptr, nullptr, false, true, true,
                              PMOVE_SIDE_SERVER, false, 45.0f, reverse, nullptr);
    };
    EXPECT_TRUE(fits(ps->viewAngles[1]));
    EXPECT_FALSE(fits(ps->viewAngles[1] + 1.0f));
    // Every degree taken back went into the yaw offset: the same command keeps the view there.
    EXPECT_NEAR(Math_AngleDiff180(60.0f + ps->angleOffsets[1], ps->viewAngles[1]), 0.0f, 0.01f);
    ASSERT_EQ(ps->events.sequence, (sequence + 1) & 0xff);
    EXPECT_EQ(ps->events.events[sequence & 3].event, EV_STANCE_INVALID);
    EXPECT_EQ(ps->events.events[sequence & 3].parameter, 3);
  }
}

// The prone turn check tests the body at the candidate blended back toward the view, and leaves
// the torso and waist pitches of that test in the movement context for the body's pose.
TEST_F(ViewAngles, AProneTurnLeavesThePitchesOfTheBodyItTested) {
  world.AddSlope(0.97f);  // rising along +x
  ps->moveFlags |= MOVEF_PRONE;
  ps->eyeHeightGoal = VIEW_HEIGHT_PRONE;
  ps->eyeHeight = 11.0f;
  ps->proneBodyYaw = 0.0f;
  PlayerMoveContext pm;
  MakeMoveContext(&pm, ps.get(), 100, 0, 0, BUTTON_PRONE, 120.0f);
  PlayerMoveLocals pml{};
  pml.stepMsec = 100;
  BG_ComputeViewAngles(&pm, &pml);
  ASSERT_NEAR(ps->proneBodyYaw, 5.5f, 1e-3f);
  // The candidate 5.5 against the view 120 (the command's, before the 85-degree hold): d = -114.5,
  // c = |d| / 240, the body at 5.5 + (1 - c) x 114.5 with a length of (1 - c) x 50 + c x 45.
  const float view = static_cast<float>(pm.command.aimAngles[1] & 0xFFFF) * (360.0f / 65536.0f);
  const float d = Math_AngleDiff180(5.5f, view);
  const float c = std::fabs(d) / 240.0f;
  float torso = 0.0f, waist = 0.0f;
  ASSERT_TRUE(BG_CheckProneFit(ps->entityNumber, ps->position, 15.0f, 30.0f, 5.5f - (1.0f - c) * d, &torso, &waist,
                               false, true, true, PMOVE_SIDE_SERVER, false, (1.0f - c) * 50.0f + c * 45.0f, true,
                               nullptr));
  EXPECT_GT(std::fabs(torso), 1.0f);
  EXPECT_FLOAT_EQ(pm.proneUpperPitch, torso);
  EXPECT_FLOAT_EQ(pm.proneLowerPitch, waist);
}

// A player in last stand lies prone: the body turns slowly and holds the view within 85 degrees.
TEST_F(ViewAngles, ALastStandPlayersViewIsHeldByTheBody) {
  world.AddFloor(0);
  ps->statusFlags |= 0x800;
  ps->moveFlags |= MOVEF_PRONE;
  ps->eyeHeightGoal = VIEW_HEIGHT_LAST_STAND;
  ps->eyeHeight = 22.0f;
  ps->proneBodyYaw = 0.0f;
  PlayerMoveContext pm;
  MakeMoveContext(&pm, ps.get(), 100, 0, 0, 0, 120.0f);
  PlayerMoveLocals pml{};
  pml.stepMsec = 100;
  BG_ComputeViewAngles(&pm, &pml);
  EXPECT_NEAR(ps->proneBodyYaw, 5.5f, 1e-3f);
  EXPECT_NEAR(Math_AngleWrap360(ps->viewAngles[1]), 90.5f, 1e-3f);
}

TEST(ViewVectors, EyeHeightLeanAndReferenceEntity) {
  auto ps = MakeRestingPlayer();
  ps->linkWords[4] = ENTITYNUM_NONE;
  ps->viewAngles[1] = 90.0f;
  float eye[3];
  BG_GetPlayerEyePosition(ps.get(), eye, 0);
  EXPECT_NEAR(eye[2], ps->position[2] + 55.0f, 1e-4f);
  // A lean of 0.5 shifts the eye 15 units along the right vector of (0, yaw, 12).
  ps->leanAmount = 0.5f;
  BG_GetPlayerEyePosition(ps.get(), eye, 0);
  const float angles[3] = {0.0f, 90.0f, 12.0f};
  float f[3], r[3], u[3];
  Math_AnglesToVectors(angles, f, r, u);
  EXPECT_NEAR(eye[0], ps->position[0] + r[0] * 15.0f, 1e-3f);
  EXPECT_NEAR(eye[2], ps->position[2] + 55.0f + r[2] * 15.0f, 1e-3f);
  // Never below 8 units above the feet.
  ps->leanAmount = 0.0f;
  ps->eyeHeight = 2.0f;
  BG_GetPlayerEyePosition(ps.get(), eye, 0);
  EXPECT_NEAR(eye[2], ps->position[2] + 8.0f, 1e-4f);
}

}  // namespace
