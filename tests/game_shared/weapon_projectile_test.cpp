// Projectile, explosion and rumble accessors: an underbarrel launcher's projectile follows its
// attachment even in the normal mode, the explosion damage does not.
#include <string>

#include "game/shared/weapons/bg_weapon_projectile.h"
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
