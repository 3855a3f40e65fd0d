// The values a physics preset asset gives the objects made from it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "database/assets/models.h"
#include "physics/phys_preset.h"

namespace {

TEST(PhysPresetValues, AreReadFromTheAssetAndUnusableOnesFallBack) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    float mass, bounce, friction, bullet, blast;
    uint8_t round;
    // Listed in the order mass, bounce, friction, bullet force scale, explosive force scale, round
    // shape.
    PhysPresetValues expected;
  } cases[] = {
      {"as given", 20.0f, 0.3f, 0.8f, 2.0f, 0.5f, 1, {20.0f, 0.3f, 0.8f, 2.0f, 0.5f, true}},
      {"no mass", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, false}},
      {"negative", -5.0f, -1.0f, -2.0f, -1.0f, -3.0f, 0, {1.0f, 0.0f, 0.0f, -1.0f, -3.0f, false}},
      {"not numbers", nan, inf, nan, -inf, nan, 2, {1.0f, 0.0f, 0.5f, 1.0f, 1.0f, true}},
  };
  // A mass of 0 or less becomes 1, and negative bounce and friction become 0, but negative force
  // scales are kept. Values that are not finite fall back to mass 1, bounce 0, friction 0.5 and
  // scales of 1. A round value of 2 counts as true.
  for (const Case& c : cases) {
    PhysPreset preset{};
    preset.name = "crate";
    preset.mass = c.mass;
    preset.bounce = c.bounce;
    preset.friction = c.friction;
    preset.bulletForceScale = c.bullet;
    preset.explosiveForceScale = c.blast;
    preset.roundShape = c.round;
    PhysPresetValues v{};
    Phys_GetPresetValues(&preset, &v);
    // Exact comparison works because values are either copied or replaced by constants. A NaN that
    // got through would fail, since it equals nothing.
    EXPECT_EQ(v.mass, c.expected.mass) << c.what;
    EXPECT_EQ(v.bounce, c.expected.bounce) << c.what;
    EXPECT_EQ(v.friction, c.expected.friction) << c.what;
    EXPECT_EQ(v.bulletForceScale, c.expected.bulletForceScale) << c.what;
    EXPECT_EQ(v.explosiveForceScale, c.expected.explosiveForceScale) << c.what;
    EXPECT_EQ(v.roundShape, c.expected.roundShape) << c.what;
  }
}

TEST(PhysPresetValues, NoPresetIsAUnitBody) {
  PhysPresetValues v{};
  // A null preset gives the same numbers as one whose values are all unusable.
  Phys_GetPresetValues(nullptr, &v);
  EXPECT_EQ(v.mass, 1.0f);
  EXPECT_EQ(v.bounce, 0.0f);
  EXPECT_EQ(v.friction, 0.5f);
  EXPECT_EQ(v.bulletForceScale, 1.0f);
  EXPECT_EQ(v.explosiveForceScale, 1.0f);
  EXPECT_FALSE(v.roundShape);
}

}  // namespace
