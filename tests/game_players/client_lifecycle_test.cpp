// Begin, spawn and leave: what a spawn resets and keeps, where it places the body, the view
// angle services, and what a disconnect detaches.
#include <cmath>
#include <cstring>

#include "client_fixture.h"
#include "core/math.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_rules.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/world/g_actor_sounds.h"
#include "game/world/g_corpse_slots.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_marks.h"
#include "game/world/g_level.h"
#include "game/world/g_tag_link.h"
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

// The prone clamp on both sides of the body's yaw and pitch, worked from the body's directions
// (yaw 10, pitch reference 0); a player on a turret is not held.
TEST_F(ClientLifecycle, AProneViewIsHeldOnBothSidesOfTheBodyUnlessOnATurret) {
  Admit(0, "\\name\\a");
  Begin(0);
  PlayerState& ps = Client(0).playerState;
  struct {
    float pitch, yaw;
    bool turret;
    float wantPitch, wantYaw;
  } cases[] = {
      {0.0f, 110.0f, false, 0.0f, 95.0f},    // 100 to the left: 85
      {0.0f, 270.0f, false, 0.0f, 285.0f},   // 100 to the right: 85
      {0.0f, 80.0f, false, 0.0f, 80.0f},     // 70: free
      {60.0f, 10.0f, false, 45.0f, 10.0f},   // pitched down past 45
      {-60.0f, 10.0f, false, -45.0f, 10.0f}, // pitched up past 45
      {30.0f, 10.0f, false, 30.0f, 10.0f},
      {60.0f, 110.0f, true, 60.0f, 110.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pitch << " " << c.yaw << (c.turret ? " turret" : ""));
    ps.moveFlags |= MOVEF_PRONE;
    ps.proneBodyYaw = 10.0f;
    ps.proneBodyPitch = 0.0f;
    ps.entityFlags = c.turret ? (PS_EFLAG_TURRET_MODES & 0x800u) : 0u;
    const float angles[3] = {c.pitch, c.yaw, 0.0f};
    G_SetPlayerViewAngles(&g_entities[0], angles);
    EXPECT_NEAR(ps.viewAngles[0], c.wantPitch, 1e-3f);
    EXPECT_NEAR(ps.viewAngles[1], c.wantYaw, 1e-3f);
    EXPECT_NEAR(g_entities[0].world.angles[1], c.wantYaw, 1e-3f);
  }
}

// A spawn takes the client's last command from the server without the two buttons that
// would act at once, flips the teleport bit so clients snap the body, and keeps only the listed
// entity flag bits.
TEST_F(ClientLifecycle, SpawnTakesTheLastCommandWithoutItsActingButtonsAndFlipsTheTeleportBit) {
  Admit(0, "\\name\\a");
  Begin(0);
  svs.clients[0].lastCmd.buttonBits = 0x301u;
  for (uint32_t teleport : {0u, EF_TELEPORT}) {
    SCOPED_TRACE(teleport);
    Client(0).playerState.entityFlags = 0x10000080u | 0x40u | teleport;
    Spawn(0, 0.0f, 0.0f, 0.0f, 0.0f);
    const GameClient& c = Client(0);
    EXPECT_EQ(c.session.currentCmd.buttonBits & 0x300u, 0u);
    EXPECT_EQ(c.session.currentCmd.buttonBits & 1u, 1u);
    EXPECT_EQ(c.frame.heldButtons & 0x300u, 0u);
    EXPECT_EQ(c.playerState.entityFlags & 0x10000080u, 0x10000080u);
    EXPECT_EQ(c.playerState.entityFlags & 0x40u, 0u);
    EXPECT_EQ(c.playerState.entityFlags & EF_TELEPORT, teleport ^ EF_TELEPORT);
  }
}

// A teleport puts the body one unit above the point, snaps the entity there and flips the
// teleport bit only when asked.
TEST_F(ClientLifecycle, ATeleportStandsTheBodyAUnitAboveThePoint) {
  Admit(0, "\\name\\a");
  Begin(0);
  Spawn(0, 0.0f, 0.0f, 0.0f, 0.0f);
  PlayerState& ps = Client(0).playerState;
  const uint32_t before = ps.entityFlags & EF_TELEPORT;
  const float point[3] = {64.0f, -32.0f, 100.0f};
  G_SetPlayerOrigin(&g_entities[0], point, false);
  EXPECT_FLOAT_EQ(ps.position[2], 101.0f);
  EXPECT_FLOAT_EQ(g_entities[0].world.origin[0], 64.0f);
  EXPECT_FLOAT_EQ(g_entities[0].world.origin[2], 101.0f);
  EXPECT_EQ(ps.entityFlags & EF_TELEPORT, before);
  G_SetPlayerOrigin(&g_entities[0], point, true);
  EXPECT_EQ(ps.entityFlags & EF_TELEPORT, before ^ EF_TELEPORT);
  EXPECT_EQ(g_entities[0].entityState.stateFlags & EF_TELEPORT, before ^ EF_TELEPORT);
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

// The marks a client was given and the sounds queued for it leave with it: the next client
// in its slot starts without them, even when the marks of the others are rebuilt.
TEST_F(ClientLifecycle, ANewClientInALeftSlotInheritsNoMarksOrSounds) {
  Admit(0, "\\name\\leaver");
  Begin(0);
  Admit(1, "\\name\\stayer");
  Begin(1);
  gentity* crate = G_Spawn();
  G_SetEntityMarks(crate, 0x3u, 4, true);
  const int32_t set = G_GetEntityMarkSet(crate);
  ASSERT_GE(set, 0);
  ASSERT_EQ(G_GetMarkValue(G_PlayerMarkBits(&Client(0).playerState), set), 5);
  G_QueueActorSound(&g_entities[0], 0, 300, nullptr, 5000, 0, false);
  G_QueueActorSound(&g_entities[0], 0, 301, nullptr, 5000, 0, false);
  ASSERT_EQ(g_actorSoundQueues[0].count, 2);

  G_ClientDisconnect(0, nullptr);
  EXPECT_EQ(g_actorSoundQueues[0].count, 0);
  Admit(0, "\\name\\newcomer");
  Begin(0);
  Spawn(0, 0.0f, 0.0f, 0.0f, 0.0f);
  // Another entity's marks rebuild every connected client's bits.
  gentity* door = G_Spawn();
  G_SetEntityMarks(door, 0x2u, 1, false);
  const uint8_t* bits = G_PlayerMarkBits(&Client(0).playerState);
  for (int32_t k = 0; k < LEVEL_MARK_SETS; ++k) {
    EXPECT_EQ(G_GetMarkValue(bits, k), 0) << k;
    EXPECT_FALSE(G_GetMarkFlag(bits, k)) << k;
  }
  const int32_t crateSet = G_GetEntityMarkSet(crate);
  ASSERT_GE(crateSet, 0);
  EXPECT_EQ(level.entityMarkSets[crateSet].clientMask, 0x2u);
  EXPECT_EQ(G_GetMarkValue(G_PlayerMarkBits(&Client(1).playerState), crateSet), 5);
  EXPECT_EQ(g_actorSoundQueues[0].count, 0);
  G_ClearActorSoundQueues();
}

// A spawn gives the player the marks it has (the record is cleared first) and keeps the mask
// group of its own body.
TEST_F(ClientLifecycle, SpawnKeepsTheMarksAndTheBodysOwnGroup) {
  Admit(0, "\\name\\a");
  Begin(0);
  Admit(1, "\\name\\b");
  Begin(1);
  gentity* crate = G_Spawn();
  G_SetEntityMarks(crate, 0x1u, 2, false);
  // The body's group differs from the crate's, so its index is not 0.
  G_SetEntityMarks(&g_entities[0], 0x2u, 6, true);
  const int32_t bodySet = G_GetEntityMarkSet(&g_entities[0]);
  ASSERT_GT(bodySet, 0);
  Spawn(0, 0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(G_GetMarkValue(G_PlayerMarkBits(&Client(0).playerState), G_GetEntityMarkSet(crate)), 3);
  EXPECT_EQ(G_GetEntityMarkSet(&g_entities[0]), bodySet);
  EXPECT_EQ(G_GetMarkValue(G_PlayerMarkBits(&Client(1).playerState), bodySet), 7);
}

// A spawn's fresh values: the grenade words, the fuse and spread factors and the event time.
TEST_F(ClientLifecycle, SpawnStartsTheGrenadeAndFactorWords) {
  Admit(0, "\\name\\a");
  Begin(0);
  g_entities[0].lastEventTime = 0;
  Spawn(0, 0.0f, 0.0f, 0.0f, 0.0f);
  const PlayerState& ps = Client(0).playerState;
  EXPECT_EQ(ps.returnGrenadeOwner, NoEntityNumber);
  EXPECT_FLOAT_EQ(ps.fuseTimeScale, 1.0f);
  EXPECT_FLOAT_EQ(ps.spreadCap, 1.0f);
  EXPECT_EQ(g_entities[0].lastEventTime, level.time);
}

// A driver who respawns leaves the vehicle he rode: it has no owner any more, while a vehicle
// someone else drives keeps its driver.
TEST_F(ClientLifecycle, ARespawnedDriverNoLongerOwnsHisVehicle) {
  Admit(0, "\\name\\a");
  Begin(0);
  Admit(1, "\\name\\b");
  Begin(1);
  Spawn(0, 0.0f, 0.0f, 0.0f, 0.0f);
  gentity* vehicle = G_Spawn();
  gentity* other = G_Spawn();
  Client(0).playerState.vehicleEnt = G_EntityNumber(vehicle);
  EntHandle_Set(&vehicle->ownerHandle, &g_entities[0]);
  EntHandle_Set(&other->ownerHandle, &g_entities[1]);
  Spawn(0, 0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(EntHandle_Get(&vehicle->ownerHandle), nullptr);
  EXPECT_EQ(Client(0).playerState.vehicleEnt, NoEntityNumber);
  Client(0).playerState.vehicleEnt = G_EntityNumber(other);
  Spawn(0, 0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(EntHandle_Get(&other->ownerHandle), &g_entities[1]);
}

// A player whose latest body clone hangs from a missile's tag has no body contents.
TEST_F(ClientLifecycle, ABodyCloneOnAMissileTakesThePlayersContents) {
  Admit(0, "\\name\\a");
  Begin(0);
  Spawn(0, 0.0f, 0.0f, 0.0f, 0.0f);
  gentity* clone = G_Spawn();
  clone->entityState.kind = ET_PLAYER_CORPSE;
  *BG_EntityWord(&clone->entityState, ES_WORD_CLIENT_NUMBER) = 0;
  gentity* missile = G_Spawn();
  missile->entityState.kind = ET_MISSILE;
  TagLink link{};
  link.parent = missile;
  g_playerCorpseSlots[3].entityNumber = G_EntityNumber(clone);
  PS_SetWord(&Client(0).playerState, PS_BODY_CLONE_SLOT_OFFSET, 3);
  struct {
    const char* what;
    bool linked;
    int32_t parentKind;
    int32_t contents;
  } cases[] = {
      {"clone free", false, ET_MISSILE, PLAYER_BODY_CONTENTS},
      {"clone on a missile", true, ET_MISSILE, 0},
      {"clone on a mover", true, ET_SCRIPTMOVER, PLAYER_BODY_CONTENTS},
  };
  for (const auto& c : cases) {
    clone->tagLink = c.linked ? &link : nullptr;
    missile->entityState.kind = c.parentKind;
    G_SetClientContents(&g_entities[0]);
    EXPECT_EQ(g_entities[0].world.contents, c.contents) << c.what;
  }
  clone->tagLink = nullptr;
  g_playerCorpseSlots[3] = {};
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
