// Weapon animation slots: requests to slots, the reload choice with counted reloads, and the
// hands' animation tables with their notetracks.
#include "database/assets/models.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_anim_slots.h"
#include "script/scr_string.h"
#include "weapon_fixture.h"

using namespace weapontest;

namespace {

class WeaponAnimSlotsTest : public WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    FFWWeaponDescription plain = Weapon("m9");
    FFW_PutI32(&plain.header, FFW_WEAPON_CLIP_SIZE, 15);
    FFWWeaponDescription counted = Weapon("spas");
    FFW_PutI32(&counted.header, FFW_WEAPON_CLIP_SIZE, 12);
    FFW_PutU8(&counted.def, FFW_WEAPDEF_COUNTED_RELOAD, 1);
    // Copied after the clip size and the counted flag are set, so both shotguns reload by count
    // into a clip of 12 and differ only in which set of reload slots they use.
    FFWWeaponDescription pairB = counted;
    pairB.name = "spas_b";
    FFW_PutU8(&pairB.def, FFW_WEAPDEF_ALT_ANIM_SELECT, 1);
    Load({plain, counted, pairB});
    m9 = Packed(Register("m9"));
    spas = Packed(Register("spas"));
    spasB = Packed(Register("spas_b"));
  }
  // Fills both tables of the player from slot first to slot last with the animation.
  static void Anims(PlayerState* ps, int32_t table, int32_t first, int32_t last, const XAnim* anim) {
    // Fills just the table passed in, and the last slot is included.
    for (int32_t s = first; s <= last; ++s) ps->weaponAnimTables[table][s] = anim;
  }
  uint32_t m9 = 0, spas = 0, spasB = 0;
  // The tests compare the addresses of these two, so a result tells which table or slot range it
  // was read from.
  XAnim one{}, two{};
};

TEST_F(WeaponAnimSlotsTest, RequestsMapToSlots) {
  PlayerState ps{};
  ps.currentWeapon = m9;
  // The rounds make requests 0 and 1 give the loaded idle, slot 1. With an empty clip they give
  // slot 2, as the second hand shows further down.
  BG_SetClipAmmo(&ps, BG_GetWeaponClipIndex(m9, false), 0, 5);
  // The last two rows are requests on either side of the known range; both fall back to the idle
  // slot.
  struct Case {
    int32_t request, slot;
  } cases[] = {
      {0, 1},   {1, 1},   {2, 3},   {3, 5},   {4, 6},   {5, 48},  {7, 50},  {8, 7},   {16, 15}, {17, 27},
      {18, 24}, {19, 25}, {20, 16}, {21, 17}, {22, 18}, {23, 19}, {24, 29}, {25, 28}, {26, 35}, {27, 34},
      {28, 37}, {29, 36}, {30, 38}, {36, 44}, {37, 4},  {38, 45}, {39, 46}, {40, 47}, {41, 60}, {54, 73},
      {55, 51}, {56, 54}, {57, 53}, {58, 52}, {59, 55}, {60, 56}, {61, 57}, {62, 1},  {-1, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(BG_GetWeaponAnimSlot(&ps, c.request, m9, false, 0, 0), c.slot) << c.request;
  // The idle requests show an empty clip per hand; the second reload pair follows the weapon.
  EXPECT_EQ(BG_GetWeaponAnimSlot(&ps, 0, m9, false, 1, 0), 2);
  // Nothing was ever stored for this weapon, and a missing clip entry counts as empty.
  EXPECT_EQ(BG_GetWeaponAnimSlot(&ps, 1, spas, false, 0, 0), 2);
  // For these four requests the m9 gives slots 18, 19, 16 and 17, while the weapon with the
  // alternate selection gives 22, 23, 20 and 21.
  EXPECT_EQ(BG_GetWeaponAnimSlot(&ps, 22, spasB, false, 0, 0), 22);
  EXPECT_EQ(BG_GetWeaponAnimSlot(&ps, 23, spasB, false, 0, 0), 23);
  EXPECT_EQ(BG_GetWeaponAnimSlot(&ps, 20, spasB, false, 0, 0), 20);
  EXPECT_EQ(BG_GetWeaponAnimSlot(&ps, 21, spasB, false, 0, 0), 21);
}

TEST_F(WeaponAnimSlotsTest, CountedReloadsPickTheirRoundsAndStayInTheirTables) {
  PlayerState ps{};
  // The two counted sets lie next to each other, eight slots each: 74 to 81, then 82 to 89.
  Anims(&ps, 0, WEAPON_ANIM_COUNTED_RELOAD, WEAPON_ANIM_COUNTED_RELOAD_B + 7, &one);
  // Filling these slots means that a count which runs too far finds an animation and shows up as a
  // wrong slot: 12 rounds in the second set would reach 93 instead of 89.
  Anims(&ps, 0, 90, 123, &two);  // the slots after the counted tables hold other animations
  const uint64_t clipKey = BG_GetWeaponClipIndex(spas, false);
  // The count is the smaller of the reserve and the room in the clip, held between 1 and 8, and
  // the slot is the set's first plus the count less one. With 10 of 12 in the clip there is room
  // for 2, giving 75; a reserve of 3 in the second set gives 82 + 2 = 84.
  struct Case {
    const char* what;
    uint32_t weapon;
    int32_t reserve, inClip;
    bool fromEmpty;
    int32_t slot;
  } cases[] = {
      {"two rounds", spas, 20, 10, false, 75},
      {"one round", spas, 1, 0, false, 74},
      {"no reserve still plays the first", spas, 0, 11, false, 74},
      {"eight rounds", spas, 20, 4, false, 81},
      {"more than eight stay on the last counted slot", spas, 20, 0, false, 81},
      {"second pair", spasB, 20, 0, true, 89},
      {"second pair, three rounds", spasB, 3, 0, false, 84},
      {"not a counted reload", m9, 20, 0, false, 16},
      {"not counted, from empty", m9, 20, 0, true, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ps.currentWeapon = c.weapon;
    // The player is shared by the rows, so each row overwrites both counts.
    BG_SetReserveAmmo(&ps, BG_GetWeaponAmmoIndex(c.weapon, false), c.reserve);
    BG_SetClipAmmo(&ps, BG_GetWeaponClipIndex(c.weapon, false), 0, c.inClip);
    EXPECT_EQ(BG_ChooseReloadAnim(&ps, c.weapon, false, 0, c.fromEmpty, 0), c.slot);
  }
  // Without the counted animation the plain reloads are chosen; the alternate mode looks in
  // the second table.
  ps.currentWeapon = spas;
  BG_SetReserveAmmo(&ps, BG_GetWeaponAmmoIndex(spas, false), 20);
  BG_SetClipAmmo(&ps, clipKey, 0, 0);
  // This bit selects the second table, which the test leaves empty, so the choice falls back to
  // the plain reload from empty, slot 17.
  ps.weaponModeBits = 0x4000;
  EXPECT_EQ(BG_ChooseReloadAnim(&ps, spas, false, 0, true, 0), 17);
  EXPECT_FALSE(BG_HasCountedReloadAnim(&ps, 0, false, 0));
  ps.weaponModeBits = 0;
  EXPECT_TRUE(BG_HasCountedReloadAnim(&ps, 7, true, 0));
  // The index counts from 0, so 7 is the last of a set. Index 8 would land on slot 82, which does
  // hold an animation but belongs to the other set, so it must be refused.
  EXPECT_FALSE(BG_HasCountedReloadAnim(&ps, 8, false, 0));
  // The empty clip asks for 12 rounds, held to 8, and that slot now has no animation. No lower
  // count is tried; the plain reload is chosen.
  ps.weaponAnimTables[0][WEAPON_ANIM_COUNTED_RELOAD + 7] = nullptr;
  EXPECT_EQ(BG_ChooseReloadAnim(&ps, spas, false, 0, false, 0), 16);
}

TEST_F(WeaponAnimSlotsTest, HandTablesAndNotetrackTimes) {
  PlayerState ps{};
  ps.weaponAnimTables[0][1] = &one;  // idle
  ps.weaponAnimTables[0][3] = &two;
  ps.weaponAnimTables[1][3] = &one;
  // The two checks differ on purpose in the row for slot 5: the slot has no animation of its own,
  // yet the lookup still returns the idle one. Slot 0 and slots past the table give null without
  // that fallback.
  struct Case {
    const char* what;
    uint32_t modeBits;
    int32_t dualWieldActive, hand;
    bool alt;
    int32_t slot;
    bool has;
    const XAnim* anim;
  } cases[] = {
      {"right hand", 0, 0, 0, false, 3, true, &two},
      {"an empty slot falls back to idle", 0, 0, 0, false, 5, false, &one},
      {"slot 0 is none", 0, 0, 0, false, 0, false, nullptr},
      {"alternate mode: the second table", 0x4000, 0, 0, true, 3, true, &one},
      {"a dual-wielded left hand: the second table", 0, 1, 1, false, 3, true, &one},
      {"the left hand of a single weapon", 0, 0, 1, false, 3, true, &two},
      {"outside the table", 0, 0, 0, false, WEAPON_ANIM_SLOT_COUNT, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ps.weaponModeBits = c.modeBits;
    ps.dualWieldActive = c.dualWieldActive;
    EXPECT_EQ(BG_HandHasWeaponAnim(&ps, c.slot, c.hand, 0), c.has);
    EXPECT_EQ(BG_GetHandWeaponAnim(&ps, c.hand, c.alt, c.slot, 0), c.anim);
  }
  ps.weaponModeBits = 0;
  ps.dualWieldActive = 0;
  ps.currentWeapon = m9;
  EXPECT_TRUE(BG_HandHasAnimForRequest(&ps, 2, 0, 0));   // fire: slot 3
  EXPECT_FALSE(BG_HandHasAnimForRequest(&ps, 3, 0, 0));  // last shot: slot 5

  const ScrStringId interruptible = ScrStr_FromText("interruptible", 0);
  const ScrStringId start = ScrStr_FromText("start", 0);
  // Note times are fractions of the whole animation: 45 frames at 30 a second last 1500 ms, so
  // 0.25 is 375 ms.
  XAnimNotifyInfo notes[] = {{start, 0.0f}, {interruptible, 0.25f}};
  two.numframes = 45;
  two.frameRate = 30.0f;  // 1500 ms
  two.notify = notes;
  two.notifyCount = 2;
  int32_t length = 0;
  // The capital letter shows that note names match without regard to case. The length is an
  // optional output; the calls below pass null.
  EXPECT_EQ(BG_GetWeaponAnimNotetrackTime(&ps, 0, false, 3, 0, "Interruptible", &length), 375);
  EXPECT_EQ(length, 1500);
  EXPECT_EQ(BG_GetWeaponAnimNotetrackTime(&ps, 0, false, 3, 0, "start", nullptr), -1);  // not after the start
  EXPECT_EQ(BG_GetWeaponAnimNotetrackTime(&ps, 0, false, 3, 0, "missing", nullptr), -1);
  EXPECT_EQ(BG_GetWeaponAnimNotetrackTime(&ps, 0, false, 0, 0, "interruptible", nullptr), -1);
  two.frameRate = 0.0f;  // damaged data gives no time rather than a division by zero
  EXPECT_EQ(BG_GetWeaponAnimNotetrackTime(&ps, 0, false, 3, 0, "interruptible", nullptr), -1);
  // Gives back the two references taken when the names were made.
  ScrStr_ReleaseReference(interruptible);
  ScrStr_ReleaseReference(start);
}

}  // namespace
