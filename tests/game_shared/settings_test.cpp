// The shared rules' settings: defaults, limits and flags as registered.
#include <gtest/gtest.h>

#include <cfloat>

#include "core/dvar.h"
#include "database/db_fixture.h"
#include "game/shared/bg_dvars.h"

namespace {

class SharedSettings : public DbFixture {};

TEST_F(SharedSettings, RegisteredWithTheirDefaultsLimitsAndFlags) {
  BG_RegisterDvars();
  BG_RegisterTeamDvars();
  struct Case {
    const char* name;
    uint32_t flags;
    float value, min, max;
  } cases[] = {
      {"bg_swingSpeed", 0x4, 0.1f, 0.0f, 1.0f},
      {"bg_bulletExplRadius", 0x4, 250.0f, 0.0f, 10000.0f},
      {"bg_alienBulletExplRadius", 0x4, 75.0f, 0.0f, 10000.0f},
      {"player_breath_snd_delay", 0x4, 1.0f, 0.0f, 2.0f},
      {"missileRemoteSteerYawRate", 0xc4, 20.0f, 0.0f, FLT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Dvar* d = Dvar_FindByName(c.name);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->flags & 0xFFFF, c.flags);
    EXPECT_FLOAT_EQ(d->current.value, c.value);
    EXPECT_FLOAT_EQ(d->domain.value.min, c.min);
    EXPECT_FLOAT_EQ(d->domain.value.max, c.max);
  }
  EXPECT_TRUE(bg_underbarrelWeaponEnabled->current.enabled);
  EXPECT_EQ(bg_underbarrelWeaponEnabled->flags & 0xFFFF, 0u);
  EXPECT_FLOAT_EQ(bg_shieldHitEncodeHeightWorld->current.vector[0], -25.0f);
  EXPECT_FLOAT_EQ(bg_shieldHitEncodeHeightWorld->current.vector[1], 20.0f);
  const Dvar* icon = Dvar_FindByName("g_TeamIcon_MyAxis");
  ASSERT_NE(icon, nullptr);
  EXPECT_STREQ(icon->current.string, "faction_128_arab_blue");
  EXPECT_EQ(icon->flags & 0xFFFF, 0x8cu);
}

}  // namespace
