// Heat and spin-up fractions from the stored value, its start time and direction.
#include <gtest/gtest.h>

#include <vector>

#include "database/assets/weapons.h"
#include "game/shared/weapons/bg_weapon_heat.h"
#include "game/shared/weapons/bg_weapon_records.h"

namespace {

// Works out heat and spin-up fractions from a 16-bit stored fraction, a start time in milliseconds
// and a direction flag. Def fills a zeroed definition with the rates and times, the cases fill a
// TurretHeatState by hand, and the current time is an argument, so no zone or registry is needed.
// The last test goes from a fraction to its stored form and back.
WeaponDef Def(float heatRate, float coolRate, float spinUp, float spinDown) {
  WeaponDef d{};
  BG_SetRecordValue(&d, wd::kHeatRate, heatRate);
  BG_SetRecordValue(&d, wd::kCoolRate, coolRate);
  BG_SetRecordValue(&d, wd::kSpinUpTime, spinUp);
  BG_SetRecordValue(&d, wd::kSpinDownTime, spinDown);
  return d;
}

TEST(WeaponHeat, HeatRisesAndCoolsLinearlyWithinZeroToOne) {
  const WeaponDef d = Def(0.25f, 0.5f, 0.0f, 0.0f);
  struct Case {
    uint16_t stored;
    bool rising;
    int32_t time;
    float expected;
  } cases[] = {
      {0, true, 1000, 0.0f},       // at the start time: the stored value
      {65535, false, 500, 1.0f},   // earlier than the start time as well
      {0, true, 3000, 0.5f},       // 2 s at 0.25
      {0, true, 5000, 1.0f},       // reaches 1 after 4 s and stays
      {0, true, 60000, 1.0f},
      {65535, false, 2000, 0.5f},  // 1 s at 0.5
      {65535, false, 4000, 0.0f},  // never below 0
      {32767, false, 1000, 32767 * 1.5259022e-05f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    TurretHeatState s{};
    s.heatFraction = c.stored;
    s.heatStartTime = 1000;
    s.heatRising = c.rising;
    EXPECT_FLOAT_EQ(BG_WeaponHeatFraction(&d, &s, c.time), c.expected);
  }
  TurretHeatState half{};
  half.heatFraction = 32767;
  // 32767 / 65535 is just under one half, and with both times 0 nothing has cooled yet.
  EXPECT_LT(BG_WeaponHeatFraction(&d, &half, 0), 0.5f);
}

TEST(WeaponHeat, SpinWithZeroTimesJumpsToTheEnd) {
  struct Case {
    float up, down;
    bool rising;
    uint16_t stored;
    int32_t time;
    float expected;
  } cases[] = {
      {0.0f, 0.0f, true, 0, 1001, 1.0f},      {0.0f, 0.0f, false, 65535, 1001, 0.0f},
      {2.0f, 1.0f, true, 0, 2000, 0.5f},      {2.0f, 1.0f, false, 65535, 1500, 0.5f},
      {2.0f, 1.0f, true, 0, 1000, 0.0f},      {2.0f, 1.0f, false, 0, 9000, 0.0f},
  };
  for (const Case& c : cases) {
    // Spin values are seconds for the full travel, while heat rates are fractions per second: 1000
    // ms into a 2 s spin-up gives 0.5.
    const WeaponDef d = Def(0.0f, 0.0f, c.up, c.down);
    TurretHeatState s{};
    s.spinFraction = c.stored;
    s.spinStartTime = 1000;
    s.spinRising = c.rising;
    EXPECT_FLOAT_EQ(BG_WeaponSpinFraction(&d, &s, c.time), c.expected);
  }
}

TEST(WeaponHeat, StoredFractionsTruncateAndReadBack) {
  EXPECT_EQ(BG_StoreHeatFraction(1.0f), 65535);
  // 0.5 x 65535 is 32767.5, and the half is cut off.
  EXPECT_EQ(BG_StoreHeatFraction(0.5f), 32767);
  EXPECT_EQ(BG_StoreHeatFraction(-0.2f), 0);
  EntityState es{};
  BG_TurretHeatState(&es)->heatFraction = BG_StoreHeatFraction(0.75f);
  // No time has passed since the zero start time, so the stored value is returned without a
  // definition.
  EXPECT_NEAR(BG_WeaponHeatFraction(nullptr, BG_TurretHeatState(&es), 0), 0.75f, 2e-5f);
}

}  // namespace
