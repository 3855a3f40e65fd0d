// The weapon registry: registration by name, the links between weapons, the alternate-mode
// rule, full names and the registry's drop errors, over weapons loaded from a zone.
#include <string>

#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "weapon_fixture.h"

using namespace weapontest;

namespace {

// These tests load hand-built weapons from a zone, register them and read the links back out of
// the registered definitions. Sharing, Capped and WithAttachments each start from the fixture's
// Weapon and set the fields one group of tests varies, while DefValue reads the resulting links.
// Registration hands out indices in call order, counting up from 1, and the expected numbers
// throughout depend on that order. Weapons that refuse attachments are linked as they register;
// those that take them wait for BG_RelinkWeaponDefs.
FFWWeaponDescription Sharing(const char* name, const char* ammo, bool links, bool whole = true) {
  FFWWeaponDescription w = Weapon(name);
  w.ammoName = ammo;
  w.clipName = std::string(ammo) + "_clip";
  FFW_PutU8(&w.def, FFW_WEAPDEF_LINKS_AMMO_BY_NAME, links);
  FFW_PutU8(&w.def, FFW_WEAPDEF_NO_ATTACHMENTS, whole);
  return w;
}

// Weapons naming the same group share one ammunition cap, so the cap value travels with the group
// name and has to match across its members.
FFWWeaponDescription Capped(const char* name, const char* group, int32_t cap) {
  FFWWeaponDescription w = Weapon(name);
  w.sharedAmmoCapName = group;
  FFW_PutI32(&w.def, FFW_WEAPDEF_SHARED_AMMO_CAP, cap);
  return w;
}

// Reads a 32-bit field at a byte offset of the normal-mode definition, which is how the tests see
// links that registration wrote.
int32_t DefValue(int32_t index, size_t at) { return BG_RecordValue<int32_t>(BG_GetWeaponDef(index, false), at); }

class WeaponRegistryTest : public WeaponFixture {};

TEST_F(WeaponRegistryTest, NamesRegisterOnceAndLookUpWithoutRegardToCase) {
  Load({Weapon("ak47"), Weapon("m4")});
  // The count starts at 1 because "none" already occupies index 0.
  EXPECT_EQ(BG_GetWeaponCount(), 1);
  struct Case {
    const char* name;
    int32_t index;
    int32_t countAfter;
  } cases[] = {
      {"", 0, 1},      {"none", 0, 1}, {"NONE", 0, 1}, {"ak47", 1, 2},     {"ak47", 1, 2},
      {"AK47", 1, 2},  {"m4", 2, 3},   {"Ak47", 1, 3}, {"missing_mp", 0, 3},  // a default stand-in is never registered
  };
  // The rows build on each other: countAfter includes the weapons registered by earlier rows, so
  // reordering them changes the expected counts. "Ak47" after "m4" still gives 1 and leaves the
  // count at 3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Register(c.name), c.index);
    EXPECT_EQ(BG_GetWeaponCount(), c.countAfter);
  }
  EXPECT_EQ(BG_WeaponIndexForName("M4"), 2);
  EXPECT_EQ(BG_WeaponIndexForName("nothing"), 0);
  EXPECT_EQ(BG_WeaponIndexForName(nullptr), 0);
  // Index 0 reads the "none" weapon seated at start-up.
  EXPECT_STREQ(BG_GetWeaponInternalName(0, false), "none");
  EXPECT_EQ(FullName(0), "none");
}

TEST_F(WeaponRegistryTest, AmmunitionAndClipsLinkToTheFirstWeaponSharingTheirName) {
  // Weapon c shares the name "556" but has its link flag off, so it keeps its own index 3 instead
  // of taking a's 1. Weapon d is the first with "762" and links to itself.
  Load({Sharing("a", "556", true), Sharing("b", "556", true), Sharing("c", "556", false), Sharing("d", "762", true),
        Sharing("e", "556", true, false)});
  for (const char* name : {"a", "b", "c", "d", "e"}) Register(name);
  struct Case {
    int32_t index;
    int32_t ammoIndex;
  } cases[] = {{1, 1}, {2, 1}, {3, 3}, {4, 4}, {5, 0}};  // e keys by its packed value: never linked
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(DefValue(c.index, wd::kAmmoIndex), c.ammoIndex);
    EXPECT_EQ(DefValue(c.index, wd::kClipIndex), c.ammoIndex);
  }
}

TEST_F(WeaponRegistryTest, SharedAmmoCapGroupsMustAgreeOnTheCap) {
  Load({Weapon("plain"), Capped("rpg", "rockets", 4), Capped("smaw", "ROCKETS", 4), Capped("at4", "rockets", 6)});
  EXPECT_EQ(Register("plain"), 1);
  // A weapon without a cap group stores -1, since 0 is a real weapon index.
  EXPECT_EQ(DefValue(1, wd::kSharedAmmoCapIndex), -1);
  EXPECT_EQ(Register("rpg"), 2);
  EXPECT_EQ(DefValue(2, wd::kSharedAmmoCapIndex), 2);
  EXPECT_EQ(Register("smaw"), 3);
  // "ROCKETS" joins "rockets" because group names compare without regard to case, and the link
  // points at the group's first weapon, index 2.
  EXPECT_EQ(DefValue(3, wd::kSharedAmmoCapIndex), 2);
  int32_t index = 0;
  // Given an index pointer, Register yields the text of the drop error, which is compared here in
  // full.
  EXPECT_EQ(Register("at4", &index),
            "Shared ammo cap mismatch for \"rockets\" shared ammo cap: 'at4\" set it to 6, "
            "but \"rpg\" already set it to 4.\n");
}

TEST_F(WeaponRegistryTest, AlternateWeaponsAreRegisteredWithTheirWeaponAndReadInTheAlternateMode) {
  FFWWeaponDescription gl = Sharing("m16_gl", "556", false);
  gl.altWeaponName = "gl_mp";
  FFWWeaponDescription broken = Sharing("broken", "556", false);
  broken.altWeaponName = "nowhere_mp";
  Load({gl, Sharing("gl_mp", "40mm", false), broken});
  const int32_t m16 = Register("m16_gl");
  EXPECT_EQ(BG_GetWeaponCount(), 3);  // the alternate weapon came with it
  const int32_t alt = BG_WeaponIndexForName("gl_mp");
  EXPECT_NE(alt, 0);
  EXPECT_STREQ(BG_GetWeaponInternalName(m16, true), "gl_mp");
  // The alternate mode returns the very definition of the other weapon, not a copy, so the
  // pointers match.
  EXPECT_EQ(BG_GetWeaponDef(m16, true), BG_GetWeaponDef(alt, false));
  EXPECT_EQ(FullName(m16, true), "alt_gl_mp");
  // A weapon without an alternate weapon reads its own records in the alternate mode.
  EXPECT_STREQ(BG_GetWeaponInternalName(alt, true), "gl_mp");
  EXPECT_EQ(FullName(alt, true), "alt_gl_mp");
  int32_t index = 0;
  EXPECT_EQ(Register("broken", &index), "could not find altWeapon 'nowhere_mp' for weapon 'broken'");
}

TEST_F(WeaponRegistryTest, RelinkingRefreshesLinksAndAlternateWeapons) {
  FFWWeaponDescription host = Weapon("host");  // takes attachments: its links wait for the relink
  host.altWeaponName = "under_mp";
  Load({host, Sharing("under_mp", "40mm", true)});
  const int32_t h = Register("host");
  EXPECT_EQ(BG_GetWeaponCount(), 2);
  // Before the relink the alternate name is unresolved, and the alternate mode falls back to the
  // host's own records.
  EXPECT_STREQ(BG_GetWeaponInternalName(h, true), "host");
  BG_RelinkWeaponDefs();
  // The relink itself registers "under_mp", taking the count from 2 to 3 and giving it index 2.
  EXPECT_EQ(BG_GetWeaponCount(), 3);
  EXPECT_STREQ(BG_GetWeaponInternalName(h, true), "under_mp");
  EXPECT_EQ(DefValue(2, wd::kAmmoIndex), 2);
}

// A weapon that takes attachments keeps the alternate index its asset stored until the relink
// links it: an index that names no registered weapon is no alternate weapon.
TEST_F(WeaponRegistryTest, AStoredAlternateIndexNamingNoRegisteredWeaponIsNone) {
  constexpr uint32_t kStoredAltIndex = 200;  // the complete definition's altWeaponIndex
  // Only index 1 gets registered in each pass, so all three stored values point at nothing.
  // Expecting index 1 every time also relies on Load starting from an empty registry.
  for (int32_t stored : {5, 159, 200}) {
    SCOPED_TRACE(stored);
    FFWWeaponDescription stale = Weapon("stale");
    FFW_PutI32(&stale.header, kStoredAltIndex, stored);
    Load({stale});
    const int32_t index = Register("stale");
    ASSERT_EQ(index, 1);
    EXPECT_STREQ(BG_GetWeaponInternalName(index, true), "stale");
    EXPECT_EQ(BG_GetWeaponDef(index, true), BG_GetWeaponDef(index, false));
    EXPECT_EQ(FullName(index, true), "alt_stale");
    EXPECT_FALSE(BG_WeaponHasAltToggle(Packed(index)));
    EXPECT_EQ(BG_GetWeaponAltWeapon(Packed(index)), 0u);
  }
}

TEST_F(WeaponRegistryTest, TheIndexIsAByteSoA161stWeaponIsADropError) {
  Load({Weapon("ak47")});
  auto* cd = static_cast<WeaponCompleteDef*>(DB_FindAssetHeader(ASSET_TYPE_WEAPON, "ak47", 0).data);
  ASSERT_NE(cd, nullptr);
  // Registering the definition directly skips the lookup by name, so one asset can fill every
  // slot, taking a new index each time.
  for (int32_t i = 1; i < MAX_WEAPONS; ++i) ASSERT_EQ(BG_RegisterWeaponDef(cd, nullptr, true), i);
  EXPECT_TRUE(QzTest_Unwound([&] { BG_RegisterWeaponDef(cd, nullptr, true); }));
  // The drop leaves error state behind, which is cleared before the registry is read again. The
  // count must still be MAX_WEAPONS, as the refused weapon takes no slot.
  Com_ResetErrorStateForTest();
  EXPECT_EQ(BG_GetWeaponCount(), MAX_WEAPONS);
}

// Packed values pick scopes and alternate modes by one-based place, so scope 2 is "acog", and the
// others by bit: 0x3 is "xmags" and "silencer", 0x4 is "grip".
FFWWeaponDescription WithAttachments(const char* name, bool whole = false) {
  FFWWeaponDescription w = Weapon(name);
  FFW_PutU8(&w.def, FFW_WEAPDEF_NO_ATTACHMENTS, whole);
  w.scopes[0] = Attachment("reflex");
  w.scopes[1] = Attachment("acog");
  w.altModes[0] = Attachment("gl");
  w.others[0] = Attachment("xmags");
  w.others[1] = Attachment("silencer");
  w.others[2] = Attachment("grip");
  w.others[3] = Attachment("fmj");
  w.others[4] = Attachment("akimbo");
  return w;
}

// Attachments are gathered first and sorted afterwards. With scope 1 and mask 0x1F, reflex, xmags
// and silencer fill three places, grip takes the fourth, then fmj and finally akimbo replace it;
// sorting puts akimbo in front. A weapon that refuses attachments drops the camouflage and scope
// variant as well.
TEST_F(WeaponRegistryTest, FullNamesSortTheAttachmentsAndAddCamouflageAndScopeVariant) {
  Load({WithAttachments("qz9_ak47"), WithAttachments("ak47"), WithAttachments("qz4_ak47"), WithAttachments("whole",
      true), WithAttachments("QZ9_m4")});
  const int32_t qz = Register("qz9_ak47"), plus = Register("ak47"), qz4 = Register("qz4_ak47"),
      whole = Register("whole"), upper = Register("QZ9_m4");
  struct Case {
    uint32_t weapon;
    bool alt;
    const char* name;
  } cases[] = {
      {Packed(qz, 7, 2, 0, 0x3), false, "qz9_ak47_acog_silencer_xmags_camo07"},
      {Packed(plus, 7, 2, 0, 0x3), false, "ak47+acog+silencer+xmags+camo07"},
      {Packed(qz4, 0, 1), false, "qz4_ak47+reflex"},
      {Packed(upper, 0, 1), false, "QZ9_m4+reflex"},  // the letters are "qz" in lower case
      {Packed(plus, 0, 0, 1, 0x4), true, "alt_ak47+gl+grip"},
      // Four names at most: a further one replaces the fourth.
      {Packed(plus, 0, 1, 0, 0x1F), false, "ak47+akimbo+reflex+silencer+xmags"},
      {Packed(plus, 12, 1, 0, 0, 3), false, "ak47+reflex+camo12+scope3"},
      {Packed(qz, 0, 1, 0, 0, 12), false, "qz9_ak47_reflex_scope12"},
      {Packed(plus, 0, 0, 0, 0, 12), false, "ak47"},  // no scope: no scope variant
      {Packed(whole, 5, 1, 1, 0xFF, 3), false, "whole"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FullName(c.weapon, c.alt), c.name);
  }
  // The buffer bounds the name; a two-digit variant is written whole or not at all.
  EXPECT_EQ(FullName(Packed(plus, 0, 1), false, 8), "ak47+re");
  // The full name has 19 characters and needs 20 bytes with its terminator. At 19 bytes one digit
  // would still fit, but "scope1" would name another variant, so both digits are left out.
  EXPECT_EQ(FullName(Packed(plus, 0, 1, 0, 0, 12), false, 20), "ak47+reflex+scope12");
  EXPECT_EQ(FullName(Packed(plus, 0, 1, 0, 0, 12), false, 19), "ak47+reflex+scope");
}

TEST_F(WeaponRegistryTest, PackedValuesOutsideTheTablesAreSanitised) {
  Load({WithAttachments("ak47")});
  const int32_t ak = Register("ak47");
  struct Case {
    uint32_t weapon;
    bool inTables;
  } cases[] = {{Packed(ak, 3, 2, 1, 0x1F, 4), true}, {Packed(ak, 0, 7), true}, {Packed(ak + 1), false}, {0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weapon);
    // The weapon index decides here: scope place 7 holds no attachment, yet the value passes and
    // is kept unchanged. An unregistered index turns the whole value into 0, the "none" weapon.
    EXPECT_EQ(BG_IsPackedWeaponInTables(c.weapon), c.inTables);
    EXPECT_EQ(BG_SanitizePackedWeapon(c.weapon), c.inTables ? c.weapon : 0u);
  }
  // Places past a list, or null entries of it, read as no attachment.
  EXPECT_EQ(BG_GetScopeAttachment(Packed(ak, 0, 7)), nullptr);
  EXPECT_EQ(BG_GetScopeAttachment(Packed(ak, 0, 6)), nullptr);
}

TEST(WeaponNames, EnumerationNames) {
  EXPECT_STREQ(BG_WeaponTypeName(WEAPTYPE_GRENADE), "grenade");
  EXPECT_STREQ(BG_WeaponClassName(WEAPCLASS_GRENADE), "grenade");
  EXPECT_STREQ(BG_WeaponClassName(WEAPCLASS_ITEM), "item");
  EXPECT_STREQ(BG_WeaponInventoryTypeName(WEAPINVENTORY_SCAVENGER), "scavenger");
  // One flat table holds several enumerations back to back, with fire types starting at 24 and
  // penetration types at 30, so an entry inserted earlier shifts both.
  EXPECT_STREQ(bg_weaponNames[24 + WEAPON_FIRETYPE_DOUBLEBARREL], "Double Barrel");
  EXPECT_STREQ(bg_weaponNames[30 + PENETRATE_TYPE_LARGE], "large");
}

}  // namespace
