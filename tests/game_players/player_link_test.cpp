// A player linked to another entity: its position blending onto the link, and the view clamp
// centred on the link direction.
#include <bit>
#include <string>

#include "client_fixture.h"
#include "collision_map_writer/cm_map_image.h"
#include "core/hunk.h"
#include "core/math.h"
#include "game/world/g_entity_run.h"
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

// The blend's start point moves on with its start velocity, taken 50 ms ahead of the frame:
// at 100 units/s sideways it is 5 units out at the start, 105 after a second (halfway, so
// 52.5), and the goal alone at the end.
TEST_F(PlayerLink, TheBlendsStartPointMovesOnWithItsVelocity) {
  gentity* parent = G_Spawn();
  const float at[3] = {100, 0, 0};
  G_SetEntityOrigin(parent, at);
  gentity* player = &g_entities[0];
  ASSERT_TRUE(G_EntityLinkToTag(player, parent, 0));
  player->tagLink->blend = 1;
  PlayerLinkBlend* b = G_PlayerLinkBlend(player);
  *b = PlayerLinkBlend{};
  b->startVelocity[1] = 100.0f;
  b->startTime = static_cast<float>(level.time) * 0.001f;
  b->totalTime = 2.0f;
  b->accelTime = 0.5f;
  b->decelTime = 0.5f;
  const int32_t start = level.time;
  const struct {
    int32_t ms;
    float x, y;
  } cases[] = {{0, 0.0f, 5.0f}, {1000, 50.0f, 52.5f}, {2000, 100.0f, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    level.time = start + c.ms;
    G_UpdateLinkedPlayer(player);
    EXPECT_NEAR(player->world.origin[0], c.x, 1e-2f);
    EXPECT_NEAR(player->world.origin[1], c.y, 1e-2f);
  }
  G_EntityUnlinkFromTag(player);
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

// With the link angles kept (option 2) the view clamp is centred on the tag's direction as seen
// from the turned entity the player stands on; without, on the link's own zero angles.
TEST_F(PlayerLink, TheLinkSetUpCentresTheClampRelativeToATurnedGround) {
  gentity* parent = G_Spawn();
  const float parentAngles[3] = {0.0f, 90.0f, 0.0f};
  G_SetEntityAngles(parent, parentAngles);
  gentity* ground = G_Spawn();
  const float groundAngles[3] = {0.0f, 30.0f, 0.0f};
  G_SetEntityAngles(ground, groundAngles);
  gentity* player = &g_entities[0];
  ASSERT_TRUE(G_EntityLinkToTag(player, parent, 0));
  struct Case {
    uint8_t keepAngles;
    int32_t groundEntity;
    float centreYaw;
  } cases[] = {{1, G_EntityNumber(ground), 60.0f}, {1, NoEntityNumber, 90.0f}, {0, G_EntityNumber(ground), 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keepAngles * 10000 + c.groundEntity);
    Client(0).frame.linkOptions[2] = c.keepAngles;
    Client(0).playerState.groundEntity = c.groundEntity;
    G_InitPlayerViewClamp(&Client(0));
    G_PlayerLinkSetup(player);
    EXPECT_NEAR(Client(0).playerState.viewLimitCenter[1], c.centreYaw, 1e-3f);
  }
}

// The parent turned to the angles, the player's view and delta angles set.
void Turn(gentity* parent, float pitch, float yaw) {
  const float angles[3] = {pitch, yaw, 0.0f};
  G_SetEntityAngles(parent, angles);
}

TEST_F(PlayerLink, TheViewFollowsTheTagByTheViewFraction) {
  struct Case {
    const char* what;
    float fraction;
    float viewPitch, viewYaw;
    float parentPitch, parentYaw;
    float pitch, yaw;
  } cases[] = {
      {"a full turn", 1.0f, 30.0f, 0.0f, 0.0f, 90.0f, 30.0f, 90.0f},
      {"half of it", 0.5f, 0.0f, 0.0f, 0.0f, 90.0f, 0.0f, 45.0f},
      {"not at all", 0.0f, 10.0f, 20.0f, 0.0f, 90.0f, 10.0f, 20.0f},
      // The tag pitches about the axis the view looks along: the view only rolls.
      {"a world turn, not a turn of the view", 1.0f, 0.0f, 90.0f, 20.0f, 0.0f, 0.0f, 90.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gentity* parent = G_Spawn();
    gentity* player = &g_entities[0];
    PlayerState& ps = Client(0).playerState;
    ASSERT_TRUE(G_EntityLinkToTag(player, parent, 0));
    Client(0).frame.linkViewFraction = c.fraction;
    Client(0).frame.linkTagQuatValid = 0;
    ps.viewAngles[0] = c.viewPitch;
    ps.viewAngles[1] = c.viewYaw;
    const float delta = ps.angleOffsets[1];
    G_UpdateLinkedPlayer(player);  // the first frame only remembers the tag
    EXPECT_NEAR(ps.viewAngles[1], c.viewYaw, 1e-3f);
    Turn(parent, c.parentPitch, c.parentYaw);
    G_UpdateLinkedPlayer(player);
    EXPECT_NEAR(ps.viewAngles[0], c.pitch, 1e-2f);
    EXPECT_NEAR(ps.viewAngles[1], c.yaw, 1e-2f);
    EXPECT_NEAR(ps.angleOffsets[1] - delta, c.yaw - c.viewYaw, 1e-2f);  // the commands turn along
    G_EntityUnlinkFromTag(player);
    G_ReleaseEntity(parent);
  }
}

// The link angles, read from the player state as the view roll and a controlled entity read
// them.
void LinkAngles(const PlayerState& ps, float* out) {
  for (int32_t i = 0; i < 3; ++i) out[i] = std::bit_cast<float>(ps.linkWords[PLAYER_LINK_ANGLES + i]);
}

// A player linked to a parent that turns: the set-up takes the tag's angles when the link keeps
// them (else none), and each end of frame follows the tag, or turns them as the view turns.
TEST_F(PlayerLink, ALinkedPlayersReferenceAnglesTurnWithTheParent) {
  struct Case {
    const char* what;
    uint8_t keepAngles;
    float fraction;
    float setupYaw;  // the parent faces 30 when linked
    float turnedYaw;  // and 120 a frame later
  } cases[] = {
      {"kept: the tag's angles", 1, 0.0f, 30.0f, 120.0f},
      {"turned with a following view", 0, 1.0f, 0.0f, 90.0f},
      {"turned half with a half-following view", 0, 0.5f, 0.0f, 45.0f},
      {"not turned with a fixed view", 0, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gentity* parent = G_Spawn();
    Turn(parent, 0.0f, 30.0f);
    gentity* player = &g_entities[0];
    PlayerState& ps = Client(0).playerState;
    for (int32_t i = 0; i < 3; ++i) ps.linkWords[PLAYER_LINK_ANGLES + i] = std::bit_cast<int32_t>(7.0f);
    ASSERT_TRUE(G_EntityLinkToTag(player, parent, 0));
    Client(0).frame.linkOptions[2] = c.keepAngles;
    Client(0).frame.linkViewFraction = c.fraction;
    Client(0).frame.linkTagQuatValid = 0;
    G_PlayerLinkSetup(player);
    float angles[3];
    LinkAngles(ps, angles);
    EXPECT_NEAR(angles[0], 0.0f, 1e-3f);
    EXPECT_NEAR(Math_AngleWrap360(angles[1]), c.setupYaw, 1e-3f);
    EXPECT_NEAR(angles[2], 0.0f, 1e-3f);
    G_ClientEndFrame(player);  // the first frame remembers the tag
    Turn(parent, 0.0f, 120.0f);
    G_ClientEndFrame(player);
    LinkAngles(ps, angles);
    EXPECT_NEAR(Math_AngleWrap360(angles[1]), c.turnedYaw, 1e-2f);
    G_EntityUnlinkFromTag(player);
    G_ReleaseEntity(parent);
  }
}

// A locked view's reference is the orientation it looks along.
TEST_F(PlayerLink, ALockedViewsReferenceIsTheTag) {
  gentity* parent = G_Spawn();
  Turn(parent, 10.0f, 120.0f);
  gentity* player = &g_entities[0];
  PlayerState& ps = Client(0).playerState;
  ASSERT_TRUE(G_EntityLinkToTag(player, parent, 0));
  ps.controlFlags |= PLAYER_LINK_VIEW_LOCKED;
  G_ClientEndFrame(player);
  float angles[3];
  LinkAngles(ps, angles);
  EXPECT_NEAR(angles[0], 10.0f, 1e-2f);
  EXPECT_NEAR(Math_AngleWrap360(angles[1]), 120.0f, 1e-2f);
}

TEST_F(PlayerLink, ALockedViewLooksAlongTheTag) {
  gentity* parent = G_Spawn();
  Turn(parent, 10.0f, 120.0f);
  gentity* player = &g_entities[0];
  PlayerState& ps = Client(0).playerState;
  ASSERT_TRUE(G_EntityLinkToTag(player, parent, 0));
  ps.controlFlags |= PLAYER_LINK_VIEW_LOCKED;
  ps.viewAngles[0] = -40.0f;
  ps.viewAngles[1] = 300.0f;
  G_UpdateLinkedPlayer(player);
  EXPECT_NEAR(ps.viewAngles[0], 10.0f, 1e-2f);
  EXPECT_NEAR(Math_AngleWrap360(ps.viewAngles[1]), 120.0f, 1e-2f);
}

TEST_F(PlayerLink, LinkFlagsOnLinkingAndUnlinking) {
  gentity* parent = G_Spawn();
  const float at[3] = {100, 0, 0};
  G_SetEntityOrigin(parent, at);
  gentity* player = &g_entities[0];
  PlayerState& ps = Client(0).playerState;
  // A linked view: the player keeps its place and its movement.
  ps.controlFlags |= PLAYER_LINK_OWN_POSITION | PLAYER_LINK_OWN_POSITION_TAG | PLAYER_LINK_APPLY_OFFSET;
  const float saved[3] = {15.0f, 200.0f, 0.0f};
  Math_Vec3Copy(saved, Client(0).frame.linkSavedViewAngles);
  ps.linkWords[PLAYER_LINK_VIEW_ENTITY] = G_EntityNumber(parent);
  ASSERT_TRUE(G_EntityLinkToTag(player, parent, 0));
  EXPECT_EQ(ps.moveType, MOVE_NORMAL);
  EXPECT_FALSE(ps.controlFlags & PLAYER_LINK_APPLY_OFFSET);
  G_UpdateLinkedPlayer(player);
  EXPECT_FLOAT_EQ(ps.position[0], 0.0f);
  ps.viewAngles[0] = 50.0f;
  G_EntityUnlinkFromTag(player);
  EXPECT_NEAR(ps.viewAngles[0], 15.0f, 1e-3f);
  EXPECT_NEAR(ps.viewAngles[1], 200.0f, 1e-3f);
  EXPECT_EQ(ps.controlFlags & 0xFu, 0u);
  EXPECT_EQ(ps.linkWords[PLAYER_LINK_VIEW_ENTITY], NoEntityNumber);
  // A plain link moves the player and its movement becomes linked, until unlinked.
  ASSERT_TRUE(G_EntityLinkToTag(player, parent, 0));
  EXPECT_EQ(ps.moveType, MOVE_LINKED);
  G_UpdateLinkedPlayer(player);
  EXPECT_FLOAT_EQ(ps.position[0], 100.0f);
  G_EntityUnlinkFromTag(player);
  EXPECT_EQ(ps.moveType, MOVE_NORMAL);
}

// A linked view keeps the player where he is while its reference follows a turning parent;
// when it ends the view is back where it was when it began.
TEST_F(PlayerLink, ALinkedViewEndsWhereItBeganThoughItsParentTurned) {
  gentity* parent = G_Spawn();
  gentity* player = &g_entities[0];
  PlayerState& ps = Client(0).playerState;
  ps.controlFlags |= PLAYER_LINK_OWN_POSITION | PLAYER_LINK_OWN_POSITION_TAG;
  const float saved[3] = {15.0f, 200.0f, 0.0f};
  Math_Vec3Copy(saved, Client(0).frame.linkSavedViewAngles);
  ASSERT_TRUE(G_EntityLinkToTag(player, parent, 0));
  Client(0).frame.linkOptions[2] = 1;
  G_PlayerLinkSetup(player);
  Turn(parent, 20.0f, 70.0f);
  G_UpdateLinkedPlayer(player);
  float angles[3];
  LinkAngles(ps, angles);
  EXPECT_NEAR(angles[1], 70.0f, 1e-2f);
  G_EntityUnlinkFromTag(player);
  EXPECT_NEAR(ps.viewAngles[0], 15.0f, 1e-3f);
  EXPECT_NEAR(ps.viewAngles[1], 200.0f, 1e-3f);
}

// The entity run of a client keeps its movement type in step with its tag link, whatever the
// type was left at since.
TEST_F(PlayerLink, TheEntityRunKeepsTheMovementTypeInStepWithTheLink) {
  gentity* parent = G_Spawn();
  const float at[3] = {100, 0, 0};
  G_SetEntityOrigin(parent, at);
  gentity* player = &g_entities[0];
  GameClient& c = Client(0);
  const struct {
    const char* what;
    bool linked;
    int32_t session;
    uint32_t control;
    int32_t before;
    int32_t after;
  } cases[] = {
      {"linked and alive", true, SESS_PLAYING, 0, MOVE_NORMAL, MOVE_LINKED},
      {"linked and dead", true, SESS_DEAD, 0, MOVE_DEAD, MOVE_DEAD_LINKED},
      {"unlinked, left linked", false, SESS_PLAYING, 0, MOVE_LINKED, MOVE_NORMAL},
      {"unlinked, left dead and linked", false, SESS_DEAD, 0, MOVE_DEAD_LINKED, MOVE_DEAD},
      {"unlinked spectator", false, SESS_PLAYING, 0, MOVE_SPECTATE, MOVE_SPECTATE},
      {"linked but held by its control flag", true, SESS_PLAYING, 1, MOVE_NORMAL, MOVE_NORMAL},
  };
  for (const auto& k : cases) {
    if (k.linked) {
      ASSERT_TRUE(G_EntityLinkToTag(player, parent, 0)) << k.what;
    }
    c.session.sessionState = k.session;
    c.frame.controlFlags = k.control;
    c.playerState.moveType = k.before;
    ++level.frameNum;
    G_RunEntity(player);
    EXPECT_EQ(c.playerState.moveType, k.after) << k.what;
    c.frame.controlFlags = 0;
    c.session.sessionState = SESS_PLAYING;
    G_EntityUnlinkIfLinked(player);
  }
}

TEST_F(PlayerLink, TheStoredOffsetAppliesOnlyWhenAskedFor) {
  gentity* parent = G_Spawn();
  const float at[3] = {100, 0, 0};
  G_SetEntityOrigin(parent, at);
  Turn(parent, 0.0f, 90.0f);
  gentity* player = &g_entities[0];
  PlayerState& ps = Client(0).playerState;
  const float offset[3] = {10, 0, 0};
  const float none[3] = {0, 0, 0};
  ASSERT_TRUE(G_EntityLinkToWithOffset(player, parent, 0, offset, none));
  G_UpdateLinkedPlayer(player);
  EXPECT_NEAR(ps.position[0], 100.0f, 1e-3f);
  EXPECT_NEAR(ps.position[1], 0.0f, 1e-3f);
  ps.controlFlags |= PLAYER_LINK_APPLY_OFFSET;
  G_UpdateLinkedPlayer(player);
  // Ten units along the turned tag's forward.
  EXPECT_NEAR(ps.position[0], 100.0f, 1e-3f);
  EXPECT_NEAR(ps.position[1], 10.0f, 1e-3f);
}

constexpr const char* kWallMap = R"(
name maps/mp/link.d3dbsp
world -1024 -1024 -128 1024 1024 512
material concrete 1 1
box -1024 -1024 -128 1024 1024 0 mat concrete
box 60 -1024 0 70 1024 256 mat concrete
entity classname worldspawn
)";

class PlayerLinkWall : public PlayerLink {
 protected:
  void SetUp() override {
    if (!g_hunk.base) Hunk_Init();
    PlayerLink::SetUp();
    MoveWorld::Uninstall();
    CmsMap map;
    std::string error;
    ASSERT_TRUE(CMS_BuildFromText(kWallMap, &map, &error)) << error;
    image_ = CMS_InstallImage(map);
    G_InstallEntitySideCallbacks();
    gentity* player = &g_entities[0];
    const float origin[3] = {0, 0, 1};
    G_SetEntityOrigin(player, origin);
    SV_LinkWorldEntity(&player->world);
  }
  void TearDown() override {
    PlayerLink::TearDown();
    image_.reset();
  }
  CmsImageHandle image_;
};

TEST_F(PlayerLinkWall, ACarriedBodyStopsAtTheWall) {
  gentity* parent = G_Spawn();
  const float at[3] = {200, 0, 1};
  G_SetEntityOrigin(parent, at);
  gentity* player = &g_entities[0];
  ASSERT_TRUE(G_EntityLinkToTag(player, parent, 0));
  Client(0).frame.linkOptions[1] = 1;
  G_UpdateLinkedPlayer(player);
  // The box (half width 15) ends against the wall at x = 60.
  EXPECT_NEAR(Client(0).playerState.position[0], 45.0f, 0.5f);
  Client(0).frame.linkOptions[1] = 0;
  G_UpdateLinkedPlayer(player);
  EXPECT_NEAR(Client(0).playerState.position[0], 200.0f, 1e-3f);
}

}  // namespace
