// The weapon poses of movement: sprint in and out, slide, flinch and hit reactions.
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "weapon_step.h"

using namespace weapontest;

namespace {

class WeaponPosesTest : public WeaponStepFixture {
 protected:
  void SetUp() override {
    WeaponStepFixture::SetUp();
    FFWWeaponDescription w = Gun("rifle", 1, 10, 100);
    SetTime(&w, 28, 250);  // sprint in
    SetTime(&w, 30, 300);  // sprint out
    SetTime(&w, 31, 120);  // flinch in
    SetTime(&w, 33, 180);  // flinch out
    SetTime(&w, 48, 200);  // slide in
    SetTime(&w, 50, 220);  // slide out
    Load({w});
    rifle_ = Packed(Register("rifle"));
    Hold(rifle_, 10, 0);
  }
  uint32_t rifle_ = 0;
};

TEST_F(WeaponPosesTest, SprintEntersHoldsAndExitsThenTheWeaponFires) {
  ps_->moveFlags |= MOVEF_SPRINT;
  Step(0x1, 16);  // sprinting: the pose starts and the trigger does nothing
  EXPECT_EQ(Hand().state, WS_SPRINT_ENTER);
  EXPECT_EQ(Hand().stateTimer, 250);
  EXPECT_EQ(AnimNumber(), WANIM_SPRINT_IN);
  EXPECT_EQ(Clip(), 10);
  Step(0, 250);
  EXPECT_EQ(Hand().state, WS_SPRINT_HOLD);
  EXPECT_EQ(AnimNumber(), WANIM_SPRINT_LOOP);
  ps_->moveFlags &= ~MOVEF_SPRINT;
  Step(0, 16);
  EXPECT_EQ(Hand().state, WS_SPRINT_EXIT);
  EXPECT_EQ(Hand().stateTimer, 300);
  EXPECT_EQ(AnimNumber(), WANIM_SPRINT_OUT);
  Step(0, 300);
  EXPECT_EQ(Hand().state, WS_IDLE);
  Step(0x1, 16);
  EXPECT_EQ(Clip(), 9);
}

TEST_F(WeaponPosesTest, SprintOutIsShortenedInTheAirWhileFiringWithAmmo) {
  ps_->weaponHands[0].state = WS_SPRINT_HOLD;
  ps_->groundEntity = 2047;
  ps_->entityFlags |= 0x800000;
  Step(0, 16);
  EXPECT_EQ(Hand().state, WS_SPRINT_EXIT);
  EXPECT_EQ(Hand().stateTimer, 225);
}

TEST_F(WeaponPosesTest, SlideStartsOnlyFromTheSprintPose) {
  ps_->moveFlags |= MOVEF_SLIDE;
  Step(0, 16);
  EXPECT_EQ(Hand().state, WS_IDLE);
  ps_->moveFlags |= MOVEF_SPRINT;
  Step(0, 16);  // the sprint pose first
  EXPECT_EQ(Hand().state, WS_SPRINT_ENTER);
  Step(0, 16);
  EXPECT_EQ(Hand().state, WS_SLIDE_ENTER);
  EXPECT_EQ(Hand().stateTimer, 200);
  Step(0, 200);
  EXPECT_EQ(Hand().state, WS_SLIDE_HOLD);
  EXPECT_EQ(AnimNumber(), WANIM_SLIDE_LOOP);
  ps_->moveFlags &= ~(MOVEF_SLIDE | MOVEF_SPRINT);
  Step(0, 16);
  EXPECT_EQ(Hand().state, WS_SLIDE_EXIT);
  EXPECT_EQ(Hand().stateTimer, 220);
  Step(0, 220);
  EXPECT_EQ(Hand().state, WS_IDLE);
}

TEST_F(WeaponPosesTest, FlinchLastsUntilItsEndTimeHasPassed) {
  BG_SetPlayerStateWord(ps_.get(), PS_WEAPON_FLINCH_END_OFFSET, time_ + 500);
  Step(0, 16);
  EXPECT_EQ(Hand().state, WS_FLINCH_ENTER);
  EXPECT_EQ(Hand().stateTimer, 120);
  Step(0, 120);
  EXPECT_EQ(Hand().state, WS_FLINCH_HOLD);
  EXPECT_EQ(AnimNumber(), WANIM_FLINCH_LOOP);
  Step(0, 364);  // exactly at the end time: still flinching
  EXPECT_EQ(Hand().state, WS_FLINCH_HOLD);
  Step(0, 1);
  EXPECT_EQ(Hand().state, WS_FLINCH_EXIT);
  EXPECT_EQ(Hand().stateTimer, 180);
  Step(0, 180);
  EXPECT_EQ(Hand().state, WS_IDLE);
}

TEST_F(WeaponPosesTest, HitReactionWithoutTheDirectionalAnimationIsSkipped) {
  ps_->weaponModeBits |= WMB_HIT_REACT_PENDING;
  Step(0, 16);
  EXPECT_EQ(Hand().state, WS_IDLE);
  EXPECT_EQ(ps_->weaponModeBits & WMB_HIT_REACT_PENDING, 0u);
}

}  // namespace

namespace {

TEST_F(WeaponPosesTest, HitReactionAnimationByTheDamageDirection) {
  static const int kAnimation = 0;  // any non-empty table entry
  struct Case {
    int32_t damageYawByte;
    float viewYaw;
    int32_t anim;
  } cases[] = {
      {128, 0.0f, 55},   // 180 degrees: from behind
      {32, 0.0f, 58},    // exactly 45
      {224, 0.0f, 57},   // exactly 315
      {0, 0.0f, 57},     // ahead
      {178, 0.0f, 56},   // 250.3
      {64, 90.0f, 57},   // relative 0
      {0, 270.0f, 58},   // relative 90
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damageYawByte);
    ps_->weaponHands[0] = {};
    for (int32_t slot = 51; slot <= 54; ++slot) ps_->weaponAnimTables[0][slot] = &kAnimation;
    ps_->lastDamageYaw = c.damageYawByte;
    ps_->viewAngles[1] = c.viewYaw;
    BG_StartHitReaction(&pm_);
    EXPECT_EQ(Hand().state, WS_HIT_REACT);
    EXPECT_EQ(AnimNumber(), c.anim);
  }
  for (const void*& e : ps_->weaponAnimTables[0]) e = nullptr;
}

}  // namespace
