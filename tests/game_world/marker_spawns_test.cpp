// Script markers, lights placed by the map and the colour packing of lights.
#include <gtest/gtest.h>

#include <cstring>

#include "entity_pool_fixture.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_marker_spawns.h"
#include "game/world/g_spawn_vars.h"
#include "script/scr_string.h"
#include "server/sv_game_services.h"

namespace {

// Checks how light colours are packed into bytes, which stickiness values count as sticking
// everywhere, and what the marker and light spawn functions do to a fresh entity. The first two
// tests need no entity pool. The others run on a fixture that empties the global g_spawnVars
// around each test, because spawn functions may read their keys from there instead of from an
// argument.
TEST(PackColor, ChannelsRoundAndClamp) {
  struct Case {
    float in;
    uint8_t out;
  };
  // Scaling by 255 and rounding gives 0.5 -> 127.5 -> 128 and 0.498 -> 126.99 -> 127, where
  // truncation would give 127 and 126.
  const Case cases[] = {{0.0f, 0},   {1.0f, 255}, {1.2f, 255},     {-0.1f, 0},
                        {0.5f, 128}, {0.498f, 127}, {1e30f, 255}, {-1e30f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const float color[4] = {c.in, c.in, c.in, c.in};
    uint8_t packed[4];
    G_PackColor(color, packed);
    for (uint8_t channel : packed) EXPECT_EQ(channel, c.out);
  }
}

class MarkerSpawns : public EntityPoolFixture {
 protected:
  void SetUp() override {
    EntityPoolFixture::SetUp();
    g_spawnVars = {};
  }
  void TearDown() override {
    g_spawnVars = {};
    EntityPoolFixture::TearDown();
  }
};

// Stickiness 1, 2 and 5 stick to every surface; the others depend on the surface.
TEST(StickinessAlwaysStick, OnlyOneTwoAndFive) {
  alignas(8) static uint8_t record[4096];
  const WeaponDef* def = reinterpret_cast<const WeaponDef*>(record);
  for (int32_t stickiness = 0; stickiness <= 6; ++stickiness) {
    SCOPED_TRACE(stickiness);
    BG_SetRecordValue<int32_t>(record, wd::kStickiness, stickiness);
    EXPECT_EQ(G_IsStickinessAlwaysStick(def), stickiness == 1 || stickiness == 2 || stickiness == 5);
  }
  EXPECT_FALSE(G_IsStickinessAlwaysStick(nullptr));
}

TEST_F(MarkerSpawns, AMarkerStandsStillAtItsOrigin) {
  gentity* ent = G_Spawn();
  ent->world.origin[0] = 5.0f;
  ent->world.origin[2] = -3.0f;
  // A non-zero type is planted first, so the zero expected below proves that the spawn function
  // resets it.
  ent->entityState.positionTrajectory.type = 5;
  SP_InfoNotNull(ent);
  EXPECT_EQ(ent->entityState.positionTrajectory.type, 0);
  EXPECT_EQ(ent->entityState.positionTrajectory.base[0], 5.0f);
  EXPECT_EQ(ent->entityState.positionTrajectory.base[2], -3.0f);
  EXPECT_TRUE(ent->isLive);
}

TEST_F(MarkerSpawns, ALightWithoutAPrimaryLightIsReleased) {
  struct Case {
    const char* name;
    bool withKey;
  };
  const Case cases[] = {{"no key", false}, {"an index the map does not have", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_spawnVars = {};
    if (c.withKey) {
      std::strcpy(g_spawnVars.text, "3");
      // The value points into g_spawnVars.text, so the reset at the top of the loop clears the
      // text and its pair together.
      g_spawnVars.vars[0] = {1, g_spawnVars.text};
      g_spawnVars.count = 1;
    }
    gentity* ent = G_Spawn();
    SP_Light(ent);
    EXPECT_FALSE(ent->isLive);
  }
}

}  // namespace
