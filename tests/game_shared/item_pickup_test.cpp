// The shared pickup rule: which weapon items and thrown weapons a player may take by touch
// and by use.
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_item_pickup.h"
#include "game/shared/bg_perks.h"
#include "weapon_step.h"

using namespace weapontest;

namespace {

// Loads a small weapon set in which each weapon differs in the one property a pickup rule looks
// at, and keeps the packed weapon values for the tests. The player is entity 4, and items carry
// number 42 unless a test changes it.
class ItemPickupTest : public WeaponStepFixture {
 protected:
  void SetUp() override {
    WeaponStepFixture::SetUp();
    FFWWeaponDescription host = Gun("host", 0, 30, 100);
    // The link is by name, so gl has to be in the same Load call as host.
    host.altWeaponName = "gl";
    FFW_PutU8(&host.def, FFW_WEAPDEF_NO_ATTACHMENTS, 1);
    FFWWeaponDescription gl = Gun("gl", 0, 1, 500);
    FFW_PutI32(&gl.def, FFW_WEAPDEF_WEAPON_TYPE, 3);
    FFW_PutU8(&gl.def, FFW_WEAPDEF_NO_ATTACHMENTS, 1);
    FFWWeaponDescription shield = Weapon("shield");
    FFW_PutI32(&shield.def, FFW_WEAPDEF_WEAPON_TYPE, 4);
    // Copied after the weapon type was set, so shield2 is also type 4 and differs from shield only
    // by name.
    FFWWeaponDescription shield2 = shield;
    shield2.name = "shield2";
    FFWWeaponDescription scav = Gun("scav", 0, 1, 100);
    FFW_PutI32(&scav.def, FFW_WEAPDEF_INVENTORY_TYPE, 5);
    Load({Gun("rifle", 0, 30, 100), host, gl, shield, shield2, scav});
    rifle_ = Packed(Register("rifle"));
    host_ = Packed(Register("host"));
    // gl is looked up by name and not registered here; host, which names it as its alternate
    // weapon, is registered first.
    gl_ = Packed(BG_WeaponIndexForName("gl"));
    shield_ = Packed(Register("shield"));
    shield2_ = Packed(Register("shield2"));
    scav_ = Packed(Register("scav"));
    ps_->entityNumber = 4;
  }

  // Builds an item that no rule about its dropper can refuse, since 42 is not the player's entity
  // number. A weapon of 0 makes an item without a weapon.
  EntityState Item(uint32_t weapon, int32_t kind = ET_ITEM) const {
    EntityState item{};
    item.kind = kind;
    item.weapon = weapon;
    *BG_EntityWord(&item, ES_WORD_NUMBER) = 42;  // the value once the item's first think ran
    return item;
  }

  void GivePerk(const char* name) {
    const int32_t perk = BG_PerkIndexForName(name);
    // A failed ASSERT leaves only this helper, not the calling test, but it does keep an unknown
    // perk from being used as an index below.
    ASSERT_NE(perk, PERK_UNKNOWN);
    // Perks are packed 32 to a word: perk 37, for example, is bit 5 of word 1.
    ps_->perks[perk >> 5] |= 1u << (perk & 31);
  }

  uint32_t rifle_ = 0, host_ = 0, gl_ = 0, shield_ = 0, shield2_ = 0, scav_ = 0;
};

// Bit values, so that a case can combine several held weapons in one mask.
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
    // Weapons held in one case must not count in the next. The entity number is set again after
    // the reset so that it is 4 whatever the reset leaves.
    ResetPlayer();
    ps_->entityNumber = 4;
    if (c.held & kRifle) Hold(rifle_, 30, 10, false);
    if (c.held & kGl) Hold(gl_, 1, 3, false);
    if (c.held & kShield) Hold(shield_, 0, 0, false);
    // Indexed by the item number of the case, so this order must match the one noted in the Case
    // struct; the last entry is the item without a weapon.
    const uint32_t weapons[] = {rifle_, host_, shield2_, 0};
    const EntityState item = Item(weapons[c.item]);
    EXPECT_EQ(BG_CanPickupItem(&item, ps_.get(), c.touch), c.expected);
  }
}

TEST_F(ItemPickupTest, NeitherTheDropperNorAPlayerWithWeaponsDisabledTakesIt) {
  Hold(rifle_, 30, 10, false);
  EntityState item = Item(rifle_);
  // Shows first that this item can be taken, so the refusals by touch below come from the one
  // thing changed before each of them.
  ASSERT_TRUE(BG_CanPickupItem(&item, ps_.get(), true));
  *BG_EntityWord(&item, ES_WORD_NUMBER) = ps_->entityNumber;  // dropped by this player
  EXPECT_FALSE(BG_CanPickupItem(&item, ps_.get(), true));
  EXPECT_FALSE(BG_CanPickupItem(&item, ps_.get(), false));
  // A fresh item has number 42 again, which leaves the 0x80 mode bit as the only reason to refuse.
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
    // The launcher is held in every case, so the case without a rifle still has a weapon in hand
    // and is refused because a launcher does not count.
    Hold(gl_, 1, 3, false);
    const EntityState bag = Item(scav_);
    EXPECT_EQ(BG_CanPickupItem(&bag, ps_.get(), c.touch), c.expected);
  }
}

// The player's weapons build up through the test: nothing, then a rifle, then a shield as well.
// Only the last step turns the answer to true, and the rifle item at the end shows that a held
// shield alone is not enough.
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

namespace {

// The reach of a touch: items at the edges of the box around the player's origin, a standing
// item placed by its base and a moving one by where it is at the time asked.
TEST(PlayerTouchesItem, TheItemMustLieInTheBoxAroundTheOriginAtTheTime) {
  PlayerState ps{};
  // An origin away from zero, with a different value on each axis, makes a test against absolute
  // coordinates or swapped axes fail.
  ps.position[0] = 100.0f;
  ps.position[1] = -200.0f;
  ps.position[2] = 50.0f;
  const struct {
    const char* what;
    float dx, dy, dz;
    bool touches;
  } cases[] = {
      {"at the origin", 0, 0, 0, true},
      {"35 units ahead", 35, 0, 0, true},
      {"37 units ahead", 37, 0, 0, false},
      {"35 units behind", -35, 0, 0, true},
      {"37 units behind", -37, 0, 0, false},
      {"35 units to the side", 0, 35, 0, true},
      {"37 units to the other side", 0, -37, 0, false},
      {"at both corners' edge", 35, -35, 0, true},
      {"87 below", 0, 0, -87, true},
      {"89 below", 0, 0, -89, false},
      {"17 above", 0, 0, 17, true},
      {"19 above", 0, 0, 19, false},
  };
  // Each case is about one unit to either side of a limit, so the table puts the limits between 35
  // and 37 sideways, 87 and 89 below, and 17 and 19 above, without fixing what happens exactly on
  // the edge.
  for (const auto& c : cases) {
    EntityState item{};
    item.kind = ET_ITEM;
    item.positionTrajectory.type = 1;
    item.positionTrajectory.base[0] = ps.position[0] + c.dx;
    item.positionTrajectory.base[1] = ps.position[1] + c.dy;
    item.positionTrajectory.base[2] = ps.position[2] + c.dz;
    // The time has no effect on a standing item; any value would do.
    EXPECT_EQ(BG_PlayerTouchesItem(&ps, &item, 5000), c.touches) << c.what;
  }

  // Sliding along x at 100 units a second from 300 units away: in reach from 2.64 s on, past
  // it after 3.36 s.
  EntityState moving{};
  moving.kind = ET_ITEM;
  moving.positionTrajectory.type = 2;
  // Times are absolute while the seconds above count from this start. At 3600 the item has moved
  // 260 units and is still 40 short; at 3700 it is 30 short and in reach; at 4400 it is 40 past.
  moving.positionTrajectory.startTime = 1000;
  moving.positionTrajectory.base[0] = ps.position[0] - 300.0f;
  moving.positionTrajectory.base[1] = ps.position[1];
  moving.positionTrajectory.base[2] = ps.position[2];
  moving.positionTrajectory.delta[0] = 100.0f;
  const struct {
    int32_t time;
    bool touches;
  } times[] = {{1000, false}, {3600, false}, {3700, true}, {4000, true}, {4300, true}, {4400, false}};
  for (const auto& t : times) EXPECT_EQ(BG_PlayerTouchesItem(&ps, &moving, t.time), t.touches) << t.time;
}

}  // namespace
