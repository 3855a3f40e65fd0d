// Small player-state queries: held weapons and their stock, offhand classes, ammunition
// pickups, the hit value.
#include "game/shared/bg_events.h"
#include "game/shared/bg_player_queries.h"
#include "game/shared/weapons/bg_weapon_sights.h"
#include "weapon_step.h"

using namespace weapontest;

namespace {

// These tests ask the shared player-state queries about weapons, offhand classes, pickups, hit
// slowing, melee charges and shield hits. SetUp builds five weapon descriptions, loads them and
// keeps the packed value of each, which is what the queries take. A test then usually puts a
// weapon on the player with Hold, changes single fields of the player state and asks again, so the
// order of the lines within a test matters. The shield test needs no player and runs without the
// fixture.
class PlayerQueriesTest : public WeaponStepFixture {
 protected:
  void SetUp() override {
    WeaponStepFixture::SetUp();
    FFWWeaponDescription rifle = Gun("rifle", 0, 30, 100);
    // The two scales are neighbouring floats, hence the offset of 4 for the second. The move speed
    // test reads them back as scales[0] and scales[1].
    FFW_PutF32(&rifle.def, FFW_WEAPDEF_MOVE_SPEED_SCALES, 0.9f);
    FFW_PutF32(&rifle.def, FFW_WEAPDEF_MOVE_SPEED_SCALES + 4, 0.6f);
    FFWWeaponDescription frag = Gun("frag", 1, 1, 500);
    FFW_PutI32(&frag.def, FFW_WEAPDEF_WEAPON_TYPE, 2);
    FFW_PutI32(&frag.def, FFW_WEAPDEF_OFFHAND_CLASS, 1);
    FFW_PutU8(&frag.def, FFW_WEAPDEF_CLIP_ONLY, 1);
    FFWWeaponDescription special = Gun("special", 1, 1, 500);
    FFW_PutI32(&special.def, FFW_WEAPDEF_OFFHAND_CLASS, 5);
    // Copied after the offhand class was written, so both weapons are class 5 and differ only in
    // name. The offhand test needs two distinct weapons of one class.
    FFWWeaponDescription special2 = special;
    special2.name = "special2";
    FFWWeaponDescription scav = Gun("scav", 0, 1, 100);
    FFW_PutI32(&scav.def, FFW_WEAPDEF_INVENTORY_TYPE, 5);
    Load({rifle, frag, special, special2, scav});
    rifle_ = Packed(Register("rifle"));
    frag_ = Packed(Register("frag"));
    special_ = Packed(Register("special"));
    special2_ = Packed(Register("special2"));
    scav_ = Packed(Register("scav"));
  }
  uint32_t rifle_ = 0, frag_ = 0, special_ = 0, special2_ = 0, scav_ = 0;
};

// The 30 rounds given with the rifle don't count as stock. Both stock queries stay false until the
// reserve, written under the rifle's ammo index, becomes 10.
TEST_F(PlayerQueriesTest, StockIsReserveOfAHeldWeaponSharingTheKey) {
  EXPECT_FALSE(BG_PlayerHasWeaponSlot(ps_.get(), 0));
  Hold(rifle_, 30, 0);
  EXPECT_TRUE(BG_PlayerHasWeaponSlot(ps_.get(), rifle_));
  EXPECT_FALSE(BG_PlayerHasStockForWeapon(ps_.get(), rifle_, 0));
  EXPECT_FALSE(BG_PlayerHasBulletStock(ps_.get()));
  BG_SetReserveAmmo(ps_.get(), BG_GetWeaponAmmoIndex(rifle_, false), 10);
  EXPECT_TRUE(BG_PlayerHasStockForWeapon(ps_.get(), rifle_, 0));
  EXPECT_TRUE(BG_PlayerHasBulletStock(ps_.get()));
  Hold(frag_, 1, 0, false);
  EXPECT_FALSE(BG_PlayerHasStockForWeapon(ps_.get(), frag_, 0));  // clips only: no reserve
  EXPECT_TRUE(BG_IsScavengerWeapon(scav_));
  EXPECT_FALSE(BG_IsScavengerWeapon(rifle_));
}

TEST_F(PlayerQueriesTest, OffhandClassesThePlayerAllows) {
  ps_->firstOffhandClass = 1;
  ps_->secondOffhandClass = 5;
  EXPECT_TRUE(BG_PlayerAllowsWeaponOffhandClass(rifle_, ps_.get()));  // class 0
  EXPECT_TRUE(BG_PlayerAllowsWeaponOffhandClass(frag_, ps_.get()));
  EXPECT_TRUE(BG_PlayerAllowsWeaponOffhandClass(special_, ps_.get()));  // no class-5 weapon held
  Hold(special2_, 1, 0, false);
  EXPECT_FALSE(BG_PlayerAllowsWeaponOffhandClass(special_, ps_.get()));  // another one is
  EXPECT_TRUE(BG_PlayerAllowsWeaponOffhandClass(special2_, ps_.get()));
  // The classes allowed are now 1 and 2, so a class-5 weapon is refused even though the player
  // holds it.
  ps_->secondOffhandClass = 2;
  EXPECT_FALSE(BG_PlayerAllowsWeaponOffhandClass(special2_, ps_.get()));
}

TEST_F(PlayerQueriesTest, AmmoPickupByEntityKindAndTheCheckAmmoSwitch) {
  Hold(rifle_, 30, 5);
  EntityState item{};
  item.kind = ET_ITEM;
  EntityState missile{};
  missile.kind = ET_MISSILE;
  EXPECT_FALSE(BG_CanPickUpWeaponAmmo(&item, ps_.get(), true, 0));
  // With the switch on, holding the rifle with some reserve doesn't prevent the pickup; weapon 0
  // is refused regardless of the switch's being on.
  EXPECT_TRUE(BG_CanPickUpWeaponAmmo(&item, ps_.get(), true, rifle_));
  EXPECT_FALSE(BG_CanPickUpWeaponAmmo(&item, ps_.get(), false, rifle_));  // already held
  EXPECT_TRUE(BG_CanPickUpWeaponAmmo(&missile, ps_.get(), true, frag_));  // a frag-class missile
  EXPECT_FALSE(BG_CanPickUpWeaponAmmo(&missile, ps_.get(), true, rifle_));
}

TEST_F(PlayerQueriesTest, HitValueAccumulatesUpTo750AndRequestsAFlinch) {
  BG_AccumulateHitValue(ps_.get(), 8.0f);
  EXPECT_EQ(ps_->hitSlowTimer, 750);
  EXPECT_EQ(ps_->hitSlowCopy, 750);
  EXPECT_EQ(ps_->flinchRequest, 1);
  // Lowered by hand, because a timer already at the cap would hide what the second call adds.
  ps_->hitSlowTimer = 100;
  BG_AccumulateHitValue(ps_.get(), 1.5f);
  EXPECT_EQ(ps_->hitSlowTimer, 250);
}

TEST_F(PlayerQueriesTest, MeleeChargeHitPointWithoutAnimationsIsNotYetReached) {
  Hold(rifle_, 30, 0);
  EXPECT_FALSE(BG_MeleeChargeBeforeHit(ps_.get(), 1));
  ps_->moveFlags |= MOVEF_MELEE_CHARGE;
  EXPECT_TRUE(BG_MeleeChargeBeforeHit(ps_.get(), 1));
  ps_->weaponHands[0].anim = 9;
  ps_->weaponHands[0].stateTimer = 450;
  // The boundary is strict: with this animation a timer of 450 counts as reached and 451 as still
  // before the hit.
  EXPECT_FALSE(BG_MeleeChargeBeforeHit(ps_.get(), 1));
  ps_->weaponHands[0].stateTimer = 451;
  EXPECT_TRUE(BG_MeleeChargeBeforeHit(ps_.get(), 1));
}

// The code is (column * 8 + row) * 2 + flag, with 16 columns along y and 8 rows along z. The far
// corner is (15 * 8 + 7) * 2 = 254, or 255 with the flag. A y of 0 falls in column 8, giving 128.
// Positions beyond the corners are clamped to the edge cells.
TEST(PlayerQueries, ShieldHitCellsFromCornerToCorner) {
  struct Case {
    float y, z;
    bool flag;
    int32_t code;
  } cases[] = {
      {-14.0f, -25.0f, false, 0},   {-14.0f, -25.0f, true, 1},  {-100.0f, -100.0f, false, 0},
      {14.0f, 20.0f, false, 254},   {100.0f, 100.0f, true, 255}, {0.0f, -25.0f, false, 8 * 8 * 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "," << c.z);
    const float pos[3] = {0.0f, c.y, c.z};
    EXPECT_EQ(BG_EncodeShieldHit(pos, c.flag), c.code);
  }
}

TEST_F(PlayerQueriesTest, MoveSpeedScalesOfTheCurrentWeapon) {
  float scales[2] = {0, 0};
  EXPECT_FALSE(BG_GetWeaponMoveSpeedScales(ps_.get(), scales));
  Hold(rifle_, 30, 0);
  EXPECT_TRUE(BG_GetWeaponMoveSpeedScales(ps_.get(), scales));
  EXPECT_FLOAT_EQ(scales[0], 0.9f);
  EXPECT_FLOAT_EQ(scales[1], 0.6f);
}

}  // namespace
