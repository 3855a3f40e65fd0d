// Damage over distance with attachments and the perk, and bullet penetration depths from the
// penetration table file.
#include <cmath>
#include <cstring>

#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_damage.h"
#include "weapon_fixture.h"

using namespace weapontest;

namespace {

// Surface numbers, used as the second index of the penetration depth table; the first is the
// penetration type.
constexpr int32_t kWood = 22, kMetal = 13;

// The guns share the same damages and ranges, so differences in the distance tests come from the
// class, an attachment or a value changed afterwards.
FFWWeaponDescription Gun(const char* name, int32_t penetrateType, float penetrationScale) {
  FFWWeaponDescription w = Weapon(name);
  FFW_PutI32(&w.def, FFW_WEAPDEF_PENETRATE_TYPE, penetrateType);
  FFW_PutF32(&w.header, FFW_WEAPON_PENETRATION_SCALE, penetrationScale);
  FFW_PutI32(&w.def, FFW_WEAPDEF_DAMAGE, 40);
  FFW_PutI32(&w.def, FFW_WEAPDEF_MIN_DAMAGE, 20);
  FFW_PutF32(&w.def, FFW_WEAPDEF_NEAR_RANGE, 1000.0f);
  FFW_PutF32(&w.def, FFW_WEAPDEF_FAR_RANGE, 2000.0f);
  return w;
}

class WeaponDamageTest : public WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    // The table is global, so depths and the loaded flag left by an earlier test are cleared
    // first.
    std::memset(&bg_penetrationTable, 0, sizeof(bg_penetrationTable));
    FFWWeaponDescription m4 = Gun("m4", PENETRATE_TYPE_MEDIUM, 1.0f);
    // The fire group carries its own penetration type and scale, and both replace the weapon's:
    // the medium rifle at scale 1 reads the large wood depth of 16 and doubles it to 32.
    std::vector<uint8_t> fire(14);
    FFW_PutI32(&fire, 0, PENETRATE_TYPE_LARGE);
    FFW_PutF32(&fire, 4, 2.0f);
    FFWAttachmentDescription fmj = Attachment("fmj");
    fmj.groups[FFW_ATTACH_FIRE_GROUP] = fire;
    m4.others[0] = fmj;
    FFWAttachmentDescription longBarrel = Attachment("barrel");
    FFW_PutF32(&longBarrel.bytes, FFW_ATTACH_SCALES + 4, 1.5f);  // near range
    FFW_PutF32(&longBarrel.bytes, FFW_ATTACH_SCALES + 8, 2.0f);  // far range
    m4.others[1] = longBarrel;
    // Holds the damage, the minimum damage and, from byte 12, the near and far range. Halfway
    // between 100 and 300 the damage is halfway between 60 and 30, which is 45.
    std::vector<uint8_t> damage(28);
    FFW_PutI32(&damage, 0, 60);
    FFW_PutI32(&damage, 4, 30);
    FFW_PutF32(&damage, 12, 100.0f);
    FFW_PutF32(&damage, 16, 300.0f);
    FFWAttachmentDescription slug = Attachment("slug");
    slug.groups[FFW_ATTACH_DAMAGE_GROUP] = damage;
    m4.others[2] = slug;
    FFWWeaponDescription flat = Gun("flat", PENETRATE_TYPE_NONE, 1.0f);
    // With the minimum equal to the full damage there is nothing to fall off, so 40 is right at
    // any distance even though the far range is below the near one.
    FFW_PutI32(&flat.def, FFW_WEAPDEF_MIN_DAMAGE, 40);
    FFW_PutF32(&flat.def, FFW_WEAPDEF_FAR_RANGE, 0.0f);  // never divided by: the damage is flat
    // Pairs of key and depth, each key made of a penetration type and a surface name. The last two
    // keys are there to be ignored: they must not stop the load, and surfaces 0 and 5 must still
    // read 0.
    const std::string table = std::string("BULLET_PEN_TABLE") + "\\small_wood\\4\\medium_wood\\8\\large_wood\\16" +
                              "\\medium_metal\\1.5\\large_metal\\3\\medium_default\\99\\bogus_key\\7";
    FFWWeaponDescription ak = Gun("ak47", PENETRATE_TYPE_SMALL, 0.5f);
    // This byte switches on the weapon's own melee values. Guns that leave it at 0 get the
    // built-in ones, whatever the floats after it hold.
    FFW_PutU8(&ak.def, FFW_WEAPDEF_MELEE_VALUES, 1);
    FFW_PutF32(&ak.def, FFW_WEAPDEF_MELEE_VALUES + 8, 64.0f);    // melee range
    FFW_PutF32(&ak.def, FFW_WEAPDEF_MELEE_VALUES + 16, 200.0f);  // lunge range
    // The same damages in other classes: a shotgun, a pistol and a launcher.
    FFWWeaponDescription spread = Gun("spread", PENETRATE_TYPE_NONE, 1.0f);
    FFW_PutI32(&spread.def, FFW_WEAPDEF_WEAPON_CLASS, WEAPCLASS_SPREAD);
    FFWWeaponDescription pistol = Gun("pistol", PENETRATE_TYPE_NONE, 1.0f);
    FFW_PutI32(&pistol.def, FFW_WEAPDEF_WEAPON_CLASS, WEAPCLASS_PISTOL);
    FFWWeaponDescription launcher = Gun("launcher", PENETRATE_TYPE_NONE, 1.0f);
    FFW_PutI32(&launcher.def, FFW_WEAPDEF_WEAPON_CLASS, WEAPCLASS_ROCKETLAUNCHER);
    Load({m4, ak, flat, spread, pistol, launcher}, {{"info/bullet_penetration_mp", table}});
    m4_ = Register("m4");
    ak_ = Register("ak47");
    flat_ = Register("flat");
    spread_ = Register("spread");
    pistol_ = Register("pistol");
    launcher_ = Register("launcher");
  }
  int32_t m4_ = 0, ak_ = 0, flat_ = 0, spread_ = 0, pistol_ = 0, launcher_ = 0;
};

// Rifle classes up to the shotgun hit as rifle bullets and pistols as pistol bullets, both
// falling off with distance (40 to 20 over 1000..2000: 30 at 1500); any other class hits with
// its full damage as an impact. The victim sees the small, large or explosive hit of the kind.
TEST_F(WeaponDamageTest, DamageAtADistanceByWeaponClassAndTheVictimsHitEvent) {
  struct Case {
    const char* what;
    int32_t weapon;
    int32_t damage, meansOfDeath, victimEvent;
  } cases[] = {
      {"rifle", m4_, 30, 2, 68},
      {"shotgun", spread_, 30, 2, 68},
      {"pistol", pistol_, 30, 1, 67},
      {"launcher", launcher_, 40, 17, 0},
  };
  // The distance is halfway between the ranges, so weapons with falloff give 30 and the launcher,
  // without it, gives 40.
  const float from[3] = {0, 0, 0}, to[3] = {0, 0, 1500};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts at a value no row expects, so the check below proves that the function wrote it.
    int32_t mod = -1;
    EXPECT_EQ(BG_GetWeaponDamageForDistance(nullptr, Packed(c.weapon), false, from, to, &mod), c.damage);
    EXPECT_EQ(mod, c.meansOfDeath);
    EXPECT_EQ(BG_GetVictimBulletHitEvent(mod), c.victimEvent);
  }
  // These two kinds are not produced by the rows above: 9 shares the event of pistol bullets, and
  // 3 has its own.
  EXPECT_EQ(BG_GetVictimBulletHitEvent(9), 67);
  EXPECT_EQ(BG_GetVictimBulletHitEvent(3), 69);
}

TEST_F(WeaponDamageTest, PenetrationDepthsThroughEachSlab) {
  // The load reports failure by a drop error, which the wrapper catches and returns as true. The
  // message is then printed, and the test stops, since the depths would all be 0.
  ASSERT_FALSE(QzTest_Unwound([] { BG_LoadBulletPenetrationTable(); })) << Com_GetErrorMessage();
  // The depth is the table's entry for type and surface times the penetration scale: the ak47
  // reads 4 for small wood and halves it to 2. A weapon of type none gives 0 whatever the surface.
  struct Case {
    const char* what;
    uint32_t weapon;
    int32_t surface;
    float depth;
  } cases[] = {
      {"medium through wood", Packed(m4_), kWood, 8.0f},
      {"medium through metal", Packed(m4_), kMetal, 1.5f},
      {"surface 0 never", Packed(m4_), 0, 0.0f},
      {"unnamed keys stay 0", Packed(m4_), 5, 0.0f},
      {"fire group: large, twice as deep", Packed(m4_, 0, 0, 0, 0x1), kWood, 32.0f},
      {"small, half scale", Packed(ak_), kWood, 2.0f},
      {"type none", Packed(flat_), kWood, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(BG_GetBulletPenetrationDepth(c.weapon, false, c.surface), c.depth);
  }
}

TEST_F(WeaponDamageTest, AMissingTableIsADropError) {
  std::memset(&bg_penetrationTable, 0, sizeof(bg_penetrationTable));
  BG_ParseBulletPenetrationInfo("\\small_wood\\4");
  EXPECT_FLOAT_EQ(bg_penetrationTable.depth[1][kWood], 4.0f);
  EXPECT_TRUE(bg_penetrationTable.loaded);
  // Parsing the text directly has set the flag, so it is cleared again before the load from a
  // database without the file is tried.
  bg_penetrationTable.loaded = false;
  ResetDatabase();
  AddZone(1, "test_zone", DB_ZONE_CODE);
  EXPECT_TRUE(QzTest_Unwound([] { BG_LoadBulletPenetrationTable(); }));
  // The drop error was expected here; its state is cleared so that it doesn't reach the next test.
  Com_ResetErrorStateForTest();
}

TEST_F(WeaponDamageTest, DamageFallsOffBetweenTheRanges) {
  const float origin[3] = {0, 0, 0};
  PlayerState longer{};
  longer.perks[0] = 1u << 22;
  // Between the ranges the damage falls in a straight line. With the barrel the ranges are 1500
  // and 4000, so at 2500 the loss is 20 * 1000 / 2500 = 8, leaving 32. At the near range itself
  // the damage is still full.
  struct Case {
    const char* what;
    uint32_t weapon;
    float distance;
    int32_t damage;
  } cases[] = {
      {"inside near", Packed(m4_), 999.0f, 40},
      {"exactly near", Packed(m4_), 1000.0f, 40},
      {"halfway", Packed(m4_), 1500.0f, 30},
      {"exactly far", Packed(m4_), 2000.0f, 20},
      {"scaled ranges", Packed(m4_, 0, 0, 0, 0x2), 2500.0f, 32},  // near 1500, far 4000
      {"damage group", Packed(m4_, 0, 0, 0, 0x4), 200.0f, 45},
      {"flat", Packed(flat_), 5000.0f, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The factors 0.6 and 0.8 spread the distance over two axes without changing its length: 1500
    // becomes 900 and 1200. A distance taken along one axis would fail.
    const float to[3] = {0, c.distance * 0.6f, c.distance * 0.8f};
    EXPECT_EQ(BG_GetWeaponDamageAtDistance(nullptr, c.weapon, false, origin, to), c.damage);
  }
  float far = 0, near = 0;
  // The perk stretches both ranges by a quarter. The far range is the first output and the near
  // range the second.
  BG_GetWeaponDamageRanges(&longer, Packed(m4_), false, &far, &near);
  EXPECT_FLOAT_EQ(near, 1250.0f);
  EXPECT_FLOAT_EQ(far, 2500.0f);
  BG_GetWeaponDamageRanges(nullptr, Packed(m4_), false, &far, &near);
  EXPECT_FLOAT_EQ(near, 1000.0f);
}

TEST_F(WeaponDamageTest, BulletKindsAndMeleeValues) {
  const uint32_t none[2] = {0, 0};
  // The explosive bit is in the second word of the perks, so the test also fails if only the first
  // word is read.
  const uint32_t explosive[2] = {0, 1u << 2};
  // The explosive perk turns penetration off even for a medium weapon, and changes the means of
  // death from 1 to 3.
  struct Case {
    const char* what;
    const uint32_t* perks;
    uint32_t weapon;
    bool penetrates;
    int32_t meansOfDeath, hitEvent;
  } cases[] = {
      {"medium", none, Packed(m4_), true, 1, 64},
      {"explosive perk", explosive, Packed(m4_), false, 3, 65},
      {"type none", none, Packed(flat_), false, 1, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(BG_BulletCanPenetrate(c.perks, c.weapon, false), c.penetrates);
    EXPECT_EQ(BG_GetBulletMeansOfDeath(c.perks, c.weapon, false), c.meansOfDeath);
    EXPECT_EQ(BG_GetBulletHitEventForDamageKind(c.meansOfDeath), c.hitEvent);
  }
  EXPECT_EQ(BG_GetBulletHitEventForDamageKind(9), 64);
  EXPECT_EQ(BG_GetBulletHitEventForDamageKind(17), 0);
  // Without melee values of its own a weapon has the built-in reach.
  EXPECT_FLOAT_EQ(BG_GetWeaponMeleeRange(nullptr, Packed(m4_), false), 100.0f);
  // The first argument alone changes the built-in reach: 2047 gives 54, while 5 gives 128.
  EXPECT_FLOAT_EQ(BG_GetWeaponLungeRange(2047, Packed(m4_), false), 54.0f);
  EXPECT_FLOAT_EQ(BG_GetWeaponLungeRange(5, Packed(m4_), false), 128.0f);
  EXPECT_FLOAT_EQ(BG_GetWeaponMeleeBoxExtentA(Packed(m4_), false), 12.0f);
  EXPECT_FLOAT_EQ(BG_GetWeaponMeleeAssistRate(Packed(m4_), false), 10.0f);
  // The weapon's own 200 and 64 replace the built-in 128 and 100.
  EXPECT_FLOAT_EQ(BG_GetWeaponLungeRange(5, Packed(ak_), false), 200.0f);
  EXPECT_FLOAT_EQ(BG_GetWeaponMeleeRange(nullptr, Packed(ak_), false), 64.0f);
  // Damage by class: a rifle-class weapon's bullets are rifle bullets by distance.
  const float from[3] = {0, 0, 0}, to[3] = {0, 0, 1500};
  int32_t mod = 0;
  // The same weapon gives means of death 1 in the table above, where its class and the distance
  // play no part, but 2 here.
  EXPECT_EQ(BG_GetWeaponDamageForDistance(nullptr, Packed(m4_), false, from, to, &mod), 30);
  EXPECT_EQ(mod, 2);
}

}  // namespace
