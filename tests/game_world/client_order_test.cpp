// The client order and its rank rule, the round-restart reset, and the per-frame action
// notifies of players.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/dvar.h"
#include "game/players/p_game_client.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "game/world/g_client_bookkeeping.h"
#include "game/world/g_client_order.h"
#include "game_frame_fixture.h"

namespace {

// Feeds hand-written client sessions to the ranking and reset code: Client fills one slot of
// g_clients, the call under test runs, and the test reads back level and the sessions. SetUp ties
// level to the global array after the base fixture has run, so each test starts from empty slots.
// The derived fixture ActionNotifies joins entity 2 to client slot 2 and compares the notifies of
// one frame at a time. Its steps share one player state, so their order matters.
class ClientOrder : public GameFrameFixture {
 protected:
  void SetUp() override {
    GameFrameFixture::SetUp();
    // The array is global and outlives a test, so it is zeroed before and after. A zeroed slot
    // does not get into the order: the first rebuild test never fills slots 3, 7 and 8 and expects
    // them absent.
    std::memset(static_cast<void*>(g_clients), 0, sizeof(g_clients));
    level.clients = g_clients;
    level.maxClients = GAME_CLIENT_COUNT;
  }
  void TearDown() override {
    std::memset(static_cast<void*>(g_clients), 0, sizeof(g_clients));
    GameFrameFixture::TearDown();
  }
  // Writes just these four session fields; whatever else the slot holds stays as it was.
  static void Client(int32_t n, int32_t connect, int32_t team, uint16_t score, uint16_t deaths) {
    ClientSession& s = g_clients[n].session;
    s.connectState = connect;
    s.netInfo.team = team;
    s.score = score;
    s.deaths = deaths;
  }
  // Copies only the clientOrderCount entries in use, so stale numbers behind them cannot affect a
  // comparison.
  static std::vector<int32_t> Order() {
    return std::vector<int32_t>(level.clientOrder, level.clientOrder + level.clientOrderCount);
  }
};

TEST_F(ClientOrder, RankComparesConnectingSpectatorsScoreThenDeaths) {
  struct Case {
    const char* what;
    int32_t connectA, teamA;
    uint16_t scoreA, deathsA;
    int32_t connectB, teamB;
    uint16_t scoreB, deathsB;
    int32_t expected;  // a before b: -1
  } cases[] = {
      {"higher score first", CON_CONNECTED, 1, 20, 5, CON_CONNECTED, 2, 10, 0, -1},
      {"equal score: fewer deaths first", CON_CONNECTED, 1, 10, 1, CON_CONNECTED, 1, 10, 4, -1},
      {"equal score and deaths", CON_CONNECTED, 1, 10, 4, CON_CONNECTED, 2, 10, 4, 0},
      {"a connecting client is last even with the best score", CON_CONNECTING, 1, 90, 0, CON_CONNECTED, 1, 0, 9, 1},
      {"both connecting", CON_CONNECTING, 1, 5, 0, CON_CONNECTING, 1, 9, 0, 0},
      {"a spectator follows every player", CON_CONNECTED, 3, 90, 0, CON_CONNECTED, 1, 0, 0, 1},
      {"two spectators keep client-number order", CON_CONNECTED, 3, 0, 0, CON_CONNECTED, 3, 50, 0, -1},
      {"scores compare as unsigned 16-bit", CON_CONNECTED, 1, 0xFFFF, 0, CON_CONNECTED, 1, 1, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Slot numbers are part of the test: two spectators give -1 because 3 is below 7, although
    // slot 7 has the better score of 50. Read as signed, 0xFFFF would be -1 and lose to 1.
    Client(3, c.connectA, c.teamA, c.scoreA, c.deathsA);
    Client(7, c.connectB, c.teamB, c.scoreB, c.deathsB);
    EXPECT_EQ(G_CompareClientRank(3, 7), c.expected);
    // Swapping the arguments must flip the sign, or a sort using this comparison would have no
    // consistent order; a tie stays 0.
    EXPECT_EQ(G_CompareClientRank(7, 3), -c.expected);
  }
}

TEST_F(ClientOrder, RebuildListsConnectedClientsByRank) {
  Client(0, CON_CONNECTED, 1, 10, 3);
  Client(1, CON_CONNECTING, 1, 99, 0);
  Client(2, CON_CONNECTED, 3, 0, 0);
  Client(4, CON_CONNECTED, 2, 30, 1);
  Client(5, CON_CONNECTED, 2, 10, 1);
  Client(6, CON_CONNECTED, 3, 0, 0);
  Client(9, CON_DISCONNECTED, 1, 70, 0);
  G_RebuildClientOrder();
  // Slot 4 leads with 30. Slots 5 and 0 tie at 10, and 5 has 1 death against 3. Spectators 2 and 6
  // follow by number, then the connecting slot 1 despite its 99. The disconnected slot 9 is left
  // out.
  EXPECT_EQ(Order(), (std::vector<int32_t>{4, 5, 0, 2, 6, 1}));
}

TEST_F(ClientOrder, RebuildLooksOnlyBelowTheLevelsMaxClients) {
  Client(0, CON_CONNECTED, 1, 1, 0);
  Client(5, CON_CONNECTED, 1, 9, 0);
  // Slots 0 to 3 remain in range, so slot 5 is not listed even though its score of 9 would put it
  // first.
  level.maxClients = 4;
  G_RebuildClientOrder();
  EXPECT_EQ(Order(), std::vector<int32_t>{0});
}

TEST_F(ClientOrder, RestartResetClearsTheTeamScoresAndReconnectsConnectedClients) {
  Dvar_DefineInt("sv_maxclients", 18, 1, 18, 0, "");
  // Four different non-zero values show which entries the reset touches: 1 and 2 go to zero, 0 and
  // 3 survive.
  level.teamScores[0] = 4;
  level.teamScores[1] = 5;
  level.teamScores[2] = 6;
  level.teamScores[3] = 7;
  level.freeForAll = 1;
  level.clientBits = 0x22;
  Client(0, CON_CONNECTED, 1, 12, 3);
  Client(1, CON_CONNECTING, 1, 8, 0);
  G_ResetClientsForRestart();
  EXPECT_EQ(level.teamScores[0], 4);
  EXPECT_EQ(level.teamScores[1], 0);
  EXPECT_EQ(level.teamScores[2], 0);
  EXPECT_EQ(level.teamScores[3], 7);
  EXPECT_EQ(level.freeForAll, 0);
  EXPECT_EQ(level.clientBits, 0u);
  EXPECT_EQ(g_clients[0].session.score, 0);
  // Only the score is cleared; the deaths carry over the restart.
  EXPECT_EQ(g_clients[0].session.deaths, 3);
  EXPECT_EQ(g_clients[0].session.connectState, CON_CONNECTING);
  // A client that was connecting keeps its score.
  EXPECT_EQ(g_clients[1].session.score, 8);
}

class ActionNotifies : public ClientOrder {
 protected:
  void SetUp() override {
    ClientOrder::SetUp();
    player_ = &g_entities[2];
    G_InitEntityState(player_);
    player_->gameClient = &g_clients[2];
  }
  PlayerState& ps() { return g_clients[2].playerState; }
  std::vector<std::string> Frame() {
    // Emptied first, so the result holds what this single call reported and nothing from earlier
    // steps.
    log().clear();
    G_ClientActionNotifies(player_);
    return Notifies();
  }
  gentity* player_ = nullptr;
};

TEST_F(ActionNotifies, EachActionReportsItsStartAndEndOnce) {
  struct Step {
    const char* what;
    void (*apply)(PlayerState&);
    std::vector<std::string> expected;
  } steps[] = {
      {"nothing changed", [](PlayerState&) {}, {}},
      {"fire pressed", [](PlayerState& p) { p.weaponHands[0].state = WS_SHOOT; }, {"2 begin_firing"}},
      {"still firing", [](PlayerState&) {}, {}},
      {"left hand fires too", [](PlayerState& p) { p.weaponHands[1].state = WS_SHOOT; }, {"2 begin_firing_left"}},
      {"dead players do not fire",
       [](PlayerState& p) { p.moveType = 7; },
       {"2 end_firing", "2 end_firing_left"}},
      {"alive again", [](PlayerState& p) { p.moveType = 0; }, {"2 begin_firing", "2 begin_firing_left"}},
      {"fire released",
       [](PlayerState& p) { p.weaponHands[0].state = p.weaponHands[1].state = 0; },
       {"2 end_firing", "2 end_firing_left"}},
      {"night vision on", [](PlayerState& p) { p.weaponModeBits |= 0x40; }, {"2 night_vision_on"}},
      {"slide", [](PlayerState& p) { p.moveFlags |= MOVEF_SLIDE; }, {"2 sprint_slide_begin"}},
      {"night vision off and slide over",
       [](PlayerState& p) {
         p.weaponModeBits &= ~0x40u;
         p.moveFlags &= ~MOVEF_SLIDE;
       },
       {"2 night_vision_off", "2 sprint_slide_end"}},
  };
  // Each step changes the state the previous one left. Both hands stay in WS_SHOOT through the
  // death, so setting moveType back to 0 reports both begins again without a new press.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.apply(ps());
    EXPECT_EQ(Frame(), s.expected);
  }
}

}  // namespace
