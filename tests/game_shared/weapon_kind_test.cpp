// Weapon kind and flag accessors over a table of definitions and attachments.
#include <string>

#include "core/dvar.h"
#include "game/shared/bg_dvars.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_sights.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_services.h"
#include "weapon_fixture.h"

using namespace weapontest;

namespace {

// Builds weapons and attachments as raw record bytes, loads them through the zone database and
// checks how the kind, flag and sight accessors combine a definition with its attachments. Load
// must run before Register, and the returned index goes into Packed to make the weapon word the
// accessors take. In that word, bit n of the others mask fits others[n], while scope and alternate
// mode are numbers from 1, with 0 for none. The fixtures differ in which attachment groups they
// fill, because a group that is present but zero can override the definition where an absent one
// leaves it alone.
constexpr uint32_t kFlagSegmented = FFW_WEAPDEF_FLAGS + 14;
constexpr uint32_t kFlagCounted = FFW_WEAPDEF_FLAGS + 15;
constexpr uint32_t kFlagSilenced = FFW_WEAPDEF_FLAGS + 17;
constexpr uint32_t kFlagUsesAds = FFW_WEAPDEF_FLAGS + 7;
constexpr uint32_t kFlagCanHoldBreath = FFW_WEAPDEF_FLAGS + 8;
constexpr uint32_t kFlagBlocksProne = FFW_WEAPDEF_FLAGS + 16;

// Sets the three kind fields on top of the plain test weapon; flags are left for the caller to
// switch on one at a time.
FFWWeaponDescription Def(const char* name, int32_t type, int32_t weaponClass, int32_t fireType) {
  FFWWeaponDescription w = Weapon(name);
  FFW_PutI32(&w.def, FFW_WEAPDEF_WEAPON_TYPE, type);
  FFW_PutI32(&w.def, FFW_WEAPDEF_WEAPON_CLASS, weaponClass);
  FFW_PutI32(&w.def, FFW_WEAPDEF_FIRE_TYPE, fireType);
  return w;
}

// Fills one group and leaves the rest as Attachment made them. Zero bytes matter here: {0, 1, 0}
// as a usage group says "silenced" and also "no riot shield".
FFWAttachmentDescription WithGroup(const char* name, uint32_t group, std::vector<uint8_t> bytes) {
  FFWAttachmentDescription a = Attachment(name);
  a.groups[group] = std::move(bytes);
  return a;
}

// One zone with three weapons: a rifle that carries the attachments under test, a riot shield and
// a shotgun whose flags sit in its own records. The bits used in the tests follow the order of
// rifle.others below, so a new attachment belongs at the end.
class WeaponKindTest : public WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    FFWWeaponDescription rifle = Def("m4", WEAPTYPE_BULLET, WEAPCLASS_RIFLE, WEAPON_FIRETYPE_FULLAUTO);
    FFW_PutU8(&rifle.def, kFlagUsesAds, 1);
    FFW_PutU8(&rifle.def, kFlagBlocksProne, 1);
    FFWAttachmentDescription gl = Attachment("gl");
    FFW_PutI32(&gl.bytes, FFW_ATTACH_WEAPON_CLASS_OVERRIDE, WEAPCLASS_GRENADE);
    FFW_PutI32(&gl.bytes, FFW_ATTACH_WEAPON_TYPE_OVERRIDE, WEAPTYPE_PROJECTILE);
    // The usage group's bytes are riot shield, silencer and heartbeat sensor, in that order.
    gl.groups[FFW_ATTACH_USAGE_GROUP] = {0, 1, 0};  // a silenced launcher
    rifle.altModes[0] = gl;
    FFWAttachmentDescription shotgun = Attachment("shotgun");
    FFW_PutI32(&shotgun.bytes, FFW_ATTACH_WEAPON_CLASS_OVERRIDE, WEAPCLASS_SPREAD);
    // Sharing ammo makes this a second mode of the host, so the class override above has no effect
    // in the alternate mode; the launcher, without this byte, does change the class.
    FFW_PutU8(&shotgun.bytes, FFW_ATTACH_SHARES_AMMO, 1);
    rifle.altModes[1] = shotgun;
    // Fire group: fireType single shot at +8.
    std::vector<uint8_t> fire(14);
    FFW_PutI32(&fire, 8, WEAPON_FIRETYPE_SINGLESHOT);
    // This byte makes the weapon fire rifle bullets, which the bare rifle does not.
    FFW_PutU8(&fire, 12, 1);
    rifle.others[0] = WithGroup("fmj", FFW_ATTACH_FIRE_GROUP, fire);
    rifle.others[1] = WithGroup("silencer", FFW_ATTACH_USAGE_GROUP, {0, 1, 0});
    rifle.others[2] = WithGroup("shield", FFW_ATTACH_USAGE_GROUP, {1, 0, 1});
    // calm stands before loader on purpose of the rules tested: with both fitted (0x18), a rule
    // that takes the first group reads 0 and a rule that accepts a later group reads 1.
    rifle.others[3] = WithGroup("calm", FFW_ATTACH_RELOAD_GROUP, {0, 0});
    rifle.others[4] = WithGroup("loader", FFW_ATTACH_RELOAD_GROUP, {1, 1});
    // The fifth byte allows holding breath, which the rifle's definition does not; the zeros take
    // away the aiming that the definition allows.
    rifle.others[5] = WithGroup("noads", FFW_ATTACH_AIM_GROUP, {0, 0, 0, 0, 1, 0, 0});
    // No group is needed: akimbo is recognised by the attachment's name.
    rifle.others[6] = Attachment("akimbo");
    FFWWeaponDescription shield = Def("riotshield", WEAPTYPE_RIOTSHIELD, WEAPCLASS_ITEM, WEAPON_FIRETYPE_SINGLESHOT);
    // An all-zero usage group does not stop this weapon from being a riot shield, since its weapon
    // type already makes it one.
    shield.others[0] = WithGroup("plain", FFW_ATTACH_USAGE_GROUP, {0, 0, 0});
    FFWWeaponDescription shotgunDef = Def("spas", WEAPTYPE_BULLET, WEAPCLASS_SPREAD, WEAPON_FIRETYPE_SINGLESHOT);
    FFW_PutU8(&shotgunDef.def, kFlagSegmented, 1);
    FFW_PutU8(&shotgunDef.def, kFlagSilenced, 1);
    FFW_PutU8(&shotgunDef.def, kFlagCanHoldBreath, 1);
    // The heartbeat sensor flag lies in the weapon's header, unlike the flags above, which lie in
    // its definition.
    FFW_PutU8(&shotgunDef.header, FFW_WEAPON_HEARTBEAT_SENSOR, 1);
    Load({rifle, shield, shotgunDef});
    // Indexes exist only once Load has started the registry, so registration comes last.
    m4 = Register("m4");
    riot = Register("riotshield");
    spas = Register("spas");
  }
  int32_t m4 = 0, riot = 0, spas = 0;
};

// Each case checks six accessors on one packed weapon. In the 0x6 case others[1] and others[2] are
// both fitted: the riot shield answer comes from the first usage group, yet the heartbeat sensor
// is still found in the second. The launcher has no fire group, so its alternate mode keeps the
// host's full-auto fire type.
TEST_F(WeaponKindTest, KindAccessorsApplyTheAttachments) {
  struct Case {
    const char* what;
    uint32_t weapon;
    bool alt;
    WeaponType type;
    WeaponClass weaponClass;
    WeaponFireType fireType;
    bool riotShield, silenced, heartbeat;
  } cases[] = {
      {"bare rifle", Packed(m4), false, WEAPTYPE_BULLET, WEAPCLASS_RIFLE, WEAPON_FIRETYPE_FULLAUTO, false, false,
          false},
      {"fmj", Packed(m4, 0, 0, 0, 0x1), false, WEAPTYPE_BULLET, WEAPCLASS_RIFLE, WEAPON_FIRETYPE_SINGLESHOT, false,
          false,
       false},
      {"silencer", Packed(m4, 0, 0, 0, 0x2), false, WEAPTYPE_BULLET, WEAPCLASS_RIFLE, WEAPON_FIRETYPE_FULLAUTO,
          false, true,
       false},
      {"shield byte", Packed(m4, 0, 0, 0, 0x4), false, WEAPTYPE_BULLET, WEAPCLASS_RIFLE, WEAPON_FIRETYPE_FULLAUTO, true,
       false, true},
      // The first usage group decides the riot shield: the silencer's clears it.
      {"silencer then shield", Packed(m4, 0, 0, 0, 0x6), false, WEAPTYPE_BULLET, WEAPCLASS_RIFLE,
       WEAPON_FIRETYPE_FULLAUTO, false, true, true},
      {"launcher, normal mode", Packed(m4, 0, 0, 1), false, WEAPTYPE_BULLET, WEAPCLASS_RIFLE, WEAPON_FIRETYPE_FULLAUTO,
       false, false, false},
      // In the alternate mode the launcher's usage group is the list's, so it silences too.
      {"launcher, alternate mode", Packed(m4, 0, 0, 1), true, WEAPTYPE_PROJECTILE, WEAPCLASS_GRENADE,
       WEAPON_FIRETYPE_FULLAUTO, false, true, false},
      // A second mode of the host keeps the host's class even though it overrides it.
      {"shared shotgun, alternate", Packed(m4, 0, 0, 2), true, WEAPTYPE_BULLET, WEAPCLASS_RIFLE,
          WEAPON_FIRETYPE_FULLAUTO,
       false, false, false},
      {"riot shield", Packed(riot, 0, 0, 0, 0x1), false, WEAPTYPE_RIOTSHIELD, WEAPCLASS_ITEM,
       WEAPON_FIRETYPE_SINGLESHOT, true, false, false},
      {"spas", Packed(spas), false, WEAPTYPE_BULLET, WEAPCLASS_SPREAD, WEAPON_FIRETYPE_SINGLESHOT, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(BG_GetWeaponType(c.weapon, c.alt), c.type);
    EXPECT_EQ(BG_GetWeaponClass(c.weapon, c.alt), c.weaponClass);
    EXPECT_EQ(BG_GetWeaponFireType(c.weapon, c.alt), c.fireType);
    EXPECT_EQ(BG_IsWeaponRiotShield(c.weapon, c.alt), c.riotShield);
    EXPECT_EQ(BG_WeaponIsSilenced(c.weapon, c.alt), c.silenced);
    EXPECT_EQ(BG_WeaponHasHeartbeatSensor(c.weapon, c.alt), c.heartbeat);
  }
}

TEST_F(WeaponKindTest, TheFlashTagFollowsTheSilencerAndTheSetting) {
  // The accessor depends on a setting and on the script constants, so both are set up before the
  // tags are read.
  BG_RegisterDvars();
  G_InitScriptConstants();
  const ScrStringId plain = g_scriptConstants[SCR_CONST_TAG_FLASH];
  const ScrStringId silenced = g_scriptConstants[SCR_CONST_TAG_FLASH_SILENCED];
  // Two unset constants would be equal and make the comparisons below meaningless, so the tags
  // must exist and differ first.
  ASSERT_NE(plain, 0u);
  ASSERT_NE(silenced, plain);
  EXPECT_EQ(BG_GetWeaponFlashTag(Packed(m4), false), plain);
  EXPECT_EQ(BG_GetWeaponFlashTag(Packed(m4, 0, 0, 0, 0x2), false), silenced);
  EXPECT_EQ(BG_GetWeaponFlashTag(Packed(m4, 0, 0, 1), true), silenced);  // the silenced launcher
  EXPECT_EQ(BG_GetWeaponFlashTag(Packed(m4, 0, 0, 1), false), plain);
  Dvar_SetBool(useTagFlashSilenced, false);
  EXPECT_EQ(BG_GetWeaponFlashTag(Packed(m4, 0, 0, 0, 0x2), false), plain);
  // The setting outlives the test, so it is put back for those that follow.
  Dvar_Reset(useTagFlashSilenced, DVAR_SOURCE_INTERNAL);
}

TEST_F(WeaponKindTest, FlagAccessors) {
  EXPECT_TRUE(BG_WeaponHasAkimbo(Packed(m4, 0, 0, 0, 0x40)));
  // 0x3F fits the six attachments before akimbo, 0x40 fits akimbo alone.
  EXPECT_FALSE(BG_WeaponHasAkimbo(Packed(m4, 0, 0, 0, 0x3F)));
  EXPECT_EQ(BG_WeaponFiresRifleBullets(Packed(m4, 0, 0, 0, 0x1), false), 1);
  EXPECT_EQ(BG_WeaponFiresRifleBullets(Packed(m4), false), 0);
  EXPECT_EQ(BG_WeaponUsesAds(Packed(m4), false), 1);
  EXPECT_EQ(BG_WeaponUsesAds(Packed(m4, 0, 0, 0, 0x20), false), 0);  // the aim group replaces it
  // The reload style: a later attachment raises it although an earlier clears it.
  EXPECT_EQ(BG_WeaponSegmentedReload(Packed(m4, 0, 0, 0, 0x8), false), 0);
  // 0x18 fits calm and loader together.
  EXPECT_EQ(BG_WeaponSegmentedReload(Packed(m4, 0, 0, 0, 0x18), false), 1);
  EXPECT_EQ(BG_WeaponCountedReload(Packed(m4, 0, 0, 0, 0x18), false), 1);
  EXPECT_EQ(BG_WeaponReloadsWholeAdds(Packed(m4, 0, 0, 0, 0x18), false), 0);  // first group wins
  EXPECT_EQ(BG_WeaponSegmentedReload(Packed(spas), false), 1);
  EXPECT_EQ(BG_WeaponCountedReload(Packed(spas), false), 0);
  EXPECT_TRUE(BG_WeaponBlocksProne(Packed(m4), false));
  EXPECT_FALSE(BG_WeaponBlocksProne(Packed(spas), false));

  // A bare player state will do: the breath check takes the weapon from currentWeapon and looks at
  // the entity flags.
  PlayerState ps{};
  ps.currentWeapon = Packed(spas);
  EXPECT_EQ(BG_WeaponCanHoldBreath(&ps), 1);
  ps.entityFlags = 0x1000;  // on a turret
  EXPECT_EQ(BG_WeaponCanHoldBreath(&ps), 0);
  ps.entityFlags = 0;
  ps.currentWeapon = Packed(m4, 0, 0, 0, 0x20);
  EXPECT_EQ(BG_WeaponCanHoldBreath(&ps), 1);
  // Without the attachment the rifle refuses, so the answer before this came from the aim group
  // and not from the definition.
  ps.currentWeapon = Packed(m4);
  EXPECT_EQ(BG_WeaponCanHoldBreath(&ps), 0);
}

// Asset names are looked up without regard to case, so this one has a zone of its own.
class AkimboNameTest : public WeaponFixture {};

TEST_F(AkimboNameTest, TheAkimboNameIsMatchedExactly) {
  FFWWeaponDescription w = Weapon("pistol");
  // The attachment is fitted, so a false answer comes from the capital letter and not from an
  // empty place.
  w.others[0] = Attachment("Akimbo");
  Load({w});
  EXPECT_FALSE(BG_WeaponHasAkimbo(Packed(Register("pistol"), 0, 0, 0, 0x1)));
}

// Sights whose group sets isScope (an int32 first) and the switchable byte after it apart.
class SightGroupTest : public WeaponFixture {
 protected:
  // Type 0 makes the attachment a sight. The rest of the sight group stays zero, so the two
  // arguments are the only difference between the sights built here.
  static FFWAttachmentDescription Sight(const char* name, int32_t isScope, uint8_t switchable) {
    FFWAttachmentDescription a = Attachment(name, 0);
    std::vector<uint8_t> sight(88);
    FFW_PutI32(&sight, 0, isScope);
    FFW_PutU8(&sight, 4, switchable);
    a.groups[FFW_ATTACH_SIGHT_GROUP] = sight;
    // Both mode blocks are present because the test compares the chosen pointer with each of them.
    std::vector<uint8_t> primary(64), secondary(64);
    FFW_PutF32(&primary, 0, 1.0f);
    FFW_PutF32(&secondary, 0, 2.0f);
    a.groups[FFW_ATTACH_PRIMARY_MODE] = primary;
    a.groups[FFW_ATTACH_SECONDARY_MODE] = secondary;
    return a;
  }
  void SetUp() override {
    WeaponFixture::SetUp();
    FFWWeaponDescription rifle = Def("m4", WEAPTYPE_BULLET, WEAPCLASS_RIFLE, WEAPON_FIRETYPE_FULLAUTO);
    rifle.scopes[0] = Sight("acog", 1, 0);    // a scope that cannot switch
    rifle.scopes[1] = Sight("hybrid", 0, 1);  // a switchable sight that is no scope
    Load({rifle});
    m4 = Register("m4");
  }
  int32_t m4 = 0;
};

// The two sights set the bytes the opposite way round, so an accessor that read isScope instead of
// the switchable byte would get both cases wrong.
TEST_F(SightGroupTest, TheSwitchableByteNotIsScopeDecidesTheSightToggle) {
  struct Case {
    const char* what;
    int32_t scope;
    bool switchable;
  };
  const Case cases[] = {{"a scope that cannot switch", 1, false}, {"a switchable sight", 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t w = Packed(m4, 0, c.scope);
    EXPECT_EQ(BG_WeaponHasAttachmentSightToggle(nullptr, w, false), c.switchable);

    WeaponOverrideList list;
    BG_GetWeaponOverrideList(w, false, &list);
    const AttachmentDef* sight = nullptr;
    // The list may hold empty places. One scope is the only thing fitted here, so the first entry
    // found is the sight.
    for (const AttachmentDef* a : list.places)
      if (a && !sight) sight = a;
    ASSERT_NE(sight, nullptr);
    const uint8_t* primary = BG_RecordPointer<const uint8_t>(sight, ad::kPrimaryModeBlock);
    const uint8_t* secondary = BG_RecordPointer<const uint8_t>(sight, ad::kSecondaryModeBlock);
    // A switchable sight follows the slot's toggle; any other takes the primary block.
    PlayerState ps{};
    ps.currentWeapon = w;
    // The toggle is kept per slot, so the weapon has to be in heldWeapons at the same index as the
    // slot state changed below. Using slot 3 also shows that the slot is found by weapon and not
    // taken to be the first.
    ps.heldWeapons[3] = w;
    for (uint8_t toggle : {0, 1}) {
      ps.weaponSlots[3].attachmentSightToggle = toggle;
      // For the switchable sight, toggle 0 picks the secondary block and toggle 1 the primary; for
      // the other sight both values give the primary.
      EXPECT_EQ(BG_SelectModeBlock(&ps, sight, false), c.switchable && !toggle ? secondary : primary)
          << "toggle " << int(toggle);
    }
  }
}

// The weapon's own sight toggle: both definition bytes, unless the first sight attachment that
// carries a sight group decides with both of its bytes; the toggle flag takes the first group
// of any attachment, or the definition's toggle byte.
class SightToggleTest : public WeaponFixture {
 protected:
  // The type is a parameter because it decides whether the group counts for the weapon's sight
  // toggle: 0 is a sight, 1 is not.
  static FFWAttachmentDescription WithSight(const char* name, int32_t type, uint8_t toggle, uint8_t second) {
    FFWAttachmentDescription a = Attachment(name, type);
    std::vector<uint8_t> sight(88);
    FFW_PutU8(&sight, wsp::kSightToggle, toggle);
    FFW_PutU8(&sight, wsp::kSecondMode, second);
    a.groups[FFW_ATTACH_SIGHT_GROUP] = sight;
    return a;
  }
  // Both definitions get the same attachments, so a case can pair either definition with any sight
  // and see which of the two decided.
  static FFWWeaponDescription WithToggle(const char* name, uint8_t toggle, uint8_t second) {
    FFWWeaponDescription w = Def(name, WEAPTYPE_BULLET, WEAPCLASS_RIFLE, WEAPON_FIRETYPE_FULLAUTO);
    FFW_PutU8(&w.def, FFW_WEAPDEF_FLAGS + wd::kSightToggleAllowed, toggle);
    FFW_PutU8(&w.def, FFW_WEAPDEF_FLAGS + wd::kSightSecondModeAllowed, second);
    w.scopes[0] = WithSight("offsight", 0, 0, 1);
    w.scopes[1] = WithSight("onsight", 0, 1, 1);
    w.scopes[2] = WithSight("halfsight", 0, 1, 0);
    w.scopes[3] = Attachment("bare", 0);  // a sight without a sight group
    w.others[0] = WithSight("grip", 1, 0, 0);  // no sight, but a sight group
    return w;
  }
  void SetUp() override {
    WeaponFixture::SetUp();
    Load({WithToggle("both", 1, 1), WithToggle("one", 1, 0)});
    both = Register("both");
    one = Register("one");
  }
  int32_t both = 0, one = 0;
};

// The two answers follow different rules. With halfsight (bytes 1 and 0) on the definition that
// has both bytes, the toggle is refused because one byte is missing, while the flag is true from
// the toggle byte alone. With grip, the definition still grants the toggle since grip is no sight,
// but the flag reads grip's group and is false.
TEST_F(SightToggleTest, TheFirstSightWithAGroupOrTheDefinitionDecides) {
  struct Case {
    const char* what;
    bool bothBytes;  // the definition with both bytes, else with the toggle byte only
    int32_t scope;
    uint32_t others;
    bool hasToggle, toggleFlag;
  } cases[] = {
      {"the definition's two bytes", true, 0, 0, true, true},
      {"the definition's toggle byte alone", false, 0, 0, false, true},
      {"a sight with the toggle off", true, 1, 0, false, false},
      {"a sight with both bytes", false, 2, 0, true, true},
      {"a sight without the second byte", true, 3, 0, false, true},
      {"a sight without a group leaves the definition", true, 4, 0, true, true},
      {"another attachment's group is no sight toggle", true, 0, 0x1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Scope numbers start at 1, so 4 fits scopes[3], the sight without a group.
    const uint32_t w = Packed(c.bothBytes ? both : one, 0, c.scope, 0, c.others);
    EXPECT_EQ(BG_WeaponHasSightToggle(w, false), c.hasToggle);
    EXPECT_EQ(BG_GetWeaponSightToggleFlag(nullptr, w, false), c.toggleFlag);
  }
}

}  // namespace
