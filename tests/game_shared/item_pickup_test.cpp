// The shared pickup rule: which weapon items and thrown weapons a player may take by touch
// and by use.
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_item_pickup.h"
#include "game/shared/bg_perks.h"
#include "weapon_step.h"

using namespace weapontest;

namespace {

class ItemPickupTest : public WeaponStepFixture {
 protected:
  void SetUp() override {
    WeaponStepFixture::SetUp();
    FFWWeaponDescription host = Gun("host", 0, 30, 100);
    host.altWeaponName = "gl";
    FFW_PutU8(&host.def, FFW_WEAPDEF_NO_ATTACHMENTS, 1);
    FFWWeaponDescription gl = Gun("gl", 0, 1, 500);
    FFW_PutI32(&gl.def, FFW_WEAPDEF_WEAPON_TYPE, 3);
    FFW_PutU8(&gl.def, FFW_WEAPDEF_NO_ATTACHMENTS, 1);
    FFWWeaponDescription shield = Weapon("shield");
    FFW_PutI32(&shield.def, FFW_WEAPDEF_WEAPON_TYPE, 4);
    FFWWeaponDescription shield2 = shield;
    shield2.name = "shield2";
    FFWWeaponDescription scav = Gun("scav", 0, 1, 100);
    FFW_PutI32(&scav.def, FFW_WEAPDEF_INVENTORY_TYPE, 5);
    Load({Gun("rifle", 0, 30, 100), host, gl, shield, shield2, scav});
    rifle_ = Packed(Register("rifle"));
    host_ = Packed(Register("host"));
    gl_ = Packed(BG_WeaponIndexForName("gl"));
    shield_ = Packed(Register("shield"));
    shield2_ = Packed(Register("shield2"));
    scav_ = Packed(Register("scav"));
    ps_->entityNumber = 4;
  }

  EntityState Item(uint32_t weapon, int32_t kind = ET_ITEM) const {
    EntityState item{};
    item.kind = kind;
    item.weapon = weapon;
    *BG_EntityWord(&item, ES_WORD_NUMBER) = 42;  // the value once the item's first think ran
    return item;
  }

  void GivePerk(const char* name) {
    const int32_t perk = BG_PerkIndexForName(name);
    ASSERT_NE(perk, PERK_UNKNOWN);
    ps_->perks[perk >> 5] |= 1u << (perk & 31);
  }

  uint32_t rifle_ = 0, host_ = 0, gl_ = 0, shield_ = 0, shield2_ = 0, scav_ = 0;
};

enum Held : uint32_t { kRifle = 1, kGl = 2, kShield = 4 };

TEST_F(ItemPickupTest, TouchTakesAmmoUseTakesTheWeapon) {
  struct Case {
    const char* what;
    int32_t item;  // 0 rifle, 1 host (alternate weapon gl), 2 shield2, 3 no weapon
    bool touch;
    uint32_t held;
    bool expected;
  } cases[] = {
      {"touch a held weapon", 0, true, kRifle, true},
      {"touch a weapon nothing held uses", 0, true, kGl, false},
      {"use a weapon not held", 0, false, kGl, true},
      {"use a weapon already held", 0, false, kRifle, false},
      {"touch a weapon whose alternate weapon is held", 1, true, kGl, true},
      {"touch a weapon whose alternate weapon is not held", 1, true, kRifle, false},
      {"use a riot shield without one", 2, false, kRifle, true},
      {"use a second riot shield", 2, false, kShield, false},
      {"touch a second riot shield", 2, true, kShield, false},
      {"an item without a weapon", 3, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPlayer();
    ps_->entityNumber = 4;
    if (c.held & kRifle) Hold(rifle_, 30, 10, false);
    if (c.held & kGl) Hold(gl_, 1, 3, false);
    if (c.held & kShield) Hold(shield_, 0, 0, false);
    const uint32_t weapons[] = {rifle_, host_, shield2_, 0};
    const EntityState item = Item(weapons[c.item]);
    EXPECT_EQ(BG_CanPickupItem(&item, ps_.get(), c.touch), c.expected);
  }
}

TEST_F(ItemPickupTest, NeitherTheDropperNorAPlayerWithWeaponsDisabledTakesIt) {
  Hold(rifle_, 30, 10, false);
  EntityState item = Item(rifle_);
  ASSERT_TRUE(BG_CanPickupItem(&item, ps_.get(), true));
  *BG_EntityWord(&item, ES_WORD_NUMBER) = ps_->entityNumber;  // dropped by this player
  EXPECT_FALSE(BG_CanPickupItem(&item, ps_.get(), true));
  EXPECT_FALSE(BG_CanPickupItem(&item, ps_.get(), false));
  item = Item(rifle_);
  ps_->weaponModeBits |= 0x80;
  EXPECT_FALSE(BG_CanPickupItem(&item, ps_.get(), true));
}

TEST_F(ItemPickupTest, ScavengerBagsByTouchWithThePerkAndABulletWeapon) {
  struct Case {
    const char* what;
    bool perk, touch, rifle;
    bool expected;
  } cases[] = {
      {"touch with the perk and a rifle", true, true, true, true},
      {"touch without the perk", false, true, true, false},
      {"use with the perk", true, false, true, false},
      {"touch with the perk and only a launcher", true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPlayer();
    ps_->entityNumber = 4;
    if (c.perk) GivePerk("specialty_scavenger");
    if (c.rifle) Hold(rifle_, 30, 10, false);
    Hold(gl_, 1, 3, false);
    const EntityState bag = Item(scav_);
    EXPECT_EQ(BG_CanPickupItem(&bag, ps_.get(), c.touch), c.expected);
  }
}

TEST_F(ItemPickupTest, SecondRiotShieldIsAShieldItemWhileOneIsHeld) {
  const EntityState item = Item(shield2_);
  EXPECT_FALSE(BG_ItemIsSecondRiotShield(&item, ps_.get()));
  Hold(rifle_, 30, 10, false);
  EXPECT_FALSE(BG_ItemIsSecondRiotShield(&item, ps_.get()));
  Hold(shield_, 0, 0, false);
  EXPECT_TRUE(BG_ItemIsSecondRiotShield(&item, ps_.get()));
  const EntityState rifle = Item(rifle_);
  EXPECT_FALSE(BG_ItemIsSecondRiotShield(&rifle, ps_.get()));
}

}  // namespace
