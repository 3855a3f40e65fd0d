// The player's held weapons: giving and taking with their reserve entries, finds by ammunition
// key and offhand class, slot state, and the totals, caps and room of carried ammunition.
#include <cstring>

#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "weapon_fixture.h"

using namespace weapontest;

namespace {

FFWWeaponDescription Held(const char* name, int32_t inventory, int32_t clip, int32_t cap) {
  FFWWeaponDescription w = Weapon(name);
  FFW_PutI32(&w.def, FFW_WEAPDEF_INVENTORY_TYPE, inventory);
  FFW_PutI32(&w.header, FFW_WEAPON_CLIP_SIZE, clip);
  FFW_PutI32(&w.def, FFW_WEAPDEF_AMMO_CAP, cap);
  return w;
}

// A weapon without attachments whose ammunition (and clip) is linked by name.
FFWWeaponDescription Linked(FFWWeaponDescription w, const char* ammoName) {
  // Weapons given the same ammoName share one reserve key, while the clip is linked by the
  // weapon's own name and stays separate. The usp and mp5 both name "9mm", so they draw on one
  // reserve from two clips.
  w.ammoName = ammoName;
  w.clipName = w.name;
  FFW_PutU8(&w.def, FFW_WEAPDEF_LINKS_AMMO_BY_NAME, 1);
  FFW_PutU8(&w.def, FFW_WEAPDEF_NO_ATTACHMENTS, 1);
  return w;
}

class WeaponSlotsTest : public WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    FFWWeaponDescription ak = Held("ak", WEAPINVENTORY_PRIMARY, 30, 210);
    FFWAttachmentDescription gl = Attachment("gl");
    FFW_PutI32(&gl.bytes, FFW_ATTACH_WEAPON_CLASS_OVERRIDE, WEAPCLASS_GRENADE);
    FFW_PutI32(&gl.bytes, FFW_ATTACH_WEAPON_TYPE_OVERRIDE, WEAPTYPE_PROJECTILE);
    gl.groups[FFW_ATTACH_AMMO_GROUP] = Ints({4, 2, 1, 1, 1, 0});
    ak.altModes[0] = gl;
    FFWWeaponDescription frag = Linked(Held("frag", WEAPINVENTORY_OFFHAND, 1, 4), "frag");
    FFW_PutI32(&frag.def, FFW_WEAPDEF_OFFHAND_CLASS, 1);
    FFW_PutU8(&frag.def, FFW_WEAPDEF_USES_CHARGE_VALUE, 1);
    FFWWeaponDescription flash = Linked(Held("flash", WEAPINVENTORY_OFFHAND, 1, 2), "flash");
    FFW_PutI32(&flash.def, FFW_WEAPDEF_OFFHAND_CLASS, 2);
    FFWWeaponDescription usp = Linked(Held("usp", WEAPINVENTORY_PRIMARY, 12, 60), "9mm");
    FFWWeaponDescription mp5 = Linked(Held("mp5", WEAPINVENTORY_PRIMARY, 30, 90), "9mm");
    FFWWeaponDescription javelin = Linked(Held("javelin", WEAPINVENTORY_PRIMARY, 2, 0), "javelin");
    FFW_PutU8(&javelin.def, FFW_WEAPDEF_CLIP_ONLY, 1);
    // Three launchers of one shared cap; the at4 shares the smaw's rockets.
    FFWWeaponDescription smaw = Linked(Held("smaw", WEAPINVENTORY_PRIMARY, 1, 10), "rocket");
    FFWWeaponDescription at4 = Linked(Held("at4", WEAPINVENTORY_PRIMARY, 1, 10), "rocket");
    FFWWeaponDescription stinger = Linked(Held("stinger", WEAPINVENTORY_PRIMARY, 1, 0), "stinger");
    FFW_PutU8(&stinger.def, FFW_WEAPDEF_CLIP_ONLY, 1);
    // Taken by pointer so that the shared cap is written into the descriptions themselves, before
    // the list given to Load copies them. The cap of 6 replaces both the launchers' own 10 and the
    // stinger's 0.
    for (FFWWeaponDescription* w : {&smaw, &at4, &stinger}) {
      w->sharedAmmoCapName = "launchers";
      FFW_PutI32(&w->def, FFW_WEAPDEF_SHARED_AMMO_CAP, 6);
    }
    Load({ak, frag, flash, usp, mp5, javelin, smaw, at4, stinger});
    // The last argument picks the alternate-mode attachment counting from 1, so 1 means
    // altModes[0]. A packed value without it counts as a different held weapon, even though the
    // weapon index is the same.
    akGl = Packed(Register("ak"), 0, 0, 1);
    // The locals above have the members' names and hide them, so this-> is needed to reach the
    // packed values.
    this->frag = Packed(Register("frag"));
    this->flash = Packed(Register("flash"));
    this->usp = Packed(Register("usp"));
    this->mp5 = Packed(Register("mp5"));
    this->javelin = Packed(Register("javelin"));
    this->smaw = Packed(Register("smaw"));
    this->at4 = Packed(Register("at4"));
    this->stinger = Packed(Register("stinger"));
  }
  // Scans the entries directly so that a missing entry (-1) can be told from an entry with a count
  // of 0; the checks after giving and taking depend on that difference.
  static int32_t Reserve(const PlayerState& ps, uint64_t key) {
    for (const AmmoEntry& e : ps.ammo) {
      if (e.key == key) return e.count;
    }
    return -1;  // no entry
  }
  static uint64_t AmmoKey(uint32_t w, bool alt = false) { return BG_GetWeaponAmmoIndex(w, alt); }
  static void Clip(PlayerState* ps, uint32_t w, bool alt, int32_t hand0, int32_t hand1 = 0) {
    BG_SetClipAmmo(ps, BG_GetWeaponClipIndex(w, alt), 0, hand0);
    BG_SetClipAmmo(ps, BG_GetWeaponClipIndex(w, alt), 1, hand1);
  }

  uint32_t akGl = 0, frag = 0, flash = 0, usp = 0, mp5 = 0, javelin = 0, smaw = 0, at4 = 0, stinger = 0;
};

TEST_F(WeaponSlotsTest, GivingFillsFifteenSlotsAndKeepsReserveCounts) {
  PlayerState ps{};
  // This entry exists before the weapon is given, so the give has to find it and leave its 3 alone
  // while adding one with 0 for the rifle's normal key.
  BG_SetReserveAmmo(&ps, AmmoKey(akGl, true), 3);
  // The free slot is dirtied first; otherwise the zeros checked after the give would prove
  // nothing.
  ps.weaponSlots[0].dualWield = 1;
  ps.weaponSlots[0].zoomLevel = 2;
  ASSERT_TRUE(BG_GivePlayerWeapon(&ps, akGl));
  EXPECT_EQ(ps.heldWeapons[0], akGl);
  EXPECT_EQ(ps.weaponSlots[0].dualWield, 0);  // the slot starts over
  EXPECT_EQ(ps.weaponSlots[0].zoomLevel, 0);
  EXPECT_EQ(Reserve(ps, AmmoKey(akGl)), 0);       // a new entry for the normal key
  EXPECT_EQ(Reserve(ps, AmmoKey(akGl, true)), 3);  // the launcher's count is kept

  ASSERT_TRUE(BG_GivePlayerWeapon(&ps, usp));
  EXPECT_EQ(ps.heldWeapons[1], usp);
  for (int32_t i = 2; i < 15; ++i) ASSERT_TRUE(BG_GivePlayerWeapon(&ps, mp5)) << i;
  const PlayerState before = ps;
  // The frag's ammunition key is new to this player, so a give that added the reserve entry before
  // finding a free slot would show in the ammo comparison.
  EXPECT_FALSE(BG_GivePlayerWeapon(&ps, frag));
  EXPECT_EQ(std::memcmp(before.heldWeapons, ps.heldWeapons, sizeof(ps.heldWeapons)), 0);
  EXPECT_EQ(std::memcmp(before.weaponSlots, ps.weaponSlots, sizeof(ps.weaponSlots)), 0);
  EXPECT_EQ(std::memcmp(before.ammo, ps.ammo, sizeof(ps.ammo)), 0);

  // An emptied slot is taken again, first from index 0.
  ps.heldWeapons[4] = 0;
  ASSERT_TRUE(BG_GivePlayerWeapon(&ps, frag));
  EXPECT_EQ(ps.heldWeapons[4], frag);
}

TEST_F(WeaponSlotsTest, TakingAWeaponKeepsASharedReserveAndClearsTheLastHoldersEntries) {
  PlayerState ps{};
  for (uint32_t w : {usp, mp5, akGl, frag}) ASSERT_TRUE(BG_GivePlayerWeapon(&ps, w));
  BG_SetPlayerAmmo(&ps, usp, false, 40);
  BG_SetPlayerAmmo(&ps, akGl, false, 90);
  BG_SetPlayerAmmo(&ps, akGl, true, 2);
  Clip(&ps, usp, false, 12);
  Clip(&ps, akGl, false, 30);
  Clip(&ps, akGl, true, 1);
  ps.currentWeapon = usp;
  ps.offhandWeapon = frag;
  ps.commandExtraValue = 5;

  EXPECT_FALSE(BG_TakePlayerWeapon(&ps, flash));  // not held
  EXPECT_FALSE(BG_TakePlayerWeapon(&ps, Packed(BG_PackedWeaponIndex(akGl))));  // not this exact value

  // Taking the usp zeroes its slot and the current weapon. The offhand weapon and the charge value
  // stay, because they go with the frag. The usp's clip is emptied even though the reserve
  // survives, since no other weapon uses that clip.
  ASSERT_TRUE(BG_TakePlayerWeapon(&ps, usp));
  EXPECT_EQ(ps.heldWeapons[0], 0u);
  EXPECT_EQ(ps.currentWeapon, 0u);
  EXPECT_EQ(ps.offhandWeapon, frag);
  EXPECT_EQ(ps.commandExtraValue, 5);
  EXPECT_EQ(Reserve(ps, AmmoKey(mp5)), 40);  // the mp5 still draws on it
  EXPECT_EQ(BG_GetPlayerClipAmmo(&ps, usp, false, 0), 0);

  // With the mp5 gone nobody holds the key, so the entry itself is removed: the lookup gives -1,
  // not 0.
  ASSERT_TRUE(BG_TakePlayerWeapon(&ps, mp5));
  EXPECT_EQ(Reserve(ps, AmmoKey(usp)), -1);

  ASSERT_TRUE(BG_TakePlayerWeapon(&ps, akGl));
  EXPECT_EQ(Reserve(ps, AmmoKey(akGl)), -1);
  EXPECT_EQ(Reserve(ps, AmmoKey(akGl, true)), -1);
  EXPECT_EQ(BG_GetPlayerClipAmmo(&ps, akGl, false, 0), 0);
  EXPECT_EQ(BG_GetPlayerClipAmmo(&ps, akGl, true, 0), 0);

  // A weapon that uses the charge value takes it along.
  ASSERT_TRUE(BG_TakePlayerWeapon(&ps, frag));
  EXPECT_EQ(ps.offhandWeapon, 0u);
  EXPECT_EQ(ps.commandExtraValue, 0);
  for (uint32_t held : ps.heldWeapons) EXPECT_EQ(held, 0u);
}

TEST_F(WeaponSlotsTest, AmmoKeyQueriesInBothModes) {
  PlayerState ps{};
  ASSERT_TRUE(BG_GivePlayerWeapon(&ps, mp5));
  ASSERT_TRUE(BG_GivePlayerWeapon(&ps, akGl));
  // The queried weapon need not be held itself: the usp answers true in normal mode because its
  // key equals that of the held mp5.
  struct Case {
    const char* what;
    uint32_t weapon;
    bool alt;
    bool has;
  } cases[] = {
      {"shares the mp5's rounds", usp, false, true},
      {"the mp5 has no alternate mode", usp, true, false},
      {"the launcher's own key", akGl, true, true},
      {"the bare rifle is another value", Packed(BG_PackedWeaponIndex(akGl)), false, false},
      {"nobody holds it", frag, false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(BG_PlayerHasWeaponWithAmmoKey(&ps, c.weapon, c.alt), c.has) << c.what;

  AmmoEntry* e = BG_SetPlayerAmmo(&ps, usp, false, 33);
  EXPECT_EQ(e->key, AmmoKey(mp5));
  EXPECT_EQ(BG_GetReserveAmmo(&ps, mp5, false), 33);
}

TEST_F(WeaponSlotsTest, OffhandFindsByClass) {
  PlayerState ps{};
  for (uint32_t w : {akGl, frag, flash}) ASSERT_TRUE(BG_GivePlayerWeapon(&ps, w));
  Clip(&ps, flash, false, 1);
  struct Case {
    const char* what;
    int32_t offhandClass;
    int32_t fuse;
    uint32_t withAmmo, any;
  } cases[] = {
      {"no frag left", 1, 0, 0, frag},
      {"a grenade to throw back", 1, 100, frag, frag},
      {"the fuse counts for frags only", 2, 100, flash, flash},
      {"class 0 finds nothing", 0, 100, 0, 0},
      {"no weapon of the class", 3, 0, 0, 0},
  };
  // The two finds differ in one condition: the first wants ammunition or, for class 1, a running
  // return fuse; the second takes a held weapon of the class with or without ammunition.
  for (const Case& c : cases) {
    ps.returnGrenadeFuse = c.fuse;
    EXPECT_EQ(BG_FindOffhandWeaponOfClass(&ps, c.offhandClass), c.withAmmo) << c.what;
    EXPECT_EQ(BG_FindWeaponOfOffhandClass(&ps, c.offhandClass), c.any) << c.what;
  }
  Clip(&ps, flash, false, 0);
  ps.returnGrenadeFuse = 0;
  EXPECT_EQ(BG_FindOffhandWeaponOfClass(&ps, 2), 0u);
}

TEST_F(WeaponSlotsTest, SlotStateDualWieldAndPrimaryCounts) {
  PlayerState ps{};
  for (uint32_t w : {usp, akGl, frag}) ASSERT_TRUE(BG_GivePlayerWeapon(&ps, w));
  ps.weaponSlots[0].dualWield = 1;
  ps.weaponSlots[0].rechamberPending[1] = 1;

  // Slots follow the order of giving: usp 0, ak 1, frag 2, which leaves 3 as the first free one.
  // The result points into the player state itself, not at a copy.
  EXPECT_EQ(BG_GetWeaponSlotState(&ps, usp), &ps.weaponSlots[0]);
  EXPECT_EQ(BG_GetWeaponSlotState(&ps, akGl), &ps.weaponSlots[1]);
  EXPECT_EQ(BG_GetWeaponSlotState(&ps, mp5), nullptr);
  EXPECT_EQ(BG_GetWeaponSlotState(&ps, 0), &ps.weaponSlots[3]);  // the first empty slot
  EXPECT_EQ(BG_GetWeaponSlotState(&ps, Packed(BG_GetWeaponCount())), nullptr);

  EXPECT_EQ(BG_WeaponSlotDualWield(&ps, usp), 1);
  EXPECT_EQ(BG_WeaponSlotDualWield(&ps, akGl), 0);
  EXPECT_EQ(BG_WeaponSlotDualWield(&ps, 0), 0);
  EXPECT_EQ(BG_GetWeaponSlotByte(&ps, usp, 1), 1);
  EXPECT_EQ(BG_GetWeaponSlotByte(&ps, usp, 0), 0);
  EXPECT_EQ(BG_GetWeaponSlotByte(&ps, mp5, 1), 0);

  ps.currentWeapon = usp;
  ps.offhandWeapon = frag;
  EXPECT_EQ(BG_CurrentWeaponDualWield(&ps), 1);
  EXPECT_EQ(BG_PlayerActiveWeaponDualWield(&ps), 1);
  // The answer moves from the usp's slot to the frag's, whose dual-wield byte is 0, though
  // currentWeapon has not changed.
  ps.weaponModeBits = 0x2;  // the offhand weapon is the active one
  EXPECT_EQ(BG_PlayerActiveWeaponDualWield(&ps), 0);
  ps.currentWeapon = mp5;
  EXPECT_EQ(BG_CurrentWeaponDualWield(&ps), 0);

  EXPECT_EQ(BG_CountPrimaryWeapons(&ps), 2);  // the frag is an offhand weapon
  EXPECT_TRUE(BG_HasTwoPrimaryWeapons(&ps));
  ASSERT_TRUE(BG_TakePlayerWeapon(&ps, usp));
  EXPECT_EQ(BG_CountPrimaryWeapons(&ps), 1);
  EXPECT_FALSE(BG_HasTwoPrimaryWeapons(&ps));
}

TEST_F(WeaponSlotsTest, TotalsAndEmptyClips) {
  PlayerState ps{};
  ASSERT_TRUE(BG_GivePlayerWeapon(&ps, usp));
  ASSERT_TRUE(BG_GivePlayerWeapon(&ps, akGl));
  BG_SetPlayerAmmo(&ps, usp, false, 40);
  // The left hand holds 10 rounds from the start, but they count only once the slot is dual
  // wielded: 40 + 12 = 52, then 40 + 12 + 10 = 62.
  Clip(&ps, usp, false, 12, 10);
  EXPECT_EQ(BG_GetPlayerTotalAmmo(&ps, usp, false), 52);
  ps.weaponSlots[0].dualWield = 1;
  EXPECT_EQ(BG_GetPlayerTotalAmmo(&ps, usp, false), 62);

  ps.currentWeapon = akGl;
  EXPECT_TRUE(BG_ClipEmpty(&ps, 0));  // no entry yet
  EXPECT_TRUE(BG_CurrentClipsEmpty(&ps));
  // Each hand is asked by itself, and the current clips count as empty only when both are. The
  // rifle's slot is not dual wielded here, so the left hand's 5 rounds count regardless of that
  // byte.
  Clip(&ps, akGl, false, 0, 5);
  EXPECT_TRUE(BG_ClipEmpty(&ps, 0));
  EXPECT_FALSE(BG_ClipEmpty(&ps, 1));
  EXPECT_FALSE(BG_CurrentClipsEmpty(&ps));
  // The bit moves the question to the alternate mode's clip, which has no entry, so the left hand
  // reads empty despite the 5 rounds in the normal clip.
  ps.weaponModeBits = 0x4000;  // the launcher's clip
  EXPECT_TRUE(BG_ClipEmpty(&ps, 1));
  EXPECT_TRUE(BG_CurrentClipsEmpty(&ps));
}

TEST_F(WeaponSlotsTest, MaxAmmoAndRoom) {
  PlayerState ps{};
  // The order matters twice: the usp comes before the mp5 and so sets the cap of their shared key,
  // and the stinger lands in slot 6, which the room cases address by number.
  for (uint32_t w : {usp, mp5, akGl, javelin, smaw, at4, stinger}) ASSERT_TRUE(BG_GivePlayerWeapon(&ps, w));
  BG_SetPlayerAmmo(&ps, usp, false, 40);
  BG_SetPlayerAmmo(&ps, smaw, false, 2);  // the at4's rockets too
  Clip(&ps, javelin, false, 1, 1);
  Clip(&ps, stinger, false, 1, 1);
  // A nonzero exclude leaves that weapon out of the search for a holder: without the usp, the
  // mp5's cap of 90 applies instead of 60.
  struct Case {
    const char* what;
    uint32_t weapon;
    bool alt;
    uint32_t exclude;
    int32_t max;
  } maxCases[] = {
      {"the first holder of the key gives the cap", mp5, false, 0, 60},
      {"without it the next holder", usp, false, usp, 90},
      {"the launcher mode's own cap", akGl, true, 0, 4},
      {"clip only: the clip", javelin, false, 0, 2},
      {"a shared cap", stinger, false, 0, 6},
      {"held by nobody", frag, false, 0, 0},
  };
  for (const Case& c : maxCases) EXPECT_EQ(BG_GetPlayerMaxAmmo(&ps, c.weapon, c.alt, c.exclude), c.max) << c.what;

  // The sums: usp 60 - 40 = 20; javelin 2 - 1 = 1, and with two hands 4 - 2 = 2; smaw 6 - 2 - 1 =
  // 3, the rockets counted once although two launchers use them; at4 with two stinger clips 6 - 2
  // - 2 = 2. The frag is not held, so its cap and its room are 0.
  struct Room {
    const char* what;
    uint32_t weapon;
    int32_t dualWieldActive;
    uint8_t stingerDual;
    int32_t room;
  } roomCases[] = {
      {"cap less reserve", usp, 0, 0, 20},
      {"no reserve entry: the whole cap", frag, 0, 0, 0},
      {"clip only: the clip less the right hand", javelin, 0, 0, 1},
      {"clip only in both hands", javelin, 1, 0, 2},
      {"shared cap less one count of the shared rockets and the stinger's clip", smaw, 0, 0, 3},
      {"a dual-wielded stinger's second clip counts too", at4, 0, 1, 2},
  };
  for (const Room& c : roomCases) {
    // Both are written for each case so that nothing carries over. The javelin's second hand
    // follows the player's dualWieldActive, the stinger's the byte in its own slot.
    ps.dualWieldActive = c.dualWieldActive;
    ps.weaponSlots[6].dualWield = c.stingerDual;
    EXPECT_EQ(BG_GetPlayerAmmoRoom(&ps, c.weapon, false), c.room) << c.what;
  }
}

}  // namespace
