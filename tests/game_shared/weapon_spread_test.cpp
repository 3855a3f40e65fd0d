// The aim spread scale: decay, the turn, move and air adds, the cap, and aimed fire; the hip
// spread by stance.
#include "game/shared/weapons/bg_weapon_spread.h"
#include "weapon_step.h"

using namespace weapontest;

namespace {

// Definition hip spread values in their order.
void HipSpread(FFWWeaponDescription* w, std::initializer_list<float> values) {
  // The values fill consecutive 4-byte places, so the list must follow the record's order without
  // gaps; one left out would shift those after it.
  uint32_t at = FFW_WEAPDEF_HIP_SPREAD;
  for (float v : values) {
    FFW_PutF32(&w->def, at, v);
    at += 4;
  }
}

class WeaponSpreadTest : public WeaponStepFixture {
 protected:
  void SetUp() override {
    WeaponStepFixture::SetUp();
    FFWWeaponDescription rifle = Gun("rifle", 0, 30, 100);
    // standMin, crouchMin, proneMin, standMax, crouchMax, proneMax, decay, fireAdd, turnAdd,
    // moveAdd, crouchDecay, proneDecay
    HipSpread(&rifle, {4, 3, 2, 10, 8, 6, 1.0f, 0.2f, 0.1f, 0.5f, 2.0f, 4.0f});
    FFW_PutU8(&rifle.def, FFW_WEAPDEF_USES_ADS, 1);
    FFWWeaponDescription still = Gun("still", 0, 30, 100);
    HipSpread(&still, {4, 3, 2, 10, 8, 6, 0.0f, 0.2f, 0.1f, 0.5f, 1.0f, 1.0f});
    Load({rifle, still});
    rifle_ = Packed(Register("rifle"));
    still_ = Packed(Register("still"));
  }
  // Runs one move of 0.1 seconds from the given scale. The previous yaw is fixed at 0, so
  // yawChange is the whole turn. The rifle's standing decay of 1.0 comes to 1.0 x 0.1 x 255 = 25.5
  // per call.
  float Update(float scale, int32_t yawChange, float speed, bool moving, float ads = 0.0f) {
    ps_->spreadScale = scale;
    ps_->adsFraction = ads;
    ps_->velocity[0] = speed;
    pm_.previousCommand.aimAngles[1] = 0;
    pm_.command.aimAngles[1] = yawChange;
    pm_.command.moveForward = moving ? 127 : 0;
    pml_.stepSeconds = 0.1f;
    BG_UpdateSpreadScale(&pm_, &pml_);
    return ps_->spreadScale;
  }
  uint32_t rifle_ = 0, still_ = 0;
};

TEST_F(WeaponSpreadTest, ScaleDecaysRisesWithTurnMoveAndAirAndStopsAtTheCap) {
  Hold(rifle_, 30, 0);
  ps_->runSpeed = 190;
  ps_->spreadCap = 1.0f;
  // A turn adds without the decay being subtracted in the same move. The case below the cap shows
  // it: 120 + 22.95 is cut to 0.5 x 255 = 127.5, while 120 - 25.5 + 22.95 would end at 117.45. A
  // yaw of 16384 is a quarter of the 65536 steps in a full circle.
  struct Case {
    const char* name;
    float scale;
    int32_t yaw;  // 16-bit angle change
    float speed;
    bool moving, air;
    uint32_t stance;
    float ads, cap;
    float expected;
  } cases[] = {
      {"decay", 100, 0, 0, false, false, 0, 0, 1, 100 - 25.5f},
      {"crouched decays twice as fast", 100, 0, 0, false, false, 0x4, 0, 1, 100 - 51.0f},
      {"prone decays four times as fast", 200, 0, 0, false, false, 0x8, 0, 1, 200 - 102.0f},
      {"prone wins over crouched", 200, 0, 0, false, false, 0xC, 0, 1, 200 - 102.0f},
      {"turning 90 degrees", 0, 16384, 0, false, false, 0, 0, 1, 0.1f * 0.9f * 255},
      {"a turn the other way counts the same", 0, -16384, 0, false, false, 0, 0, 1, 0.1f * 0.9f * 255},
      {"moving at 190", 0, 0, 190, true, false, 0, 0, 1, 0.1f * 0.5f * 255},
      {"11 units per second add nothing", 20, 0, 11, true, false, 0, 0, 1, 20 - 25.5f < 0 ? 0 : 20 - 25.5f},
      {"in the air", 0, 0, 0, false, true, 0, 0, 1, 0.1f * 2.56f * 255},
      {"aimed: turning only decays", 100, 16384, 0, false, false, 0, 1, 1, 100 - 25.5f},
      {"at the cap: held", 127.5f, 16384, 0, false, false, 0, 0, 0.5f, 127.5f},
      {"below the cap: up to it", 120, 16384, 0, false, false, 0, 0, 0.5f, 127.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ps_->groundEntity = c.air ? 2047 : 2046;
    // The spread update reads the stance from these bits, 0x4 crouched and 0x8 prone, whereas the
    // crawling test sets it in moveFlags.
    ps_->entityFlags = c.stance;
    ps_->spreadCap = c.cap;
    EXPECT_NEAR(Update(c.scale, c.yaw, c.speed, c.moving, c.ads), c.expected, 1e-3f);
  }
}

TEST_F(WeaponSpreadTest, NoDecayRateEmptiesTheScaleEveryMove) {
  Hold(still_, 30, 0);
  ps_->spreadCap = 1.0f;
  // The quarter turn shows that a decay rate of 0 drops the turn's add as well: even a full scale
  // of 255 ends at 0.
  EXPECT_EQ(Update(255, 16384, 0, false), 0.0f);
}

TEST_F(WeaponSpreadTest, HipShotAddsItsShareAndAimedShotsDoNot) {
  Hold(rifle_, 30, 0);
  ps_->spreadScale = 10.0f;
  // The shot adds 0.2 x 255 = 51 whole. The result is 61 with nothing taken off for the 16 ms, so
  // the weapon step does not decay the scale itself.
  Step(0x1, 16);
  EXPECT_NEAR(ps_->spreadScale, 10.0f + 0.2f * 255.0f, 1e-3f);
  ResetPlayer();
  Hold(rifle_, 30, 0);
  ps_->adsFraction = 1.0f;
  ps_->moveFlags |= MOVEF_SIGHTS;
  ps_->spreadScale = 10.0f;
  Step(0x1, 16);
  EXPECT_EQ(ps_->spreadScale, 10.0f);
}

// The weapon step opens the spread fully for a prone player who moves the stick either way,
// unless fully aimed; lying still or moving upright leaves it.
TEST_F(WeaponSpreadTest, CrawlingOpensTheSpreadFullyUnlessFullyAimed) {
  struct Case {
    const char* name;
    bool prone;
    int8_t forward, right;
    float ads, expected;
  } cases[] = {
      {"crawling forward", true, 100, 0, 0.0f, 255.0f},
      {"crawling sideways", true, 0, -60, 0.5f, 255.0f},
      {"lying still", true, 0, 0, 0.0f, 10.0f},
      {"crawling fully aimed", true, 100, 0, 1.0f, 10.0f},
      {"walking upright", false, 100, 0, 0.0f, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPlayer();
    Hold(rifle_, 30, 0);
    if (c.prone) ps_->moveFlags |= MOVEF_PRONE;
    ps_->adsFraction = c.ads;
    ps_->spreadScale = 10.0f;
    // Set after ResetPlayer, which clears the command. Step changes just the buttons, time and
    // selected weapon in it, so the stick values reach the weapon step.
    pm_.command.moveForward = c.forward;
    pm_.command.moveRight = c.right;
    Step(0, 16);
    EXPECT_EQ(ps_->spreadScale, c.expected);
  }
}

TEST_F(WeaponSpreadTest, HipSpreadFollowsTheEyeHeightBetweenStances) {
  Hold(rifle_, 30, 0);
  // The crouched values apply at 40 and the prone ones at 11. Halfway, (25.5 - 11) / 29 = 0.5,
  // which gives 2 + 0.5 x 1 = 2.5 and 6 + 0.5 x 2 = 7.
  struct Case {
    float eye;
    float min, max;
  } cases[] = {{40.0f, 3, 8}, {11.0f, 2, 6}, {25.5f, 2.5f, 7.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eye);
    ps_->eyeHeight = c.eye;
    float min = 0, max = 0;
    BG_GetWeaponHipSpreadByStance(ps_.get(), rifle_, &min, &max);
    EXPECT_FLOAT_EQ(min, c.min);
    EXPECT_FLOAT_EQ(max, c.max);
  }
  // In this mode spreadLevel replaces both ends of the range; the eye height is still 25.5 and
  // would otherwise give 2.5 and 7.
  ps_->spreadMode = 2;
  ps_->spreadLevel = 5;
  float min = 0, max = 0;
  BG_GetWeaponHipSpreadByStance(ps_.get(), rifle_, &min, &max);
  EXPECT_EQ(min, 5.0f);
  EXPECT_EQ(max, 5.0f);
}

}  // namespace
