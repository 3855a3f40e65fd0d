// The attachment override rules: which attachments take part and in which order, how their
// groups, flags and scales combine, and the per-attachment tables of a weapon.
#include <string>

#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "weapon_fixture.h"

using namespace weapontest;

namespace {

std::string Names(const WeaponOverrideList& list) {
  std::string out;
  for (const AttachmentDef* a : list.places) out += std::string(a ? a->name : "-") + " ";
  return out;
}

FFWAttachmentDescription Underbarrel(const char* name, int32_t weaponClass, int32_t weaponType, bool sharesAmmo) {
  FFWAttachmentDescription a = Attachment(name);
  FFW_PutI32(&a.bytes, FFW_ATTACH_WEAPON_CLASS_OVERRIDE, weaponClass);
  FFW_PutI32(&a.bytes, FFW_ATTACH_WEAPON_TYPE_OVERRIDE, weaponType);
  FFW_PutU8(&a.bytes, FFW_ATTACH_SHARES_AMMO, sharesAmmo);
  return a;
}

FFWAttachmentDescription Scaled(const char* name, float ammoScale) {
  FFWAttachmentDescription a = Attachment(name);
  FFW_PutF32(&a.bytes, FFW_ATTACH_SCALES, ammoScale);
  return a;
}

class WeaponOverridesTest : public WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    FFWWeaponDescription w = Weapon("ak47");
    w.scopes[0] = Attachment("reflex", 0);
    w.altModes[0] = Underbarrel("gl", WEAPCLASS_GRENADE, WEAPTYPE_PROJECTILE, false);
    w.altModes[1] = Underbarrel("shotgun", WEAPCLASS_SPREAD, WEAPTYPE_NONE, true);
    w.altModes[2] = Attachment("grip");
    FFWAttachmentDescription a = Scaled("xmags", 1.5f);
    a.groups[FFW_ATTACH_AIM_GROUP] = {0, 0, 0, 0, 0, 0, 0};  // carries the aim group with its flags clear
    w.others[0] = a;
    FFWAttachmentDescription b = Scaled("fmj", 0.0f);
    b.groups[FFW_ATTACH_AIM_GROUP] = {1, 0, 0, 0, 0, 0, 0};
    b.groups[FFW_ATTACH_AMMO_GROUP] = Ints({300, 120, 45});
    w.others[1] = b;
    w.others[2] = Scaled("silencer", 2.0f);
    w.others[3] = Scaled("akimbo", -1.0f);
    w.others[4] = Attachment("rof");
    // Slot 5: one entry per attachment and one naming two.
    w.animOverrides = {{32, 0, 5, 100, 1100}, {64, 0, 5, 200, 1200}, {32, 64, 5, 300, 1300}, {64, 0, 6, 400, 1400}};
    w.comboValues = {{8, 11, 12, 13}, {32, 21, 22, 23}};
    Load({w});
    ak = Register("ak47");
  }
  int32_t ak = 0;
};

TEST_F(WeaponOverridesTest, TheOverrideListOrdersScopeOthersAndAltModeAttachment) {
  struct Case {
    uint32_t weapon;
    bool alt;
    const char* list;
  } cases[] = {
      {Packed(ak, 0, 1, 0, 0x7), false, "reflex xmags fmj silencer "},
      {Packed(ak, 0, 1, 0, 0x1F), false, "reflex xmags fmj rof "},  // further ones replace the fourth place
      {Packed(ak, 0, 1, 3, 0x1), false, "reflex xmags grip - "},    // no class override: always last
      // An underbarrel that is a weapon of its own is the whole list in the alternate mode...
      {Packed(ak, 0, 1, 1, 0x1), true, "gl - - - "},
      // ...and outside it is left out (no secondary block, secondary scale 0).
      {Packed(ak, 0, 1, 1, 0x1), false, "reflex xmags - - "},
      // One that shares the host's ammunition comes last in the alternate mode.
      {Packed(ak, 0, 1, 2, 0x1), true, "reflex xmags shotgun - "},
      {Packed(ak, 0, 1, 2, 0x1), false, "reflex xmags - - "},
      {0, true, "- - - - "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    WeaponOverrideList list;
    BG_GetWeaponOverrideList(c.weapon, c.alt, &list);
    EXPECT_EQ(Names(list), c.list);
  }
  WeaponOverrideList all;
  BG_CollectWeaponAttachments(Packed(ak, 0, 1, 1, 0x3), &all);
  EXPECT_EQ(Names(all), "gl reflex xmags fmj ");
}

TEST_F(WeaponOverridesTest, GroupsFlagsAndScalesCombineByTheirRule) {
  WeaponOverrideList list;
  BG_GetWeaponOverrideList(Packed(ak, 0, 0, 0, 0xF), false, &list);  // xmags fmj silencer akimbo
  // Rule 1: fmj is the first to carry an ammo group.
  EXPECT_EQ(BG_OverrideFirst<int32_t>(list, FFW_ATTACH_AMMO_GROUP, 8, 30), 45);
  EXPECT_EQ(BG_OverrideFirst<int32_t>(list, FFW_ATTACH_DAMAGE_GROUP, 0, 30), 30);
  // Rule 2: the flag that fmj raises wins over xmags, which carries the group with it clear.
  EXPECT_EQ(BG_OverrideFlag(list, FFW_ATTACH_AIM_GROUP, 0, 0), 1);
  BG_GetWeaponOverrideList(Packed(ak, 0, 0, 0, 0x1), false, &list);
  EXPECT_EQ(BG_OverrideFlag(list, FFW_ATTACH_AIM_GROUP, 0, 1), 0);
  // Rule 3: 1.5 x (0 counts as 1) x 2 x -1.
  BG_GetWeaponOverrideList(Packed(ak, 0, 0, 0, 0xF), false, &list);
  EXPECT_FLOAT_EQ(BG_OverrideScale(list, FFW_ATTACH_SCALES), -3.0f);
}

TEST_F(WeaponOverridesTest, AltModeAndUnderbarrelPredicates) {
  struct Case {
    int32_t altMode;
    bool toggle;
    int32_t grenadeLauncher, shotgun, other;
    bool sharesAmmo;
  } cases[] = {
      {0, false, 0, 0, 0, false},
      {1, true, 1, 0, 0, false},
      {2, true, 0, 1, 0, true},
      {3, false, 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.altMode);
    const uint32_t p = Packed(ak, 0, 0, c.altMode);
    EXPECT_EQ(BG_WeaponHasAltToggle(p), c.toggle);
    EXPECT_EQ(BG_GetWeaponAltWeapon(p), c.toggle ? p : 0u);
    EXPECT_EQ(BG_IsUnderbarrelGrenadeLauncher(p), c.grenadeLauncher);
    EXPECT_EQ(BG_IsUnderbarrelShotgun(p), c.shotgun);
    EXPECT_EQ(BG_WeaponHasSpecialAltAttachment(p), c.grenadeLauncher | c.shotgun);
    EXPECT_EQ(BG_HasOtherAltModeAttachment(p), c.other);
    EXPECT_EQ(BG_AttachmentSharesAmmo(p), c.sharesAmmo);
  }
  PlayerState ps{};
  ps.heldWeapons[4] = Packed(ak, 0, 0, 3);
  EXPECT_EQ(BG_UnderbarrelOffhandAvailable(&ps, 0x4000), 0);
  ps.heldWeapons[7] = Packed(ak, 0, 0, 1);
  EXPECT_EQ(BG_UnderbarrelOffhandAvailable(&ps, 0x4000), 1);
  EXPECT_EQ(BG_UnderbarrelOffhandAvailable(&ps, 0x8000), 0);
}

TEST_F(WeaponOverridesTest, AnimationTimesPreferTheEntryNamingMoreOfTheAttachments) {
  struct Case {
    uint32_t others;
    int32_t slot;
    bool alt;
    int32_t time;
    bool found;
  } cases[] = {
      {0x1, 5, false, 100, true},   // xmags alone
      {0x2, 5, false, 200, true},   // fmj alone
      {0x3, 5, false, 300, true},   // both: the entry naming both
      {0x3, 5, true, 1300, true},
      {0x3, 6, false, 400, true},
      {0x4, 5, false, 0, false},
      {0x0, 5, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.others);
    bool found = !c.found;
    EXPECT_EQ(BG_GetWeaponAnimTimeOverride(Packed(ak, 0, 0, 0, c.others), c.alt, c.slot, &found), c.time);
    EXPECT_EQ(found, c.found);
  }
}

TEST_F(WeaponOverridesTest, ComboValuesApplyOnlyInTheAlternateMode) {
  int32_t v1 = 0, v2 = 0, v3 = 0;
  EXPECT_FALSE(BG_GetWeaponComboValues(Packed(ak, 0, 0, 1, 0x1), false, &v1, &v2, &v3));
  ASSERT_TRUE(BG_GetWeaponComboValues(Packed(ak, 0, 0, 1, 0x1), true, &v1, &v2, &v3));
  EXPECT_EQ(v1 * 10000 + v2 * 100 + v3, 111213);  // the alt-mode attachment's id 8 comes first
  ASSERT_TRUE(BG_GetWeaponComboValues(Packed(ak, 0, 0, 0, 0x1), true, &v1, &v2, &v3));
  EXPECT_EQ(v1, 21);
  EXPECT_FALSE(BG_GetWeaponComboValues(Packed(ak, 0, 0, 0, 0x2), true, &v1, &v2, &v3));
}

}  // namespace
