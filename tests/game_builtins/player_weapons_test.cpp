// Player weapon methods through the interpreter: gives with camouflage, dual wielding and
// refusals, names that must round-trip, takes, switches, lists, current weapons, camouflage
// changes, attachment toggles, action slots, offhand classes, state queries and lock-on.
#include "player_weapon_fixture.h"

#include "fastfile_writer/zone_sample_weapons.h"
#include "game/builtins/gscr_player_resolve.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/shared/weapons/bg_weapon_states.h"

namespace {

using playermethods::Attachment;
using playermethods::CamoLists;
using playermethods::MethodCall;
using playermethods::Weapon;

// The ids under which the methods are registered; Assembly writes them into the calls in decimal.
constexpr uint32_t kHas = 0x8308, kGive = 0x8302, kTake = 0x8303, kTakeAll = 0x8304, kSwitch = 0x8309,
                   kSwitchNow = 0x830A, kSelectOffhand = 0x830B, kCurrent = 0x8305, kCurrentPrimary = 0x8306,
                   kCurrentOffhand = 0x8307, kListAll = 0x82FF, kListPrimaries = 0x8300, kListOffhands = 0x82C2,
                   kListItems = 0x82C3, kListByTypes = 0x82C5, kGetToggle = 0x840C, kSetToggle = 0x840D,
                   kSetCamo = 0x840F, kActionSlot = 0x82FC, kSetPrimaryClass = 0x8338, kGetPrimaryClass = 0x8339,
                   kSetSecondaryClass = 0x830C, kGetSecondaryClass = 0x830D, kReloading = 0x832A,
                   kGroup1To5 = 0x832B, kGroup18To19 = 0x8417, kMeleeing = 0x8127, kDualWield = 0x8329,
                   kLockStart = 0x82D8, kLockFinalize = 0x82D9, kLockFree = 0x82DA, kLockTooClose = 0x82DB,
                   kLockNoClearance = 0x8298;

// The text goes between the quotes as it is, so it must hold no quote of its own.
std::string S(const char* text) { return std::string("83 \"") + text + "\""; }
// Negative numbers have an opcode of their own that takes the magnitude: -1 becomes "152 1" and 3
// becomes "159 3". The lowest int32_t has no positive counterpart and must not be passed.
std::string I(int32_t n) { return n < 0 ? "152 " + std::to_string(-n) : "159 " + std::to_string(n); }

// The weapons are chosen so that a rule has one that meets it and one that breaks it, such as dual
// wielding with pistol_mp and smg_mp, or camouflage with rifle_mp and nocamo_mp.
class PlayerWeapons : public playermethods::PlayerMethodFixture {
 protected:
  std::vector<std::pair<FFWWeaponDescription, CamoLists>> Weapons() override {
    FFWWeaponDescription rifle = Weapon("rifle_mp", 0);
    // A first give fills the clip to this size, which the camouflage and refill tests count on.
    FFW_PutI32(&rifle.header, FFW_WEAPON_CLIP_SIZE, 30);
    FFW_PutI32(&rifle.def, FFW_WEAPDEF_MAX_AMMO, 120);
    FFW_PutI32(&rifle.def, FFW_WEAPDEF_AMMO_CAP, 240);
    FFWAttachmentDescription gl = Attachment("gl");
    FFW_PutI32(&gl.bytes, FFW_ATTACH_WEAPON_CLASS_OVERRIDE, 7);  // its own mode: an alternate weapon
    rifle.altModes[0] = gl;
    FFWAttachmentDescription acog = Attachment("acog", 0);
    std::vector<uint8_t> sight(88);
    sight[4] = 1;  // the sight can be switched: the toggle is available
    acog.groups[FFW_ATTACH_SIGHT_GROUP] = sight;
    rifle.scopes[0] = acog;
    rifle.others[0] = Attachment("silencer");
    FFWWeaponDescription smg = Weapon("smg_mp", 0);
    FFW_PutI32(&smg.header, FFW_WEAPON_CLIP_SIZE, 20);
    // With the lock set, a give that asks for dual wielding still succeeds but leaves the slot's
    // dual-wield mark at 0; the pistol, without it, gets 1.
    FFW_PutU8(&smg.def, static_cast<uint32_t>(wd::kDualWieldLock), 1);
    FFWWeaponDescription pistol = Weapon("pistol_mp", 0);
    FFW_PutI32(&pistol.header, FFW_WEAPON_CLIP_SIZE, 12);
    FFW_PutI32(&pistol.def, FFW_WEAPDEF_MAX_AMMO, 48);
    FFW_PutI32(&pistol.def, FFW_WEAPDEF_AMMO_CAP, 96);
    FFWWeaponDescription frag = Weapon("frag_mp", 1);
    FFW_PutI32(&frag.def, FFW_WEAPDEF_OFFHAND_CLASS, 1);
    // The rifle has models 0 and 3 in its first list and 4 in its second, which leaves gaps for
    // the camouflage tests. nocamo_mp has no models at all, and the sample grenade uses the one
    // its writer makes.
    return {
        {rifle, {{0, 3}, {4}, {}}},
        {smg, {{0}}},
        {pistol, {{0}}},
        {frag, {{0}}},
        {Weapon("gadget_mp", 2), {{0}}},
        {Weapon("altonly_mp", 3), {{0}}},
        {Weapon("nocamo_mp", 0), {}},
        {FFW_SampleWeapon("frag_grenade_mp"), {{}, {}, {}, true}},
    };
  }

  // After the name, a give here takes a camouflage, a dual-wield flag and a scope variant, in that
  // order. A camouflage of -1 leaves the weapon at its plain packed value, as give_smg_dual shows.
  std::vector<MethodCall> Calls() override {
    return {
        {"give_rifle", kGive, {S("rifle_mp")}},
        {"give_rifle_camo3", kGive, {S("rifle_mp"), I(3)}},
        {"give_rifle_camo7", kGive, {S("rifle_mp"), I(7)}},
        {"give_rifle_camo05", kGive, {S("rifle_mp+camo05")}},
        {"give_rifle_camo06", kGive, {S("rifle_mp+camo06")}},
        {"give_rifle_gl", kGive, {S("rifle_mp+gl")}},
        {"give_rifle_acog", kGive, {S("rifle_mp+acog")}},
        {"give_misordered", kGive, {S("rifle_mp+silencer+gl")}},
        {"give_unknown", kGive, {S("nosuch_mp")}},
        {"give_nocamo", kGive, {S("nocamo_mp")}},
        {"give_altonly", kGive, {S("altonly_mp")}},
        {"give_pistol_dual", kGive, {S("pistol_mp"), I(-1), I(1)}},
        {"give_smg_dual", kGive, {S("smg_mp"), I(-1), I(1)}},
        {"give_smg_variant", kGive, {S("smg_mp"), I(0), I(0), I(9), I(1)}},
        {"give_rifle_variant31", kGive, {S("rifle_mp"), I(0), I(0), I(31)}},
        {"give_rifle_variant32", kGive, {S("rifle_mp"), I(0), I(0), I(32)}},
        {"give_rifle_variantneg", kGive, {S("rifle_mp"), I(0), I(0), I(-1)}},
        {"give_frag", kGive, {S("frag_mp")}},
        {"give_gadget", kGive, {S("gadget_mp")}},
        {"give_sample_frag", kGive, {S("frag_grenade_mp")}},
        {"has_rifle", kHas, {S("rifle_mp")}},
        {"has_none", kHas, {S("none")}},
        {"has_alt_prefix_only", kHas, {S("alt_")}},
        {"has_alt_rifle", kHas, {S("alt_rifle_mp+gl")}},
        {"take_rifle", kTake, {S("rifle_mp")}},
        {"take_all", kTakeAll, {}},
        {"switch_rifle", kSwitch, {S("rifle_mp")}},
        {"switch_alt", kSwitch, {S("alt_rifle_mp+gl")}},
        {"switch_gl", kSwitch, {S("rifle_mp+gl")}},
        {"switch_now_smg", kSwitchNow, {S("smg_mp")}},
        {"select_frag", kSelectOffhand, {S("frag_mp")}},
        {"select_rifle", kSelectOffhand, {S("rifle_mp")}},
        {"current", kCurrent, {}},
        {"current_primary", kCurrentPrimary, {}},
        {"current_offhand", kCurrentOffhand, {}},
        {"list_all", kListAll, {}},
        {"list_primaries", kListPrimaries, {}},
        {"list_offhands", kListOffhands, {}},
        {"list_items", kListItems, {}},
        {"list_offhand_item", kListByTypes, {S("offhand"), S("item")}},
        {"list_item", kListByTypes, {S("item")}},
        {"list_bad_type", kListByTypes, {S("primary"), S("sidearm")}},
        {"list_no_type", kListByTypes, {}},
        {"get_toggle", kGetToggle, {S("rifle_mp+acog")}},
        {"set_toggle", kSetToggle, {S("rifle_mp+acog"), I(1)}},
        {"set_toggle_two", kSetToggle, {S("rifle_mp+acog"), I(2)}},
        {"get_toggle_plain", kGetToggle, {S("rifle_mp")}},
        {"set_camo3", kSetCamo, {S("rifle_mp"), I(3)}},
        {"set_camo_same", kSetCamo, {S("rifle_mp+camo03"), I(3)}},
        {"set_camo9", kSetCamo, {S("rifle_mp"), I(9)}},
        {"set_camo_second4", kSetCamo, {S("rifle_mp+camo03"), I(4)}},
        {"slot_weapon", kActionSlot, {I(1), S("weapon"), S("smg_mp")}},
        {"slot_nightvision", kActionSlot, {I(4), S("nightvision")}},
        {"slot_clear", kActionSlot, {I(1), S("")}},
        {"slot_zero", kActionSlot, {I(0), S("altmode")}},
        {"slot_five", kActionSlot, {I(5), S("altmode")}},
        {"slot_badkind", kActionSlot, {I(2), S("flashlight")}},
        {"set_primary_smoke", kSetPrimaryClass, {S("smoke")}},
        {"set_primary_bogus", kSetPrimaryClass, {S("bogus")}},
        {"set_primary_two", kSetPrimaryClass, {S("frag"), S("frag")}},
        {"get_primary", kGetPrimaryClass, {}},
        {"set_secondary_knife", kSetSecondaryClass, {S("throwingknife")}},
        {"get_secondary", kGetSecondaryClass, {}},
        {"reloading", kReloading, {}},
        {"group1to5", kGroup1To5, {}},
        {"group18to19", kGroup18To19, {}},
        {"meleeing", kMeleeing, {}},
        {"dualwield", kDualWield, {}},
        {"lock_start_point", kLockStart, {"86 1 2 3"}},
        {"lock_start_self", kLockStart, {"65"}},
        {"lock_start_text", kLockStart, {S("target")}},
        {"lock_start_nothing", kLockStart, {}},
        {"lock_finalize", kLockFinalize, {"86 4 5 6", "86 7 8 9", I(1)}},
        {"lock_finalize_plain", kLockFinalize, {"65"}},
        {"lock_free", kLockFree, {}},
        {"lock_close_on", kLockTooClose, {I(1)}},
        {"lock_noclear_on", kLockNoClearance, {I(1)}},
        {"lock_noclear_off", kLockNoClearance, {I(0)}},
    };
  }

  // Both helpers look up the plain weapon of client 0. Hand 1 is the second weapon of a
  // dual-wielded pair.
  int32_t Clip(const char* name, int32_t hand = 0) { return BG_GetPlayerClipAmmo(&Player(), Packed(name), false, hand); }
  int32_t Reserve(const char* name) { return BG_GetReserveAmmo(&Player(), Packed(name), false); }
};

// A packed value holds the camouflage from bit 8 and the scope variant in its top five bits, from
// bit 27, so 31 is the highest variant that fits, and 32 or -1 leaves variant 0. A camouflage
// passed as a number falls back to 0 when no model is found, as with 7, but one spelled in the
// name is an error, as with camo06.
TEST_F(PlayerWeapons, GivesResolveCamouflageAndRefuseWhatCannotBeHeld) {
  const uint32_t rifle = Packed("rifle_mp");
  ASSERT_NE(rifle, 0u);
  struct Case {
    const char* call;
    bool error;
    uint32_t held;  // the packed value now held; 0 when nothing new
  } cases[] = {
      {"give_rifle", false, rifle},
      {"give_rifle_camo3", false, rifle | 3u << 8},
      {"give_rifle_camo7", false, rifle},  // no model for 7: camouflage 0
      {"give_rifle_camo05", false, rifle | 5u << 8},  // no model 5, but the second list has 4
      {"give_rifle_camo06", true, 0},
      {"give_misordered", true, 0},  // a real weapon whose name does not round-trip
      {"give_unknown", true, 0},
      {"give_nocamo", true, 0},  // not even camouflage 0 has a model
      {"give_altonly", true, 0},
      {"give_rifle_variant31", false, rifle | 31u << 27},  // scope variants 0..31
      {"give_rifle_variant32", false, rifle},
      {"give_rifle_variantneg", false, rifle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Each case starts with an empty inventory, so the weapon must land in slot 0, and a refused
    // give must leave that slot at 0.
    Player() = PlayerState{};
    Player().entityNumber = 0;
    EXPECT_EQ(Call(c.call) == "error", c.error);
    EXPECT_EQ(Player().heldWeapons[0], c.held);
    if (c.held) {
      // Looked up by the full value held, camouflage and variant included, to show that a changed
      // look still gets its ammo.
      EXPECT_EQ(BG_GetPlayerClipAmmo(&Player(), c.held, false, 0), 30);
      EXPECT_GT(BG_GetReserveAmmo(&Player(), c.held, false), 0);
    }
  }
}

TEST_F(PlayerWeapons, TheSampleContentsWeaponsCanBeGiven) {
  // "undefined" means that the give raised no error and returned nothing.
  EXPECT_EQ(Call("give_sample_frag"), "undefined");
  EXPECT_EQ(Player().heldWeapons[0], Packed("frag_grenade_mp"));
  // Giving an offhand weapon also makes it the selected offhand, with no separate call.
  EXPECT_EQ(Player().offhandWeapon, Packed("frag_grenade_mp"));
}

TEST_F(PlayerWeapons, AGiveKeepsTheClipOfAWeaponAlreadyHeldAndHonoursTheDualWieldLock) {
  ASSERT_EQ(Run("give_rifle"), 0u);
  const int32_t full = Reserve("rifle_mp");
  // The second give restores the total of the first, full + 30. With 5 rounds left in the clip the
  // reserve must come to full + 25, whatever it held before, here 1.
  BG_SetClipAmmo(&Player(), BG_GetWeaponClipIndex(Packed("rifle_mp"), false), 0, 5);
  BG_SetReserveAmmo(&Player(), BG_GetWeaponAmmoIndex(Packed("rifle_mp"), false), 1);
  ASSERT_EQ(Run("give_rifle"), 0u);
  EXPECT_EQ(Clip("rifle_mp"), 5);
  EXPECT_EQ(Reserve("rifle_mp"), full + 25);  // the reserve refilled, the clip left as it was

  ASSERT_EQ(Run("give_pistol_dual"), 0u);
  ASSERT_EQ(Run("give_smg_dual"), 0u);
  EXPECT_EQ(BG_WeaponSlotDualWield(&Player(), Packed("pistol_mp")), 1);
  EXPECT_EQ(BG_WeaponSlotDualWield(&Player(), Packed("smg_mp")), 0);
  // A dual-wielded pistol has its second hand's clip filled as well.
  EXPECT_EQ(Clip("pistol_mp", 1), 12);
  ASSERT_EQ(Run("give_smg_variant"), 0u);
  // The variant is part of the packed value, so this smg counts as another weapon. It takes slot
  // 3, behind the rifle, the pistol and the plain smg.
  EXPECT_EQ(Player().heldWeapons[3], Packed("smg_mp") | 9u << 27);
}

// Scripts name the same weapons every frame; a name resolved earlier must not outlive the
// weapon table it was resolved in.
TEST_F(PlayerWeapons, ANameIsResolvedAgainOnceTheWeaponTableChanges) {
  ASSERT_EQ(Run("give_smg_dual"), 0u);
  ASSERT_EQ(Run("give_smg_dual"), 0u);  // the second time from what the first resolved
  const uint32_t before = Packed("smg_mp");
  EXPECT_EQ(Player().heldWeapons[0], before);
  // The old packed values mean nothing in the new table, and with the slots empty the next give
  // lands in slot 0 again.
  std::memset(&Player().heldWeapons, 0, sizeof(Player().heldWeapons));
  // A table where the smg comes first takes it under another index.
  BG_ClearWeaponRegistry();
  BG_InitWeaponRegistry();
  level.initializing = 1;
  // In SetUp the rifle was registered before the smg; here the smg is the only weapon named, so
  // its index changes.
  G_WeaponIndexFromName("smg_mp");
  BG_RelinkWeaponDefs();
  level.initializing = 0;
  // Guards the test itself: if both tables gave the same value, a stale lookup would go unnoticed.
  ASSERT_NE(Packed("smg_mp"), before);
  ASSERT_EQ(Run("give_smg_dual"), 0u);
  EXPECT_EQ(Player().heldWeapons[0], Packed("smg_mp"));
  EXPECT_EQ(Call("give_rifle"), "error");  // no longer in the table
}

TEST_F(PlayerWeapons, HasTakeAndTakeAll) {
  EXPECT_EQ(Call("has_rifle"), "int 0");
  EXPECT_EQ(Call("has_none"), "int 0");
  EXPECT_EQ(Call("has_alt_prefix_only"), "error");  // "alt_" alone names no weapon
  ASSERT_EQ(Run("give_rifle_gl"), 0u);
  // The slot holds rifle_mp+gl; the "alt_" name is matched to it without an entry of its own.
  EXPECT_EQ(Call("has_alt_rifle"), "int 1");  // the alternate mode of a held weapon
  ASSERT_EQ(Run("give_rifle"), 0u);
  ASSERT_EQ(Run("give_frag"), 0u);
  EXPECT_EQ(Call("has_rifle"), "int 1");
  ASSERT_EQ(Run("take_rifle"), 0u);
  EXPECT_EQ(Call("has_rifle"), "int 0");
  EXPECT_EQ(Call("has_alt_rifle"), "int 1");  // another packed value, not taken
  // Taking the rifle empties slot 1, and the later slots do not move up: the grenade stays in slot
  // 2.
  EXPECT_EQ(Player().heldWeapons[2], Packed("frag_mp"));
  ASSERT_EQ(Run("give_rifle"), 0u);
  // Puts a weapon in hand, so that take_all has something to clear there too.
  Player().currentWeapon = Packed("rifle_mp");
  ASSERT_EQ(Run("take_all"), 0u);
  EXPECT_EQ(Player().currentWeapon, 0u);
  for (uint32_t w : Player().heldWeapons) EXPECT_EQ(w, 0u);
}

TEST_F(PlayerWeapons, SwitchesNeedAHeldWeaponAndSetItsMode) {
  // A weapon that is not held gives 0 and no script error.
  EXPECT_EQ(Call("switch_rifle"), "int 0");
  ASSERT_EQ(Run("give_rifle_gl"), 0u);
  ASSERT_EQ(Run("give_smg_dual"), 0u);
  Player().currentWeapon = Packed("smg_mp");
  EXPECT_EQ(Call("switch_alt"), "int 1");
  // The mode is kept in the slot of the held weapon. The command that follows carries the same
  // packed value for either mode.
  EXPECT_EQ(Player().weaponSlots[0].altMode, 1);
  ASSERT_FALSE(Commands().empty());
  EXPECT_EQ(Commands().back(), "a " + std::to_string(Packed("rifle_mp+gl")));  // the client switches
  EXPECT_EQ(Player().currentWeapon, Packed("smg_mp"));  // kept until the client switches
  EXPECT_EQ(Call("switch_gl"), "int 1");
  // Naming the weapon without "alt_" switches the mode back off.
  EXPECT_EQ(Player().weaponSlots[0].altMode, 0);
  EXPECT_EQ(Call("switch_now_smg"), "int 1");
  // The immediate form empties the hand at once, where the plain switch leaves the old weapon in
  // it.
  EXPECT_EQ(Player().currentWeapon, 0u);
  // Only clients switch here; a plain entity is refused.
  EXPECT_EQ(Call("switch_gl", G_EntityNumber(G_Spawn())), "error");
}

TEST_F(PlayerWeapons, OffhandSelectionTakesOnlyOffhandWeapons) {
  // An offhand weapon that is not held is a plain 0, whereas the rifle below is held but of the
  // wrong type, which is an error.
  EXPECT_EQ(Call("select_frag"), "int 0");
  ASSERT_EQ(Run("give_frag"), 0u);
  ASSERT_EQ(Run("give_rifle"), 0u);
  EXPECT_EQ(Call("select_frag"), "int 1");
  EXPECT_EQ(Commands().back(), "w " + std::to_string(Packed("frag_mp")));
  EXPECT_EQ(Call("select_rifle"), "error");
}

TEST_F(PlayerWeapons, CurrentWeaponsDependOnTheSessionAndTheMode) {
  EXPECT_EQ(Call("current"), "string 'none'");
  ASSERT_EQ(Run("give_rifle_gl"), 0u);
  ASSERT_EQ(Run("give_frag"), 0u);
  Player().currentWeapon = Packed("rifle_mp+gl");
  // The packed value is the same in both modes; this bit alone makes "current" put "alt_" in
  // front, while "current_primary" leaves the prefix out.
  Player().weaponModeBits |= WMB_ALT_MODE;
  EXPECT_EQ(Call("current"), "string 'alt_rifle_mp+gl'");
  EXPECT_EQ(Call("current_primary"), "string 'rifle_mp+gl'");
  EXPECT_EQ(Call("current_offhand"), "string 'frag_mp'");
  // Nothing is taken from the player here; only the session state turns the three answers into
  // "none".
  g_clients[0].session.sessionState = SESS_DEAD;
  EXPECT_EQ(Call("current"), "string 'none'");
  EXPECT_EQ(Call("current_primary"), "string 'none'");
  EXPECT_EQ(Call("current_offhand"), "string 'none'");
  // An agent has no session: its weapon counts whatever the client's state.
  g_agents[0].ps.currentWeapon = Packed("smg_mp");
  // The agent holds no weapons, only currentWeapon was set, so the query does not check the slots.
  EXPECT_EQ(Call("current", kAgentEntity), "string 'smg_mp'");
  EXPECT_EQ(Call("current_primary", kAgentEntity), "string 'smg_mp'");
  EXPECT_EQ(Call("current", G_EntityNumber(G_Spawn())), "error");
}

TEST_F(PlayerWeapons, ListsByInventoryTypeWithAlternateModes) {
  // The lists follow the order of the slots, so the order of these gives decides the expected
  // texts, with an alternate mode right behind its weapon.
  ASSERT_EQ(Run("give_rifle_gl"), 0u);
  ASSERT_EQ(Run("give_frag"), 0u);
  ASSERT_EQ(Run("give_gadget"), 0u);
  struct Case {
    const char* call;
    const char* list;
  } cases[] = {
      {"list_all", "[rifle_mp+gl alt_rifle_mp+gl frag_mp gadget_mp]"},
      {"list_primaries", "[rifle_mp+gl alt_rifle_mp+gl]"},
      {"list_offhands", "[frag_mp]"},
      {"list_items", "[gadget_mp]"},
      // With "offhand" asked for, a weapon's alternate mode comes whatever its type.
      {"list_offhand_item", "[alt_rifle_mp+gl frag_mp gadget_mp]"},
      {"list_item", "[gadget_mp]"},
      {"list_bad_type", "error"},
      {"list_no_type", "error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(Call(c.call), c.list);
  }
  EXPECT_EQ(Call("list_item", kAgentEntity), "error");  // clients only
  // The fixed lists also serve an agent, which gets an empty array when it holds nothing.
  EXPECT_EQ(Call("list_items", kAgentEntity), "[]");
}

TEST_F(PlayerWeapons, AttachmentToggleNeedsTheAttachmentAndTheWeapon) {
  EXPECT_EQ(Call("get_toggle"), "error");  // not held
  ASSERT_EQ(Run("give_rifle_acog"), 0u);
  // The plain rifle is given too, so that the last query fails for want of an attachment and not
  // because the weapon is not held.
  ASSERT_EQ(Run("give_rifle"), 0u);
  EXPECT_EQ(Call("get_toggle"), "int 0");
  EXPECT_EQ(Call("set_toggle"), "undefined");
  EXPECT_EQ(Call("get_toggle"), "int 1");
  // Only 0 and 1 can be set; the refused 2 leaves the toggle at 1.
  EXPECT_EQ(Call("set_toggle_two"), "error");
  EXPECT_EQ(Call("get_toggle"), "int 1");
  EXPECT_EQ(Call("get_toggle_plain"), "error");  // no attachment supplies the toggle
}

TEST_F(PlayerWeapons, CamouflageChangesOnTheHeldWeapon) {
  EXPECT_EQ(Call("set_camo3"), "error");  // not held
  EXPECT_EQ(Call("set_camo_same"), "undefined");  // already that camouflage: nothing to find
  ASSERT_EQ(Run("give_rifle"), 0u);
  const uint32_t rifle = Packed("rifle_mp");
  Player().currentWeapon = rifle;
  EXPECT_EQ(Call("set_camo3"), "undefined");
  // The weapon keeps its slot and only the camouflage bits change: 3 shifted by 8 adds 0x300. The
  // weapon in hand is a separate copy of the value and has to follow.
  EXPECT_EQ(Player().heldWeapons[0], rifle | 3u << 8);
  EXPECT_EQ(Player().currentWeapon, rifle | 3u << 8);
  // The bit differs after each change made: set after camouflage 3, clear again after 4.
  EXPECT_EQ(Player().weaponModeBits & 0x20000u, 0x20000u);
  EXPECT_EQ(Call("set_camo9"), "error");  // no list has 9
  // The name carries camo03 because that is the value now held; the camouflage is part of what is
  // looked up.
  EXPECT_EQ(Call("set_camo_second4"), "undefined");  // the second list's own index 4
  EXPECT_EQ(Player().heldWeapons[0], rifle | 4u << 8);
  EXPECT_EQ(Player().currentWeapon, rifle | 4u << 8);
  EXPECT_EQ(Player().weaponModeBits & 0x20000u, 0u);
}

TEST_F(PlayerWeapons, ActionSlotsAndOffhandClasses) {
  const PlayerState* slots = &Player();
  EXPECT_EQ(Run("slot_weapon"), 0u);
  // Scripts count the slots from 1 to 4 while the arrays start at 0, so slot 1 is index 0 and
  // "nightvision" in slot 4 is read at index 3.
  EXPECT_EQ(slots->actionSlotType[0], 1);
  EXPECT_EQ(slots->actionSlotWeapon[0], Packed("smg_mp"));
  EXPECT_EQ(Run("slot_nightvision"), 0u);
  EXPECT_EQ(slots->actionSlotType[3], 3);
  EXPECT_EQ(Run("slot_clear"), 0u);
  EXPECT_EQ(slots->actionSlotType[0], 0);
  // Slots 0 and 5 lie just outside the range, and the third call names an unknown kind. Each
  // raises one error, so the sum is 3.
  EXPECT_EQ(Run("slot_zero") + Run("slot_five") + Run("slot_badkind"), 3u);
  // The unknown kind was meant for slot 2, which must stay empty.
  EXPECT_EQ(slots->actionSlotType[1], 0);

  EXPECT_EQ(Call("get_primary"), "string 'none'");
  EXPECT_EQ(Run("set_primary_smoke"), 0u);
  EXPECT_EQ(Player().firstOffhandClass, 2);
  EXPECT_EQ(Call("get_primary"), "string 'smoke'");
  // An unknown class and a second argument are both refused, and the class set before, 2 for
  // smoke, stays.
  EXPECT_EQ(Run("set_primary_bogus") + Run("set_primary_two"), 2u);
  EXPECT_EQ(Player().firstOffhandClass, 2);
  EXPECT_EQ(Run("set_secondary_knife"), 0u);
  EXPECT_EQ(Call("get_secondary"), "string 'throwingknife'");
}

// Reloading and the 1 to 5 group look at both hands: left 12 counts as reloading and left 5 as the
// group. The 18 to 19 group looks at the right hand alone, so right 19 counts and left 18 does
// not. The pair 16 and 7 matches none of the four queries.
TEST_F(PlayerWeapons, WeaponStateQueries) {
  struct Case {
    int32_t right, left;
    const char* reloading;
    const char* group1to5;
    const char* group18to19;
    const char* meleeing;
  } cases[] = {
      {0, 0, "int 0", "int 0", "int 0", "int 0"},    {8, 0, "int 1", "int 0", "int 0", "int 0"},
      {0, 12, "int 1", "int 0", "int 0", "int 0"},   {13, 0, "int 0", "int 0", "int 0", "int 1"},
      {0, 5, "int 0", "int 1", "int 0", "int 0"},    {19, 1, "int 0", "int 1", "int 1", "int 0"},
      {0, 18, "int 0", "int 0", "int 0", "int 0"},   {16, 7, "int 0", "int 0", "int 0", "int 0"},
  };
  for (const Case& c : cases) {
    // Puts both states into one number for the failure text: right 19 and left 1 read 1901.
    SCOPED_TRACE(c.right * 100 + c.left);
    Player().weaponHands[0].state = c.right;
    Player().weaponHands[1].state = c.left;
    EXPECT_EQ(Call("reloading"), c.reloading);
    EXPECT_EQ(Call("group1to5"), c.group1to5);
    EXPECT_EQ(Call("group18to19"), c.group18to19);
    EXPECT_EQ(Call("meleeing"), c.meleeing);
  }
  // The answer comes from dualWieldActive; the states the last case left in both hands do not
  // matter.
  EXPECT_EQ(Call("dualwield"), "int 0");
  Player().dualWieldActive = 1;
  EXPECT_EQ(Call("dualwield"), "int 1");
}

TEST_F(PlayerWeapons, LockOnTargetsAndFlags) {
  // Points into the live player state, so each check reads what the call before it left. Word 0
  // holds the flags, word 1 an entity number and the words from 2 on a point.
  int32_t* lock = Player().lockOn;
  lock[0] = 0x2 | 0x4 | 0x8;
  EXPECT_EQ(Run("lock_start_point"), 0u);
  // A start drops the marks 0x2, 0x4 and 0x8 of an earlier lock and sets 0x1, with 0x40 added
  // because the target is a point and not an entity.
  EXPECT_EQ(lock[0], 0x1 | 0x40);
  float point[3];
  // The point is stored as float bits in integer words, so the bytes are copied; converting the
  // integers would give other numbers.
  std::memcpy(point, &lock[2], sizeof(point));
  EXPECT_EQ(point[0], 1.0f);
  EXPECT_EQ(point[2], 3.0f);
  EXPECT_EQ(Run("lock_start_self"), 0u);
  EXPECT_EQ(lock[0], 0x1);
  // The target is now entity 0, the player itself, and 0x40 is gone from the flags.
  EXPECT_EQ(lock[1], 0);
  EXPECT_EQ(Run("lock_start_text") + Run("lock_start_nothing"), 2u);
  EXPECT_EQ(Run("lock_finalize"), 0u);
  // The third argument, 1, selects 0x4; when it is left out, 0x8 is set. The second vector goes to
  // the client's frame data, where index 1 of "7 8 9" is 8.
  EXPECT_EQ(lock[0], 0x1 | 0x2 | 0x4 | 0x40);
  EXPECT_EQ(g_clients[0].frame.lockOnPoint[1], 8.0f);
  EXPECT_EQ(Run("lock_finalize_plain"), 0u);
  EXPECT_EQ(lock[0], 0x1 | 0x2 | 0x4 | 0x8);  // the other finished form is not cleared
  // Without a second vector the stored point is reset, so the 8 of the call before does not
  // linger.
  EXPECT_EQ(g_clients[0].frame.lockOnPoint[1], 0.0f);
  EXPECT_EQ(Run("lock_close_on") + Run("lock_noclear_on"), 0u);
  // 0x10 is the too-close mark and 0x20 the no-clearance mark; each is switched without touching
  // the other.
  EXPECT_EQ(lock[0] & 0x30, 0x30);
  EXPECT_EQ(Run("lock_noclear_off"), 0u);
  EXPECT_EQ(lock[0] & 0x30, 0x10);
  EXPECT_EQ(Run("lock_free"), 0u);
  // Freeing drops the target and progress flags but leaves the too-close mark standing.
  EXPECT_EQ(lock[0], 0x10);
  // The entity word goes to 2047, since 0 would still read as entity 0, the target of the lock on
  // self above.
  EXPECT_EQ(lock[1], 2047);
}

TEST_F(PlayerWeapons, AgentsAreServedAndOtherEntitiesRefused) {
  EXPECT_EQ(Run("give_rifle", kAgentEntity), 0u);
  // The weapon must land in the agent's own state; the two queries below confirm that client 0 got
  // nothing.
  EXPECT_EQ(g_agents[0].ps.heldWeapons[0], Packed("rifle_mp"));
  EXPECT_EQ(Call("has_rifle", kAgentEntity), "int 1");
  EXPECT_EQ(Call("has_rifle"), "int 0");
  const int32_t other = G_EntityNumber(G_Spawn());
  // One method of each sort: a give, a query, a take, a list and a state check. Each must refuse
  // an entity that is neither client nor agent.
  for (const char* call : {"give_rifle", "has_rifle", "take_all", "list_all", "reloading"}) {
    SCOPED_TRACE(call);
    EXPECT_EQ(Call(call, other), "error");
  }
}

}  // namespace
