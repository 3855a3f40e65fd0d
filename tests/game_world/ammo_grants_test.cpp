// Player ammo grants: weapons not held, caps, clip fills, clip-only weapons and their shared
// cap, dual wielding, weapons sharing a stock, and refills with and without the clips.
#include <gtest/gtest.h>

#include <cstring>

#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/world/items/g_item_ammo.h"
#include "game_shared/weapon_fixture.h"

using namespace weapontest;

namespace {

FFWWeaponDescription Counts(const char* name, int32_t clip, int32_t cap, int32_t maxAmmo) {
  FFWWeaponDescription w = Weapon(name);
  FFW_PutI32(&w.header, FFW_WEAPON_CLIP_SIZE, clip);
  FFW_PutI32(&w.def, FFW_WEAPDEF_AMMO_CAP, cap);
  FFW_PutI32(&w.def, FFW_WEAPDEF_MAX_AMMO, maxAmmo);
  FFW_PutU8(&w.def, FFW_WEAPDEF_NO_ATTACHMENTS, 1);
  return w;
}

class AmmoGrants : public WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    FFWWeaponDescription rifle = Counts("rifle", 30, 210, 120);
    FFWWeaponDescription pistol = Counts("pistol", 12, 48, 60);
    FFWWeaponDescription frag = Counts("frag", 1, 4, 4);
    FFW_PutU8(&frag.def, FFW_WEAPDEF_CLIP_ONLY, 1);
    FFWWeaponDescription claymore = Counts("claymore", 3, 3, 3);
    FFW_PutU8(&claymore.def, FFW_WEAPDEF_CLIP_ONLY, 1);
    claymore.sharedAmmoCapName = "mines";
    FFW_PutI32(&claymore.def, FFW_WEAPDEF_SHARED_AMMO_CAP, 2);
    FFWWeaponDescription c4 = claymore;
    c4.name = "c4";
    // Two snipers drawing on one stock.
    FFWWeaponDescription sniper = Counts("sniper", 5, 30, 20);
    sniper.ammoName = "sniper_ammo";
    FFW_PutU8(&sniper.def, FFW_WEAPDEF_LINKS_AMMO_BY_NAME, 1);
    FFWWeaponDescription sniper2 = sniper;
    sniper2.name = "sniper_b";
    // Three launchers under one shared cap of 10: two drawing on one stock, one on its own.
    FFWWeaponDescription rpg = Counts("rpg", 1, 30, 30);
    rpg.ammoName = "rockets";
    FFW_PutU8(&rpg.def, FFW_WEAPDEF_LINKS_AMMO_BY_NAME, 1);
    rpg.sharedAmmoCapName = "launchers";
    FFW_PutI32(&rpg.def, FFW_WEAPDEF_SHARED_AMMO_CAP, 10);
    FFWWeaponDescription rpg2 = rpg;
    rpg2.name = "rpg_b";
    FFWWeaponDescription mortar = rpg;
    mortar.name = "mortar";
    mortar.ammoName = "shells";
    Load({rifle, pistol, frag, claymore, c4, sniper, sniper2, rpg, rpg2, mortar});
    rifle_ = Packed(Register("rifle"));
    pistol_ = Packed(Register("pistol"));
    frag_ = Packed(Register("frag"));
    claymore_ = Packed(Register("claymore"));
    c4_ = Packed(Register("c4"));
    sniper_ = Packed(Register("sniper"));
    sniperB_ = Packed(Register("sniper_b"));
    rpg_ = Packed(Register("rpg"));
    rpgB_ = Packed(Register("rpg_b"));
    mortar_ = Packed(Register("mortar"));
    std::memset(&ps_, 0, sizeof(ps_));
  }
  int32_t Stock(uint32_t w) const { return BG_GetReserveAmmo(&ps_, w, false); }
  int32_t Clip(uint32_t w, int32_t hand = 0) const { return BG_GetPlayerClipAmmo(&ps_, w, false, hand); }
  void Hold(uint32_t w, int32_t clip, int32_t stock, bool dual = false) {
    ASSERT_TRUE(BG_GivePlayerWeapon(&ps_, w));
    BG_SetClipAmmo(&ps_, BG_GetWeaponClipIndex(w, false), 0, clip);
    BG_SetReserveAmmo(&ps_, BG_GetWeaponAmmoIndex(w, false), stock);
    if (dual) BG_GetWeaponSlotState(&ps_, w)->dualWield = 1;
  }
  PlayerState ps_;
  uint32_t rifle_ = 0, pistol_ = 0, frag_ = 0, claymore_ = 0, c4_ = 0, sniper_ = 0, sniperB_ = 0;
  uint32_t rpg_ = 0, rpgB_ = 0, mortar_ = 0;
};

// The room under a shared cap counts each stock of the group once, however many of the held
// weapons draw on it; a stock of its own counts besides.
TEST_F(AmmoGrants, ASharedCapCountsEachStockOfItsGroupOnce) {
  Hold(rpg_, 1, 6);
  Hold(rpgB_, 1, 6);
  EXPECT_EQ(G_GivePlayerAmmo(&ps_, rpg_, false, 2, false), 2);
  EXPECT_EQ(Stock(rpg_), 8);
  EXPECT_EQ(Stock(rpgB_), 8);

  std::memset(&ps_, 0, sizeof(ps_));
  Hold(rpg_, 1, 6);
  Hold(rpgB_, 1, 6);
  Hold(mortar_, 1, 3);
  EXPECT_EQ(G_GivePlayerAmmo(&ps_, rpg_, false, 2, false), 1);  // 10 - 8 - 3 cuts one
  EXPECT_EQ(Stock(rpg_), 7);
  EXPECT_EQ(Stock(mortar_), 3);
}

TEST_F(AmmoGrants, GrantsToAHeldWeapon) {
  struct Case {
    const char* name;
    int32_t clip, stock, amount;
    bool fill;
    int32_t given, newClip, newStock;
  };
  const Case cases[] = {
      {"to the stock", 10, 0, 50, false, 50, 10, 50},
      {"capped", 10, 100, 500, false, 110, 10, 210},
      {"clips first, then the cap", 10, 200, 40, true, 30, 30, 210},
      {"clip filled from the grant", 10, 0, 40, true, 40, 30, 20},
      {"an over-full clip gives back", 35, 0, 0, true, 0, 30, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(&ps_, 0, sizeof(ps_));
    Hold(rifle_, c.clip, c.stock);
    EXPECT_EQ(G_GivePlayerAmmo(&ps_, rifle_, false, c.amount, c.fill), c.given);
    EXPECT_EQ(Clip(rifle_), c.newClip);
    EXPECT_EQ(Stock(rifle_), c.newStock);
  }
}

TEST_F(AmmoGrants, AWeaponNotHeldWhoseAmmoNobodyUsesGetsNothing) {
  Hold(rifle_, 30, 0);
  EXPECT_EQ(G_GivePlayerAmmo(&ps_, pistol_, false, 20, true), 0);
  EXPECT_EQ(Stock(pistol_), 0);
  // A weapon sharing the held one's stock is topped up through it.
  Hold(sniper_, 5, 0);
  EXPECT_EQ(G_GivePlayerAmmo(&ps_, sniperB_, false, 7, false), 7);
  EXPECT_EQ(Stock(sniper_), 7);
}

TEST_F(AmmoGrants, ClipOnlyWeaponsKeepTheirAmmoInTheClip) {
  Hold(frag_, 0, 0);
  EXPECT_EQ(G_GivePlayerAmmo(&ps_, frag_, false, 3, false), 1);
  EXPECT_EQ(Clip(frag_), 1);
  EXPECT_EQ(Stock(frag_), 0);
}

TEST_F(AmmoGrants, AClipOnlyWeaponOverItsSharedCapLosesRoundsAndThenTheWeapon) {
  Hold(claymore_, 1, 0);
  EXPECT_EQ(G_GivePlayerAmmo(&ps_, claymore_, false, 5, false), 1);
  EXPECT_EQ(Clip(claymore_), 2);  // the clip of 3 holds only the shared cap of 2
  EXPECT_NE(BG_GetWeaponSlotState(&ps_, claymore_), nullptr);

  // Another weapon of the cap holding it all leaves this one's clip empty: the weapon goes.
  std::memset(&ps_, 0, sizeof(ps_));
  Hold(c4_, 2, 0);
  Hold(claymore_, 1, 0);
  EXPECT_EQ(G_GivePlayerAmmo(&ps_, claymore_, false, 0, false), 0);
  EXPECT_EQ(BG_GetWeaponSlotState(&ps_, claymore_), nullptr);
}

TEST_F(AmmoGrants, DualWieldFillsTheRightClipBeforeTheLeft) {
  Hold(pistol_, 0, 0, true);
  EXPECT_EQ(G_GivePlayerAmmo(&ps_, pistol_, false, 16, true), 16);
  EXPECT_EQ(Clip(pistol_, 0), 12);
  EXPECT_EQ(Clip(pistol_, 1), 4);
  EXPECT_EQ(Stock(pistol_), 0);
}

TEST_F(AmmoGrants, AmmoNeededCountsTheOtherWeaponsOfTheStock) {
  // Maximum 20 each; the other sniper's clip of 5 leaves 15 of the stock to it.
  Hold(sniper_, 5, 0);
  Hold(sniperB_, 5, 0);
  BG_SetReserveAmmo(&ps_, BG_GetWeaponAmmoIndex(sniper_, false), 18);
  EXPECT_EQ(G_GetPlayerAmmoNeeded(&ps_, sniper_, false), 20 - (5 + 3));
  // A reserve used up by the other weapon counts as none.
  BG_SetReserveAmmo(&ps_, BG_GetWeaponAmmoIndex(sniper_, false), 4);
  EXPECT_EQ(G_GetPlayerAmmoNeeded(&ps_, sniper_, false), 15);
  // Without an alt mode the alt need is 0.
  EXPECT_EQ(G_GetPlayerAmmoNeeded(&ps_, sniper_, true), 0);
}

TEST_F(AmmoGrants, RefillsWithAndWithoutTheClips) {
  Hold(rifle_, 10, 0);
  G_RefillPlayerWeaponAmmo(&ps_, rifle_, true);
  EXPECT_EQ(Clip(rifle_), 10);
  EXPECT_EQ(Stock(rifle_), 110);
  std::memset(&ps_, 0, sizeof(ps_));
  Hold(rifle_, 10, 0);
  G_RefillPlayerWeaponAmmo(&ps_, rifle_, false);
  EXPECT_EQ(Clip(rifle_), 30);
  EXPECT_EQ(Stock(rifle_), 90);
  // Nothing needed: only the clip is topped up from the stock.
  std::memset(&ps_, 0, sizeof(ps_));
  Hold(rifle_, 0, 200);
  G_RefillPlayerWeaponAmmo(&ps_, rifle_, false);
  EXPECT_EQ(Clip(rifle_), 30);
  EXPECT_EQ(Stock(rifle_), 170);
}

}  // namespace
