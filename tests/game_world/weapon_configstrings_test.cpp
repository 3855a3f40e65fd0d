// The weapon count and weapon name configstrings over weapons written by the fastfile writer.
#include <gtest/gtest.h>

#include <string>

#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_weapon_configstrings.h"
#include "game/world/g_weapon_names.h"
#include "game_shared/weapon_fixture.h"
#include "server/sv_local.h"

namespace {

using weapontest::Weapon;

class WeaponConfigstrings : public weapontest::WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    SV_InitConfigstrings();
    Load({Weapon("ak47_mp"), Weapon("knife_mp")});
    level = {};
    level.initializing = 1;
  }
  void TearDown() override {
    level = {};
    SV_ClearConfigstrings();  // its ids name the string table the next test resets
    WeaponFixture::TearDown();
  }
  static std::string Configstring(int32_t index) {
    char text[1024];
    SV_GetConfigstring(index, text, sizeof(text));
    return text;
  }
};

TEST_F(WeaponConfigstrings, CountAndNamesFollowTheRegistry) {
  const uint32_t knife = G_WeaponIndexFromName("knife_mp");
  const uint32_t rifle = G_WeaponIndexFromName("ak47_mp");
  ASSERT_NE(knife, 0u);
  ASSERT_NE(rifle, 0u);
  G_SetWeaponCountConfigstring();
  G_SetWeaponNameConfigstrings();
  EXPECT_EQ(Configstring(CS_WEAPON_COUNT), std::to_string(BG_GetWeaponCount()));
  EXPECT_EQ(Configstring(CS_FAMILY_WEAPON + static_cast<int32_t>(knife & 0xFF)), "knife_mp");
  EXPECT_EQ(Configstring(CS_FAMILY_WEAPON + static_cast<int32_t>(rifle & 0xFF)), "ak47_mp");
  // Slot 0 of the family is no weapon and is left alone.
  EXPECT_EQ(Configstring(CS_FAMILY_WEAPON), "");
}

}  // namespace
