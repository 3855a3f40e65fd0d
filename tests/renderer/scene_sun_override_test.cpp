// The sun override keeps what was last set and reports whether anything was.
#include <gtest/gtest.h>

#include "renderer/scene/r_sun_override.h"

namespace {

TEST(SunOverride, UnsetThenStoredValues) {
  R_ClearSunOverride();
  // The outputs start at 9, a value the test never stores, so the two checks after the failed
  // reads show that an unset override leaves the caller's variables untouched.
  float v[3] = {9, 9, 9};
  float f = 9;
  EXPECT_FALSE(R_GetSunOverrideColor(v));
  EXPECT_FALSE(R_GetSunOverrideIntensity(&f));
  EXPECT_FALSE(R_GetSunOverrideDirection(0, v));
  EXPECT_EQ(v[0], 9.0f);
  EXPECT_EQ(f, 9.0f);

  const float colour[3] = {0.25f, 0.5f, 1.0f};
  R_SetSunOverrideColor(colour);
  EXPECT_TRUE(R_GetSunOverrideColor(v));
  EXPECT_EQ(v[0], 0.25f);
  EXPECT_EQ(v[2], 1.0f);
  // Each value has its own flag.
  EXPECT_FALSE(R_GetSunOverrideIntensity(&f));
  R_SetSunOverrideIntensity(2.5f);
  EXPECT_TRUE(R_GetSunOverrideIntensity(&f));
  EXPECT_EQ(f, 2.5f);

  const float dir[3] = {0, 0.6f, 0.8f};
  for (bool transition : {false, true}) {
    R_SetSunOverrideDirection(dir, transition);
    // When the transition pass starts, the direction already stored is this same vector, so time 0
    // and time 5000 must both return it unchanged.
    for (int32_t time : {0, 5000}) {
      ASSERT_TRUE(R_GetSunOverrideDirection(time, v));
      EXPECT_EQ(v[0], 0.0f);
      EXPECT_EQ(v[1], 0.6f);
      EXPECT_EQ(v[2], 0.8f);
    }
  }
  // Clearing must also drop a colour that was really stored.
  R_ClearSunOverride();
  EXPECT_FALSE(R_GetSunOverrideColor(v));
}

}  // namespace
