// Begin, spawn and leave: what a spawn resets and keeps, where it places the body, the view
// angle services, and what a disconnect detaches.
#include <cmath>
#include <cstring>

#include "client_fixture.h"
#include "core/math.h"
#include "game/shared/bg_rules.h"
#include "game/world/g_entity_handlers.h"
#include "game_shared/move_world.h"

namespace {

class ClientLifecycle : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    world_.AddFloor(0.0f);
    world_.Install();
  }
  void TearDown() override {
    MoveWorld::Uninstall();
    ClientFixture::TearDown();
  }
  void Spawn(int32_t n, float x, float y, float z, float yaw) {
    const float origin[3] = {x, y, z};
    const float angles[3] = {0.0f, yaw, 0.0f};
    Client(n).session.sessionState = SESS_PLAYING;
    G_ClientSpawn(&g_entities[n], origin, angles);
  }
  MoveWorld world_;
};

TEST_F(ClientLifecycle, BeginConnectsWithTheLobbyTeam) {
  Admit(0, "\\name\\a");
  Begin(0);
  EXPECT_EQ(Client(0).session.connectState, CON_CONNECTED);
  EXPECT_EQ(Client(0).playerState.moveType, MOVE_SPECTATE);
  EXPECT_EQ(Client(0).session.netInfo.team, 0);  // no lobby team for this slot
  EXPECT_EQ(g_clientAnimInfo[0].team, 0);
}

TEST_F(ClientLifecycle, SpawnResetsThePlayerAndKeepsTheSession) {
  Admit(0, "\\name\\a");
  Begin(0);
  Client(0).session.score = 7;
  Client(0).session.maxHealth = 100;
  Client(0).frame.damageTime = 1234;
  Spawn(0, 100.0f, 200.0f, 0.0f, 90.0f);
  const GameClient& c = Client(0);
  EXPECT_EQ(c.session.score, 7);
  EXPECT_EQ(PS_Word(&c.playerState, PS_SPAWN_COUNT_OFFSET), 1);
  EXPECT_EQ(PS_Word(&c.playerState, PS_MAX_HEALTH_OFFSET), 100);
  EXPECT_EQ(c.frame.damageTime, 0);
  EXPECT_EQ(c.frame.followedClient, -1);
  EXPECT_EQ(c.playerState.entityNumber, 0);
  EXPECT_EQ(c.playerState.eyeHeightGoal, BG_GetStandingViewHeight());
  EXPECT_NEAR(c.playerState.position[0], 100.0f, 0.01f);
  EXPECT_NEAR(c.playerState.position[1], 200.0f, 0.01f);
  EXPECT_NEAR(c.playerState.viewAngles[1], 90.0f, 0.01f);
  EXPECT_EQ(g_entities[0].handlerRow == ENT_HANDLER_PLAYER || g_entities[0].handlerRow == ENT_HANDLER_PLAYER_NO_DIE ||
                g_entities[0].handlerRow == ENT_HANDLER_PLAYER_NO_CONTROLLER,
            true);
  EXPECT_EQ(g_entities[0].moveClipMask, static_cast<uint32_t>(PLAYER_CLIP_MASK));
  EXPECT_EQ(g_entities[0].world.contents, PLAYER_BODY_CONTENTS);
  EXPECT_FLOAT_EQ(g_entities[0].world.box.halfSize[2], 35.0f);
  EXPECT_FALSE(g_clientSpawning);
  // The client is told it spawned.
  auto commands = Commands(0);
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front(), "j");

  Spawn(0, 0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(PS_Word(&Client(0).playerState, PS_SPAWN_COUNT_OFFSET), 2);
  EXPECT_EQ(Client(0).session.score, 7);
}

TEST_F(ClientLifecycle, ViewAnglesKeepTheCommandDelta) {
  Admit(0, "\\name\\a");
  Begin(0);
  Client(0).session.currentCmd.aimAngles[1] = 16384;  // 90 degrees
  const float angles[3] = {0.0f, 90.0f, 0.0f};
  G_SetPlayerViewAngles(&g_entities[0], angles);
  EXPECT_NEAR(Client(0).playerState.angleOffsets[1], 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(Client(0).playerState.viewAngles[1], 90.0f);
}

TEST_F(ClientLifecycle, ProneViewIsHeldNearTheBody) {
  Admit(0, "\\name\\a");
  Begin(0);
  PlayerState& ps = Client(0).playerState;
  ps.moveFlags |= MOVEF_PRONE;
  ps.proneBodyYaw = 10.0f;
  const float angles[3] = {0.0f, 110.0f, 0.0f};
  G_SetPlayerViewAngles(&g_entities[0], angles);
  EXPECT_NEAR(Math_AngleDiff180(ps.viewAngles[1], 10.0f), 85.0f, 1e-3f);
}

TEST_F(ClientLifecycle, DisconnectDetachesFollowersAndFreesTheSlot) {
  Admit(0, "\\name\\watched");
  Begin(0);
  Admit(1, "\\name\\watcher");
  Begin(1);
  Client(1).frame.followedClient = 0;
  Client(1).session.archiveTime = 500;
  Client(1).playerState.statusFlags |= PSF_FOLLOWING;
  G_ClientDisconnect(0, nullptr);
  EXPECT_EQ(Client(0).session.connectState, CON_DISCONNECTED);
  EXPECT_FALSE(g_entities[0].isLive);
  EXPECT_EQ(g_entities[0].gameClient, &g_clients[0]);
  EXPECT_EQ(Client(0).session.netInfo.name[0], 0);
  EXPECT_EQ(Client(1).frame.followedClient, -1);
  EXPECT_EQ(Client(1).session.archiveTime, 0);
  EXPECT_EQ(Client(1).playerState.entityNumber, 1);
}

TEST_F(ClientLifecycle, ASpawnedPlayerLooksAlongItsOwnView) {
  Admit(0, "\\name\\a");
  Begin(0);
  Admit(1, "\\name\\b");
  Begin(1);
  Spawn(0, 0.0f, 0.0f, 0.0f, 90.0f);  // entity 0 turned, which must not turn anyone else's view
  Spawn(1, 100.0f, 0.0f, 0.0f, 0.0f);
  // The game's own entity transforms, as the running server has them.
  EntitySideCallbacks& row = g_entitySideCallbacks[PMOVE_SIDE_SERVER];
  auto trace = row.trace;
  G_InstallEntitySideCallbacks();
  row.trace = trace;
  float forward[3], right[3], up[3];
  G_GetPlayerViewVectors(&g_entities[1], forward, right, up);
  EXPECT_NEAR(forward[0], 1.0f, 1e-4f);
  EXPECT_NEAR(forward[1], 0.0f, 1e-4f);
}

TEST_F(ClientLifecycle, UnusableEntitySet) {
  Admit(0, "\\name\\a");
  EXPECT_TRUE(G_IsEntityUsable(&Client(0), 300));
  G_DisableEntityUse(&Client(0), 300);
  EXPECT_FALSE(G_IsEntityUsable(&Client(0), 300));
  EXPECT_TRUE(G_IsEntityUsable(&Client(0), 301));
  G_EnableEntityUse(&Client(0), 300);
  EXPECT_TRUE(G_IsEntityUsable(&Client(0), 300));
  // Numbers past the pool are never marked.
  G_DisableEntityUse(&Client(0), 5000);
  EXPECT_TRUE(G_IsEntityUsable(&Client(0), 5000));
}

}  // namespace
