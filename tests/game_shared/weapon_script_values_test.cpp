// Definition values that only the scripts and the HUD read: flag byte C, count C with its
// attachment overrides and scales, and the scope overlay kind; the alternate mode reads the
// alternate weapon's definition.
#include "game/shared/weapons/bg_weapon_hud.h"
#include "game/shared/weapons/bg_weapon_script_values.h"
#include "weapon_fixture.h"

using namespace weapontest;

namespace {

FFWAttachmentDescription CountAttachment(const char* name, int32_t count, float scale) {
  FFWAttachmentDescription a = Attachment(name);
  FFW_PutI32(&a.bytes, FFW_ATTACH_SCRIPT_COUNT_C, count);
  FFW_PutF32(&a.bytes, FFW_ATTACH_SCRIPT_COUNT_C_SCALE, scale);
  return a;
}

class WeaponScriptValuesTest : public WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    FFWWeaponDescription sniper = Weapon("sniper");
    sniper.altWeaponName = "sniper_alt";
    FFW_PutI32(&sniper.def, FFW_WEAPDEF_OVERLAY_KIND, 2);
    FFW_PutI32(&sniper.def, FFW_WEAPDEF_SCRIPT_COUNT_C, 30);
    FFW_PutU8(&sniper.def, FFW_WEAPDEF_SCRIPT_FLAG_C, 1);
    sniper.others[0] = CountAttachment("big", 0, 1.5f);
    sniper.others[1] = CountAttachment("ten", 10, 0.0f);
    sniper.others[2] = CountAttachment("double", 0, 2.0f);
    sniper.others[3] = CountAttachment("eight", 8, 0.25f);
    sniper.others[4] = CountAttachment("third", 0, 0.33f);
    sniper.others[5] = CountAttachment("flip", 0, -1.0f);
    FFWWeaponDescription alt = Weapon("sniper_alt");
    FFW_PutI32(&alt.def, FFW_WEAPDEF_OVERLAY_KIND, 1);
    FFW_PutI32(&alt.def, FFW_WEAPDEF_SCRIPT_COUNT_C, 4);
    // The neighbours of the new places keep their own values.
    FFW_PutI32(&alt.def, FFW_WEAPDEF_MAX_AMMO, -1);
    FFW_PutU8(&alt.def, FFW_WEAPDEF_SCRIPT_FLAG_C - 1, 0xFF);
    FFW_PutU8(&alt.def, FFW_WEAPDEF_MISSILE_FLAGS, 0xFF);
    Load({sniper, alt, Weapon("plain")});
    sniper_ = Register("sniper");
    plain_ = Register("plain");
    Register("sniper_alt");
    BG_RelinkWeaponDefs();  // links the alternate weapon
  }
  int32_t sniper_ = 0, plain_ = 0;
};

TEST_F(WeaponScriptValuesTest, TheCountTakesTheFirstOverrideAndEveryScale) {
  ASSERT_GT(sniper_, 0);
  const struct {
    uint32_t others;
    int32_t count;
  } cases[] = {
      {0x00, 30},  // the definition's own
      {0x01, 45},  // scaled
      {0x02, 10},  // replaced; a scale of 0 counts as 1
      {0x0C, 4},   // the first override wins and both scales multiply: 8 x 2 x 0.25
      {0x0E, 5},   // the earlier override wins: 10 x 2 x 0.25
      {0x10, 9},   // 9.9 truncated
      {0x20, -30},  // a negative scale multiplies
  };
  for (const auto& c : cases)
    EXPECT_EQ(BG_GetWeaponScaledCount(Packed(sniper_, 0, 0, 0, c.others), false), c.count) << c.others;
  EXPECT_EQ(BG_GetWeaponScaledCount(Packed(plain_), false), 0);
}

TEST_F(WeaponScriptValuesTest, FlagCAndTheOverlayKindFollowTheMode) {
  ASSERT_GT(sniper_, 0);
  EXPECT_EQ(BG_GetWeaponFlagC(Packed(sniper_), false), 1);
  EXPECT_EQ(BG_GetWeaponFlagC(Packed(sniper_, 0, 0, 0, 0x3F), false), 1);  // no attachment changes it
  EXPECT_EQ(BG_GetWeaponFlagC(Packed(sniper_), true), 0);
  EXPECT_EQ(BG_GetWeaponFlagC(Packed(plain_), false), 0);
  EXPECT_EQ(BG_GetWeaponOverlayKind(Packed(sniper_), false), 2);
  EXPECT_EQ(BG_GetWeaponOverlayKind(Packed(sniper_), true), 1);
  EXPECT_EQ(BG_GetWeaponOverlayKind(Packed(plain_), false), 0);
  EXPECT_EQ(BG_GetWeaponScaledCount(Packed(sniper_), true), 4);
  EXPECT_EQ(BG_GetWeaponOverlayKind(0, false), 0);
  EXPECT_EQ(BG_GetWeaponOverlayKind(0xFF, false), 0);  // past the registered weapons
}

}  // namespace
