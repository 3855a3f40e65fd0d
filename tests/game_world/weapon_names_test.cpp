// Full weapon names to packed weapons, on weapons written by the fastfile writer.
#include <gtest/gtest.h>

#include <string>

#include "game/world/g_entity.h"
#include "game/world/g_weapon_names.h"
#include "game_shared/weapon_fixture.h"

namespace {

using weapontest::Attachment;
using weapontest::Packed;
using weapontest::Weapon;

// Position in a description's def array. SetUp sets it on knife_mp, after which that weapon's
// attachment and camo words are expected to change nothing.
constexpr uint32_t kNoAttachmentsFlag = FFW_WEAPDEF_FLAGS + 25;

// Loads five weapons and looks up four of them. A bare name carries no attachments or camo, so
// each stored result can serve as the first argument of Packed in the tests.
class WeaponNames : public weapontest::WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    FFWWeaponDescription rifle = Weapon("ak47_mp");
    // The slot order matters, because the expected values count from it. Slot 0 of scopes packs as
    // 1 and slot 1 as 2, and altModes count the same way, while each slot of others is one bit:
    // silencer 0b1, grip 0b10, xmags 0b100.
    rifle.scopes[0] = Attachment("acog");
    rifle.scopes[1] = Attachment("reflex");
    rifle.altModes[0] = Attachment("gl");
    rifle.altModes[1] = Attachment("shotgun");
    rifle.others[0] = Attachment("silencer");
    rifle.others[1] = Attachment("grip");
    rifle.others[2] = Attachment("xmags");
    FFWWeaponDescription coded = Weapon("qz9_gun_mp");
    coded.scopes[0] = Attachment("acog");
    FFWWeaponDescription knife = Weapon("knife_mp");
    // The knife does own the scope, so a result without it must come from the flag and not from an
    // unknown word.
    knife.scopes[0] = Attachment("acog");
    knife.def[kNoAttachmentsFlag] = 1;
    // The weapons must be loaded before the lookups below. unregistered_mp is loaded but not
    // looked up here, which leaves it for the registration test.
    Load({rifle, coded, knife, Weapon("pistol_sp"), Weapon("unregistered_mp")});
    level = {};
    // A name is registered on first lookup only while this is set, so it has to come before the
    // four lookups.
    level.initializing = 1;
    rifle_ = G_WeaponIndexFromName("ak47_mp");
    coded_ = G_WeaponIndexFromName("qz9_gun_mp");
    knife_ = G_WeaponIndexFromName("knife_mp");
    pistol_ = G_WeaponIndexFromName("pistol_sp");
  }
  void TearDown() override {
    // level is global, so it is cleared to keep initializing from reaching the next test.
    level = {};
    WeaponFixture::TearDown();
  }
  int32_t rifle_ = 0, coded_ = 0, knife_ = 0, pistol_ = 0;
};

TEST_F(WeaponNames, NamesResolveToTheirPackedValues) {
  // A zero index means the lookup failed, and every row built on it would then compare against a
  // meaningless value.
  ASSERT_NE(rifle_, 0);
  ASSERT_NE(coded_, 0);
  ASSERT_NE(knife_, 0);
  ASSERT_NE(pistol_, 0);
  // Too long for a segment. Unlike a short unknown word, which is ignored, it makes the whole
  // lookup give 0, both as the weapon name and as an attachment.
  const std::string longWord(600, 'a');
  struct Case {
    std::string name;
    // After the weapon come the camo, the first-list place, the second-list place, the third-list
    // bits and the scope number. For ak47_mp+reflex+gl+grip+silencer these are 0, 2, 1 and 0b11 in
    // either word order. Camo 63 and scope 12 are kept, while camo 70 and scope 40 leave their
    // fields at zero.
    uint32_t packed;
  } cases[] = {
      {"none", 0},
      {"alt_", 0},  // four characters: not stripped, and no such weapon
      {"nonexistent_mp", 0},
      {"ak47_mp", Packed(rifle_)},
      {"alt_ak47_mp", Packed(rifle_)},
      {"ak47_mp+acog", Packed(rifle_, 0, 1)},
      {"ak47_mp+reflex+gl+grip+silencer", Packed(rifle_, 0, 2, 1, 0b11)},
      {"ak47_mp+silencer+grip+gl+reflex", Packed(rifle_, 0, 2, 1, 0b11)},
      {"ak47_mp+shotgun+xmags", Packed(rifle_, 0, 0, 2, 0b100)},
      {"ak47_mp+bogus+acog", Packed(rifle_, 0, 1)},
      // The unmatched word gives its place to the last word, so reflex comes before acog.
      {"ak47_mp+bogus+acog+reflex", Packed(rifle_, 0, 2)},
      {"ak47_mp+acog+bogus+reflex", Packed(rifle_, 0, 1)},
      {"ak47_mp+acog+reflex", Packed(rifle_, 0, 1)},  // one first-list attachment only
      {"ak47_mp+acog+gl+silencer+grip+xmags", Packed(rifle_, 0, 1, 1, 0b11)},  // a fifth word is ignored
      {"ak47_mp+camo07", Packed(rifle_, 7)},
      {"ak47_mp+camo63+acog", Packed(rifle_, 63, 1)},
      {"ak47_mp+camo70", Packed(rifle_)},
      {"ak47_mp+camo7", Packed(rifle_)},  // an ordinary word matching nothing
      {"ak47_mp+camo05+camo09", Packed(rifle_, 9)},
      {"ak47_mp+scope5", Packed(rifle_, 0, 0, 0, 0, 5)},
      {"ak47_mp+scope12", Packed(rifle_, 0, 0, 0, 0, 12)},
      {"ak47_mp+scope40", Packed(rifle_)},
      {"ak47_mp++acog", Packed(rifle_, 0, 1)},  // empty words are skipped
      {"ak47_mp+" + longWord, 0},
      {"ak47_mp+acog+" + longWord, 0},
      {longWord + "_mp", 0},
      {"qz9_gun_mp_acog", Packed(coded_, 0, 1)},
      {"qz9_gun_mp+acog", Packed(coded_, 0, 1)},
      {"knife_mp+acog+camo05", Packed(knife_)},  // takes no attachments
      {"pistol+sp", Packed(pistol_)},
      {"pistol_sp", Packed(pistol_)},
  };
  for (const Case& c : cases) {
    // The names built from longWord are cut to keep failure output readable.
    SCOPED_TRACE(c.name.size() > 80 ? c.name.substr(0, 80) + "..." : c.name);
    EXPECT_EQ(G_WeaponIndexFromName(c.name.c_str()), c.packed);
  }
}

TEST_F(WeaponNames, OutsideLevelStartOnlyRegisteredWeaponsResolve) {
  level.initializing = 0;
  const int32_t before = BG_GetWeaponCount();
  EXPECT_EQ(G_WeaponIndexFromName("unregistered_mp"), 0u);
  EXPECT_EQ(BG_GetWeaponCount(), before);
  // A weapon registered in SetUp still resolves, with its attachments, when registration is
  // closed.
  EXPECT_EQ(G_WeaponIndexFromName("ak47_mp+acog"), Packed(rifle_, 0, 1));
  level.initializing = 1;
  EXPECT_NE(G_WeaponIndexFromName("unregistered_mp"), 0u);
  EXPECT_EQ(BG_GetWeaponCount(), before + 1);
}

TEST_F(WeaponNames, SegmentsJoinTheirSuffixWords) {
  struct Case {
    const char* cursor;
    // When true, an underscore ends the word unless a whole suffix follows: gun_mp_acog stops
    // after gun_mp, but _mpx is no suffix, so gun_mpx stops after gun. When false, a plus sign
    // before so or sp is joined as an underscore, while one before mp still ends the word.
    bool splitUnderscores;
    const char* word;
    // The rest keeps its leading separator.
    const char* rest;
  } cases[] = {
      {"gun_mp_acog", true, "gun_mp", "_acog"}, {"gun_mp+acog", true, "gun_mp", "+acog"},
      {"gun_mpx", true, "gun", "_mpx"},         {"gun_x", false, "gun_x", ""},
      {"gun+so", false, "gun_so", ""},          {"gun+sp+acog", false, "gun_sp", "+acog"},
      {"gun+mp", false, "gun", "+mp"},          {"", true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursor);
    char out[G_WEAPON_NAME_BUFFER];
    // Starts as true so that the check below proves the call clears it.
    bool overflow = true;
    const char* rest = G_ReadWeaponNameSegment(c.cursor, out, sizeof(out), c.splitUnderscores, &overflow);
    EXPECT_STREQ(out, c.word);
    EXPECT_STREQ(rest, c.rest);
    EXPECT_FALSE(overflow);
  }
  // Room for three characters and the terminator, so abcdef is cut to abc and reported as
  // overflow.
  char small[4];
  bool overflow = false;
  G_ReadWeaponNameSegment("abcdef", small, sizeof(small), false, &overflow);
  EXPECT_TRUE(overflow);
  EXPECT_STREQ(small, "abc");
}

}  // namespace
