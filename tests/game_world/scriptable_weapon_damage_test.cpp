// The damage a weapon's hit carries into a scriptable's parts, by the hit's means of death.
#include <gtest/gtest.h>

#include "game/world/g_scriptable.h"
#include "game/world/g_script_constants.h"
#include "game_shared/weapon_fixture.h"

namespace {

class ScriptableWeaponDamage : public weapontest::WeaponFixture {};

// Explosives count their blast's centre damage on top of the direct hit; other hits their
// direct damage, melee its melee damage.
TEST_F(ScriptableWeaponDamage, ExplosivesAddTheirBlastToTheDirectHit) {
  FFWWeaponDescription rocket = weapontest::Weapon("rocket_mp");
  FFW_PutI32(&rocket.def, FFW_WEAPDEF_DAMAGE, 30);
  FFW_PutI32(&rocket.def, FFW_WEAPDEF_MELEE_DAMAGE, 50);
  FFW_PutI32(&rocket.def, FFW_WEAPDEF_PROJECTILE + 4, 200);  // blast damage at the centre
  FFW_PutI32(&rocket.def, FFW_WEAPDEF_PROJECTILE + 8, 40);   // at the edge
  Load({rocket});
  const uint32_t weapon = weapontest::Packed(Register("rocket_mp"));
  struct Case {
    int32_t mod;
    int32_t damage;
  } cases[] = {
      {MOD_RIFLE_BULLET, 30},     {MOD_PISTOL_BULLET, 30},      {MOD_MELEE, 50},        {MOD_GRENADE, 230},
      {MOD_GRENADE_SPLASH, 230},  {MOD_PROJECTILE, 230},        {MOD_PROJECTILE_SPLASH, 230},
      {MOD_EXPLOSIVE, 230},       {MOD_CRUSH, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mod);
    EXPECT_EQ(Scriptable_GetWeaponDamage(weapon, false, c.mod), c.damage);
  }
}

}  // namespace
