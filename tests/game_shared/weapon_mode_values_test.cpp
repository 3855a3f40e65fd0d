// The aim mode's scales on fire time and damage ranges: the definition's value, or the first
// mode block's, times the attachments' mode scales.
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_damage.h"
#include "game/shared/weapons/bg_weapon_mode_values.h"
#include "game/shared/weapons/bg_weapon_timing.h"
#include "weapon_fixture.h"

using namespace weapontest;

namespace {

// Loads a rifle with four optional attachments and a second gun with none, then runs tables of
// cases over them, one test for each group of values. The last argument of Packed is a bit mask
// over the rifle's others slots, so 0x1 fits acog, 0x2 heavy, 0x4 negative and 0x8 shared. In each
// case a base value comes from the acog's mode block if it is fitted, else from the weapon, and is
// multiplied by the mode scales of the fitted attachments.
constexpr uint32_t kFireTimeScale = FFW_ATTACH_SCALES + 4 * 4;
// The scales are four-byte floats in a row, so entry 6 starts 24 bytes into them and entry 7
// starts 28 bytes in.
constexpr uint32_t kPrimaryModeScale = FFW_ATTACH_SCALES + 4 * 6;
constexpr uint32_t kSecondaryModeScale = FFW_ATTACH_SCALES + 4 * 7;
constexpr uint32_t kModeAdsZoomFov = 20;  // the mode block's field of view
constexpr uint32_t kModeAdsViewOffsetScale = 4;  // the mode block's view offset scale

// The block starts as 64 zero bytes, so a place that no test writes holds 0.
std::vector<uint8_t> ModeBlock(float fireTimeScale, float rangeScale) {
  std::vector<uint8_t> b(64);
  FFW_PutF32(&b, FFW_MODE_FIRE_TIME_SCALE, fireTimeScale);
  FFW_PutF32(&b, FFW_MODE_RANGE_SCALE, rangeScale);
  return b;
}

// The round bases let expected results be read off directly: a scale of 3 turns a fire time of 100
// into 300 and ranges of 100 and 500 into 300 and 1500.
FFWWeaponDescription Gun(const char* name, float fireTimeScale, float rangeScale) {
  FFWWeaponDescription w = Weapon(name);
  FFW_PutI32(&w.header, FFW_WEAPON_FIRE_TIME, 100);
  FFW_PutF32(&w.def, FFW_WEAPDEF_NEAR_RANGE, 100.0f);
  FFW_PutF32(&w.def, FFW_WEAPDEF_FAR_RANGE, 500.0f);
  FFW_PutF32(&w.def, FFW_WEAPDEF_FIRE_TIME_SCALE, fireTimeScale);
  FFW_PutF32(&w.def, FFW_WEAPDEF_RANGE_SCALE, rangeScale);
  return w;
}

class WeaponModeValuesTest : public WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    FFWWeaponDescription rifle = Gun("rifle", 1.0f, 1.0f);
    FFWAttachmentDescription acog = Attachment("acog");
    acog.groups[FFW_ATTACH_PRIMARY_MODE] = ModeBlock(0.5f, 2.0f);
    // These differ from the rifle's own 0.4 and 0.8 to show that the block replaces the
    // definition's values: 0.2 * 1.5 gives 0.3, while multiplying in the definition's 0.4 as well
    // would give 0.12.
    FFW_PutF32(&acog.groups[FFW_ATTACH_PRIMARY_MODE], FFW_MODE_VALUES, 0.2f);
    FFW_PutF32(&acog.groups[FFW_ATTACH_PRIMARY_MODE], FFW_MODE_VALUES + 4, 0.6f);
    FFW_PutF32(&acog.groups[FFW_ATTACH_PRIMARY_MODE], kModeAdsZoomFov, 30.0f);
    FFW_PutF32(&acog.groups[FFW_ATTACH_PRIMARY_MODE], kModeAdsViewOffsetScale, 0.2f);
    FFW_PutF32(&rifle.def, FFW_WEAPDEF_ADS_VIEW_OFFSET_SCALE, 0.4f);
    // The aimed field of view is stored in the header, while the rifle's other mode values go into
    // def.
    FFW_PutF32(&rifle.header, FFW_WEAPON_ADS_ZOOM_FOV, 50.0f);
    FFW_PutF32(&rifle.def, FFW_WEAPDEF_MODE_VALUES, 0.4f);
    FFW_PutF32(&rifle.def, FFW_WEAPDEF_MODE_VALUES + 4, 0.8f);
    // A plain fire-time scale of 1 on each attachment leaves the 100 alone, so a changed fire time
    // comes from the mode scale.
    FFW_PutF32(&acog.bytes, kFireTimeScale, 1.0f);
    FFW_PutF32(&acog.bytes, kPrimaryModeScale, 1.5f);
    // This stores a copy, so the acog has to be complete by now.
    rifle.others[0] = acog;
    FFWAttachmentDescription heavy = Attachment("heavy");  // a mode scale without a block
    FFW_PutF32(&heavy.bytes, kFireTimeScale, 1.0f);
    FFW_PutF32(&heavy.bytes, kPrimaryModeScale, 2.0f);
    rifle.others[1] = heavy;
    FFWAttachmentDescription negative = Attachment("negative");  // a negative mode scale counts as 1
    FFW_PutF32(&negative.bytes, kPrimaryModeScale, -2.0f);
    FFW_PutF32(&negative.bytes, kFireTimeScale, 1.0f);
    rifle.others[2] = negative;
    // Sharing the weapon's ammo, outside the alternate mode it scales by its secondary scale.
    FFWAttachmentDescription shared = Attachment("shared");
    // The scales 5 and 3 differ so that the result tells which one was used: the secondary gives a
    // fire time of 300, the primary would give 500.
    FFW_PutU8(&shared.bytes, FFW_ATTACH_SHARES_AMMO, 1);
    FFW_PutF32(&shared.bytes, kPrimaryModeScale, 5.0f);
    FFW_PutF32(&shared.bytes, kSecondaryModeScale, 3.0f);
    FFW_PutF32(&shared.bytes, kFireTimeScale, 1.0f);
    rifle.others[3] = shared;
    Load({rifle, Gun("unscaled", 0.0f, 0.5f)});
    // The local description named rifle hides the member, so this-> is needed to store the index.
    this->rifle = Register("rifle");
    unscaled = Register("unscaled");
  }
  int32_t rifle = 0, unscaled = 0;
};

// With both attachments the acog supplies the block and each mode scale multiplies it: the
// fire-time scale is 0.5 * 1.5 * 2 = 1.5 and the range scale is 2 * 1.5 * 2 = 6.
TEST_F(WeaponModeValuesTest, FireTimesAndRangesTakeTheModeScale) {
  struct Case {
    const char* what;
    uint32_t weapon;
    float fireTimeScale, rangeScale;
    // This is 100 times the scale, except that a scale of 0 leaves it at 100 instead of making it
    // 0.
    int32_t fireTime;
    float nearRange, farRange;
  } cases[] = {
      {"the definition's 1", Packed(rifle), 1.0f, 1.0f, 100, 100.0f, 500.0f},
      {"the block times its attachment's scale", Packed(rifle, 0, 0, 0, 0x1), 0.75f, 3.0f, 75, 300.0f, 1500.0f},
      {"a scale without a block scales the definition's", Packed(rifle, 0, 0, 0, 0x2), 2.0f, 2.0f, 200, 200.0f,
       1000.0f},
      {"both", Packed(rifle, 0, 0, 0, 0x3), 1.5f, 6.0f, 150, 600.0f, 3000.0f},
      {"a fire-time scale of 0 leaves the fire time", Packed(unscaled), 0.0f, 0.5f, 100, 50.0f, 250.0f},
      {"a negative mode scale counts as 1", Packed(rifle, 0, 0, 0, 0x4), 1.0f, 1.0f, 100, 100.0f, 500.0f},
      {"an ammo-sharing attachment's secondary scale", Packed(rifle, 0, 0, 0, 0x8), 3.0f, 3.0f, 300, 300.0f,
       1500.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(BG_GetWeaponFireTimeScale(nullptr, c.weapon, false), c.fireTimeScale);
    EXPECT_FLOAT_EQ(BG_GetWeaponRangeScale(nullptr, c.weapon, false), c.rangeScale);
    int32_t fireTime = 0, delay = -1;
    // The fire time is both returned and written through the pointer, and the two must agree.
    EXPECT_EQ(BG_GetWeaponFireTime(nullptr, c.weapon, false, false, &fireTime, &delay), c.fireTime);
    EXPECT_EQ(fireTime, c.fireTime);
    float farRange = 0, nearRange = 0;
    // The far range comes first among the outputs, but the return value is the near one.
    EXPECT_FLOAT_EQ(BG_GetWeaponDamageRangesRaw(nullptr, c.weapon, false, &farRange, &nearRange), c.nearRange);
    EXPECT_FLOAT_EQ(nearRange, c.nearRange);
    EXPECT_FLOAT_EQ(farRange, c.farRange);
  }
  // The perk lengthens the scaled ranges.
  PlayerState ps{};
  // Bit 22 of the first perk word lengthens both ranges by a quarter after the mode scale: 300
  // becomes 375 and 1500 becomes 1875.
  ps.perks[0] = 1u << 22;
  float farRange = 0, nearRange = 0;
  BG_GetWeaponDamageRanges(&ps, Packed(rifle, 0, 0, 0, 0x1), false, &farRange, &nearRange);
  EXPECT_FLOAT_EQ(nearRange, 375.0f);
  EXPECT_FLOAT_EQ(farRange, 1875.0f);
}

TEST_F(WeaponModeValuesTest, TheModeValuePairTakesTheBlockOrTheDefinitionTimesTheModeScale) {
  struct Case {
    const char* what;
    uint32_t weapon;
    float a, b;
  } cases[] = {
      {"the definition's", Packed(rifle), 0.4f, 0.8f},
      {"the block times its attachment's scale", Packed(rifle, 0, 0, 0, 0x1), 0.3f, 0.9f},
      {"a scale without a block scales the definition's", Packed(rifle, 0, 0, 0, 0x2), 0.8f, 1.6f},
      {"both", Packed(rifle, 0, 0, 0, 0x3), 0.6f, 1.8f},
      {"a definition without them", Packed(unscaled), 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting at -1 proves that the call writes both outputs, even for the gun whose pair is 0.
    float a = -1.0f, b = -1.0f;
    BG_GetWeaponModeValuePair(nullptr, c.weapon, false, &a, &b);
    EXPECT_FLOAT_EQ(a, c.a);
    EXPECT_FLOAT_EQ(b, c.b);
  }
}

TEST_F(WeaponModeValuesTest, TheAimedFieldOfViewTakesTheBlockOrTheVariantsOwnTimesTheModeScale) {
  struct Case {
    const char* what;
    uint32_t weapon;
    float fov;
  } cases[] = {
      {"the variant's own", Packed(rifle), 50.0f},
      {"the block times its attachment's scale", Packed(rifle, 0, 0, 0, 0x1), 45.0f},
      {"a scale without a block scales the variant's", Packed(rifle, 0, 0, 0, 0x2), 100.0f},
      {"both", Packed(rifle, 0, 0, 0, 0x3), 90.0f},
      {"a variant without one", Packed(unscaled), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(BG_GetWeaponAdsZoomFov(nullptr, c.weapon, false), c.fov);
  }
}

// The heavy alone doubles the rifle's 0.4 to 0.8; with the acog too, the block's 0.2 is the base
// and 0.2 * 1.5 * 2 gives 0.6.
TEST_F(WeaponModeValuesTest, TheAimedViewOffsetScaleTakesTheBlockOrTheDefinitionTimesTheModeScale) {
  struct Case {
    const char* what;
    uint32_t weapon;
    float scale;
  } cases[] = {
      {"the definition's", Packed(rifle), 0.4f},
      {"the block times its attachment's scale", Packed(rifle, 0, 0, 0, 0x1), 0.3f},
      {"a scale without a block scales the definition's", Packed(rifle, 0, 0, 0, 0x2), 0.8f},
      {"both", Packed(rifle, 0, 0, 0, 0x3), 0.6f},
      {"a definition without one", Packed(unscaled), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(BG_GetWeaponAdsViewOffsetScale(nullptr, c.weapon, false), c.scale);
  }
}

}  // namespace
