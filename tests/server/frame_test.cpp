// The main thread's target time, pings, the server id and the time-outs.
#include <gtest/gtest.h>

#include "dedicated/ds_slots.h"
#include "live/live_session.h"
#include "live/live_storage.h"
#include "server/sv_game_services.h"
#include "server/sv_migration.h"
#include "ui/playlists/playlist.h"
#include "server_fixture.h"

using TestClient::Wire;

namespace {

class FrameTest : public ServerFixture {
 protected:
  void TearDown() override {
    SV_SetFrameTimingForTest(false, 0);
    ServerFixture::TearDown();
  }
};

TEST_F(FrameTest, TheTargetAdvancesInWholeStepsAndALaggingServerGetsTimeSlower) {
  struct Case {
    int32_t serverTime;
    int32_t target;
    std::vector<int32_t> msecs;
    int32_t expectedTarget;
  };
  const Case cases[] = {
      {1000, 1000, {30}, 1000},          // residual 30: no step
      {1000, 1000, {30, 30}, 1050},      // residual 60 -> one step, 10 left
      {1000, 1000, {30, 30, 30}, 1050},  // 10 + 30 = 40: still one step
      {1000, 1200, {40}, 1200},          // lag 200: 40 * 50 / 200 = 10 ms only
      {1000, 1060, {1}, 1060},           // lag 60: 1 * 50 / 60 = 0, at least 1
      {1000, 1000, {125}, 1100},         // two steps at once
      {1250, 1100, {50}, 1200},          // ahead by more than 50: one extra step
  };
  for (const Case& c : cases) {
    svs.time = c.serverTime;
    SV_SetFrameTimingForTest(false, c.target);
    for (int32_t msec : c.msecs) SV_AdvanceTargetTime(msec);
    EXPECT_EQ(SV_GetTargetTime(), c.expectedTarget) << c.serverTime << " " << c.target;
  }
}

TEST_F(FrameTest, AnAdvanceEnablesFrames) {
  svs.time = 500;
  SV_SetFrameTimingForTest(false, 500);
  SV_AdvanceTargetTime(100);
  EXPECT_TRUE(SV_FramesEnabled());
}

TEST_F(FrameTest, PingsAreTheMedianOfTheSamplesCappedAt999) {
  struct Case {
    std::vector<int32_t> samples;
    int32_t ping;
  };
  const Case cases[] = {
      {{0, 80, 120, 0, 100, 0, 0, 0}, 100},
      {{80, 120}, 100},
      {{1500}, 999},
      {{}, 999},
  };
  Wire wire;
  ServerClient* client = ConnectActive(Peer(3), &wire, "guid");
  ASSERT_NE(client, nullptr);
  ASSERT_NE(client->entity, nullptr) << "entering the game binds the client's game entity";
  for (const Case& c : cases) {
    std::memset(client->pingSamples, 0, sizeof(client->pingSamples));
    for (size_t i = 0; i < c.samples.size(); ++i) client->pingSamples[i] = c.samples[i];
    SV_UpdateClientPings();
    EXPECT_EQ(client->ping, c.ping);
  }
}

TEST_F(FrameTest, AClientWithoutAGameEntityHasNoPing) {
  g_testGame.noEntities = true;
  Wire wire;
  ServerClient* client = ConnectActive(Peer(3), &wire, "guid");
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->entity, nullptr);
  client->pingSamples[0] = 80;
  SV_UpdateClientPings();
  EXPECT_EQ(client->ping, 999);
}

TEST_F(FrameTest, TheServerIdCountsSpawnsFrom1To15) {
  EXPECT_EQ(SV_NextSpawnServerId(0x00), 0x10);
  EXPECT_EQ(SV_NextSpawnServerId(0x13), 0x23);
  EXPECT_EQ(SV_NextSpawnServerId(0xE0), 0xF0);
  EXPECT_EQ(SV_NextSpawnServerId(0xF5), 0x15);  // 15 wraps to 1, 0 is skipped
  uint8_t id = 0;
  for (int32_t i = 0; i < 15; ++i) id = SV_NextSpawnServerId(id);
  EXPECT_EQ(id, 0xF0);
  EXPECT_EQ(SV_NextSpawnServerId(id), 0x10);
}

// Bones computed before a frame or before a client's packet are not taken for the ones the
// frame or the packet's commands ask for.
TEST_F(FrameTest, EachFrameAndEachClientPacketStartANewSkeletonGeneration) {
  Wire client;
  NetAddress from = Peer(30);
  ASSERT_NE(ConnectActive(from, &client, "guid"), nullptr);
  int32_t before = SV_SkeletonGeneration();
  SV_RunServerFrame();
  EXPECT_EQ(g_testGame.frames, 1);
  EXPECT_NE(g_testGame.frameSkeletons, before);
  before = SV_SkeletonGeneration();
  const int32_t thinks = g_testGame.thinks;
  Deliver(from, client.BuildPacket({{svs.time, 0, 0}}));
  ASSERT_EQ(g_testGame.thinks, thinks + 1);
  EXPECT_NE(g_testGame.thinkSkeletons, before);
}

TEST_F(FrameTest, ThePauseTestCountsConnectedClients) {
  EXPECT_FALSE(SV_ShouldPauseFrames());
  Dvar_SetIntByName("cl_paused", 1);
  svs.clients[0].state = CS_ACTIVE;
  EXPECT_TRUE(SV_ShouldPauseFrames());
  EXPECT_EQ(Dvar_GetIntByName("sv_paused"), 1);
  svs.clients[1].state = CS_CONNECTED;
  EXPECT_FALSE(SV_ShouldPauseFrames());
  EXPECT_EQ(Dvar_GetIntByName("sv_paused"), 0);
}

class TimeoutTest : public ServerFixture {
 protected:
  ServerClient* Slot(int32_t n, int32_t state, int32_t lastReceive) {
    ServerClient* c = &svs.clients[n];
    c->state = state;
    c->lastReceiveTime = lastReceive;
    c->channel.remoteAddress = Peer(50 + n);
    return c;
  }
  void Frames(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      svs.time += 50;
      SV_CheckClientDeadlines();
    }
  }
};

TEST_F(TimeoutTest, ASilentActiveClientIsDroppedOnTheSixthLateFrame) {
  svs.time = 100000;
  ServerClient* c = Slot(1, CS_ACTIVE, svs.time - 30000 + 50);
  Frames(1);  // exactly at the limit: not late
  EXPECT_EQ(c->lateFrames, 0);
  Frames(5);
  EXPECT_EQ(c->state, CS_ACTIVE);
  Frames(1);
  EXPECT_EQ(c->state, CS_ZOMBIE);
}

TEST_F(TimeoutTest, ALoadingClientHasTheLongerLimit) {
  svs.time = 200000;
  ServerClient* c = Slot(1, CS_CLIENTLOADING, svs.time - 60000);
  Frames(10);
  EXPECT_EQ(c->state, CS_CLIENTLOADING);
  c->lastReceiveTime = svs.time - 120001;
  Frames(6);
  EXPECT_EQ(c->state, CS_ZOMBIE);
}

TEST_F(TimeoutTest, AZombieIsFreedAfterTheZombieTimeAndBotsNeverTimeOut) {
  svs.time = 100000;
  ServerClient* zombie = Slot(1, CS_ZOMBIE, svs.time);
  ServerClient* bot = Slot(2, CS_ACTIVE, 0);
  bot->botKind = CLIENT_BOT;
  Frames(40);  // 2000 ms
  EXPECT_EQ(zombie->state, CS_ZOMBIE);
  Frames(1);
  EXPECT_EQ(zombie->state, CS_FREE);
  EXPECT_EQ(bot->state, CS_ACTIVE);
  bot->state = CS_ZOMBIE;
  Frames(41);
  EXPECT_EQ(bot->state, CS_FREE);  // a bot zombie is still freed
}

// A member the lobby registers where a bot used to be is watched like at any free slot: it
// gets its player information and its connect deadline.
TEST_F(TimeoutTest, AMemberRegisteredAtAFormerBotSlotGetsItsPlayerInfoAndDeadline) {
  SessionData* session = Session_GetGameSession();
  session->active = 1;
  session->publicSlots = SESSION_MEMBER_SLOTS;
  svs.time = 100000;
  ServerClient* bot = Slot(4, CS_ZOMBIE, svs.time);
  bot->botKind = CLIENT_BOT;
  bot->channel.remoteAddress.kind = NA_BOT;
  Frames(41);
  ASSERT_EQ(bot->state, CS_FREE);
  const NetAddress member = Peer(74);
  ASSERT_TRUE(Session_RegisterXuidAtSlot(0, session, 0x4004, false, 4, 1, nullptr, &member));
  Frames(1);
  char text[256];
  SV_GetConfigstring(CS_PLAYERINFO + 4, text, sizeof(text));
  EXPECT_EQ(std::strncmp(text, "16388 ", 6), 0) << text;
  EXPECT_EQ(bot->lastReceiveTime, svs.time);
  // Never connecting, it leaves the session after the connect time-out and six late frames.
  Frames(120000 / 50 + 6);
  EXPECT_FALSE(Session_IsSlotRegistered(4));
  Session_UnregisterSlot(session, 4);
  session->active = 0;
}

TEST_F(TimeoutTest, RemovalRequestsAreConsumed) {
  svs.time = 100000;
  ServerClient* c = Slot(1, CS_ACTIVE, svs.time - 3000);
  SV_SetPendingRemoval(1, 3);
  Frames(1);  // spoke 3 s ago: the rejoin limit (5 s) has not passed
  EXPECT_EQ(c->state, CS_ACTIVE);
  EXPECT_EQ(c->pendingRemoval, 0);
  SV_SetPendingRemoval(1, 4);
  Frames(1);
  EXPECT_EQ(c->state, CS_ZOMBIE);
  ASSERT_FALSE(g_testGame.disconnects.empty());
  EXPECT_EQ(g_testGame.disconnects.back(), "1: PLATFORM_P2PAUTH_INVALID_PLAYER");
  // A free slot the server never knew is not kept waiting: the request is dropped at the
  // next check, and a client connecting there later plays on.
  svs.clients[2] = ServerClient{};
  SV_SetPendingRemoval(2, 1);
  Frames(1);
  EXPECT_EQ(svs.clients[2].pendingRemoval, 0);
  ServerClient* later = Slot(2, CS_ACTIVE, svs.time);
  Frames(1);
  EXPECT_EQ(later->state, CS_ACTIVE);
}

TEST_F(TimeoutTest, ClientsBehindOneHostShareTheirAddress) {
  ServerClient* a = Slot(1, CS_ACTIVE, 0);
  ServerClient* b = Slot(2, CS_ACTIVE, 0);
  ServerClient* other = Slot(3, CS_ACTIVE, 0);
  b->channel.remoteAddress = a->channel.remoteAddress;
  b->channel.remoteAddress.localId = 1;
  SV_UpdateSharedAddressFlags(&a->channel.remoteAddress);
  EXPECT_EQ(a->sharesAddress, 1);
  EXPECT_EQ(b->sharesAddress, 1);
  EXPECT_EQ(other->sharesAddress, 0);
}

}  // namespace

namespace {

class TimeWrapTest : public ServerFixture {};

TEST_F(TimeWrapTest, AServerTimeNearTheWrapRestartsTheSameMap) {
  Wire client;
  NetAddress from = Peer(20);
  ServerClient* c = ConnectActive(from, &client, "guid");
  ASSERT_NE(c, nullptr);
  svs.time = 0x70000001;
  SV_SetFrameTimingForTest(false, svs.time);
  int32_t queued = Cmd_GetBufferLength(0);
  testing::internal::CaptureStdout();
  SV_AdvanceTargetTime(50);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(Dvar_GetBoolByName("sv_running"));
  EXPECT_NE(out.find("----- Server Shutdown -----\n"), std::string::npos) << out;
  // "map mp_sample\n" waits in the command buffer.
  EXPECT_EQ(Cmd_GetBufferLength(0) - queued, static_cast<int32_t>(std::strlen("map mp_sample\n")));
  Replies(from, &client);
  bool told = false;
  for (const auto& [number, text] : client.serverCommands()) told = told || text == "r \"EXE_SERVERRESTARTTIMEWRAP\"";
  EXPECT_TRUE(told);
  Cmd_ResetBuffer();
}

// The server thread finds a snapshot counter near its wrap after its frame; the main thread's
// next target advance restarts the map, naming the counter.
TEST_F(TimeWrapTest, ASnapshotCounterNearItsWrapRestartsTheMapAtTheNextAdvance) {
  Wire client;
  NetAddress from = Peer(21);
  ServerClient* c = ConnectActive(from, &client, "guid");
  ASSERT_NE(c, nullptr);
  SV_SetFrameTimingForTest(false, svs.time);
  svs.numSnapshotClients = 2147483646 - svs.clientRingSize - 1;
  SV_NoteCounterWrap();
  SV_AdvanceTargetTime(50);
  EXPECT_TRUE(Dvar_GetBoolByName("sv_running"));
  // No server thread runs here: the target goes back to the server's time, so the shutdown's
  // pause finds the frames done.
  SV_SetFrameTimingForTest(false, svs.time);
  ++svs.numSnapshotClients;
  SV_NoteCounterWrap();
  int32_t queued = Cmd_GetBufferLength(0);
  testing::internal::CaptureStdout();
  SV_AdvanceTargetTime(50);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(Dvar_GetBoolByName("sv_running"));
  EXPECT_EQ(Cmd_GetBufferLength(0) - queued, static_cast<int32_t>(std::strlen("map mp_sample\n")));
  Replies(from, &client);
  bool told = false;
  for (const auto& [number, text] : client.serverCommands())
    told = told || text == "r \"EXE_SERVERRESTARTMISC\x1fnumSnapshotClients\"";
  EXPECT_TRUE(told);
  // The finding was acted on: the next advance queues no second restart.
  int32_t afterRestart = Cmd_GetBufferLength(0);
  SV_SetFrameTimingForTest(false, 0);
  SV_AdvanceTargetTime(50);
  EXPECT_EQ(Cmd_GetBufferLength(0), afterRestart);
  Cmd_ResetBuffer();
}

}  // namespace

namespace {

class LobbyTeamTest : public ServerFixture {
 protected:
  void TearDown() override {
    DSGame_ResetRegistry();
    ServerFixture::TearDown();
  }
};

TEST_F(LobbyTeamTest, HumansTakeTheirRegisteredTeamOnlyWhileThePlaylistKeepsLobbyTeams) {
  DSGame_ResetRegistry();
  DSGame_RegisterSlot(3, 2, 33, 0, 0, nullptr, nullptr);
  svs.clients[3].state = CS_ACTIVE;
  svs.clients[3].channel.remoteAddress = Peer(3);
  EXPECT_EQ(SV_GetClientLobbyTeam(3), 0);
  DSGame_SetLobbyTeams(true);
  EXPECT_EQ(SV_GetClientLobbyTeam(3), 2);
  svs.clients[3].botKind = CLIENT_TEST;
  EXPECT_EQ(SV_GetClientLobbyTeam(3), 0);
  EXPECT_EQ(SV_GetSlotLobbyTeam(3), 2);
  Dvar_SetBoolByName("sv_running", false);
  svs.clients[3].botKind = CLIENT_HUMAN;
  EXPECT_EQ(SV_GetClientLobbyTeam(3), 0);
}

}  // namespace

namespace {

// The end reason of a match: a public online playlist match whose team has won the majority
// of its rounds says so; everything else ends as a plain match end.
class MatchEndTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    Dvar_DefineBool("onlinegame", false, 0, "");
    Dvar_DefineBool("xblive_privatematch", false, 0, "");
    Dvar_DefineInt("playlist", 0, 0, 2147483647, 0, "");
    DSGame_ResetRegistry();
    // Playlist number 1 is slot 5, of four rounds; number 0 (slot 2) has no round count.
    Playlist_ParseFile("gametype war\nscript war\nplaylist 2\nmp_a,war,1\nplaylist 5\nnumrounds 4\nmp_a,war,1\n");
  }
  void TearDown() override {
    LiveStorage_SetPlaylistsLoadedForTest(false);
    SV_SetMigrationCount(0);
    SV_ClearEndRequest();
    DSGame_ResetRegistry();
    ServerFixture::TearDown();
  }
};

TEST_F(MatchEndTest, APublicPlaylistMatchEndsWithRoundsDoneOnceATeamHasTheMajority) {
  struct Case {
    const char* name;
    bool loaded, online, privateMatch;
    int32_t playlist, axisWins, alliesWins, migrations;
    const char* reason;
  } cases[] = {
      {"axis 3 of 4", true, true, false, 1, 3, 0, 0, "roundsdone"},
      {"allies 3 of 4", true, true, false, 1, 1, 3, 0, "roundsdone"},
      {"half is no majority", true, true, false, 1, 2, 2, 0, "EXE_MATCHENDED"},
      {"rounds before migrations", true, true, false, 1, 3, 0, 5, "roundsdone"},
      {"no round count", true, true, false, 0, 3, 0, 0, "EXE_MATCHENDED"},
      {"private match", true, true, true, 1, 3, 0, 0, "EXE_MATCHENDED"},
      {"offline", true, false, false, 1, 3, 0, 0, "EXE_MATCHENDED"},
      {"no playlists", false, true, false, 1, 3, 0, 0, "EXE_MATCHENDED"},
      {"too many migrations", true, true, false, 1, 2, 0, 5, "EXE_MIGRATIONLIMIT"},
  };
  for (const Case& c : cases) {
    LiveStorage_SetPlaylistsLoadedForTest(c.loaded);
    Dvar_SetBoolByName("onlinegame", c.online);
    Dvar_SetBoolByName("xblive_privatematch", c.privateMatch);
    Dvar_SetIntByName("playlist", c.playlist);
    DSGame_ResetRegistry();
    DSGame_AddTeamRoundWins(1, c.axisWins);
    DSGame_AddTeamRoundWins(2, c.alliesWins);
    SV_SetMigrationCount(c.migrations);
    testing::internal::CaptureStdout();
    SV_ReportMatchEnd();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(std::string("Server game ended: '") + c.reason + "'"), std::string::npos) << c.name << out;
  }
}

}  // namespace

namespace {

TEST(MapNameTest, OnlyPlainNamesOfAtMost63CharactersAreMapNames) {
  struct Case {
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {"mp_sample", true},       {"mp_2x_dlc", true},      {std::string(63, 'a'), true},
      {std::string(64, 'a'), false}, {"", false},          {"../mp_sample", false},
      {"mp sample", false},      {"MP_Sample", false},     {"mp_sample;quit", false},
      {"mp\\sample", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SV_IsValidMapName(c.name.c_str()), c.valid) << c.name;
}

}  // namespace
