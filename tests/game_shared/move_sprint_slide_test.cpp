// Sprint within its allowance and the slide out of a sprint, driven through the movement step.
#include <cmath>

#include "move_rules_fixture.h"

namespace {

class SprintAndSlide : public MoveRulesTest {
 protected:
  void SetUp() override {
    MoveRulesTest::SetUp();
    world.AddFloor(0).surfaceFlags = MaterialSurface(6);
    ps->jumpStartTime = -10000;
    ps->slideEndTime = -10000;
  }
};

TEST_F(SprintAndSlide, SprintStartsOnlyWithFullForward) {
  struct Case {
    int8_t forward;
    uint32_t extraButtons;
    uint32_t moveFlags;
    bool sprints;
  } cases[] = {
      {127, 0, 0, true},     {106, 0, 0, true},           {105, 0, 0, false},
      {127, BUTTON_ADS, 0, false}, {127, 0, MOVEF_NO_SPRINT, false}, {127, BUTTON_JUMP, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "forward " << int(c.forward) << " buttons " << c.extraButtons);
    ps = MakeRestingPlayer();
    ps->jumpStartTime = -10000;
    ps->moveFlags = c.moveFlags;
    last = UserCmd{};
    Run(50, c.forward, 0, BUTTON_SPRINT | c.extraButtons);
    EXPECT_EQ(BG_IsSprinting(ps.get()), c.sprints);
    EXPECT_EQ((ps->moveFlags & MOVEF_SPRINT) != 0, c.sprints);
  }
}

TEST_F(SprintAndSlide, SprintRunsOutAndRegenerates) {
  RunFor(1, 127, 0, BUTTON_SPRINT);
  ASSERT_TRUE(BG_IsSprinting(ps.get()));
  const int32_t began = ps->sprint.sprintBegan;
  EXPECT_EQ(ps->sprint.sprintAllowance, BG_GetMaxSprintTime(ps.get()));
  RunFor(79, 127, 0, BUTTON_SPRINT);  // 3950 ms of the 4000 ms allowance
  EXPECT_TRUE(BG_IsSprinting(ps.get()));
  RunFor(1, 127, 0, BUTTON_SPRINT);
  EXPECT_FALSE(BG_IsSprinting(ps.get()));
  EXPECT_EQ(ps->sprint.sprintRanOut, 1);
  EXPECT_EQ(ps->sprint.sprintStopped, began + 4000);
  EXPECT_EQ(ps->sprint.sprintNeedsRelease, 1);
  // Held on: no new sprint until the button is released.
  RunFor(10, 127, 0, BUTTON_SPRINT);
  EXPECT_FALSE(BG_IsSprinting(ps.get()));
  // The allowance regenerates one ms per ms since the end.
  EXPECT_EQ(BG_GetSprintTimeLeft(ps.get(), began + 4000 + 700), 700);
  EXPECT_EQ(BG_GetSprintTimeLeft(ps.get(), began + 4000 + 9000), 4000);
  RunFor(20, 127, 0);  // released for 1000 ms: 1500 ms regenerated
  RunFor(1, 127, 0, BUTTON_SPRINT);
  EXPECT_TRUE(BG_IsSprinting(ps.get()));
  EXPECT_EQ(ps->sprint.sprintAllowance, 1550);
}

TEST_F(SprintAndSlide, SprintEndsWhenForwardDrops) {
  RunFor(3, 127, 0, BUTTON_SPRINT);
  ASSERT_TRUE(BG_IsSprinting(ps.get()));
  Run(50, 105, 0, BUTTON_SPRINT);
  EXPECT_FALSE(BG_IsSprinting(ps.get()));
  EXPECT_FALSE(ps->moveFlags & MOVEF_SPRINT);
}

// Crouching ends a sprint unless the second perk word's crouch-sprint bit is set, with or
// without its other button-widening bit.
TEST_F(SprintAndSlide, CrouchEndsASprintUnlessTheCrouchSprintBitIsSet) {
  struct Case {
    uint32_t perks;
    bool keeps;
  } cases[] = {{0, false}, {0x1, false}, {0x2000, true}, {0x2001, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "second perk word " << c.perks);
    ps = MakeRestingPlayer();
    ps->jumpStartTime = -10000;
    ps->perks[1] = c.perks;
    last = UserCmd{};
    RunFor(3, 127, 0, BUTTON_SPRINT);
    ASSERT_TRUE(BG_IsSprinting(ps.get()));
    Run(50, 127, 0, BUTTON_SPRINT | BUTTON_CROUCH);
    EXPECT_EQ(BG_IsSprinting(ps.get()), c.keeps);
  }
}

TEST_F(SprintAndSlide, SlideFromASprintEasesOutIntoTheHeldStance) {
  struct Case {
    uint32_t heldAfter;
    int32_t stanceEvent;
  } cases[] = {
      {0, EV_STANCE_FORCE_CROUCH},
      {BUTTON_SPRINT, EV_STANCE_FORCE_STAND},
      {BUTTON_SLIDE, EV_STANCE_FORCE_PRONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stanceEvent);
    ps = MakeRestingPlayer();
    ps->jumpStartTime = -10000;
    ps->slideEndTime = -10000;
    ps->weaponHands[0].state = 25;  // the weapon's sprint state
    events.clear();
    last = UserCmd{};
    RunFor(10, 127, 0, BUTTON_SPRINT);
    ASSERT_TRUE(BG_IsSprinting(ps.get()));
    Run(50, 127, 0, BUTTON_SPRINT | BUTTON_SLIDE);
    ASSERT_TRUE(ps->moveFlags & MOVEF_SLIDE);
    ASSERT_NE(Find(EV_SLIDE_START), nullptr);
    EXPECT_EQ(Find(EV_SLIDE_START)->parameter, 6);
    EXPECT_TRUE(ps->slideFlags & 0x10) << "nothing in the way";
    const int32_t end = ps->slideEndTime;
    EXPECT_GT(end, ps->lastCommandTime + 325);
    // The slide carries the player without friction until its end time.
    const float speed = std::hypot(ps->velocity[0], ps->velocity[1]);
    Run(50, 0, 0, c.heldAfter);
    if (ps->lastCommandTime < end) {
      EXPECT_NEAR(std::hypot(ps->velocity[0], ps->velocity[1]), speed, speed * 0.05f);
    }
    for (int32_t i = 0; i < 40 && (ps->moveFlags & MOVEF_SLIDE); ++i) Run(50, 0, 0, c.heldAfter);
    EXPECT_FALSE(ps->moveFlags & MOVEF_SLIDE);
    EXPECT_NE(Find(EV_SLIDE_EASE_OUT), nullptr);
    EXPECT_NE(Find(c.stanceEvent), nullptr);
  }
}

// The slide's main phase lasts the flat distance to 60 short of its path's end, at the slide's
// speed. An open path ends 250 ahead (190 to go) at the sprint's speed; a wall 150 ahead ends it
// at the slide box's face (150 - 10 - 0.125 - 60 = 79.875 to go) at 1.1 times the speed, which
// is a short slide (under 325 ms).
TEST_F(SprintAndSlide, TheSlideLastsItsPathAtItsSpeed) {
  for (bool wall : {false, true}) {
    SCOPED_TRACE(wall ? "a wall ahead" : "an open path");
    ps = MakeRestingPlayer();
    ps->jumpStartTime = -10000;
    ps->slideEndTime = -10000;
    ps->weaponHands[0].state = 25;  // the weapon's sprint state
    last = UserCmd{};
    world.brushes.resize(1);
    RunFor(10, 127, 0, BUTTON_SPRINT);
    ASSERT_TRUE(BG_IsSprinting(ps.get()));
    if (wall) world.AddBox(ps->position[0] + 150.0f, -512, -64, ps->position[0] + 400.0f, 512, 512);
    const float before = std::hypot(ps->velocity[0], ps->velocity[1]);
    Run(50, 127, 0, BUTTON_SPRINT | BUTTON_SLIDE);
    ASSERT_TRUE(ps->moveFlags & MOVEF_SLIDE);
    const float speed = std::hypot(ps->velocity[0], ps->velocity[1]);
    EXPECT_NEAR(speed / before, wall ? 1.1f : 1.0f, 0.01f);
    EXPECT_EQ((ps->slideFlags & 0x10) != 0, !wall) << "the open flag";
    const float toGo = wall ? 79.875f : 190.0f;
    const float msec = toGo / speed * 1000.0f;
    EXPECT_NEAR(static_cast<float>(ps->slideEndTime - ps->lastCommandTime), msec, 4.0f);
    EXPECT_EQ((ps->slideFlags & 0x8) != 0, msec < 325.0f) << "a short slide";
  }
}

TEST_F(SprintAndSlide, SlideNeedsTimeSinceSprintAndLastSlide) {
  struct Case {
    int32_t sinceSprintStart;
    int32_t sinceSlideEnd;
    bool slides;
  } cases[] = {{199, 5000, false}, {200, 5000, true}, {1000, 1199, false}, {1000, 1200, true}};
  for (const Case& c : cases) {
    ps = MakeRestingPlayer();
    ps->weaponHands[0].state = 25;
    ps->velocity[0] = 250.0f;
    const int32_t now = ps->lastCommandTime + 50;
    ps->sprint.sprintBegan = now - c.sinceSprintStart;
    ps->slideEndTime = now - c.sinceSlideEnd;
    PlayerMoveContext pm;
    MakeMoveContext(&pm, ps.get(), 50, 127, 0, BUTTON_SLIDE);
    PlayerMoveLocals pml{};
    pml.onGround = 1;
    EXPECT_EQ(BG_CanStartSlide(ps.get(), &pm, &pml), c.slides) << c.sinceSprintStart << " " << c.sinceSlideEnd;
  }
}

}  // namespace
