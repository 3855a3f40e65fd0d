// One user command of a client and the end of its frame: command times, spectator flight,
// the buttons of intermission, damage feedback, compass entries and the inactivity timer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "ai/bots/ai_state.h"
#include "client_fixture.h"
#include "core/dvar.h"
#include "game/shared/bg_events.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/world/g_antilag.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_tag_link.h"
#include "game/world/items/g_hudelem.h"
#include "net/delta_player.h"
#include "net/msg.h"
#include "game_shared/move_world.h"
#include "server/sv_past_positions.h"
#include "server/sv_stats.h"
#include "server/sv_world.h"
#include "vehicles/veh_instance.h"

namespace {

class ClientThink : public ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    world_.AddFloor(0.0f);
    world_.Install();
    Admit(0, "\\name\\a");
    Begin(0);
  }
  void TearDown() override {
    MoveWorld::Uninstall();
    ClientFixture::TearDown();
  }
  UserCmd Command(int32_t time, int8_t forward, uint32_t buttons = 0) {
    UserCmd cmd{};
    cmd.time = time;
    cmd.moveForward = forward;
    cmd.buttonBits = buttons;
    return cmd;
  }
  void PlayAt(int32_t n, float x, float y) {
    const float origin[3] = {x, y, 0.0f};
    const float angles[3] = {0.0f, 0.0f, 0.0f};
    Client(n).session.sessionState = SESS_PLAYING;
    G_ClientSpawn(&g_entities[n], origin, angles);
  }
  MoveWorld world_;
};

TEST_F(ClientThink, SpectatorFliesFreely) {
  PlayerState& ps = Client(0).playerState;
  ps.lastCommandTime = level.time - 50;
  const float before = ps.position[0];
  UserCmd cmd = Command(level.time, 127);
  G_ClientThink(0, &cmd);
  EXPECT_GT(ps.position[0], before + 5.0f);
  EXPECT_EQ(ps.lastCommandTime, level.time);
  EXPECT_EQ(ps.moveType, MOVE_SPECTATE);
  EXPECT_FALSE(g_entities[0].world.linked);
}

TEST_F(ClientThink, AViewLinkedPlayerFacesTheWayItsLinkFaces) {
  PlayAt(0, 0.0f, 0.0f);
  PlayerState& ps = Client(0).playerState;
  gentity* link = G_Spawn();
  link->world.angles[1] = 123.0f;
  ps.statusFlags |= PSF_VIEW_LINKED;
  PS_SetWord(&ps, PS_VIEW_LINK_ENTITY_OFFSET, G_EntityNumber(link));
  ps.viewAngles[1] = 40.0f;
  level.time += 50;
  UserCmd cmd = Command(level.time, 0);
  G_ClientThink(0, &cmd);
  EXPECT_FLOAT_EQ(g_entities[0].world.angles[1], 123.0f);
  // Without the link the body turns with the view again.
  ps.statusFlags &= ~PSF_VIEW_LINKED;
  level.time += 50;
  cmd = Command(level.time, 0);
  G_ClientThink(0, &cmd);
  EXPECT_NEAR(g_entities[0].world.angles[1], ps.viewAngles[1], 0.01f);
  EXPECT_GT(std::fabs(g_entities[0].world.angles[1] - 123.0f), 1.0f);
}

TEST_F(ClientThink, CommandTimesAreClampedAndRepeatsDropped) {
  PlayerState& ps = Client(0).playerState;
  ps.lastCommandTime = level.time - 50;
  UserCmd future = Command(level.time + 5000, 127);
  G_ClientThink(0, &future);
  EXPECT_EQ(ps.lastCommandTime, level.time);
  const float x = ps.position[0];
  UserCmd again = Command(level.time, 127);
  G_ClientThink(0, &again);
  EXPECT_FLOAT_EQ(ps.position[0], x);
}

TEST_F(ClientThink, LongGapsMoveAsTwoHundredMilliseconds) {
  PlayerState& ps = Client(0).playerState;
  ps.lastCommandTime = level.time - 200;
  UserCmd cmd = Command(level.time, 127);
  G_ClientThink(0, &cmd);
  const float step200 = ps.position[0];
  ps.position[0] = 0.0f;
  ps.velocity[0] = ps.velocity[1] = ps.velocity[2] = 0.0f;
  level.time += 5000;
  ps.lastCommandTime = level.time - 5000;
  cmd = Command(level.time, 127);
  G_ClientThink(0, &cmd);
  EXPECT_NEAR(ps.position[0], step200, 1.0f);
}

TEST_F(ClientThink, NotConnectedClientsAreIgnored) {
  Admit(1, "\\name\\b");  // connecting, not begun
  PlayerState& ps = Client(1).playerState;
  ps.lastCommandTime = level.time - 50;
  UserCmd cmd = Command(level.time, 127);
  G_ClientThink(1, &cmd);
  EXPECT_EQ(ps.lastCommandTime, level.time - 50);
}

TEST_F(ClientThink, IntermissionCollectsButtons) {
  Client(0).session.sessionState = SESS_INTERMISSION;
  Client(0).playerState.lastCommandTime = level.time - 50;
  UserCmd cmd = Command(level.time, 0, 0x1);
  G_ClientThink(0, &cmd);
  EXPECT_EQ(Client(0).frame.frameNewButtons, 0x1u);
  G_ClientEndFrame(&g_entities[0]);
  EXPECT_EQ(Client(0).frame.frameNewButtons, 0u);
  EXPECT_EQ(Client(0).playerState.moveType, MOVE_FROZEN);
}

TEST_F(ClientThink, PlayerWalksOnTheFloor) {
  PlayAt(0, 0.0f, 0.0f);
  PlayerState& ps = Client(0).playerState;
  for (int32_t i = 0; i < 10; ++i) {
    level.time += 50;
    UserCmd cmd = Command(level.time, 127);
    G_ClientThink(0, &cmd);
  }
  EXPECT_GT(ps.position[0], 50.0f);
  EXPECT_NEAR(ps.position[2], 0.0f, 0.5f);
  EXPECT_TRUE(g_entities[0].world.linked);
  EXPECT_NEAR(g_entities[0].world.origin[0], ps.position[0], 0.01f);
}

// The server reads commands from packets between frames, when the frame has cleared the
// thread's shared-rules context: a playing player's command still moves it, and the thread is
// left as it was found.
TEST_F(ClientThink, APlayersCommandBetweenFramesRunsWithTheLevelsContext) {
  PlayAt(0, 0.0f, 0.0f);
  BgContext* fixtureContext = BG_GetContext();
  BG_SetContext(nullptr);
  for (int32_t i = 0; i < 4; ++i) {
    level.time += 50;
    UserCmd cmd = Command(level.time, 127);
    G_ClientThink(0, &cmd);
  }
  EXPECT_EQ(BG_GetContext(), nullptr);
  BG_SetContext(fixtureContext);
  EXPECT_GT(Client(0).playerState.position[0], 10.0f);
  // Inside a frame the thread's own context stays.
  level.time += 50;
  UserCmd cmd = Command(level.time, 127);
  G_ClientThink(0, &cmd);
  EXPECT_EQ(BG_GetContext(), fixtureContext);
}

struct DamageCase {
  int32_t damage;
  int32_t count;
  float kick;
};

TEST_F(ClientThink, DamageFeedbackScalesWithMaximumHealth) {
  // A script's damage may be far beyond any health; the count stays clamped.
  const DamageCase cases[] = {{60, 60, 12.0f}, {200, 127, 25.4f}, {10, 10, 5.0f}, {30000000, 127, 25.4f}};
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.damage);
    PlayAt(0, 0.0f, 0.0f);
    Client(0).session.maxHealth = 100;
    PlayerState& ps = Client(0).playerState;
    PS_SetFloat(&ps, PS_DAMAGE_KICK_SCALE_OFFSET, 1.0f);
    Client(0).frame.frameDamage = c.damage;
    Client(0).frame.frameDamageUndirected = 1;
    G_ClientDamageFeedback(&g_entities[0]);
    EXPECT_EQ(PS_Word(&ps, PS_DAMAGE_COUNT_OFFSET), c.count);
    EXPECT_NEAR(Client(0).frame.damageKickPitch, -c.kick, 1e-4f);
    EXPECT_EQ(PS_Word(&ps, PS_DAMAGE_BLEND_OFFSET), std::min(255, 2 * c.count));
    EXPECT_EQ(Client(0).frame.frameDamage, 0);
    EXPECT_EQ(Client(0).frame.damageTime, level.time - 20);
  }
}

// What every client is sent of the player's models: an attachment slot the entity emptied
// names no model and no tag, whatever tag the slot held before; the flag word follows the
// player's weapon mode word.
TEST_F(ClientThink, AnEmptyAttachmentSlotSendsNoTag) {
  PlayAt(0, 0.0f, 0.0f);
  gentity* ent = &g_entities[0];
  ClientNetInfo& net = Client(0).session.netInfo;
  ent->attachModels[2] = 0;
  ent->attachTags[2] = 77;  // left from the model the slot had
  net.attachTags[2] = 77;
  Client(0).playerState.weaponModeBits = 1;
  G_UpdateClientAnimName(ent);
  EXPECT_EQ(net.attachModels[2], 0);
  EXPECT_EQ(net.attachTags[2], 0);
  EXPECT_EQ(net.weaponModeFlag, 1);
  Client(0).playerState.weaponModeBits = 0x4001;
  G_UpdateClientAnimName(ent);
  EXPECT_EQ(net.weaponModeFlag, 0);
}

TEST_F(ClientThink, CompassEntryOfATeamMate) {
  Admit(1, "\\name\\b");
  Begin(1);
  PlayAt(0, 0.0f, 0.0f);
  PlayAt(1, 3000.0f, 1500.0f);
  Client(0).session.netInfo.team = TEAM_AXIS;
  Client(1).session.netInfo.team = TEAM_AXIS;
  // A living body linked into the world is left to the snapshots; the entry is for the others.
  g_entities[1].world.serverFlags |= LINKF_NEVER_SENT;
  const float view[3] = {0.0f, 0.0f, 60.0f};
  int32_t entry = G_ClientPickCompassEntry(&g_entities[0], view, NoEntityNumber);
  ASSERT_NE(entry, 0);
  EXPECT_EQ(entry & 63, 1);
  int32_t dx = ((entry & 0x7FC0) >> 6) - 255;
  int32_t dy = ((entry & 0xFF8000) >> 15) - 255;
  EXPECT_EQ(dx, (1024 + 2) / 4);
  EXPECT_EQ(dy, (512 + 2) / 4);
  Client(1).session.netInfo.team = TEAM_ALLIES;
  EXPECT_EQ(G_ClientPickCompassEntry(&g_entities[0], view, NoEntityNumber), 0);
  // A team given radar sees its enemies too.
  level.teamHasRadar[TEAM_AXIS] = 1;
  EXPECT_EQ(G_ClientPickCompassEntry(&g_entities[0], view, NoEntityNumber) & 63, 1);
  level.teamHasRadar[TEAM_AXIS] = 0;
}

TEST_F(ClientThink, TeamRadarAddsToThePlayersOwn) {
  struct Case {
    uint8_t teamHas, teamBlocked;
    int32_t teamStrength;
    int32_t own, ownBlocked, ownStrength;
    int32_t has, blocked, strength;
  } cases[] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0},
      {1, 0, 0, 0, 0, 0, 1, 0, 0},
      {0, 1, 2, 1, 0, 3, 1, 1, 5},
      {0, 0, -1, 0, 1, 1, 0, 1, 0},
  };
  PlayAt(0, 0.0f, 0.0f);
  GameClient& c = Client(0);
  c.session.netInfo.team = TEAM_ALLIES;
  for (const Case& k : cases) {
    level.teamHasRadar[TEAM_ALLIES] = k.teamHas;
    level.teamRadarBlocked[TEAM_ALLIES] = k.teamBlocked;
    level.teamRadarStrength[TEAM_ALLIES] = k.teamStrength;
    // The other team's radar is not this player's.
    level.teamHasRadar[TEAM_AXIS] = 1;
    c.session.hasRadar = k.own;
    c.session.isRadarBlocked = k.ownBlocked;
    c.session.radarStrength = k.ownStrength;
    G_ClientEndFrame(&g_entities[0]);
    EXPECT_EQ(PS_Word(&c.playerState, PS_HAS_RADAR_OFFSET), k.has);
    EXPECT_EQ(PS_Word(&c.playerState, PS_RADAR_BLOCKED_OFFSET), k.blocked);
    EXPECT_EQ(PS_Word(&c.playerState, PS_RADAR_STRENGTH_OFFSET), k.strength);
  }
  std::memset(level.teamHasRadar, 0, sizeof(level.teamHasRadar));
  std::memset(level.teamRadarBlocked, 0, sizeof(level.teamRadarBlocked));
  std::memset(level.teamRadarStrength, 0, sizeof(level.teamRadarStrength));
}

// The player state a snapshot carries, as the client reads it back from the delta.
PlayerState AsTheClientSeesIt(const PlayerState& ps) {
  std::vector<uint8_t> buffer(32768);
  NetMsg msg;
  Msg_Init(&msg, buffer.data(), static_cast<int32_t>(buffer.size()));
  DeltaWriteContext context{};
  Msg_WritePlayerStateDelta(&context, &msg, level.time, nullptr, &ps);
  NetMsg reader{};
  Msg_InitReadOnly(&reader, buffer.data(), msg.curSize);
  Msg_ResetReadPosition(&reader);
  PlayerState received{};
  Msg_ReadPlayerStateDelta(&reader, level.time, nullptr, &received, true, nullptr);
  EXPECT_FALSE(msg.overflowed || reader.overflowed);
  return received;
}

// What the end of frame settles for the snapshot reaches the client whole: health (also past
// 255 and below 0), the radar flag a script set to 2, and the damage feedback.
TEST_F(ClientThink, WhatTheEndOfFrameSettlesReachesTheClient) {
  PlayAt(0, 0.0f, 0.0f);
  GameClient& c = Client(0);
  c.session.maxHealth = 100;
  c.session.hasRadar = 2;
  for (int32_t health : {345, -20}) {
    SCOPED_TRACE(health);
    g_entities[0].health = health;
    c.frame.frameDamage = 30;
    c.frame.frameDamageUndirected = 0;
    const float along[3] = {0.0f, 1.0f, 0.0f};
    std::memcpy(c.frame.frameDamageDir, along, sizeof(along));
    G_ClientEndFrame(&g_entities[0]);
    const PlayerState& ps = c.playerState;
    const PlayerState seen = AsTheClientSeesIt(ps);
    EXPECT_EQ(PS_Word(&seen, PS_HEALTH_OFFSET), health);
    EXPECT_EQ(PS_Word(&seen, PS_HAS_RADAR_OFFSET), 1);
    EXPECT_EQ(PS_Word(&seen, PS_DAMAGE_COUNT_OFFSET), 30);
    EXPECT_EQ(seen.lastDamageYaw, 64);
    for (size_t word : {PS_DAMAGE_EVENT_OFFSET, PS_DAMAGE_PITCH_OFFSET, PS_DAMAGE_BLEND_OFFSET, PS_DAMAGE_FLAGS_OFFSET,
                        PS_PACKED_YAW_OFFSET, PS_SPAWN_COUNT_OFFSET, PS_COMPASS_ENTRY_OFFSET,
                        PS_RADAR_BLOCKED_OFFSET, PS_RADAR_MODE_OFFSET, PS_RADAR_STRENGTH_OFFSET})
      EXPECT_EQ(PS_Word(&seen, word), PS_Word(&ps, word)) << word;
  }
  EXPECT_GT(PS_Word(&c.playerState, PS_DAMAGE_BLEND_OFFSET), 0);
}

// Each word the game keeps for the client goes out with room for the top of its range: a word
// put where the snapshot codes fewer bits, or none, comes back short.
TEST_F(ClientThink, EachPlayerWordReachesTheClientAtTheTopOfItsRange) {
  const struct {
    const char* what;
    size_t at;
    int32_t value;
  } words[] = {
      {"damage event counter", PS_DAMAGE_EVENT_OFFSET, 255},
      {"damage yaw", offsetof(PlayerState, lastDamageYaw), 255},
      {"damage pitch", PS_DAMAGE_PITCH_OFFSET, 255},
      {"damage count", PS_DAMAGE_COUNT_OFFSET, 127},
      {"damage flags", PS_DAMAGE_FLAGS_OFFSET, 1},
      {"damage blend", PS_DAMAGE_BLEND_OFFSET, 255},
      {"packed yaw", PS_PACKED_YAW_OFFSET, 255},
      {"has radar", PS_HAS_RADAR_OFFSET, 1},
      {"health", PS_HEALTH_OFFSET, -123456},
      {"radar blocked", PS_RADAR_BLOCKED_OFFSET, 1},
      {"radar enemy direction", PS_RADAR_ENEMY_DIRECTION_OFFSET, 1},
      {"radar mode", PS_RADAR_MODE_OFFSET, 1},
      {"compass entry", PS_COMPASS_ENTRY_OFFSET, 0x7654321},
      {"spawn count, low 18 bits", PS_SPAWN_COUNT_OFFSET, 0x3FFFF},
      {"location selection", PS_LOCATION_SELECTION_OFFSET, 255},
  };
  for (const auto& w : words) {
    SCOPED_TRACE(w.what);
    PlayerState ps{};
    PS_SetWord(&ps, w.at, w.value);
    const PlayerState seen = AsTheClientSeesIt(ps);
    EXPECT_EQ(PS_Word(&seen, w.at), w.value);
  }
}

struct IdleCase {
  int32_t inactivity;
  bool bot;
  int32_t idleMs;
  bool warned;
  bool dropped;
};

TEST_F(ClientThink, InactivityWarnsThenDrops) {
  const IdleCase cases[] = {
      {0, false, 600000, false, false}, {60, false, 49000, false, false}, {60, false, 51000, true, false},
      {60, false, 61000, true, true},   {60, true, 61000, false, false},
  };
  for (const IdleCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.inactivity) + (c.bot ? " bot " : " ") + std::to_string(c.idleMs));
    Dvar_SetIntByName("g_inactivity", c.inactivity);
    Admit(2, "\\name\\idle", c.bot);
    Begin(2);
    svs.clients[2].serverCmdAcked = svs.clients[2].serverCmdSeq;
    PlayAt(2, 0.0f, 0.0f);
    svs.clients[2].serverCmdAcked = svs.clients[2].serverCmdSeq;
    Client(2).session.currentCmd = Command(level.time, 0);
    const int32_t start = level.time;
    bool warned = false;
    int32_t kept = 1;
    for (int32_t t = 1000; t <= c.idleMs && kept; t += 1000) {
      level.time = start + t;
      kept = G_ClientInactivityTimer(&Client(2));
      for (const std::string& s : Commands(2)) warned = warned || s == "c \"GAME_INACTIVEDROPWARNING\"";
    }
    EXPECT_EQ(warned, c.warned);
    EXPECT_EQ(kept == 0, c.dropped);
    level.time = start;
  }
}

// The warning goes out once in an idle stretch, not again every second until the drop.
TEST_F(ClientThink, TheInactivityWarningIsSentOncePerIdleStretch) {
  Dvar_SetIntByName("g_inactivity", 60);
  PlayAt(0, 0.0f, 0.0f);
  svs.clients[0].serverCmdAcked = svs.clients[0].serverCmdSeq;
  Client(0).session.currentCmd = Command(level.time, 0);
  const int32_t start = level.time;
  int32_t warnings = 0;
  for (int32_t t = 1000; t <= 59000; t += 1000) {
    level.time = start + t;
    ASSERT_EQ(G_ClientInactivityTimer(&Client(0)), 1);
    for (const std::string& text : Commands(0)) warnings += text == "c \"GAME_INACTIVEDROPWARNING\"" ? 1 : 0;
    svs.clients[0].serverCmdAcked = svs.clients[0].serverCmdSeq;
  }
  EXPECT_EQ(warnings, 1);
  level.time = start;
}

// A dead body takes the dead movement type, the tag-linked one while attached to a tag, and
// stops taking damage and being sent.
TEST_F(ClientThink, ADeadPlayerGetsTheDeadMovementTypeAndTheLinkedOneOnATag) {
  PlayAt(0, 0.0f, 0.0f);
  gentity* ent = &g_entities[0];
  gentity* parent = G_Spawn();
  TagLink link{};
  link.parent = parent;
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked);
    Client(0).session.sessionState = SESS_DEAD;
    ent->tagLink = linked ? &link : nullptr;
    G_ClientEndFrame(ent);
    EXPECT_EQ(Client(0).playerState.moveType, linked ? MOVE_DEAD_LINKED : MOVE_DEAD);
    EXPECT_EQ(ent->damageable, 0);
    EXPECT_NE(ent->world.serverFlags & LINKF_NEVER_SENT, 0);
  }
  ent->tagLink = nullptr;
}

// Two living players standing in each other are pushed apart at the end of the frame: the one
// that moves at the eject speed, the one standing still not at all, both for 300 ms.
TEST_F(ClientThink, PlayersStandingInEachOtherArePushedApartByTheirOwnMotion) {
  Admit(1, "\\name\\b");
  Begin(1);
  PlayAt(0, 0.0f, 0.0f);
  PlayAt(1, 10.0f, 0.0f);
  for (int32_t n : {0, 1}) g_entities[n].health = 100;
  PlayerState& still = Client(0).playerState;
  PlayerState& moving = Client(1).playerState;
  still.velocity[0] = still.velocity[1] = 0.0f;
  moving.velocity[0] = 1.0f;
  moving.velocity[1] = 0.0f;
  still.moveTimer = moving.moveTimer = 0;
  still.moveFlags &= ~MOVEF_HARD_LANDING;
  moving.moveFlags &= ~MOVEF_HARD_LANDING;
  G_ClientEndFrame(&g_entities[0]);
  const float speed = std::sqrt(moving.velocity[0] * moving.velocity[0] + moving.velocity[1] * moving.velocity[1]);
  EXPECT_NEAR(speed, 25.0f, 1e-3f);
  EXPECT_GT(moving.velocity[0], 0.0f);  // away from the other
  EXPECT_FLOAT_EQ(still.velocity[0], 0.0f);
  EXPECT_FLOAT_EQ(still.velocity[1], 0.0f);
  EXPECT_EQ(still.moveTimer, 300);
  EXPECT_EQ(moving.moveTimer, 300);
  EXPECT_NE(still.moveFlags & MOVEF_HARD_LANDING, 0u);
  EXPECT_NE(moving.moveFlags & MOVEF_HARD_LANDING, 0u);
}

// A free-flying spectator's view bits: with every team forbidden (teams 0, 1 and 2) neither
// follow bit is shown; otherwise the free-flight bit is.
TEST_F(ClientThink, AFreeFlyingSpectatorWhoMayWatchNoTeamShowsNoFollowBits) {
  for (uint32_t restrictions : {0u, 3u, 7u}) {
    SCOPED_TRACE(restrictions);
    Client(0).session.sessionState = SESS_SPECTATOR;
    Client(0).session.spectateRestrictions = restrictions;
    Client(0).session.forceSpectatorClient = -1;
    Client(0).frame.followedClient = -1;
    Client(0).frame.pendingFollowClient = -1;
    PlayerState& ps = Client(0).playerState;
    ps.statusFlags = (ps.statusFlags & ~PSF_FOLLOWING) | 0x28000u;
    G_ClientEndFrame(&g_entities[0]);
    EXPECT_EQ(ps.statusFlags & 0x20000u, 0u);
    EXPECT_EQ((ps.statusFlags & 0x8000u) != 0, restrictions != 7u);
  }
}

TEST_F(ClientThink, InputRenewsTheIdleTimer) {
  Dvar_SetIntByName("g_inactivity", 2147483647);
  PlayAt(0, 0.0f, 0.0f);
  Client(0).session.currentCmd = Command(level.time, 0, 0x1);
  EXPECT_EQ(G_ClientInactivityTimer(&Client(0)), 1);
  // The whole setting range fits: the drop time saturates instead of wrapping into the past.
  EXPECT_GT(Client(0).frame.idleDropTime, level.time);
}

TEST_F(ClientThink, AShockEndsWithItsDuration) {
  struct Case {
    int32_t startAgo, duration;
    bool shocked;
  } cases[] = {{1000, 500, false}, {1000, 5000, true}, {1000, 1000, true}};  // ends after its last moment
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    PlayAt(0, 0.0f, 0.0f);
    PlayerState& ps = Client(0).playerState;
    level.time += 50;
    ps.moveFlags |= MOVEF_SHOCKED;
    PS_SetWord(&ps, PS_SHOCK_START_OFFSET, level.time - c.startAgo);
    PS_SetWord(&ps, PS_SHOCK_DURATION_OFFSET, c.duration);
    UserCmd cmd = Command(level.time, 0);
    G_ClientThink(0, &cmd);
    EXPECT_EQ((ps.moveFlags & MOVEF_SHOCKED) != 0, c.shocked);
  }
}

TEST_F(ClientThink, TheEndOfFrameSendsPendingStatChanges) {
  for (int32_t state : {SESS_PLAYING, SESS_INTERMISSION}) {
    SCOPED_TRACE(state);
    PlayAt(0, 0.0f, 0.0f);
    Client(0).session.sessionState = state;
    ServerClient& c = svs.clients[0];
    c.statsChangedBits[1] = 0x4;
    c.statsBlock[4 + 10] = 77;
    SV_MarkStatsDirty(0);
    G_ClientEndFrame(&g_entities[0]);
    // The changed byte went out in a run: its change bit is cleared with the pending mark.
    EXPECT_EQ(c.statsDirty, 0);
    EXPECT_EQ(c.statsChangedBits[1], 0);
    // Nothing pending: nothing more is queued.
    const int32_t sent = c.serverCmdSeq;
    G_ClientEndFrame(&g_entities[0]);
    EXPECT_EQ(c.serverCmdSeq, sent);
  }
}

// A grenade held until it blows kills the player as his spawn left him (the spawn flips the
// teleport bit of his state flags); only the entity's damage protections spare him.
TEST_F(ClientThink, GrenadeSuicideEventKillsUnlessProtected) {
  PlayAt(0, 0.0f, 0.0f);
  gentity* ent = &g_entities[0];
  PlayerState& ps = Client(0).playerState;
  ASSERT_EQ(ent->entityState.kind, ET_PLAYER);
  ASSERT_NE(ent->entityState.stateFlags & EF_TELEPORT, 0u);
  struct {
    const char* what;
    uint32_t gameFlags;
    int32_t health;
  } cases[] = {
      {"unprotected", 0u, 0},
      {"no damage", GFL_NO_DAMAGE, 100},
      {"health floor", GFL_HEALTH_FLOOR, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ent->health = 100;
    PS_SetWord(&ps, PS_HEALTH_OFFSET, 100);
    ent->gameFlags = c.gameFlags;
    ps.events.sequence = 10;
    for (int32_t i = 0; i < 4; ++i) ps.events.events[i] = {0, 0};
    ps.events.events[9 & 3] = {102, 0};
    // Already handled: nothing happens again.
    G_ClientEvents(ent, 10);
    EXPECT_EQ(ent->health, 100);
    G_ClientEvents(ent, 9);
    EXPECT_EQ(ent->health, c.health);
    EXPECT_EQ(PS_Word(&ps, PS_HEALTH_OFFSET) == 0, c.health == 0);
  }
  ent->gameFlags = 0;
}

// A landing's pain event hurts by its percent of the maximum health: 30 percent of 100 is 30
// with the falling means of death, and of the four ring slots only the events after the last
// handled one are replayed, each once. The damage reaches the game type's damage callback.
struct PainRecord {
  int32_t calls = 0, damage = 0, meansOfDeath = -1;
};
PainRecord s_pain;
void RecordPlayerDamage(gentity*, gentity*, gentity*, int32_t damage, int32_t, int32_t meansOfDeath, uint32_t, bool,
                        const float*, const float*, int32_t, int32_t) {
  ++s_pain.calls;
  s_pain.damage += damage;
  s_pain.meansOfDeath = meansOfDeath;
}

TEST_F(ClientThink, ALandingPainEventHurtsByItsPercentOnceAndOnlyFourEventsAreReplayed) {
  PlayAt(0, 0.0f, 0.0f);
  gentity* ent = &g_entities[0];
  PlayerState& ps = Client(0).playerState;
  PS_SetWord(&ps, PS_MAX_HEALTH_OFFSET, 100);
  ent->damageable = 1;
  const DamageScriptCalls saved = g_damageScriptCalls;
  g_damageScriptCalls.playerDamage = RecordPlayerDamage;
  s_pain = {};
  ps.events.sequence = 10;
  for (int32_t i = 0; i < 4; ++i) ps.events.events[i] = {0, 0};
  // Slot 1 holds event 9 (and would hold event 5, four behind the newest).
  ps.events.events[9 & 3] = {EV_LANDING_PAIN_FIRST0, 30};
  G_ClientEvents(ent, 3);
  EXPECT_EQ(s_pain.calls, 1);
  EXPECT_EQ(s_pain.damage, 30);
  EXPECT_EQ(s_pain.meansOfDeath, MOD_FALLING);
  s_pain = {};
  ps.events.events[9 & 3] = {EV_LANDING_PAIN_FIRST0, 0};  // no percent: no damage
  G_ClientEvents(ent, 9);
  EXPECT_EQ(s_pain.calls, 0);
  g_damageScriptCalls = saved;
}

// The server time a client's commands were made at: never more than a second behind the level,
// and never put back while it is still ahead of an older stored value before the level time.
TEST_F(ClientThink, TheCommandServerTimeIsHeldWithinASecondAndNeverPutBack) {
  level.time = 10000;
  struct {
    int32_t stored, t, want;
  } cases[] = {
      {0, 5000, 9000},     // far behind: a second behind the level
      {9500, 9200, 9500},  // older than the stored one, before the level time: kept
      {9500, 9800, 9800},
      {9500, 10000, 10000},
      {10200, 10100, 10100},  // at or past the level time it is taken as it is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored << " " << c.t);
    Client(0).frame.commandServerTime = c.stored;
    G_SetClientCommandServerTime(0, c.t);
    EXPECT_EQ(Client(0).frame.commandServerTime, c.want);
  }
}

// A vehicle has reached its goal within 50 units, or when it moves faster than the speed
// threshold away from it.
TEST_F(ClientThink, AVehicleReachesItsGoalWithinFiftyUnitsOrWhenItPassesIt) {
  gentity* goal = G_Spawn();
  const float at[3] = {1000.0f, 0.0f, 0.0f};
  G_SetEntityOrigin(goal, at);
  PlayerState& ps = Client(0).playerState;
  struct {
    float x, moveX;
    int32_t target;
    bool reached;
  } cases[] = {
      {951.0f, 0.0f, 0, true},     // 49 units
      {949.0f, 0.0f, 0, false},    // 51 units
      {900.0f, 3.0f, 0, false},    // towards it
      {1100.0f, 3.0f, 0, true},    // away from it, speed squared 9 > 5
      {1100.0f, 2.0f, 0, false},   // away, speed squared 4
      {1000.0f, 0.0f, 1, false},   // no goal
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.moveX);
    ps.vehicleTargetEnt = c.target ? NoEntityNumber : G_EntityNumber(goal);
    ps.vehicleOrigin[0] = c.x;
    ps.vehicleOrigin[1] = ps.vehicleOrigin[2] = 0.0f;
    ps.vehicleMove[0] = c.moveX;
    ps.vehicleMove[1] = ps.vehicleMove[2] = 0.0f;
    EXPECT_EQ(G_VehicleGoalReached(&ps), c.reached);
  }
}

// A spectator barred from free flight does not move under his commands; one allowed to does.
TEST_F(ClientThink, ASpectatorBarredFromFreeFlightStaysWhereHeIs) {
  for (uint32_t restrictions : {0u, 16u}) {
    SCOPED_TRACE(restrictions);
    Client(0).session.sessionState = SESS_SPECTATOR;
    Client(0).session.spectateRestrictions = restrictions;
    Client(0).frame.followedClient = -1;
    PlayerState& ps = Client(0).playerState;
    ps.statusFlags &= ~PSF_FOLLOWING;
    ps.position[0] = ps.position[1] = 0.0f;
    ps.position[2] = 100.0f;
    ps.velocity[0] = ps.velocity[1] = ps.velocity[2] = 0.0f;
    ps.viewAngles[0] = ps.viewAngles[1] = ps.viewAngles[2] = 0.0f;
    ps.lastCommandTime = level.time - 50;
    for (int32_t i = 0; i < 10; ++i) {
      level.time += 50;
      UserCmd cmd = Command(level.time, 127);
      G_ClientThinkCommand(&g_entities[0], &cmd);
    }
    if (restrictions) EXPECT_NEAR(ps.position[0], 0.0f, 0.01f);
    else EXPECT_GT(ps.position[0], 50.0f);
  }
}

TEST_F(ClientThink, AntilagMovesOthersBackAndRestoresThemExactly) {
  Dvar_DefineInt("sv_archiveClientsPositions", 1, 0, 1, 0, "");
  Dvar_DefineInt("sv_testValue", 400, 0, 400, 0, "");
  Admit(1, "\\name\\b");
  Begin(1);
  Admit(2, "\\name\\c");
  Begin(2);
  PlayAt(0, 0.0f, 0.0f);
  PlayAt(1, 100.0f, 0.0f);
  PlayAt(2, 0.0f, 300.0f);
  Client(2).session.sessionState = SESS_SPECTATOR;  // not playing: never rewound
  SV_ClearClientPositions();
  gentity& target = g_entities[1];
  svs.time = 9500;
  target.entityState.positionTrajectory.base[0] = 50.0f;
  SV_ArchiveClientPositions();
  svs.time = 9900;
  target.entityState.positionTrajectory.base[0] = 100.0f;
  SV_ArchiveClientPositions();
  svs.time = 10000;
  target.entityState.positionTrajectory.base[0] = 200.0f;
  SV_ArchiveClientPositions();
  const float now[3] = {300.25f, 7.5f, 0.125f};
  std::memcpy(target.world.origin, now, sizeof(now));
  const float spectator = g_entities[2].world.origin[1];

  AntilagState state;
  G_AntilagRewind(9950, &state);
  EXPECT_EQ(state.moved[1], 1);
  EXPECT_EQ(state.moved[2], 0);
  EXPECT_NEAR(target.world.origin[0], 150.0f, 1e-3f);
  EXPECT_FLOAT_EQ(g_entities[2].world.origin[1], spectator);
  G_AntilagRestore(&state);
  EXPECT_EQ(std::memcmp(target.world.origin, now, sizeof(now)), 0);
  EXPECT_EQ(state.moved[1], 0);

  // Older than the setting allows: 400 ms before now is used, a quarter of the way from the
  // 9500 position to the 9900 one.
  ASSERT_EQ(level.time, 10000);
  G_AntilagRewind(1000, &state);
  EXPECT_NEAR(target.world.origin[0], 62.5f, 1e-3f);
  G_AntilagRestore(&state);
}

// An agent's shots are traced in the world as it stood at the agent's last command, as a
// client's are at its own.
TEST_F(ClientThink, AnAgentsShotRewindsOthersToItsLastCommand) {
  Dvar_DefineInt("sv_archiveClientsPositions", 1, 0, 1, 0, "");
  Dvar_DefineInt("sv_testValue", 400, 0, 400, 0, "");
  Admit(1, "\\name\\b");
  Begin(1);
  PlayAt(0, 0.0f, 0.0f);
  PlayAt(1, 100.0f, 0.0f);
  SV_ClearClientPositions();
  gentity& target = g_entities[1];
  svs.time = 9900;
  target.entityState.positionTrajectory.base[0] = 100.0f;
  SV_ArchiveClientPositions();
  svs.time = 10000;
  target.entityState.positionTrajectory.base[0] = 200.0f;
  SV_ArchiveClientPositions();
  std::memset(static_cast<void*>(&g_agents[0]), 0, sizeof(Agent));
  gentity& shooter = g_entities[AI_FIRST_AGENT_ENTITY];
  shooter.agentRec = &g_agents[0];
  g_agents[0].lastCmdTime = 9950;
  AntilagState state;
  G_AntilagRewindForEntity(AI_FIRST_AGENT_ENTITY, &state);
  EXPECT_EQ(state.moved[1], 1);
  EXPECT_NEAR(target.world.origin[0], 150.0f, 1e-3f);
  G_AntilagRestore(&state);
  shooter.agentRec = nullptr;
}

// The client predicted its lunge toward the target where it saw it; the server reads the
// target there too and leaves it where it is now.
TEST_F(ClientThink, AMeleeChargeReadsItsTargetWhereTheChargingClientSawIt) {
  Dvar_DefineInt("sv_archiveClientsPositions", 1, 0, 1, 0, "");
  Dvar_DefineInt("sv_testValue", 400, 0, 400, 0, "");
  Admit(1, "\\name\\b");
  Begin(1);
  PlayAt(0, 0.0f, 0.0f);
  PlayAt(1, 100.0f, 0.0f);
  SV_ClearClientPositions();
  gentity& target = g_entities[1];
  svs.time = 9900;
  target.entityState.positionTrajectory.base[0] = 100.0f;
  SV_ArchiveClientPositions();
  svs.time = 10000;
  target.entityState.positionTrajectory.base[0] = 200.0f;
  SV_ArchiveClientPositions();
  const float now[3] = {300.25f, 7.5f, 0.125f};
  std::memcpy(target.world.origin, now, sizeof(now));
  Client(0).frame.commandServerTime = 9950;
  G_InstallEntitySideCallbacks();

  PlayerState& ps = Client(0).playerState;
  ps.chargeTarget = 1;
  PlayerMoveContext pm{};
  pm.player = &ps;
  pm.side = PMOVE_SIDE_SERVER;
  BG_FetchMeleeChargeTarget(&pm);
  EXPECT_NEAR(pm.chargeTargetOrigin[0], 150.0f, 1e-3f);
  EXPECT_EQ(std::memcmp(target.world.origin, now, sizeof(now)), 0);
}

TEST_F(ClientThink, SpectatorFollowsALivePlayer) {
  Admit(1, "\\name\\b");
  Begin(1);
  PlayAt(1, 300.0f, 40.0f);
  Client(1).session.netInfo.team = TEAM_AXIS;
  G_UpdateClientTeamInfo(1);
  svs.clients[0].state = CS_ACTIVE;
  svs.clients[1].state = CS_ACTIVE;
  GameClient& watcher = Client(0);
  ASSERT_EQ(watcher.session.sessionState, SESS_SPECTATOR);
  G_FollowCycle(&g_entities[0], 1);
  EXPECT_EQ(watcher.frame.pendingFollowClient, 1);
  // The request waits for the stream sync, or at most five seconds.
  level.time += 5000;
  G_ClientEndFrame(&g_entities[0]);
  EXPECT_EQ(watcher.frame.followedClient, 1);
  EXPECT_EQ(watcher.frame.pendingFollowClient, -1);
  EXPECT_EQ(watcher.playerState.entityNumber, 1);
  EXPECT_TRUE(watcher.playerState.statusFlags & PSF_FOLLOWING);
  EXPECT_NEAR(watcher.playerState.position[0], 300.0f, 0.01f);
  // Its commands keep the followed player's team, whose objectives and HUD it is shown.
  watcher.session.viewTeam = TEAM_FREE;
  level.time += 50;
  UserCmd cmd = Command(level.time, 0);
  G_ClientThink(0, &cmd);
  EXPECT_EQ(watcher.session.viewTeam, TEAM_AXIS);
  // A team it may not watch sends it back to free flight.
  watcher.session.spectateRestrictions = 1u << TEAM_AXIS;
  G_ClientEndFrame(&g_entities[0]);
  EXPECT_EQ(watcher.frame.followedClient, -1);
  EXPECT_EQ(watcher.playerState.entityNumber, 0);
  EXPECT_FALSE(watcher.playerState.statusFlags & PSF_FOLLOWING);
}

// A spectator the game forces onto a client follows it, unless that client's team is one it may
// not watch: then it flies free.
TEST_F(ClientThink, AForcedViewOfAForbiddenTeamFallsBackToFreeFlight) {
  Admit(1, "\\name\\b");
  Begin(1);
  PlayAt(1, 300.0f, 40.0f);
  Client(1).session.netInfo.team = TEAM_AXIS;
  svs.clients[0].state = CS_ACTIVE;
  svs.clients[1].state = CS_ACTIVE;
  G_ClientEndFrame(&g_entities[1]);  // in the game
  GameClient& watcher = Client(0);
  watcher.session.forceSpectatorClient = 1;
  G_ClientEndFrame(&g_entities[0]);
  EXPECT_EQ(watcher.playerState.entityNumber, 1);
  EXPECT_TRUE(watcher.playerState.statusFlags & PSF_FOLLOWING);
  watcher.session.spectateRestrictions = 1u << TEAM_AXIS;
  G_ClientEndFrame(&g_entities[0]);
  EXPECT_EQ(watcher.playerState.entityNumber, 0);
  EXPECT_FALSE(watcher.playerState.statusFlags & PSF_FOLLOWING);
}

// A follower sees the followed player's view but its own HUD: the elements it may see
// itself, never those only the followed player owns; its own bits 6..10 of the state's last
// word stay.
TEST_F(ClientThink, AFollowerGetsItsOwnHudAndKeepsItsLastWordBits) {
  Admit(1, "\\name\\b");
  Begin(1);
  PlayAt(1, 300.0f, 40.0f);
  svs.clients[0].state = CS_ACTIVE;
  svs.clients[1].state = CS_ACTIVE;
  G_FreeAllHudElems();
  hudelem* everyone = G_AllocHudElem(HUDELEM_ALL_CLIENTS, 0);
  everyone->elem.type = HUD_TEXT;
  everyone->archived = 0;
  hudelem* own = G_AllocHudElem(1, 0);
  own->elem.type = HUD_MATERIAL;
  own->archived = 0;
  hudelem* kept = G_AllocHudElem(HUDELEM_ALL_CLIENTS, 0);  // archived: the followed player's view
  kept->elem.type = HUD_VALUE;
  G_UpdateClientHudElemsFor(&Client(1), 1, 3);  // as the game frame fills them
  ASSERT_EQ(G_PlayerHudCurrent(&Client(1).playerState)[1].type, HUD_MATERIAL);
  const uint32_t followedLast = 0xFFFFF83Fu, followerLast = 0x00000540u;
  std::memcpy(Client(1).playerState.lastBlock, &followedLast, 4);
  GameClient& watcher = Client(0);
  std::memcpy(watcher.playerState.lastBlock, &followerLast, 4);
  G_FollowCycle(&g_entities[0], 1);
  level.time += 5000;
  G_ClientEndFrame(&g_entities[0]);
  ASSERT_EQ(watcher.frame.followedClient, 1);
  const HudElemState* hud = G_PlayerHudCurrent(&watcher.playerState);
  EXPECT_EQ(hud[0].type, HUD_TEXT);
  EXPECT_EQ(hud[1].type, HUD_FREE);
  uint32_t last = 0;
  std::memcpy(&last, watcher.playerState.lastBlock, 4);
  EXPECT_EQ(last, 0xFFFFFD7Fu);  // the followed player's word with the follower's bits 6..10
  EXPECT_EQ(G_PlayerHudArchived(&watcher.playerState)[0].type, HUD_VALUE);
  // Watching a killcam of the past, the archived elements go.
  watcher.session.forceSpectatorClient = 1;
  watcher.session.archiveTime = 500;
  watcher.session.killCamEntity = 1;
  G_ClientEndFrame(&g_entities[0]);
  EXPECT_EQ(G_PlayerHudCurrent(&watcher.playerState)[0].type, HUD_TEXT);
  EXPECT_EQ(G_PlayerHudArchived(&watcher.playerState)[0].type, HUD_FREE);
  G_FreeAllHudElems();
}

// A player driving a vehicle through his player state: every think and every end of frame
// place the vehicle where the state's vehicle fields say; when the vehicle has lost its record
// the player rides no more.
TEST_F(ClientThink, ARidersVehicleFollowsHisStateEachThinkAndEndOfFrame) {
  PlayAt(0, 0.0f, 0.0f);
  PlayerState& ps = Client(0).playerState;
  gentity* vehicle = G_Spawn();
  vehicle->entityState.kind = ET_VEHICLE;
  VehicleInstance& record = g_vehicleInstances[0];
  record = VehicleInstance{};
  record.entity = vehicle;
  record.defIndex = -1;  // no definition: the test moves the vehicle, not the movement code
  vehicle->vehicleInstance = &record;
  ps.vehicleEnt = G_EntityNumber(vehicle);
  ps.vehicleTargetEnt = NoEntityNumber;
  EntHandle_Set(&vehicle->ownerHandle, &g_entities[0]);

  for (int32_t i = 1; i <= 3; ++i) {
    ps.vehicleOrigin[0] = 40.0f * static_cast<float>(i);
    ps.vehicleAngles[1] = 15.0f * static_cast<float>(i);
    level.time += 50;
    UserCmd cmd = Command(level.time, 0);
    G_ClientThink(0, &cmd);
    EXPECT_FLOAT_EQ(vehicle->world.origin[0], ps.vehicleOrigin[0]) << i;
    EXPECT_FLOAT_EQ(vehicle->world.angles[1], ps.vehicleAngles[1]) << i;
    EXPECT_FLOAT_EQ(record.origin[0], ps.vehicleOrigin[0]) << i;
    EXPECT_TRUE(vehicle->world.linked) << i;
  }
  // The same pose again is not placed again (a placement would link it).
  SV_UnlinkWorldEntity(&vehicle->world);
  level.time += 50;
  UserCmd same = Command(level.time, 0);
  G_ClientThink(0, &same);
  EXPECT_FALSE(vehicle->world.linked);

  ps.vehicleOrigin[1] = 25.0f;
  G_ClientEndFrame(&g_entities[0]);
  EXPECT_FLOAT_EQ(vehicle->world.origin[1], 25.0f);
  EXPECT_TRUE(vehicle->world.linked);

  vehicle->vehicleInstance = nullptr;
  record = VehicleInstance{};
  level.time += 50;
  UserCmd last = Command(level.time, 0);
  G_ClientThink(0, &last);
  EXPECT_EQ(ps.vehicleEnt, NoEntityNumber);
  EXPECT_FALSE(EntHandle_IsSet(&vehicle->ownerHandle));
}

// Touches the trigger pass reported, as "trigger <- toucher" entity numbers.
std::vector<std::string> g_touches;
void RecordTouch(gentity* self, gentity* other, int32_t) {
  g_touches.push_back(std::to_string(G_EntityNumber(self)) + " <- " + std::to_string(G_EntityNumber(other)));
}

// A playing player touches the triggers around him; the vehicle he drives through his state
// touches those around it, however far from him.
TEST_F(ClientThink, TriggersAreTouchedByThePlayerAndByTheVehicleHeDrives) {
  PlayAt(0, 0.0f, 0.0f);
  PlayerState& ps = Client(0).playerState;
  const EntityHandler savedRow = g_entityHandlers[ENT_HANDLER_PLAIN];
  g_entityHandlers[ENT_HANDLER_PLAIN].onTouch = RecordTouch;
  g_touches.clear();
  auto trigger = [](float x) {
    gentity* t = G_Spawn();
    t->handlerRow = ENT_HANDLER_PLAIN;
    t->world.contents = 0x8;
    t->world.box.halfSize[0] = t->world.box.halfSize[1] = t->world.box.halfSize[2] = 16.0f;
    t->world.origin[0] = x;
    SV_LinkWorldEntity(&t->world);
    return t;
  };
  gentity* nearPlayer = trigger(10.0f);
  gentity* nearVehicle = trigger(800.0f);
  gentity* vehicle = G_Spawn();
  vehicle->entityState.kind = ET_VEHICLE;
  vehicle->world.origin[0] = 760.0f;
  vehicle->world.box.midPoint[2] = 30.0f;
  vehicle->world.box.halfSize[0] = vehicle->world.box.halfSize[1] = 60.0f;
  vehicle->world.box.halfSize[2] = 30.0f;
  VehicleInstance& record = g_vehicleInstances[0];
  record = VehicleInstance{};
  record.entity = vehicle;
  vehicle->vehicleInstance = &record;
  const std::string player = "0";
  const std::string byPlayer = std::to_string(G_EntityNumber(nearPlayer)) + " <- " + player;
  const std::string byVehicle =
      std::to_string(G_EntityNumber(nearVehicle)) + " <- " + std::to_string(G_EntityNumber(vehicle));

  G_PlayerTouchTriggers(&g_entities[0]);
  EXPECT_EQ(g_touches, std::vector<std::string>{byPlayer});  // the vehicle is not his yet
  g_touches.clear();
  ps.vehicleEnt = G_EntityNumber(vehicle);
  G_PlayerTouchTriggers(&g_entities[0]);
  EXPECT_EQ(g_touches, (std::vector<std::string>{byPlayer, byVehicle}));

  vehicle->vehicleInstance = nullptr;
  record = VehicleInstance{};
  ps.vehicleEnt = NoEntityNumber;
  g_entityHandlers[ENT_HANDLER_PLAIN] = savedRow;
}

// Items are touched within the shared item reach of the player's origin, other triggers by
// the cylinder around his box: side by side, each pair stands at the same place.
TEST_F(ClientThink, ItemsAreTouchedByTheItemReachAndTriggersByTheCylinder) {
  PlayAt(0, 0.0f, 0.0f);
  const EntityHandler savedRow = g_entityHandlers[ENT_HANDLER_PLAIN];
  g_entityHandlers[ENT_HANDLER_PLAIN].onTouch = RecordTouch;
  auto place = [](int32_t kind, float x, float z) {
    gentity* t = G_Spawn();
    t->handlerRow = ENT_HANDLER_PLAIN;
    t->entityState.kind = kind;
    t->world.contents = 0x8;
    t->world.box.halfSize[0] = t->world.box.halfSize[1] = t->world.box.halfSize[2] = 1.0f;
    const float at[3] = {x, 0.0f, z};
    G_SetEntityOrigin(t, at);
    SV_LinkWorldEntity(&t->world);
    return t;
  };
  const struct {
    const char* what;
    float x, z;
    bool itemTouched, triggerTouched;
  } cases[] = {
      {"30 units ahead: beyond the body, within the reach", 30, 0, true, false},
      {"60 units up at the chest: the body, above the reach", 0, 60, false, true},
      {"at the feet: both", 5, 0, true, true},
  };
  for (const auto& c : cases) {
    gentity* item = place(ET_ITEM, c.x, c.z);
    gentity* trigger = place(ET_GENERAL, c.x, c.z);
    g_touches.clear();
    G_PlayerTouchTriggers(&g_entities[0]);
    const std::string byItem = std::to_string(G_EntityNumber(item)) + " <- 0";
    const std::string byTrigger = std::to_string(G_EntityNumber(trigger)) + " <- 0";
    EXPECT_EQ(std::count(g_touches.begin(), g_touches.end(), byItem), c.itemTouched ? 1 : 0) << c.what;
    EXPECT_EQ(std::count(g_touches.begin(), g_touches.end(), byTrigger), c.triggerTouched ? 1 : 0) << c.what;
    for (gentity* e : {item, trigger}) {
      SV_UnlinkWorldEntity(&e->world);
      e->isLive = 0;
    }
  }
  g_entityHandlers[ENT_HANDLER_PLAIN] = savedRow;
}

// The prone body's two pitches are the movement's to keep from one command to the next: the
// think hands them in and stores them back into the animation record; standing fades them out.
TEST_F(ClientThink, TheMovesPronePitchesAreKeptInTheAnimationRecord) {
  PlayAt(0, 0.0f, 0.0f);
  ClientAnimInfo* anim = BG_GetClientAnimInfo(0);
  ASSERT_NE(anim, nullptr);
  anim->proneTorsoPitch = 30.0f;
  anim->proneWaistPitch = -20.0f;
  level.time += 50;
  UserCmd cmd = Command(level.time, 0);
  G_ClientThink(0, &cmd);
  EXPECT_FLOAT_EQ(anim->proneTorsoPitch, 0.0f);
  EXPECT_FLOAT_EQ(anim->proneWaistPitch, 0.0f);
}

// A command that raised events stamps both of the entity's event times.
TEST_F(ClientThink, ACommandWithEventsStampsBothEventTimes) {
  PlayAt(0, 0.0f, 0.0f);
  gentity* ent = &g_entities[0];
  PlayerState& ps = Client(0).playerState;
  // Dropped from a height: the landing is an event.
  ps.position[2] = 200.0f;
  ps.velocity[2] = -300.0f;
  ps.groundEntity = NoEntityNumber;
  ent->serverEventTime = ent->lastEventTime = 0;
  bool raised = false;
  for (int32_t i = 0; i < 40 && !raised; ++i) {
    level.time += 50;
    const int32_t before = ps.events.sequence;
    UserCmd cmd = Command(level.time, 0);
    G_ClientThink(0, &cmd);
    raised = ps.events.sequence != before;
  }
  ASSERT_TRUE(raised);
  EXPECT_EQ(ent->lastEventTime, level.time);
  EXPECT_EQ(ent->serverEventTime, level.time);
}

// Other clients learn of a player's landing only from his entity: the event a command raised
// is in the entity's event ring after the think, once.
TEST_F(ClientThink, ALandingReachesThePlayersEntityEventRing) {
  PlayAt(0, 0.0f, 0.0f);
  gentity* ent = &g_entities[0];
  PlayerState& ps = Client(0).playerState;
  ps.position[2] = 200.0f;
  ps.velocity[2] = -300.0f;
  ps.groundEntity = NoEntityNumber;
  const int32_t ringBefore = ent->entityState.eventSequence;
  int32_t landing = 0;
  for (int32_t i = 0; i < 40 && !landing; ++i) {
    level.time += 50;
    const int32_t before = ps.events.sequence;
    UserCmd cmd = Command(level.time, 0);
    G_ClientThink(0, &cmd);
    if (ps.events.sequence != before) landing = ps.events.events[before & 3].event;
  }
  ASSERT_GE(landing, EV_LANDING_FIRST0);
  ASSERT_LE(landing, EV_LANDING_PAIN_FIRST30);
  EXPECT_EQ(ps.events.copiedSequence, ps.events.sequence);
  EXPECT_EQ(ent->entityState.eventSequence, (ringBefore + 1) & 255);
  EXPECT_EQ(ent->entityState.events[ringBefore & 3].event, landing);
  // The next think and the end of the frame copy nothing twice.
  level.time += 50;
  UserCmd cmd = Command(level.time, 0);
  G_ClientThink(0, &cmd);
  G_ClientEndFrame(ent);
  EXPECT_EQ(ent->entityState.eventSequence, (ringBefore + 1) & 255);
}

// An event queued for the player outside his think (an item he picked up) reaches his entity
// at the end of the frame; one that the server keeps to itself (a reload's ammo) does not.
TEST_F(ClientThink, TheEndOfFrameCopiesThePlayersNewEventsToHisEntity) {
  PlayAt(0, 0.0f, 0.0f);
  gentity* ent = &g_entities[0];
  PlayerState& ps = Client(0).playerState;
  const int32_t ringBefore = ent->entityState.eventSequence;
  BG_QueuePlayerExternalEvent(EV_ITEM_PICKUP, 7, &ps);
  BG_QueuePlayerEvent(EV_RELOAD_ADDAMMO, 0, &ps);
  G_ClientEndFrame(ent);
  EXPECT_EQ(ent->entityState.eventSequence, (ringBefore + 1) & 255);
  EXPECT_EQ(ent->entityState.events[ringBefore & 3].event, EV_ITEM_PICKUP);
  EXPECT_EQ(ent->entityState.events[ringBefore & 3].parameter, 7);
  EXPECT_EQ(ps.events.copiedSequence, ps.events.sequence);
  EXPECT_EQ(ps.externalEvents.copiedSequence, ps.externalEvents.sequence);
}

// Placing a spectator's view starts its state clean: no night vision, no link flags, both
// event rings and the sights' full time cleared.
TEST_F(ClientThink, APlacedSpectatorViewStartsFromACleanState) {
  PlayAt(0, 0.0f, 0.0f);
  PlayerState& ps = Client(0).playerState;
  ps.weaponModeBits |= 0x40u | 0x4000u;
  ps.controlFlags = 0x5u;
  ps.adsFullTime = 1234;
  ps.events.sequence = 3;
  ps.events.events[1] = {7, 8};
  ps.externalEvents.sequence = 2;
  ps.externalEvents.events[0] = {9, 10};
  const float origin[3] = {10, 20, 30}, angles[3] = {0, 90, 0};
  G_SpectatorPlaceView(&g_entities[0], origin, angles);
  EXPECT_EQ(ps.weaponModeBits, 0x4000u);
  EXPECT_EQ(ps.controlFlags, 0u);
  EXPECT_EQ(ps.adsFullTime, 0);
  EXPECT_EQ(ps.events.sequence, 0);
  EXPECT_EQ(ps.events.events[1].event, 0);
  EXPECT_EQ(ps.externalEvents.sequence, 0);
  EXPECT_EQ(ps.externalEvents.events[0].event, 0);
  EXPECT_FLOAT_EQ(ps.position[2], 30.0f);
}

}  // namespace
