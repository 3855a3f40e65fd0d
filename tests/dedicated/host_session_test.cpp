// The host's session steps on the online sessions, against the test lobby server: the
// published record, withdrawal on acquisition and a fresh session after release.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/dvar.h"
#include "dedicated/ds_command_line.h"
#include "dedicated/ds_host.h"
#include "dedicated/ds_session.h"
#include "dedicated/ds_slots.h"
#include "live/live_lobby_fixture.h"
#include "live/live_matchmaking_info.h"
#include "live/live_session.h"
#include "online/qvNet/qvNetImpl.h"

namespace {

void DefineInt(const char* name, int32_t value) {
  if (!Dvar_Find(name)) Dvar_DefineInt(name, value, -100000, 100000, 0, "test");
  Dvar_SetIntByName(name, value);
}

void DefineBool(const char* name) {
  if (!Dvar_Find(name)) Dvar_DefineBool(name, false, 0, "test");
}

class HostSessionTest : public LiveLobbyTest {
 protected:
  void SetUp() override {
    LiveLobbyTest::SetUp();
    DSGame_ResetRegistry();
    game_ = Session_GetGameSession();
    // Loopback has no discovery server: the public address is the game socket's own.
    vlSetStartParamsHookForTest([](qvNetStartParams* params) {
      params->m_publicAddress = qvAddr(("127.0.0.1:" + std::to_string(params->m_port)).c_str());
      params->m_natType = 1;
      params->m_UPnPConfig.disabled = true;
    });
    DefineInt("sv_privateClients", 2);
    DefineInt("sv_maxclients", 18);
    DefineBool("onlinegame");
    DefineBool("systemlink");
    DefineBool("xblive_privatematch");
  }
  void TearDown() override {
    DS_ClearHostState();
    vlSetStartParamsHookForTest(nullptr);
    LiveLobbyTest::TearDown();
  }
  void Connect() {
    ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED && vlIsNetworkStarted(); }));
  }
  static std::string Hex(const uint8_t* b, size_t n) {
    std::string s;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
      snprintf(two, sizeof(two), "%02x", b[i]);
      s += two;
    }
    return s;
  }
  // The service's record of the game session.
  bool Published(lobby_server::PublishedSession* out) {
    for (const auto& s : lobbyServer_.publishedSessions())
      if (Hex(s.sessionID.data(), s.sessionID.size()) == Hex(game_->id.getBytes(), 8)) return *out = s, true;
    return false;
  }
  SessionData* game_ = nullptr;
};

TEST_F(HostSessionTest, TheSessionIsPublishedWithdrawnOnAcquisitionAndReplacedAfterRelease) {
  EXPECT_FALSE(DS_OnlineServicesReady());
  Connect();
  // Once logged on, the playlists and the server time arrive in the next frames.
  ASSERT_TRUE(FramesUntil([] { return DS_OnlineServicesReady(); }));

  // Only the low 16 bits of the data-centre id are published.
  DS_SetDcidValue(0x10000 + 105);
  DS_SetParklistValue(9003);
  DS_StartServerSession();
  EXPECT_EQ(DS_GetState(), DSLStateSessionCreated);
  DSSession_WaitForPendingTasks();
  ASSERT_EQ(game_->created, 1);
  EXPECT_EQ(game_->flags & ~SESSION_FLAG_CREATE_STARTED, 47u);
  EXPECT_TRUE(Dvar_GetBoolByName("onlinegame"));
  lobby_server::PublishedSession s;
  ASSERT_TRUE(Published(&s));
  EXPECT_EQ(s.parkList, 9003);
  EXPECT_EQ(s.buildNumber, 15215);
  EXPECT_EQ(s.dataCentreId, 105u);
  EXPECT_EQ(s.maxPublic, 16u);

  // Acquired: searches no longer find the server, but its members still register.
  size_t published = lobbyServer_.publishedSessions().size();
  LiveTest_Capture withdrawal;
  DSSession_DeleteAdvertised();
  ASSERT_TRUE(FramesUntil([&] { return withdrawal.text().find("Session delete complete\n") != std::string::npos; }))
      << withdrawal.text();
  FramesUntil([] { return false; }, 200);
  EXPECT_EQ(withdrawal.text().find("OnLiveError"), std::string::npos) << withdrawal.text();
  EXPECT_FALSE(Published(&s));
  EXPECT_EQ(lobbyServer_.publishedSessions().size(), published - 1);
  EXPECT_EQ(MatchMakingInfo_Get()->published, 0);
  EXPECT_EQ(game_->active, 1);
  NetAddress member{};
  NET_SetAddressKind(&member, NA_LOOPBACK);
  member.port = 2;
  member.handleIndex = NET_NoHandleIndex();
  EXPECT_TRUE(Session_RegisterXuidAtSlot(0, game_, 0x1001, false, 3, 1, nullptr, &member));
  DSSession_DeleteWithoutWait();
  EXPECT_EQ(game_->active, 0);

  // Released: the next session has an id of its own, and the old id's peers are dropped.
  qvSecurityID old = game_->id;
  DS_StartServerSession();
  DSSession_WaitForPendingTasks();
  ASSERT_EQ(game_->created, 1);
  EXPECT_FALSE(game_->id == old);
  EXPECT_NE(withdrawal.text().find("Unregistering security ID "), std::string::npos) << withdrawal.text();
  EXPECT_TRUE(Published(&s));
}

}  // namespace
