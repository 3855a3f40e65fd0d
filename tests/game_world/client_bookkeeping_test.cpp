// Per-frame client bookkeeping: the position history over frames that a platform moves, the
// objectives each client may see, the enemy-sighting notifies and the local clients' ping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/players/p_game_client.h"
#include "game/world/g_client_bookkeeping.h"
#include "game_frame_fixture.h"
#include "server/sv_local.h"

namespace {

// Runs single steps of the server frame by hand: a test binds a few entities to client records,
// fills the globals the step reads (level, svs, g_clients), calls the step and reads the result
// back from the same records. Those tables outlive a test, so they are zeroed before and after
// each one. The position-history tests drive time through Frame, the objective tests read the
// copies held inside each player state, and the sighting and ping tests use a derived fixture with
// four ready players.
class ClientBookkeeping : public GameFrameFixture {
 protected:
  void SetUp() override {
    GameFrameFixture::SetUp();
    // Zeroing leaves followedClient at 0, which is a real client number and not "nobody"; a test
    // that needs a spectator flying free has to write -1 itself.
    std::memset(static_cast<void*>(g_clients), 0, sizeof(g_clients));
    std::memset(static_cast<void*>(&svs), 0, sizeof(svs));
    level.clients = g_clients;
    level.maxClients = GAME_CLIENT_COUNT;
  }
  void TearDown() override {
    std::memset(static_cast<void*>(g_clients), 0, sizeof(g_clients));
    std::memset(static_cast<void*>(&svs), 0, sizeof(svs));
    GameFrameFixture::TearDown();
  }
  // Binds entity n to client record n and marks it connected. The client record is not cleared
  // here, so a team written earlier survives; the entity is returned so that callers can set the
  // session through it.
  static gentity* Player(int32_t n) {
    gentity* ent = &g_entities[n];
    G_InitEntityState(ent);
    ent->gameClient = &g_clients[n];
    g_clients[n].session.connectState = CON_CONNECTED;
    return ent;
  }
  // A frame's bookkeeping: the record before the entities run, the platform's push, the deltas.
  static void Frame(int32_t time, gentity* ent, float push) {
    level.time = time;
    // The push has to fall between the two history calls. Movement made before the record belongs
    // to the starting position, and only what changes between record and deltas counts as the
    // platform's.
    G_RecordPositionHistory();
    ent->gameClient->playerState.position[0] += push;
    G_UpdatePositionHistoryDeltas();
  }
};

TEST_F(ClientBookkeeping, AShotFromTheRecentPastIsCorrectedByWhatThePlatformMoved) {
  gentity* rider = Player(0);
  // Eight quiet frames fill the ring, then the platform carries the rider 5 units per frame.
  int32_t t = 1000;
  for (int32_t i = 0; i < 8; ++i, t += 50) Frame(t, rider, 0.0f);
  for (int32_t i = 0; i < 2; ++i, t += 50) Frame(t, rider, 5.0f);
  // Ten frames ran from 1000 to 1450 and left t at 1500, so t - 50 names the last frame.
  level.time = t - 50;
  float offset[3], yaw;
  // The pushes came in the frames at 1400 and 1450. A shot from 1350 predates both, so the
  // correction is -(5 + 5) = -10 along x, back to where the rider stood.
  G_GetPositionHistoryOffset(rider, level.time - 100, offset, &yaw);
  EXPECT_FLOAT_EQ(offset[0], -10.0f);
  EXPECT_FLOAT_EQ(offset[1], 0.0f);
  EXPECT_FLOAT_EQ(yaw, 0.0f);
  // 1375 lies between 1350 (offset -10) and 1400 (offset -5, with just the push of 1450 still
  // ahead), which blends to -7.5.
  G_GetPositionHistoryOffset(rider, level.time - 75, offset, &yaw);
  EXPECT_FLOAT_EQ(offset[0], -7.5f);  // half way between two slots
  G_GetPositionHistoryOffset(rider, level.time, offset, &yaw);
  EXPECT_FLOAT_EQ(offset[0], 0.0f);
}

TEST_F(ClientBookkeeping, AnActorOnTheGroundGetsNoCorrection) {
  gentity* ent = Player(4);
  // Twelve frames, more than the eight that fill the ring, so the lookup three frames back finds a
  // slot this loop wrote.
  for (int32_t t = 0; t < 600; t += 50) Frame(t, ent, 0.0f);
  float offset[3], yaw;
  G_GetPositionHistoryOffset(ent, level.time - 150, offset, &yaw);
  EXPECT_EQ(offset[0], 0.0f);
  EXPECT_EQ(offset[2], 0.0f);
}

// Steps the player takes between game frames (his own movement) are no platform motion: only
// what the frames moved him counts.
TEST_F(ClientBookkeeping, AWalkingPlayerIsCorrectedOnlyForWhatThePlatformMoved) {
  gentity* walker = Player(2);
  float* x = &walker->gameClient->playerState.position[0];
  int32_t t = 2000;
  // He walks 10 * 20 = 200 units himself, while the platform adds 5 in each of the last two
  // frames, at 2400 and 2450.
  for (int32_t i = 0; i < 10; ++i, t += 50) {
    *x += 20.0f;  // his own step before the frame
    Frame(t, walker, i >= 8 ? 5.0f : 0.0f);
  }
  level.time = t - 50;
  float offset[3], yaw;
  G_GetPositionHistoryOffset(walker, level.time - 100, offset, &yaw);
  EXPECT_FLOAT_EQ(offset[0], -10.0f);
  // The frame at 2350 pushed by 0, so going back from 2350 to 2300 adds nothing. If his own steps
  // counted, the two offsets would differ by 20.
  G_GetPositionHistoryOffset(walker, level.time - 150, offset, &yaw);
  EXPECT_FLOAT_EQ(offset[0], -10.0f);
}

TEST_F(ClientBookkeeping, ObjectivesAreCopiedOnlyToTheClientsThatMaySeeThem) {
  Player(0)->gameClient->session.netInfo.team = 1;
  Player(1)->gameClient->session.netInfo.team = 2;
  GameClient& follower = *Player(2)->gameClient;
  follower.session.netInfo.team = 3;
  follower.frame.followedClient = 1;
  follower.session.viewTeam = 2;  // the followed player's team, as its think keeps it
  // Following lends the spectator a team, not a client number: client 2 follows client 1, yet an
  // objective for client 1 alone stays hidden from it. In the mask case 0x5 has bits 0 and 2 set,
  // so client 2 is matched by its own bit.
  struct Case {
    const char* what;
    int32_t kind, audience, inverted;
    bool seen[3];
  } cases[] = {
      {"kind 0: one client", 0, 1, 0, {false, true, false}},
      {"kind 0 inverted: all but one", 0, 1, 1, {true, false, true}},
      {"kind 1 target 0: everyone", 1, 0, 0, {true, true, true}},
      {"kind 1: a team, and the spectator following it", 1, 2, 0, {false, true, true}},
      {"kind 2: a client mask", 2, 0x5, 0, {true, false, true}},
      {"an unknown kind: nobody", 7, 0, 0, {false, false, false}},
  };
  // All cases share slot 5, so the order also checks that old copies go away: client 1 sees the
  // first case and must have lost it in the second.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    level.objectives[5] = {};
    level.objectives[5].state = 2;
    level.objectives[5].audienceKind = c.kind;
    level.objectives[5].audience = c.audience;
    level.objectives[5].playerInverted = c.inverted;
    level.objectives[5].origin[0] = 64.0f;
    G_UpdateClientObjectives();
    for (int32_t n = 0; n < 3; ++n) {
      // The copy sits at a byte offset inside the player state, with one Objective per slot, so it
      // is copied out with memcpy before its members are read.
      const uint8_t* copy = reinterpret_cast<const uint8_t*>(&g_clients[n].playerState) + PS_SUBRECORD_A_OFFSET +
                            5 * sizeof(Objective);
      Objective seen;
      std::memcpy(&seen, copy, sizeof(seen));
      EXPECT_EQ(seen.state != 0, c.seen[n]) << "client " << n;
      if (c.seen[n]) {
        EXPECT_EQ(std::memcmp(&seen, &level.objectives[5], sizeof(seen)), 0);
      }
    }
  }
  // The kept team counts only while the spectator follows someone, client 0 included.
  auto followerSeesTeam2 = [&](int32_t followed) {
    follower.frame.followedClient = followed;
    level.objectives[5] = {};
    level.objectives[5].state = 2;
    level.objectives[5].audienceKind = 1;
    level.objectives[5].audience = 2;
    G_UpdateClientObjectives();
    int32_t state;
    // Takes the first four bytes of the copy as the state, which holds only while state is the
    // first member of Objective.
    std::memcpy(&state, reinterpret_cast<const uint8_t*>(&follower.playerState) + PS_SUBRECORD_A_OFFSET +
                            5 * sizeof(Objective), sizeof(state));
    return state != 0;
  };
  EXPECT_TRUE(followerSeesTeam2(0));
  EXPECT_FALSE(followerSeesTeam2(-1)) << "flying free";
  // An objective that is cleared clears every client's copy.
  level.objectives[5].state = 0;
  G_UpdateClientObjectives();
  int32_t state;
  std::memcpy(&state, reinterpret_cast<const uint8_t*>(&g_clients[1].playerState) + PS_SUBRECORD_A_OFFSET +
                          5 * sizeof(Objective), sizeof(state));
  EXPECT_EQ(state, 0);
}

// A spectator follows another player when its followed client is a client number (0 among
// them); one flying free (-1) is on its own team, the spectators'.
TEST_F(ClientBookkeeping, OnlyASpectatorFollowingAPlayerTakesTheFollowedTeamsObjectives) {
  Player(0)->gameClient->session.netInfo.team = 1;
  GameClient& free = *Player(1)->gameClient;
  free.session.netInfo.team = 3;
  free.frame.followedClient = -1;
  GameClient& follower = *Player(2)->gameClient;
  follower.session.netInfo.team = 3;
  follower.frame.followedClient = 0;
  follower.session.viewTeam = 1;
  // The team 3 row shows that the follower stops counting as a spectator while it follows: it sees
  // team 1's objective and loses that of its own team.
  struct Case {
    int32_t team;
    bool freeSees, followerSees;
  } cases[] = {{3, true, false}, {1, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.team);
    level.objectives[3] = {};
    level.objectives[3].state = 1;
    level.objectives[3].audienceKind = 1;
    level.objectives[3].audience = c.team;
    G_UpdateClientObjectives();
    const auto seen = [](int32_t n) {
      int32_t state;
      std::memcpy(&state, reinterpret_cast<const uint8_t*>(&g_clients[n].playerState) + PS_SUBRECORD_A_OFFSET +
                              3 * sizeof(Objective), sizeof(state));
      return state != 0;
    };
    EXPECT_EQ(seen(1), c.freeSees);
    EXPECT_EQ(seen(2), c.followerSees);
  }
}

// Adds four players and a stand-alone sighting step. Its Frame hides the base class's Frame, which
// takes a time, an entity and a push.
class EnemySighting : public ClientBookkeeping {
 protected:
  void SetUp() override {
    ClientBookkeeping::SetUp();
    Reset();
  }
  // Four active living players: 0 and 1 of team 1, 2 and 3 of team 2.
  static void Reset() {
    svs.clientCount = 4;
    for (int32_t n = 0; n < 4; ++n) {
      // Clearing the record also drops sightedEnemyMask, so each case starts with nobody sighted.
      g_clients[n] = {};
      Player(n)->gameClient->session.netInfo.team = n < 2 ? 1 : 2;
      svs.clients[n].state = CS_ACTIVE;
      // -1 means alive. The zero left by the clearing is not used, since death times are
      // themselves level times.
      g_clients[n].session.deathTime = -1;
    }
  }
  // Stands for the client's last command: bit n of the word says that client n is in sight.
  static void Reports(int32_t n, uint32_t sighted, int32_t time = 5000) {
    svs.clients[n].lastCmd.time = time;
    svs.clients[n].lastCmd.word18 = sighted;
  }
  std::vector<std::string> Frame() {
    // Emptying the log first makes the result hold only the notifies of this one update.
    log().clear();
    G_UpdateEnemySighting();
    return Notifies();
  }
};

TEST_F(EnemySighting, SeenThenHiddenNotifiesSightedThenLost) {
  Reports(0, (1u << 2) | (1u << 1));  // an enemy and a team mate
  EXPECT_EQ(Frame(), std::vector<std::string>{"0 enemy_sighted"});
  EXPECT_EQ(g_clients[0].session.sightedEnemyMask, 1u << 2);
  // The same report again gives no notify: they mark a change of the mask, not its presence.
  EXPECT_EQ(Frame(), std::vector<std::string>{});
  Reports(0, 0);
  EXPECT_EQ(Frame(), std::vector<std::string>{"0 enemy_sighted_lost"});
  EXPECT_EQ(g_clients[0].session.sightedEnemyMask, 0u);
}

TEST_F(EnemySighting, OnlyLivingActivePlayersCount) {
  // The lambdas capture nothing, so they convert to plain function pointers and change the globals
  // directly.
  struct Case {
    const char* what;
    void (*apply)();
    uint32_t expected;
  } cases[] = {
      {"an enemy seen", [] {}, 1u << 2},
      {"the enemy's slot is not active", [] { svs.clients[2].state = CS_CONNECTED; }, 0},
      {"the enemy died after the command", [] { g_clients[2].session.deathTime = 6000; }, 0},
      {"the enemy is a spectator mover", [] { g_clients[2].playerState.moveType = 5; }, 0},
      {"the reporter is dead", [] { g_clients[0].session.deathTime = 5000; }, 0},
      {"free-for-all sees team mates", [] {
         // Client 1 is on team 1, so its bit would be dropped if the reporter were still on that
         // team; on team 0 nobody is filtered out as a mate.
         g_clients[0].session.netInfo.team = 0;
         svs.clients[0].lastCmd.word18 = 1u << 1;
       }, 1u << 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Reports(0, 1u << 2);
    // Applied after Reset and Reports, so that a case can override either the players or the
    // command.
    c.apply();
    Frame();
    EXPECT_EQ(g_clients[0].session.sightedEnemyMask, c.expected);
  }
}

TEST_F(EnemySighting, LocalClientsShowTheLowestPingOfTheRemoteOnes) {
  svs.clients[0].channel.remoteAddress.kind = NA_BOT;
  for (int32_t n = 1; n < 4; ++n) svs.clients[n].channel.remoteAddress.kind = NA_IP;
  svs.clients[0].ping = 0;
  svs.clients[1].ping = 80;
  svs.clients[2].ping = 45;
  svs.clients[3].ping = 10;
  // Client 3 has the lowest remote ping, 10, but is still connecting and must be passed over; that
  // leaves 80 and 45.
  g_clients[3].session.connectState = CON_CONNECTING;
  level.clientOrderCount = 4;
  for (int32_t i = 0; i < 4; ++i) level.clientOrder[i] = i;
  EXPECT_EQ(G_GetLocalClientPing(0), 45);
  // Nobody remote: the client's own ping.
  level.clientOrderCount = 1;
  svs.clients[0].ping = 7;
  EXPECT_EQ(G_GetLocalClientPing(0), 7);
}

}  // namespace
