// A player linked to another entity: its position blending onto the link, and the view clamp
// centred on the link direction.
#include "client_fixture.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_tag_link.h"
#include "game_shared/move_world.h"

namespace {

class PlayerLink : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    world_.AddFloor(0.0f);
    world_.Install();
    Admit(0, "\\name\\a");
    Begin(0);
    const float origin[3] = {0, 0, 0};
    const float angles[3] = {0, 0, 0};
    Client(0).session.sessionState = SESS_PLAYING;
    G_ClientSpawn(&g_entities[0], origin, angles);
  }
  void TearDown() override {
    G_EntityUnlinkIfLinked(&g_entities[0]);
    MoveWorld::Uninstall();
    ClientFixture::TearDown();
    G_ClearTagLinks();
  }
  MoveWorld world_;
};

TEST_F(PlayerLink, PositionBlendsOntoTheLink) {
  gentity* parent = G_Spawn();
  const float at[3] = {100, 0, 0};
  G_SetEntityOrigin(parent, at);
  gentity* player = &g_entities[0];
  ASSERT_TRUE(G_EntityLinkToTag(player, parent, 0));
  EXPECT_EQ(Client(0).playerState.moveType, MOVE_LINKED);
  player->tagLink->blend = 1;
  PlayerLinkBlend* b = G_PlayerLinkBlend(player);
  *b = PlayerLinkBlend{};
  b->startTime = static_cast<float>(level.time) * 0.001f;
  b->totalTime = 2.0f;
  b->accelTime = 0.5f;
  b->decelTime = 0.5f;
  const int32_t start = level.time;
  struct Case {
    int32_t ms;
    float x;
  } cases[] = {{0, 0.0f}, {1000, 50.0f}, {2000, 100.0f}, {3000, 100.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    level.time = start + c.ms;
    G_UpdateLinkedPlayer(player);
    EXPECT_NEAR(player->world.origin[0], c.x, 1e-2f);
    EXPECT_NEAR(Client(0).playerState.position[0], c.x, 1e-2f);
  }
  G_EntityUnlinkFromTag(player);
  EXPECT_EQ(Client(0).playerState.moveType, MOVE_NORMAL);
}

TEST_F(PlayerLink, ViewClampCentresOnTheLink) {
  PlayerViewClamp& c = Client(0).frame.viewClamp;
  c.targetTop = -30.0f;
  c.targetBottom = 30.0f;
  c.targetRight = -60.0f;
  c.targetLeft = 20.0f;
  G_ResetPlayerViewClamp(&c);
  const float link[3] = {10.0f, 90.0f, 0.0f};
  G_UpdatePlayerViewClampBlend(&Client(0), link);
  const PlayerState& ps = Client(0).playerState;
  EXPECT_FLOAT_EQ(ps.viewLimitRange[0], 30.0f);
  EXPECT_FLOAT_EQ(ps.viewLimitRange[1], 40.0f);
  EXPECT_FLOAT_EQ(ps.viewLimitCenter[0], 10.0f);
  EXPECT_FLOAT_EQ(ps.viewLimitCenter[1], 70.0f);
}

}  // namespace
