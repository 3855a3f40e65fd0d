// The weapon's angle offset: the impact dip's rise and fall, the scope sway's ramp, the bob.
#include <cmath>

#include "game/shared/weapons/bg_weapon_view.h"
#include "weapon_step.h"

using namespace weapontest;

namespace {

class WeaponViewTest : public WeaponStepFixture {
 protected:
  void SetUp() override {
    WeaponStepFixture::SetUp();
    FFWWeaponDescription rifle = Gun("rifle", 0, 30, 100);
    FFWWeaponDescription scope = Gun("scope", 1, 5, 100);
    FFW_PutI32(&scope.def, FFW_WEAPDEF_SIGHT_PARAMS, 1);
    FFW_PutU8(&scope.def, FFW_WEAPDEF_USES_ADS, 1);
    // ads amplitude, hip amplitude, ads speed, hip speed, crouch, prone, ramp start, length
    const float sway[] = {100, 0, 1, 1, 0.5f, 0.25f, 1.0f, 2.0f};
    for (int32_t i = 0; i < 8; ++i) FFW_PutF32(&scope.def, FFW_WEAPDEF_SWAY + 4 * i, sway[i]);
    Load({rifle, scope});
    rifle_ = Packed(Register("rifle"));
    scope_ = Packed(Register("scope"));
  }
  float Offset(int32_t dipStart, int32_t now, int32_t axis) {
    float out[3];
    WeaponViewOffsetInput in{ps_.get(), dipStart, now, 4.0f, 2.0f, 0.0f, 0.05f, &stance_};
    BG_ComputeWeaponViewOffset(&in, out);
    return out[axis];
  }
  float stance_ = 1.0f;
  uint32_t rifle_ = 0, scope_ = 0;
};

TEST_F(WeaponViewTest, ImpactDipPeaksAfter100MsAndIsGoneAfter500) {
  Hold(rifle_, 30, 0);
  struct Case {
    int32_t elapsed;
    float pitch;
  } cases[] = {{0, 0.0f}, {50, 4.0f * 0.75f}, {100, 4.0f}, {300, 4.0f * 0.25f}, {500, 0.0f}, {800, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    EXPECT_NEAR(Offset(1000, 1000 + c.elapsed, 0), c.pitch, 1e-5f);
  }
  EXPECT_EQ(Offset(0, 1100, 0), 0.0f);  // no dip
  EXPECT_NEAR(Offset(1000, 1100, 2), 2.0f, 1e-5f);
}

TEST_F(WeaponViewTest, ScopeSwayGrowsInOnlyAfterTheRampStart) {
  Hold(scope_, 5, 0);
  ps_->adsFraction = 1.0f;
  ps_->adsFullTime = 10000;
  ps_->weaponSwayScale = 1.0f;
  ps_->adsZeroTime = 1571;  // sin(1.571) is 1 for the pitch
  struct Case {
    int32_t now;
    float pitch;
  } cases[] = {{10500, 0.0f}, {11000, 0.0f}, {12000, 0.5f}, {13000, 1.0f}, {20000, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    EXPECT_NEAR(Offset(0, c.now, 0), c.pitch * std::sin(1.571f), 1e-4f);
  }
  ps_->adsFraction = 0.5f;  // between: no sway
  EXPECT_NEAR(Offset(0, 20000, 0), 0.0f, 1e-5f);
}

TEST_F(WeaponViewTest, StanceSwayScaleMovesTowardTheStanceByHalfTheFrameTime) {
  Hold(scope_, 5, 0);
  ps_->adsFraction = 1.0f;
  ps_->entityFlags = 0x8;  // prone
  Offset(0, 0, 0);
  EXPECT_FLOAT_EQ(stance_, 1.0f - 0.025f);
  stance_ = 0.26f;
  Offset(0, 0, 0);
  EXPECT_FLOAT_EQ(stance_, 0.25f);  // never past it
}

TEST_F(WeaponViewTest, BobCurvesByStance) {
  ps_->eyeHeightGoal = 55;
  const float p = 3.14159265f / 2.0f;
  EXPECT_NEAR(BG_GetHorizontalViewBob(ps_.get(), p, 100.0f), 0.7f, 1e-5f);
  ps_->eyeHeightGoal = 11;
  EXPECT_NEAR(BG_GetHorizontalViewBob(ps_.get(), p, 100.0f), 2.0f, 1e-5f);
  EXPECT_NEAR(BG_GetHorizontalViewBob(ps_.get(), p, 1000.0f), 8.0f, 1e-5f);  // at most 8
  ps_->eyeHeightGoal = 40;
  // (0.2 sin(4p + pi/2) + sin(2p)) x 0.75 x 0.75 at p = pi/4
  EXPECT_NEAR(BG_GetVerticalViewBob(ps_.get(), 3.14159265f / 4.0f, 100.0f), (0.2f * -1.0f + 1.0f) * 0.75f * 0.75f,
              1e-5f);
}

}  // namespace
