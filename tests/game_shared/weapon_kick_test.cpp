// View and gun kick of a shot (ranges, percent, minimum strength) and the gun kick recovery.
#include <cmath>

#include "game/shared/weapons/bg_weapon_kick.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "weapon_step.h"

using namespace weapontest;

namespace {

// factor, percent, view pitch min/max, yaw min/max, strength, four spring values, gun pitch
// min/max, yaw min/max, strength.
void KickSet(FFWWeaponDescription* w, uint32_t at, std::initializer_list<float> values) {
  bool first = true;
  for (float v : values) {
    if (first) FFW_PutI32(&w->def, at, static_cast<int32_t>(v));
    else FFW_PutF32(&w->def, at, v);
    first = false;
    at += 4;
  }
}

class WeaponKickTest : public WeaponStepFixture {
 protected:
  void SetUp() override {
    WeaponStepFixture::SetUp();
    FFWWeaponDescription rifle = Gun("rifle", 0, 30, 100);
    KickSet(&rifle, FFW_WEAPDEF_HIP_KICK_SET, {2, 50, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0.3f, 0.3f, 0.4f, 0.4f, 1.0f});
    KickSet(&rifle, FFW_WEAPDEF_ADS_KICK_SET, {1, 20, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5.0f});
    FFW_PutF32(&rifle.header, FFW_WEAPON_HIP_GUN_KICK_RECOVERY, 1000.0f);
    FFW_PutF32(&rifle.header, FFW_WEAPON_ADS_GUN_KICK_RECOVERY, 1000.0f);
    Load({rifle});
    rifle_ = Packed(Register("rifle"));
    Hold(rifle_, 30, 0);
  }
  uint32_t rifle_ = 0;
};

TEST_F(WeaponKickTest, GunKickIsLengthenedToTheMinimumStrengthButZeroStaysZero) {
  uint32_t seed = 1;
  float view[2] = {0, 0}, gun[3];
  BG_ApplyWeaponKick(ps_.get(), view, gun, &seed, 0);
  // (0.3, 0.4) has length 0.5, below the strength 1: scaled to length 1.
  EXPECT_NEAR(gun[0], -0.6f, 1e-5f);
  EXPECT_NEAR(gun[1], 0.8f, 1e-5f);
  EXPECT_NEAR(gun[2], -0.4f, 1e-5f);
  EXPECT_NEAR(view[0], 1.0f, 1e-5f);
  ps_->adsFraction = 1.0f;  // the aimed gun ranges are all zero
  BG_ApplyWeaponKick(ps_.get(), view, gun, &seed, 0);
  EXPECT_EQ(gun[0], -0.0f);
  EXPECT_EQ(gun[1], 0.0f);
  EXPECT_NEAR(view[0], 3.0f, 1e-5f);  // aimed view pitch 2
}

TEST_F(WeaponKickTest, KickPercentAppliesWhileTheShotsKickTimerRuns) {
  Step(0x1, 16);
  EXPECT_EQ(Hand().kickTimer, 2 * 100);  // hip factor x fire time + fire delay
  uint32_t seed = 1;
  float view[2] = {0, 0}, gun[3];
  BG_ApplyWeaponKick(ps_.get(), view, gun, &seed, 0);
  EXPECT_NEAR(view[0], 0.5f, 1e-5f);  // hip percent 50
  EXPECT_NEAR(std::hypot(gun[0], gun[1]), 0.5f, 1e-5f);  // the minimum strength shrinks with it
}

// Without a weapon the recovery accelerates at 2400 per second toward rest in steps of at most
// 5 ms, and a step back toward rest moves only 6 percent of its way.
TEST_F(WeaponKickTest, RecoveryStepsFiveMillisecondsAtATimeAndReturnsSlowly) {
  ps_->currentWeapon = 0;
  ps_->offhandWeapon = 0;
  ps_->weaponModeBits = 0;
  struct Case {
    int32_t msec;
    float vel, ang;
  } cases[] = {
      {5, -12.0f, 1.0f - 0.06f * 0.06f},
      {10, -24.0f, 1.0f - 0.06f * 0.06f - 0.12f * 0.06f},
      {7, -16.8f, 1.0f - 0.06f * 0.06f - 16.8f * 0.002f * 0.06f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msec);
    float vel[3] = {0, 0, 0}, ang[3] = {1.0f, 0, 0};
    BG_UpdateGunKickRecovery(ps_.get(), c.msec, vel, ang);
    EXPECT_NEAR(vel[0], c.vel, 1e-4f);
    EXPECT_NEAR(ang[0], c.ang, 1e-6f);
  }
}

TEST_F(WeaponKickTest, RecoveryReturnsTowardRestClampsAtTenAndStopsAtZero) {
  float vel[3] = {0, 0, 0}, ang[3] = {0.5f, 0, 0};
  BG_UpdateGunKickRecovery(ps_.get(), 1000, vel, ang);
  EXPECT_EQ(ang[0], 0.0f);  // it crossed zero: at rest
  EXPECT_EQ(vel[0], 0.0f);
  float vel2[3] = {0, 5000.0f, 0}, ang2[3] = {0, 1.0f, 0};
  BG_UpdateGunKickRecovery(ps_.get(), 5, vel2, ang2);
  EXPECT_EQ(ang2[1], 10.0f);  // flung past the limit
  EXPECT_EQ(vel2[1], 0.0f);
  float vel3[3] = {0, 0, 0}, ang3[3] = {0, 0, 0};
  BG_UpdateGunKickRecovery(ps_.get(), 100, vel3, ang3);
  EXPECT_EQ(ang3[0], 0.0f);
}

}  // namespace
