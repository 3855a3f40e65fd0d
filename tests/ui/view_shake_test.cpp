// View shake falloff and the four shake slots.
#include <gtest/gtest.h>

#include <cstring>

#include "ui/client/cg_view_shake.h"

namespace {

// Checks how a view shake's strength fades and which slot a new shake takes. The falloff test
// calls CG_GetViewShakeScale on local structs, while the slot test goes through CG_AddViewShake
// and the stored slots of client 0. Those slots and the client's time outlive a test, so Reset
// clears both before and after each one.
class ViewShakes : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    ViewShakeClient* c = CG_GetViewShakeClient(0);
    *c = ViewShakeClient{};
    std::memset(const_cast<ViewShake*>(CG_GetViewShakes(0)), 0, sizeof(ViewShake) * CG_VIEW_SHAKE_SLOTS);
  }
};

// Strength fades linearly with age: 2 * (1 - 500/1000) = 1 at time 1,500. Within a radius it is
// multiplied by 1 - distance/radius, so 1 * 0.5 at half the radius. Beyond it that falloff is
// negative and is divided by the strength instead: (1 - 300/100) / 2 = -1.
TEST_F(ViewShakes, TheScaleFallsWithAgeAndDistance) {
  struct Case {
    int32_t now;
    float radius;
    float distance;
    bool active;
    float strength;
    float scale;
  };
  // Strength 2 over 1,000 ms from time 1,000.
  const Case cases[] = {
      {1000, 0, 500, true, 2.0f, 2.0f},      // no radius: no falloff
      {1500, 0, 0, true, 1.0f, 1.0f},        // half its life: half the strength
      {1500, 100, 50, true, 1.0f, 0.5f},     // half the radius away
      {1000, 100, 300, true, 2.0f, -1.0f},   // beyond the radius: falloff / strength
      {999, 0, 0, false, 0, 0},              // not started
      {2000, 0, 0, false, 0, 0},             // over
  };
  for (const Case& c : cases) {
    ViewShakeClient client{c.now, {c.distance, 0, 0}};
    // Both result fields start at -7, which no case yields, so an untouched field stands out.
    ViewShake shake{1000, 2.0f, 1000.0f, c.radius, {0, 0, 0}, -7.0f, -7.0f};
    EXPECT_EQ(CG_GetViewShakeScale(&client, &shake), c.active) << c.now << " " << c.distance;
    if (!c.active) {
      EXPECT_EQ(shake.currentScale, -7.0f) << "left as it was";
      continue;
    }
    EXPECT_FLOAT_EQ(shake.currentStrength, c.strength) << c.now << " " << c.distance;
    EXPECT_FLOAT_EQ(shake.currentScale, c.scale) << c.now << " " << c.distance;
  }
  ViewShakeClient client{0, {0, 0, 0}};
  ViewShake zero{0, 0.0f, 1000.0f, 0, {0, 0, 0}, 0, 0};
  EXPECT_FALSE(CG_GetViewShakeScale(&client, &zero)) << "no strength";
}

TEST_F(ViewShakes, AFullSetKeepsTheStrongestShakes) {
  const float origin[3] = {0, 0, 0};
  for (float s : {4.0f, 2.0f, 3.0f, 5.0f}) CG_AddViewShake(0, s, 1000, origin, 0);
  const ViewShake* slots = CG_GetViewShakes(0);
  CG_AddViewShake(0, 1.0f, 1000, origin, 0);
  EXPECT_FLOAT_EQ(slots[0].strength, 4.0f) << "a weaker fifth shake is dropped";
  EXPECT_FLOAT_EQ(slots[1].strength, 2.0f);
  CG_AddViewShake(0, 6.0f, 1000, origin, 0);
  EXPECT_FLOAT_EQ(slots[1].strength, 6.0f) << "a stronger one replaces the weakest";
  EXPECT_FLOAT_EQ(slots[2].strength, 3.0f);
  CG_AddViewShake(0, 3.5f, 1000, origin, 0);
  EXPECT_FLOAT_EQ(slots[2].strength, 3.5f);
  // Once the shakes are over their slots are free again, from the first.
  CG_GetViewShakeClient(0)->time = 1000;
  // Age 1,000 of 1,000 counts as over, so even 0.5 takes slot 0 from the stored 4.0.
  CG_AddViewShake(0, 0.5f, 1000, origin, 0);
  EXPECT_FLOAT_EQ(slots[0].strength, 0.5f);
  EXPECT_EQ(slots[0].startTime, 1000);
}

}  // namespace
