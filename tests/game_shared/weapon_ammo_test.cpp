// Ammunition counts with attachments and the perk, ammunition and clip keys, and the
// player's reserve and clip entries.
#include "core/dvar.h"
#include "game/shared/bg_perks.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "weapon_fixture.h"

using namespace weapontest;

namespace {

// Builds a weapon that differs only in the counts passed in. The shot count of 1 and the reload
// add of 2 are fixed here, so those values in the tables below come from this helper, while 3
// shots and a reload add of 7 can only come from an attachment.
FFWWeaponDescription Counts(const char* name, int32_t clip, int32_t cap, int32_t maxAmmo, int32_t weaponClass) {
  FFWWeaponDescription w = Weapon(name);
  FFW_PutI32(&w.header, FFW_WEAPON_CLIP_SIZE, clip);
  FFW_PutI32(&w.def, FFW_WEAPDEF_AMMO_CAP, cap);
  FFW_PutI32(&w.def, FFW_WEAPDEF_MAX_AMMO, maxAmmo);
  FFW_PutI32(&w.def, FFW_WEAPDEF_SHOT_COUNT, 1);
  FFW_PutI32(&w.def, FFW_WEAPDEF_RELOAD_AMMO_ADD, 2);
  FFW_PutI32(&w.def, FFW_WEAPDEF_WEAPON_CLASS, weaponClass);
  return w;
}

class WeaponAmmoTest : public WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    BG_RegisterPerkDvars();
    FFWWeaponDescription rifle = Counts("m4", 30, 210, 120, WEAPCLASS_RIFLE);
    FFWAttachmentDescription xmags = Attachment("xmags");
    // The first scale applies to the ammunition counts: with 1.5 the rifle's clip of 30 becomes 45
    // and its cap of 210 becomes 315.
    FFW_PutF32(&xmags.bytes, FFW_ATTACH_SCALES, 1.5f);
    rifle.others[0] = xmags;
    FFWAttachmentDescription drum = Attachment("drum");
    // The group replaces the weapon's own counts before the scale is applied: cap 400, maximum
    // 200, clip 100, 3 shots, reload add 5, start add 7. With the 1.5 scale the clip is 150 and
    // the reload add is 7.5, cut to 7, while the shots and the start add stay as they are.
    drum.groups[FFW_ATTACH_AMMO_GROUP] = Ints({400, 200, 100, 3, 5, 7});
    rifle.others[1] = drum;
    FFWAttachmentDescription gl = Attachment("gl");
    // This mode changes the class without sharing ammunition, so it must get a key of its own,
    // unlike the shotgun mode below, whose sharing flag keeps it on the rifle's key.
    FFW_PutI32(&gl.bytes, FFW_ATTACH_WEAPON_CLASS_OVERRIDE, WEAPCLASS_GRENADE);
    rifle.altModes[0] = gl;
    FFWAttachmentDescription shotgun = Attachment("shotgun");
    FFW_PutI32(&shotgun.bytes, FFW_ATTACH_WEAPON_CLASS_OVERRIDE, WEAPCLASS_SPREAD);
    FFW_PutU8(&shotgun.bytes, FFW_ATTACH_SHARES_AMMO, 1);
    rifle.altModes[1] = shotgun;
    FFWWeaponDescription launcher = Counts("rpg", 1, 4, 2, WEAPCLASS_ROCKETLAUNCHER);
    FFWWeaponDescription sniper = Counts("l96", 5, 30, 20, WEAPCLASS_SNIPER);
    // Both weapons link to their own names, so their keys are their registered numbers and not
    // their packed values.
    for (FFWWeaponDescription* w : {&launcher, &sniper}) {
      w->ammoName = w->name;
      w->clipName = w->name;
      FFW_PutU8(&w->def, FFW_WEAPDEF_LINKS_AMMO_BY_NAME, 1);
      FFW_PutU8(&w->def, FFW_WEAPDEF_NO_ATTACHMENTS, 1);
    }
    // The copy is taken after the loop so that it keeps the ammunition and clip names of the l96.
    // Only the weapon's name changes on the next line, which is what makes the two weapons share
    // one count.
    FFWWeaponDescription sniper2 = sniper;
    sniper2.name = "l96_silenced";
    FFWWeaponDescription knife = Counts("knife", 0, 0, 0, WEAPCLASS_ITEM);
    FFW_PutU8(&knife.def, FFW_WEAPDEF_NO_AMMO, 1);
    // Its class does take the extra rounds, so it shows that a clip of one, and not the launcher's
    // class, is what stops the growth.
    FFWWeaponDescription single = Counts("single", 1, 10, 10, WEAPCLASS_RIFLE);  // a rifle's one round
    FFW_PutU8(&single.def, FFW_WEAPDEF_NO_ATTACHMENTS, 1);
    Load({rifle, launcher, sniper, sniper2, knife, single});
    m4 = Register("m4");
    // The local descriptions single and knife hide the members of the same names, hence the
    // explicit this here and for the knife.
    this->single = Register("single");
    rpg = Register("rpg");
    l96 = Register("l96");
    l96s = Register("l96_silenced");
    this->knife = Register("knife");
  }
  int32_t m4 = 0, rpg = 0, l96 = 0, l96s = 0, knife = 0, single = 0;
};

TEST_F(WeaponAmmoTest, CountsFollowTheAmmoGroupScaleAndPerk) {
  PlayerState perk{};
  perk.perks[0] = 1u << 12;
  ASSERT_NE(g_perkDvars.extendedMagsRifleAmmo, nullptr);
  // The expected clips are built from the current setting, so the test doesn't depend on its
  // default value. It must be above zero, or the columns with and without the perk would be equal
  // and prove nothing.
  const int32_t rifleRounds = g_perkDvars.extendedMagsRifleAmmo->current.integer;
  ASSERT_GT(rifleRounds, 0);
  // The extra rounds are added after the scale and are not scaled themselves: the scaled rifle
  // expects 30 * 1.5 + rounds, not (30 + rounds) * 1.5.
  struct Case {
    const char* what;
    uint32_t weapon;
    int32_t clip, clipWithPerk, cap, maxAmmo, shots, reloadAdd, startAdd;
  } cases[] = {
      {"bare", Packed(m4), 30, 30 + rifleRounds, 210, 120, 1, 2, 0},
      {"scaled", Packed(m4, 0, 0, 0, 0x1), 45, 45 + rifleRounds, 315, 180, 1, 3, 0},
      {"drum and scale", Packed(m4, 0, 0, 0, 0x3), 150, 150 + rifleRounds, 600, 300, 3, 7, 7},
      {"one round never grows", Packed(rpg), 1, 1, 4, 2, 1, 2, 0},
      {"a rifle's one round never grows either", Packed(single), 1, 1, 10, 10, 1, 2, 0},
      {"sniper takes the rifle rounds", Packed(l96), 5, 5 + rifleRounds, 30, 20, 1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(BG_GetWeaponClipSize(nullptr, c.weapon, false), c.clip);
    EXPECT_EQ(BG_GetWeaponClipSize(&perk, c.weapon, false), c.clipWithPerk);
    EXPECT_EQ(BG_GetWeaponAmmoCap(c.weapon, false), c.cap);
    EXPECT_EQ(BG_GetWeaponMaxAmmo(c.weapon, false), c.maxAmmo);
    EXPECT_EQ(BG_GetWeaponShotCount(c.weapon, false), c.shots);
    EXPECT_EQ(BG_GetWeaponReloadAmmoAdd(c.weapon, false), c.reloadAdd);
    EXPECT_EQ(BG_GetWeaponReloadStartAmmoAdd(c.weapon, false), c.startAdd);
  }
}

// The extra rounds come from a console setting that reaches the int range: the clip stays a
// count that twice of it (a dual-wielded clip-only weapon's room) still holds.
TEST_F(WeaponAmmoTest, AnExtendedMagazineSettingAtTheIntLimitKeepsTheClipInRange) {
  // Perk settings outlive a test, so the destructor puts the old value back on every way out of
  // the body. The value is read when the object is made, which must therefore come before the
  // first change.
  struct Restore {
    int32_t rounds = g_perkDvars.extendedMagsRifleAmmo->current.integer;
    ~Restore() { Dvar_SetInt(g_perkDvars.extendedMagsRifleAmmo, rounds); }
  } restore;
  Dvar_SetInt(g_perkDvars.extendedMagsRifleAmmo, 0x7FFFFFFF);
  PlayerState perk{};
  perk.perks[0] = 1u << 12;
  // Adding 30 to this setting would overflow an int. The limit 0x3FFFFFFF doubles to 0x7FFFFFFE,
  // which still fits.
  EXPECT_EQ(BG_GetWeaponClipSize(&perk, Packed(m4), false), 0x3FFFFFFF);
  EXPECT_EQ(BG_GetWeaponClipSize(&perk, Packed(rpg), false), 1);
  // The setting alone is below the limit, but with the clip of 30 it reaches 0x4000000E, 15 past
  // it. So the sum has to be limited, not just the setting.
  Dvar_SetInt(g_perkDvars.extendedMagsRifleAmmo, 0x3FFFFFF0);
  EXPECT_EQ(BG_GetWeaponClipSize(&perk, Packed(m4), false), 0x3FFFFFFF);
  Dvar_SetInt(g_perkDvars.extendedMagsRifleAmmo, 1000);
  EXPECT_EQ(BG_GetWeaponClipSize(&perk, Packed(m4), false), 1030);
}

TEST_F(WeaponAmmoTest, KeysShareByNameAndGiveAnAttachmentModeItsOwnCount) {
  struct Case {
    const char* what;
    uint32_t weapon;
    bool alt;
    // Keys are 64 bits wide because a mode with its own count adds bit 32, above the 32-bit packed
    // weapon, so its key can't equal that of a plain weapon.
    uint64_t key;
  } cases[] = {
      {"keyed by its value", Packed(m4, 0, 0, 0, 0x1), false, Packed(m4, 0, 0, 0, 0x1)},
      {"launcher mode has its own count", Packed(m4, 0, 0, 1), true, Packed(m4, 0, 0, 1) + (1ull << 32)},
      {"shared shotgun mode uses the host's", Packed(m4, 0, 0, 2), true, Packed(m4, 0, 0, 2)},
      {"no alternate mode", Packed(m4), true, Packed(m4)},
      {"linked by name", Packed(l96s), false, static_cast<uint64_t>(l96)},
      {"links itself", Packed(rpg), false, static_cast<uint64_t>(rpg)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(BG_GetWeaponAmmoIndex(c.weapon, c.alt), c.key);
    EXPECT_EQ(BG_GetWeaponClipIndex(c.weapon, c.alt), c.key);
  }
}

TEST_F(WeaponAmmoTest, EntriesAreSharedByKeyAndTheSixteenthTakesOverEntryZero) {
  PlayerState ps{};
  BG_SetReserveAmmo(&ps, BG_GetWeaponAmmoIndex(Packed(l96), false), 20);
  // The silenced rifle resolves to the key of the l96, so its 5 rounds join the 20 already there.
  BG_AddReserveAmmo(&ps, BG_GetWeaponAmmoIndex(Packed(l96s), false), 5);
  EXPECT_EQ(BG_GetReserveAmmo(&ps, Packed(l96), false), 25);
  // The first clip key stored goes into entry 0. The second hand gets 12 and the first hand fires
  // 3 of its 30, leaving 27 and a total of 39.
  BG_SetClipAmmo(&ps, BG_GetWeaponClipIndex(Packed(m4), false), 0, 30);
  BG_AddClipAmmo(&ps, BG_GetWeaponClipIndex(Packed(m4), false), 1, 12);
  BG_UseClipAmmo(&ps, Packed(m4), false, 3, 0);
  EXPECT_EQ(BG_GetPlayerClipAmmo(&ps, Packed(m4), false, 0), 27);
  EXPECT_EQ(BG_GetClipTotal(&ps, Packed(m4), false), 39);
  EXPECT_EQ(BG_GetPlayerClipAmmo(&ps, Packed(m4, 0, 0, 1), true, 0), 0);  // the launcher's own count
  // Fill the clip table, then a sixteenth key takes entry 0 and keeps its other count.
  for (uint64_t key = 100; key < 114; ++key) BG_SetClipAmmo(&ps, key, 0, 1);
  // The rifle's key and the keys 100 to 113 make fifteen, so the table is full at this point.
  const uint64_t first = ps.clips[0].key;
  BG_AddClipAmmo(&ps, 999, 0, 4);
  EXPECT_EQ(ps.clips[0].key, 999u);
  // Taking over a clip entry changes its key but keeps its amounts: the 4 new rounds are added to
  // the 27 left by the rifle, and the second hand's 12 stay.
  EXPECT_EQ(ps.clips[0].amounts[0], 31);
  EXPECT_EQ(ps.clips[0].amounts[1], 12);
  EXPECT_NE(first, 999u);
  BG_ClearClipEntry(&ps, Packed(m4), false);  // no longer present: nothing changes
  EXPECT_EQ(ps.clips[0].key, 999u);
  // The reserve table likewise: a new entry gets the amount.
  for (uint64_t key = 200; key < 214; ++key) BG_AddReserveAmmo(&ps, key, 1);
  AmmoEntry* e = BG_AddReserveAmmo(&ps, 777, 9);
  EXPECT_EQ(e, &ps.ammo[0]);
  // Reserve entries differ from clips here: the 25 rounds held under the old key are replaced, so
  // the count is 9 and not 34.
  EXPECT_EQ(e->count, 9);
}

TEST_F(WeaponAmmoTest, AWeaponIsOutOfAmmoOnlyWithNoRoundInEitherClipNorInReserve) {
  struct Case {
    const char* what;
    uint32_t weapon;
    int32_t reserve, clip0, clip1;  // reserve under the weapon's ammunition key; clips under its clip key
    uint32_t heldKeyOf;             // the weapon whose keys the counts are stored under (0: the weapon's own)
    bool out;
  } cases[] = {
      {"nothing at all", Packed(m4), 0, 0, 0, 0, true},
      {"reserve only", Packed(m4), 5, 0, 0, 0, false},
      {"a round in the second hand", Packed(m4), 0, 0, 1, 0, false},
      {"an unlimited clip beside a round", Packed(m4), 0, -1, 1, 0, false},
      {"an unlimited clip alone", Packed(m4), 0, -1, 0, 0, false},
      {"reserve shared by name", Packed(l96s), 3, 0, 0, Packed(l96), false},
      {"another weapon's rounds do not count", Packed(m4), 7, 7, 0, Packed(rpg), true},
      {"a weapon that needs no ammunition", Packed(knife), 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh player for each row keeps the counts of one row out of the next.
    PlayerState ps{};
    const uint32_t keyOf = c.heldKeyOf ? c.heldKeyOf : c.weapon;
    // Zero counts are not stored, so the first row and the knife row also cover a player with no
    // entry for the weapon.
    if (c.reserve) BG_SetReserveAmmo(&ps, BG_GetWeaponAmmoIndex(keyOf, false), c.reserve);
    // Both hands are written if either has a count. In the row with -1 and 1 the two add up to 0,
    // so judging by the sum would wrongly call the weapon empty; each hand has to be looked at.
    if (c.clip0 || c.clip1) {
      BG_SetClipAmmo(&ps, BG_GetWeaponClipIndex(keyOf, false), 0, c.clip0);
      BG_SetClipAmmo(&ps, BG_GetWeaponClipIndex(keyOf, false), 1, c.clip1);
    }
    EXPECT_EQ(BG_WeaponOutOfAmmo(&ps, c.weapon), c.out);
  }
}

}  // namespace
