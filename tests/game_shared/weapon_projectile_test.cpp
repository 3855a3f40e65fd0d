// Projectile, explosion and rumble accessors: an underbarrel launcher's projectile follows its
// attachment even in the normal mode, the explosion damage does not.
#include <string>

#include "game/shared/weapons/bg_weapon_heat.h"
#include "game/shared/weapons/bg_weapon_projectile.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "weapon_fixture.h"

using namespace weapontest;

namespace {

class WeaponProjectileTest : public WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    FFWWeaponDescription w = Weapon("m4");
    std::vector<uint8_t> own(40);
    FFW_PutI32(&own, 0, 10);       // explosion radius
    FFW_PutI32(&own, 4, 11);       // inner damage
    FFW_PutI32(&own, 8, 12);       // outer damage
    FFW_PutF32(&own, 12, 180.0f);  // cone
    FFW_PutI32(&own, 24, 1000);    // speed
    FFW_PutI32(&own, 28, 50);      // up speed
    FFW_PutI32(&own, 32, 5);       // arming distance
    FFW_PutF32(&own, 36, 3.0f);    // lifetime
    for (size_t i = 0; i < own.size(); ++i) w.def[FFW_WEAPDEF_PROJECTILE + i] = own[i];
    FFW_PutI32(&w.def, FFW_WEAPDEF_EXPLOSION_KIND, 1);
    w.fireRumble = "heavygun_fire";
    std::vector<uint8_t> group(66);
    FFW_PutI32(&group, 0, 256);     // radius
    FFW_PutI32(&group, 4, 150);     // inner
    FFW_PutI32(&group, 8, 50);      // outer
    FFW_PutF32(&group, 12, 45.0f);  // cone
    FFW_PutI32(&group, 16, 2500);   // speed
    FFW_PutI32(&group, 20, 120);    // up speed
    FFW_PutI32(&group, 24, 180);    // arming distance
    FFW_PutF32(&group, 28, 0.0f);   // lifetime
    FFW_PutI32(&group, 48, 0);      // grenade
    FFW_PutU8(&group, 65, 1);       // explodes on impact
    FFWAttachmentDescription gl = Attachment("gl");
    FFW_PutI32(&gl.bytes, FFW_ATTACH_WEAPON_CLASS_OVERRIDE, WEAPCLASS_GRENADE);
    FFW_PutI32(&gl.bytes, FFW_ATTACH_WEAPON_TYPE_OVERRIDE, WEAPTYPE_PROJECTILE);
    gl.groups[FFW_ATTACH_PROJECTILE_GROUP] = group;
    gl.projectileWeaponName = "gl_projectile_mp";
    gl.fireRumble = "gl_fire";
    w.altModes[0] = gl;
    Load({w});
    m4 = Register("m4");
  }
  int32_t m4 = 0;
};

TEST_F(WeaponProjectileTest, AnUnderbarrelProjectileReadsItsAttachmentInEitherMode) {
  struct Case {
    const char* what;
    uint32_t weapon;
    bool alt;
    int32_t radius, speed, upSpeed, arming, kind;
    float cone, lifetime;
    const char* projectileName;
    bool onImpact;
  } cases[] = {
      {"host", Packed(m4), false, 10, 1000, 50, 5, 1, 180.0f, 3.0f, "", false},
      {"launcher, normal mode", Packed(m4, 0, 0, 1), false, 256, 2500, 120, 180, 0, 45.0f, 0.0f, "gl_projectile_mp",
          true},
      {"launcher, alternate mode", Packed(m4, 0, 0, 1), true, 256, 2500, 120, 180, 0, 45.0f, 0.0f, "gl_projectile_mp",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(BG_GetWeaponExplosionRadius(c.weapon, c.alt), c.radius);
    int32_t speed = 0, up = 0;
    BG_GetWeaponProjectileSpeed(c.weapon, c.alt, &speed, &up);
    EXPECT_EQ(speed, c.speed);
    EXPECT_EQ(up, c.upSpeed);
    EXPECT_EQ(BG_GetWeaponArmingDistance(c.weapon, c.alt), c.arming);
    EXPECT_EQ(BG_GetWeaponExplosionKind(c.weapon, c.alt), c.kind);
    EXPECT_FLOAT_EQ(BG_GetWeaponExplosionConeAngle(c.weapon, c.alt), c.cone);
    EXPECT_FLOAT_EQ(BG_GetWeaponProjectileLifetime(c.weapon, c.alt), c.lifetime);
    EXPECT_STREQ(BG_GetWeaponProjectileWeaponName(c.weapon, c.alt), c.projectileName);
    EXPECT_EQ(BG_WeaponExplodesOnImpact(c.weapon, c.alt), c.onImpact);
  }
  // The explosion damage is read in the mode asked for.
  int32_t inner = 0, outer = 0;
  BG_GetWeaponExplosionDamage(Packed(m4, 0, 0, 1), false, &inner, &outer);
  EXPECT_EQ(inner * 1000 + outer, 11012);
  BG_GetWeaponExplosionDamage(Packed(m4, 0, 0, 1), true, &inner, &outer);
  EXPECT_EQ(inner * 1000 + outer, 150050);
  // Rumbles: the rumble group of the list, else the definition's.
  EXPECT_STREQ(BG_GetWeaponFireRumble(Packed(m4), false), "heavygun_fire");
  EXPECT_STREQ(BG_GetWeaponFireRumble(Packed(m4, 0, 0, 1), true), "gl_fire");
  EXPECT_STREQ(BG_GetWeaponMeleeImpactRumble(Packed(m4), false), "");
}

}  // namespace

// The rumbles are read in the mode asked for; the explosion's travel alignment is the
// definition's alone, in the projectile mode: a launcher in the normal mode reads the alternate
// definition.
class WeaponProjectileModeTest : public WeaponFixture {};

TEST_F(WeaponProjectileModeTest, RumblesFollowTheAskedModeAndTheTravelAlignmentTheProjectileMode) {
  FFWWeaponDescription host = Weapon("m16");
  host.fireRumble = "heavygun_fire";
  host.altWeaponName = "m16_alt";
  FFWAttachmentDescription gl = Attachment("gl");
  FFW_PutI32(&gl.bytes, FFW_ATTACH_WEAPON_CLASS_OVERRIDE, WEAPCLASS_GRENADE);
  gl.fireRumble = "gl_fire";
  gl.groups[FFW_ATTACH_PROJECTILE_GROUP] = std::vector<uint8_t>(66);
  host.altModes[0] = gl;
  FFWWeaponDescription alt = Weapon("m16_alt");
  FFW_PutU8(&alt.def, FFW_WEAPDEF_FLAGS + wd::kExplosionAlongTravel, 1);
  Load({host, alt});
  const int32_t m16 = Register("m16");
  BG_RelinkWeaponDefs();  // a weapon that takes attachments links its alternate weapon here
  struct Case {
    const char* what;
    uint32_t weapon;
    bool alt;
    const char* rumble;
    bool alongTravel;
  } cases[] = {
      {"host", Packed(m16), false, "heavygun_fire", false},
      {"launcher, normal mode", Packed(m16, 0, 0, 1), false, "heavygun_fire", true},
      {"launcher, alternate mode", Packed(m16, 0, 0, 1), true, "gl_fire", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_STREQ(BG_GetWeaponFireRumble(c.weapon, c.alt), c.rumble);
    EXPECT_EQ(BG_WeaponExplosionAlongTravel(c.weapon, c.alt), c.alongTravel);
  }
}

// A missile's drift and a mounted weapon's heat are separate values of one definition: a zone
// that sets both reads each back unchanged.
class WeaponDriftAndHeatTest : public WeaponFixture {};

TEST_F(WeaponDriftAndHeatTest, DriftAndHeatValuesDoNotShareBytes) {
  FFWWeaponDescription w = Weapon("rpg");
  FFW_PutF32(&w.def, FFW_WEAPDEF_WANDER, 0.5f);
  FFW_PutF32(&w.def, FFW_WEAPDEF_WANDER + 4, 2.0f);
  FFW_PutI32(&w.def, FFW_WEAPDEF_WANDER + 8, 300);
  FFW_PutF32(&w.def, FFW_WEAPDEF_HEAT_RATE, 0.25f);
  FFW_PutF32(&w.def, FFW_WEAPDEF_HEAT_RATE + 4, 0.125f);
  FFW_PutF32(&w.def, FFW_WEAPDEF_SPIN_UP_TIME, 4.0f);
  FFW_PutF32(&w.def, FFW_WEAPDEF_SPIN_UP_TIME + 4, 8.0f);
  Load({w});
  const uint32_t rpg = Packed(Register("rpg"));
  EXPECT_FLOAT_EQ(BG_GetWeaponWanderInterval(rpg, false), 0.5f);
  EXPECT_FLOAT_EQ(BG_GetWeaponWanderAmplitude(rpg, false), 2.0f);
  EXPECT_EQ(BG_GetWeaponWanderStartDistance(rpg, false), 300);

  const WeaponDef* def = BG_GetWeaponDef(rpg, false);
  ASSERT_NE(def, nullptr);
  TurretHeatState s{};
  s.heatRising = 1;
  s.spinRising = 1;
  EXPECT_FLOAT_EQ(BG_WeaponHeatFraction(def, &s, 2000), 0.5f);  // 2 s at 0.25
  EXPECT_FLOAT_EQ(BG_WeaponSpinFraction(def, &s, 2000), 0.5f);  // 2 s of a 4 s spin-up
  s.heatRising = 0;
  s.heatFraction = 65535;
  s.spinRising = 0;
  s.spinFraction = 65535;
  EXPECT_FLOAT_EQ(BG_WeaponHeatFraction(def, &s, 4000), 0.5f);  // 4 s at 0.125
  EXPECT_FLOAT_EQ(BG_WeaponSpinFraction(def, &s, 4000), 0.5f);  // 4 s of an 8 s spin-down
}
