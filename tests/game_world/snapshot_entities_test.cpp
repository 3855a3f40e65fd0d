// The server's snapshot view of the game's entities.
#include <gtest/gtest.h>

#include "entity_pool_fixture.h"
#include "game/world/g_entity.h"
#include "game/world/g_snapshot_entities.h"
#include "script/scr_string.h"
#include "server/sv_game.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"

namespace {

// One pooled entity is given a box, linked into the world and hidden with a client mask, then read
// back through G_GetSnapshotEntity. The view must point at the entity's own state and carry its
// mask and linked box. Numbers that name no entity in use are refused, and so is the entity's own
// number once it is released.
class SnapshotEntities : public EntityPoolFixture {};

TEST_F(SnapshotEntities, EntitiesInUseAreSeenWithTheirStateAndBox) {
  gentity* ent = G_Spawn();
  ent->world.box.halfSize[0] = ent->world.box.halfSize[1] = ent->world.box.halfSize[2] = 8.0f;
  const float at[3] = {100.0f, -20.0f, 4.0f};
  G_SetEntityOrigin(ent, at);
  SV_LinkWorldEntity(&ent->world);
  ent->hiddenFromClients[0] = 0x5;
  const int32_t num = G_EntityNumber(ent);
  EXPECT_EQ(G_GetEntityCount(), num + 1);

  GameSnapshotEntity view{};
  ASSERT_TRUE(G_GetSnapshotEntity(num, &view));
  EXPECT_EQ(view.state, &ent->entityState);
  EXPECT_EQ(view.linked, 1);
  EXPECT_EQ(view.hiddenClients, 0x5u);
  // Origin 100 with half size 8 spans 92 to 108 on x; the inequalities allow a linked box that is
  // somewhat larger.
  EXPECT_LE(view.absMin[0], 92.0f);
  EXPECT_GE(view.absMax[0], 108.0f);

  struct Case {
    int32_t num;
  };
  // Number num + 1 equals the entity count, the first one past the end. Number 0 is below the
  // count and still refused, so being in range is not enough.
  for (const Case& c : {Case{-1}, Case{num + 1}, Case{ENTITY_COUNT}, Case{0}}) {
    SCOPED_TRACE(c.num);
    EXPECT_FALSE(G_GetSnapshotEntity(c.num, &view));
  }
  G_ReleaseEntity(ent);
  EXPECT_FALSE(G_GetSnapshotEntity(num, &view));
}

}  // namespace
