// The coders' weapon checks read the weapon registry: these tests run with every weapon index
// of the table registered, as on a server whose level registered all its weapons.
#include <gtest/gtest.h>

#include "game/shared/weapons/bg_weapon_registry.h"

namespace {

class FullWeaponRegistry : public ::testing::Environment {
 public:
  void SetUp() override { bg_weaponRegistry.count = MAX_WEAPONS - 1; }
  void TearDown() override { BG_ClearWeaponRegistry(); }
};

::testing::Environment* const g_fullWeaponRegistry = ::testing::AddGlobalTestEnvironment(new FullWeaponRegistry);

}  // namespace
