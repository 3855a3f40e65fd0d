// The parts of a weapon model shown and hidden for its attachments: sights and rail, grip,
// muzzle, and the tags a weapon always hides; only the weapon's own model is touched.
#include <map>
#include <string>
#include <vector>

#include "anim/anim_fixture.h"
#include "anim/dobj.h"
#include "game/shared/bg_events.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_anim_sets.h"
#include "game/shared/weapons/bg_weapon_model_parts.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "weapon_fixture.h"

using namespace weapontest;

namespace {

FFWAttachmentDescription Underbarrel(const char* name, bool sharesAmmo, bool foldedSights) {
  FFWAttachmentDescription a = Attachment(name);
  FFW_PutI32(&a.bytes, FFW_ATTACH_WEAPON_CLASS_OVERRIDE, WEAPCLASS_GRENADE);
  FFW_PutU8(&a.bytes, FFW_ATTACH_SHARES_AMMO, sharesAmmo);
  FFW_PutU8(&a.bytes, FFW_ATTACH_SHOWS_FOLDED_SIGHTS, foldedSights);
  return a;
}

class WeaponModelPartsTest : public WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    XAnimInfo_InitPool();
    DObj_CreateEmptyDuplicateInfo();
    DObj_ResetAll();
    // The arms carry a tip of their own, which the weapon's parts never touch.
    const FFWModelDescription arms = animtest::Model(
        "arms", {animtest::Bone("tag_origin", -1, {0, 0, 0}), animtest::Bone("tag_weapon", 0, {1, 0, 0}),
                 animtest::Bone("tag_tip", 1, {1, 0, 0})});
    const FFWModelDescription gun = animtest::Model(
        "gun", {animtest::Bone("tag_origin", -1, {0, 0, 0}), animtest::Bone("tag_sight_on", 0, {0, 0, 1}),
                animtest::Bone("tag_sight_lens", 1, {0, 0, 1}), animtest::Bone("tag_sight_off", 0, {0, 0, 1}),
                animtest::Bone("tag_rail", 0, {1, 0, 1}), animtest::Bone("tag_foregrip", 0, {2, 0, -1}),
                animtest::Bone("tag_bipods", 0, {3, 0, -1}), animtest::Bone("tag_bipod_leg", 6, {0, 0, -1}),
                animtest::Bone("tag_tip", 0, {5, 0, 0}), animtest::Bone("tag_clip", 0, {1, 0, -1})});

    FFWWeaponDescription plain = Weapon("plain");
    FFWWeaponDescription rifle = Weapon("rifle");
    FFWAttachmentDescription acog = Attachment("acog", 0);
    acog.groups[FFW_ATTACH_AIM_GROUP] = {0, 0, 0, 0, 0, 0, 1};  // hides the rail
    rifle.scopes[0] = acog;
    rifle.scopes[1] = Attachment("reflex", 0);
    rifle.altModes[0] = Underbarrel("gl", false, true);
    rifle.altModes[1] = Underbarrel("shotgun", true, false);
    FFWAttachmentDescription silencer = Attachment("silencer");
    silencer.groups[FFW_ATTACH_USAGE_GROUP] = {0, 1, 0};
    rifle.others[0] = silencer;
    FFWWeaponDescription silent = Weapon("silent");
    FFW_PutU8(&silent.def, FFW_WEAPDEF_FLAGS + 17, 1);  // isSilenced
    FFWWeaponDescription whole = Weapon("whole");
    FFW_PutU8(&whole.def, FFW_WEAPDEF_NO_ATTACHMENTS, 1);
    FFWWeaponDescription dual = Weapon("dual");
    dual.altWeaponName = "plain";
    // Hide tags end at the first empty entry.
    std::vector<std::string> tags(32);
    tags[0] = "tag_clip";
    tags[1] = "tag_sight_on";
    tags[3] = "tag_tip";
    Load({plain, rifle, silent, whole, dual}, {}, {arms, gun}, {{"plain", tags}});
    for (const char* name : {"plain", "rifle", "silent", "whole", "dual"}) index_[name] = Register(name);
    BG_RelinkWeaponDefs();  // links the alternate weapon

    const DObjModelEntry list[] = {{FindModel("arms"), 0, 0}, {FindModel("gun"), ScrStr_FromText("tag_weapon", 0), 0}};
    obj_ = DObj_CreateForEntity(list, 2, nullptr, kEntity);
    ASSERT_NE(obj_, nullptr);
  }
  void TearDown() override {
    DObj_FreeForEntityNum(kEntity);
    DObj_ResetAll();
    DObj_ReleaseEmptyDuplicateInfo();
    XAnimInfo_ReleaseEndName();
    WeaponFixture::TearDown();
  }

  static XModel* FindModel(const char* name) {
    XAssetEntry* e = DB_FindXAssetEntry(ASSET_TYPE_XMODEL, name);
    return e ? static_cast<XModel*>(e->header.data) : nullptr;
  }

  // The names of the bones whose bit is `set`, in bone order.
  std::string Bones(const uint32_t* mask, bool set) const {
    std::string out;
    for (uint32_t b = 0; b < obj_->boneCount; ++b) {
      if (BoneMask_Test(mask, b) != set) continue;
      int32_t base;
      const int32_t m = DObj_ModelOfBone(obj_, static_cast<int32_t>(b), &base);
      out += std::string(out.empty() ? "" : " ") + (m == 0 ? "arms:" : "") +
             ScrStr_ToText(DObj_GetModel(obj_, m)->boneNames[static_cast<int32_t>(b) - base]);
    }
    return out;
  }
  void SetAll(bool hidden) {
    uint32_t mask[8];
    for (uint32_t& w : mask) w = hidden ? 0xFFFFFFFFu : 0u;
    DObj_SetHiddenParts(obj_, mask);
  }
  // What the call hides on a model with nothing hidden, and what it shows on one with all hidden.
  template <class Call>
  std::pair<std::string, std::string> HiddenAndShown(Call call) {
    uint32_t mask[8];
    SetAll(false);
    call();
    DObj_GetHiddenParts(obj_, mask);
    const std::string hidden = Bones(mask, true);
    SetAll(true);
    call();
    DObj_GetHiddenParts(obj_, mask);
    return {hidden, Bones(mask, false)};
  }

  static constexpr int32_t kEntity = 7;
  static constexpr int32_t kGunModel = 1;
  std::map<std::string, int32_t> index_;
  DObj* obj_ = nullptr;
};

TEST_F(WeaponModelPartsTest, SightsRailGripAndMuzzleFollowTheAttachments) {
  const char* sightsUp = "tag_sight_on tag_sight_lens";
  const char* grip = "tag_foregrip tag_bipods tag_bipod_leg";
  struct Case {
    const char* what;
    const char* weapon;
    int32_t scope, altMode;
    uint32_t others;
    std::string hidden, shown;
  } cases[] = {
      {"no attachments", "plain", 0, 0, 0, "tag_sight_off tag_rail",
       std::string(sightsUp) + " " + grip + " tag_tip"},
      {"a scope that hides the rail", "rifle", 1, 0, 0, std::string(sightsUp) + " tag_rail",
       std::string("tag_sight_off ") + grip + " tag_tip"},
      {"a scope that keeps the rail", "rifle", 2, 0, 0, sightsUp,
       std::string("tag_sight_off tag_rail ") + grip + " tag_tip"},
      {"an underbarrel weapon of its own folds the sights and takes the grip", "rifle", 0, 1, 0,
       std::string(sightsUp) + " " + grip, "tag_sight_off tag_rail tag_tip"},
      {"a second mode of the host keeps the grip", "rifle", 0, 2, 0, "tag_sight_off tag_rail",
       std::string(sightsUp) + " " + grip + " tag_tip"},
      {"a scope over an underbarrel weapon", "rifle", 1, 1, 0, std::string(sightsUp) + " tag_rail " + grip,
       "tag_sight_off tag_tip"},
      {"a silencer hides the tip", "rifle", 0, 0, 0x1, "tag_sight_off tag_rail tag_tip",
       std::string(sightsUp) + " " + grip},
      {"a silenced definition hides the tip", "silent", 0, 0, 0, "tag_sight_off tag_rail tag_tip",
       std::string(sightsUp) + " " + grip},
      {"a weapon registered whole is left alone", "whole", 0, 0, 0, "", ""},
      {"a weapon with an alternate weapon is left alone", "dual", 0, 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t weapon = Packed(index_[c.weapon], 0, c.scope, c.altMode, c.others);
    const auto [hidden, shown] = HiddenAndShown([&] { BG_UpdateWeaponModelParts(weapon, obj_, kGunModel); });
    EXPECT_EQ(hidden, c.hidden);
    EXPECT_EQ(shown, c.shown);
  }
  const auto [hidden, shown] = HiddenAndShown([&] { BG_UpdateWeaponModelParts(0, obj_, kGunModel); });
  EXPECT_EQ(hidden + shown, "");  // no weapon
}

TEST_F(WeaponModelPartsTest, ATagIsFoundOnlyInTheGivenModelAndTakesItsChildren) {
  const ScrStringId tip = ScrStr_FindLowercase("tag_tip");
  const ScrStringId bipods = ScrStr_FindLowercase("tag_bipods");
  struct Case {
    const char* what;
    ScrStringId tag;
    int32_t model;
    std::string hidden;
  } cases[] = {
      {"the weapon's tip", tip, kGunModel, "tag_tip"},
      {"the arms' tip", tip, 0, "arms:tag_tip"},
      {"a tag with a child", bipods, kGunModel, "tag_bipods tag_bipod_leg"},
      {"a tag the model lacks", bipods, 0, ""},
      {"a model the instance lacks", tip, 2, ""},
      {"no tag", 0, kGunModel, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t mask[8] = {};
    BG_HideTagAndChildren(c.tag, obj_, mask, c.model);
    EXPECT_EQ(Bones(mask, true), c.hidden);
    BG_ShowTagAndChildren(c.tag, obj_, mask, c.model);
    EXPECT_EQ(Bones(mask, true), "");
  }
  // The bit of bone b is bit 31 - b % 32 of word b / 32: the weapon's tip is bone 11.
  uint32_t mask[8] = {};
  BG_HideTagAndChildren(tip, obj_, mask, kGunModel);
  EXPECT_EQ(mask[0], 0x80000000u >> 11);
}

TEST_F(WeaponModelPartsTest, SightPartsAndHideTags) {
  auto [hidden, shown] = HiddenAndShown([&] { BG_SetSightParts(obj_, kGunModel, true); });
  EXPECT_EQ(hidden, "tag_sight_on tag_sight_lens tag_rail");
  EXPECT_EQ(shown, "tag_sight_off");
  std::tie(hidden, shown) = HiddenAndShown([&] { BG_SetSightParts(obj_, kGunModel, false); });
  EXPECT_EQ(hidden, "tag_sight_on tag_sight_lens");
  EXPECT_EQ(shown, "tag_sight_off tag_rail");
  // The list stops at its first empty entry: the tip after it stays.
  std::tie(hidden, shown) =
      HiddenAndShown([&] { BG_HideWeaponHideTags(obj_, Packed(index_["plain"]), kGunModel); });
  EXPECT_EQ(hidden, "tag_sight_on tag_sight_lens tag_clip");
  EXPECT_EQ(shown, "");
  std::tie(hidden, shown) = HiddenAndShown([&] { BG_HideWeaponHideTags(obj_, Packed(index_["rifle"]), kGunModel); });
  EXPECT_EQ(hidden, "");  // no hide tags
}

// The fire code fires the left-hand weapon only for the left-hand fire events.
TEST(WeaponEventHelpers, LeftHandFireEventsAndBulletHitEvents) {
  for (int32_t event = 30; event <= 50; ++event) {
    const bool left = event == 36 || event == 37 || event == 38 || event == 41 || event == 42 || event == 45 ||
                      event == 46;
    EXPECT_EQ(BG_IsLeftHandWeaponEvent(event), left) << event;
  }
  struct Case {
    int32_t meansOfDeath, event;
  } cases[] = {{0, 0}, {1, 67}, {2, 68}, {3, 69}, {4, 0}, {8, 0}, {9, 67}, {10, 0}};
  for (const Case& c : cases) EXPECT_EQ(BG_GetBulletHitClientEvent(c.meansOfDeath), c.event) << c.meansOfDeath;
}

// Only an unhindered player with the status bit may use an underbarrel like an offhand; each
// blocker alone refuses.
TEST(WeaponEventHelpers, UnderbarrelOffhandNeedsTheStatusBitAndNoBlocker) {
  auto Ready = [] {
    PlayerState ps{};
    ps.statusFlags = 0x4000;
    ps.vehicleEnt = ENTITYNUM_NONE;
    ps.returnGrenadeOwner = ENTITYNUM_NONE;
    return ps;
  };
  PlayerState ready = Ready();
  EXPECT_TRUE(BG_UnderbarrelOffhandAllowed(&ready));
  EXPECT_FALSE(BG_HasThrowbackGrenade(&ready));
  struct Case {
    const char* what;
    uint32_t PlayerState::*word;
    uint32_t bits;
  } cases[] = {
      {"no status bit", &PlayerState::statusFlags, 0},
      {"on a ladder", &PlayerState::moveFlags, MOVEF_LADDER},
      {"held at spawn", &PlayerState::moveFlags, MOVEF_SPAWN_HOLD},
      {"frozen", &PlayerState::moveFlags, MOVEF_FROZEN},
      {"weapon mode 0x80", &PlayerState::weaponModeBits, 0x80},
      {"weapon mode 0x800", &PlayerState::weaponModeBits, 0x800},
      {"weapon mode 0x1000", &PlayerState::weaponModeBits, 0x1000},
      {"a turret 0x800", &PlayerState::entityFlags, 0x800},
      {"a turret 0x1000", &PlayerState::entityFlags, 0x1000},
      {"a turret 0x2000", &PlayerState::entityFlags, 0x2000},
      {"entity flag 0x200000", &PlayerState::entityFlags, 0x200000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerState ps = Ready();
    if (c.word == &PlayerState::statusFlags) ps.statusFlags = c.bits;
    else ps.*c.word |= c.bits;
    EXPECT_FALSE(BG_UnderbarrelOffhandAllowed(&ps));
  }
  PlayerState riding = Ready();
  riding.vehicleEnt = 100;
  EXPECT_FALSE(BG_UnderbarrelOffhandAllowed(&riding));
  PlayerState throwing = Ready();
  throwing.returnGrenadeOwner = 5;
  EXPECT_TRUE(BG_HasThrowbackGrenade(&throwing));
}

// The offhand test: the "none" weapon and offhand classes 1 to 5; an index past the registered
// weapons is none of them.
class WeaponOffhandOrNoneTest : public WeaponFixture {};

TEST_F(WeaponOffhandOrNoneTest, TheNoneWeaponAndOffhandClassesOneToFive) {
  std::vector<FFWWeaponDescription> weapons;
  for (int32_t offhandClass = 0; offhandClass <= 6; ++offhandClass) {
    FFWWeaponDescription w = Weapon(("class" + std::to_string(offhandClass)).c_str());
    FFW_PutI32(&w.def, FFW_WEAPDEF_OFFHAND_CLASS, offhandClass);
    weapons.push_back(w);
  }
  Load(weapons);
  EXPECT_TRUE(BG_WeaponIsOffhandOrNone(0));
  for (int32_t offhandClass = 0; offhandClass <= 6; ++offhandClass) {
    const int32_t index = Register(("class" + std::to_string(offhandClass)).c_str());
    EXPECT_EQ(BG_WeaponIsOffhandOrNone(Packed(index)), offhandClass >= 1 && offhandClass <= 5) << offhandClass;
  }
  EXPECT_FALSE(BG_WeaponIsOffhandOrNone(Packed(BG_GetWeaponCount())));
}

// The weapon's two animation tables. The zone writer carries no animation references, so the
// loaded records get stand-in animations (distinct addresses) in their 124 names and in their
// override entries; the tables compare those addresses.
class WeaponAnimTablesTest : public WeaponFixture {
 protected:
  static FFWAttachmentDescription Launcher() {
    FFWAttachmentDescription a = Attachment("gl");
    FFW_PutI32(&a.bytes, FFW_ATTACH_WEAPON_CLASS_OVERRIDE, WEAPCLASS_GRENADE);
    return a;
  }
  void SetUp() override {
    WeaponFixture::SetUp();
    FFWWeaponDescription m4 = Weapon("m4");
    m4.scopes[0] = Attachment("acog", 0);  // id 1
    m4.altModes[0] = Launcher();            // id 8
    m4.others[0] = Attachment("grip");      // id 32
    m4.others[1] = Attachment("fmj");       // id 64
    // Entries (ids A, B, slot); the animations are patched in below, entry e gives A = anims[e].
    m4.animOverrides = {{32, 0, 5, 0, 0},  {32, 64, 5, 0, 0}, {0, 0, 6, 0, 0},  {1, 0, 7, 0, 0},
                        {32, 0, 7, 0, 0},  {0, 0, 31, 0, 0},  {1, 0, 91, 0, 0}, {1, 0, 33, 0, 0},
                        {1, 0, 40, 0, 0}};
    FFWWeaponDescription m16 = Weapon("m16");
    m16.altWeaponName = "m16_alt";
    Load({m4, m16, Weapon("m16_alt")});
    m4Index = Register("m4");
    m16Index = Register("m16");
    BG_RelinkWeaponDefs();
    Names(m4Index, m4Names);
    Names(m16Index, m16Names);
    Names(Register("m16_alt"), altNames);
    WeaponCompleteDef* cd = bg_weaponRegistry.completeDefs[m4Index];
    uint8_t* entries = BG_RecordPointer<uint8_t>(cd, wcd::kAnimOverrides);
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(BG_RecordValue<uint32_t>(cd, wcd::kAnimOverrideCount), 9u);
    // Entries 1, 5, 6, 7 and 8 have no alternate animation.
    for (int32_t e = 0; e < 9; ++e) {
      BG_SetRecordValue<const void*>(entries + e * wao::kSize, 8, &overrideAnims[e]);
      const bool noAlt = e == 1 || e == 5 || e == 6 || e == 7 || e == 8;
      BG_SetRecordValue<const void*>(entries + e * wao::kSize, 16, noAlt ? nullptr : &overrideAlts[e]);
    }
  }
  // Gives the weapon's complete definition its own 124 stand-in animations.
  static void Names(int32_t index, char (&names)[WEAPON_ANIM_TABLE_SIZE]) {
    static const void* lists[3][WEAPON_ANIM_TABLE_SIZE];
    static int32_t used = 0;
    const void** list = lists[used++ % 3];
    for (int32_t i = 0; i < WEAPON_ANIM_TABLE_SIZE; ++i) list[i] = &names[i];
    BG_SetRecordValue<const void*>(bg_weaponRegistry.completeDefs[index], wcd::kAnimNames, list);
  }
  int32_t m4Index = 0, m16Index = 0;
  char m4Names[WEAPON_ANIM_TABLE_SIZE], m16Names[WEAPON_ANIM_TABLE_SIZE], altNames[WEAPON_ANIM_TABLE_SIZE];
  char overrideAnims[9], overrideAlts[9];
};

TEST_F(WeaponAnimTablesTest, OverridesScoreByTheAttachmentsTheyNameAndTheAltTableFillsItsGaps) {
  const void* a[WEAPON_ANIM_TABLE_SIZE];
  const void* b[WEAPON_ANIM_TABLE_SIZE];
  // All four places taken (scope, launcher, grip, fmj): the entry naming grip and fmj beats the
  // one naming grip alone and leaves B empty; a 0 entry finds no empty place; the tie on slot 7
  // keeps the earlier entry; with the launcher's mode the empty B slots 91 and 33 take A's.
  ASSERT_TRUE(BG_BuildWeaponAnimTables(Packed(m4Index, 0, 1, 1, 0x3), false, a, b));
  EXPECT_EQ(a[5], &overrideAnims[1]);
  EXPECT_EQ(b[5], nullptr);
  EXPECT_EQ(a[6], &m4Names[6]);
  EXPECT_EQ(a[7], &overrideAnims[3]);
  EXPECT_EQ(b[7], &overrideAlts[3]);
  EXPECT_EQ(b[91], &overrideAnims[6]);
  EXPECT_EQ(b[33], &overrideAnims[7]);
  EXPECT_EQ(b[40], nullptr) << "not a slot the alternate table fills";
  EXPECT_EQ(a[31], &m4Names[31]) << "the 0 entry of slot 31 finds no empty place either";
  EXPECT_EQ(a[0], &m4Names[0]);
  EXPECT_EQ(b[0], &m4Names[0]);

  // The grip alone: the tie on slot 5 keeps the earlier entry; the 0 entries now score; without
  // the launcher's mode B keeps its gaps.
  ASSERT_TRUE(BG_BuildWeaponAnimTables(Packed(m4Index, 0, 0, 0, 0x1), false, a, b));
  EXPECT_EQ(a[5], &overrideAnims[0]);
  EXPECT_EQ(b[5], &overrideAlts[0]);
  EXPECT_EQ(a[6], &overrideAnims[2]);
  EXPECT_EQ(b[6], &overrideAlts[2]);
  EXPECT_EQ(a[31], &overrideAnims[5]);
  EXPECT_EQ(b[31], nullptr);
  EXPECT_EQ(a[91], &m4Names[91]);

  // No attachments: the own names, and the alternate weapon's in B.
  EXPECT_FALSE(BG_BuildWeaponAnimTables(Packed(m16Index), false, a, b));
  EXPECT_EQ(a[12], &m16Names[12]);
  EXPECT_EQ(b[12], &altNames[12]);
}

// Dual-wielding takes the definition's right and left lists when the right one has an
// animation in slot 1; otherwise the ordinary tables.
TEST_F(WeaponAnimTablesTest, DualWieldingTakesTheDualListsWhenTheRightOneHasSlotOne) {
  static char right[WEAPON_ANIM_TABLE_SIZE], left[WEAPON_ANIM_TABLE_SIZE];
  static const void* rightList[WEAPON_ANIM_TABLE_SIZE];
  static const void* leftList[WEAPON_ANIM_TABLE_SIZE];
  for (int32_t i = 0; i < WEAPON_ANIM_TABLE_SIZE; ++i) {
    rightList[i] = &right[i];
    leftList[i] = &left[i];
  }
  WeaponDef* def = BG_GetWeaponDef(Packed(m16Index), false);
  BG_SetRecordValue<const void*>(def, 64, rightList);  // dualAnimsRight
  BG_SetRecordValue<const void*>(def, 72, leftList);   // dualAnimsLeft
  const void* a[WEAPON_ANIM_TABLE_SIZE];
  const void* b[WEAPON_ANIM_TABLE_SIZE];
  EXPECT_TRUE(BG_WeaponDefHasDualAnims(def));
  EXPECT_FALSE(BG_BuildWeaponAnimTables(Packed(m16Index), true, a, b));
  EXPECT_EQ(a[3], &right[3]);
  EXPECT_EQ(b[3], &left[3]);
  BG_BuildWeaponAnimTables(Packed(m16Index), false, a, b);
  EXPECT_EQ(a[3], &m16Names[3]) << "not dual-wielded";
  rightList[1] = nullptr;
  EXPECT_FALSE(BG_WeaponDefHasDualAnims(def));
  BG_BuildWeaponAnimTables(Packed(m16Index), true, a, b);
  EXPECT_EQ(a[3], &m16Names[3]) << "no animation in the right list's slot 1";
  EXPECT_EQ(b[3], &altNames[3]);
}

}  // namespace
