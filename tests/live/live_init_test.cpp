// Live start-up: its settings, the secret ones kept out of saved and outside text, and the
// queries before any connection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/cmd.h"
#include "core/patch_fetch.h"
#include "live/live.h"
#include "live/live_connect.h"
#include "live/live_disconnect.h"
#include "live/live_lobby.h"
#include "live/live_layer_fixture.h"
#include "live/live_test_support.h"
#include "live/vl_net.h"
#include "live/vl_qos_listener.h"
#include "net/net_udp.h"
#include "online/qvCore/qvUtilities/qvRandom.h"
#include "online/qvCore/qvUtilities/qvSingletonRegistry.h"
#include "online/qvNet/qvNetImpl.h"
#include "live/live_social_config.h"
#include "ui/menu_builder.h"
#include "ui/menus/expr.h"

namespace {

class LiveInitTest : public LiveLayerTest {
 protected:
  static qvReference<qvCommonAddr> Peer(const char* text) {
    return qvReference<qvCommonAddr>(new qvCommonAddr(qvAddr(text)));
  }
  static qvQoSProbeInfo Reply(const qvReference<qvCommonAddr>& peer) {
    qvQoSProbeInfo info;
    info.remote = peer;
    return info;
  }
};

TEST_F(LiveInitTest, RegistersItsSettings) {
  struct Case {
    const char* name;
    const char* value;
    uint32_t flags;
  } cases[] = {
      {"xblive_loggedin", "0", 0},
      {"maxVoicePacketsPerSec", "100", 0},
      {"maxVoicePacketsPerSecForServer", "20", 0},
      {"systemlink", "0", DVAR_READONLY},
      {"session_nonblocking", "1", DVAR_READONLY},
      {"requireOpenNat", "1", 0},
      {"velmoraConsideredConnectedTime", "5000", 0},
      {"vl_addrHandleTimeout", "5000", 0},
      {"vl_region_lookup_timeout", "30000", 0},
      // A server reaches development hosts only when its operator asks for them.
      {"vl_development_servers", "0", 0},
      {"privateMatch_serverPassword", "", DVAR_PRIVATE},
      // The stats validation's settings come up with the Live layer.
      {"validate_apply_revert", "1", 0},
      {"validate_clamp_kills", "300", 0},
  };
  for (const Case& c : cases) {
    const Dvar* dvar = Dvar_FindByName(c.name);
    ASSERT_NE(dvar, nullptr) << c.name;
    EXPECT_STREQ(Dvar_CurrentToString(dvar), c.value) << c.name;
    EXPECT_EQ(dvar->flags, c.flags) << c.name;
  }
  // The built-in endpoints are placeholders that resolve nowhere.
  EXPECT_NE(std::string(Live_GetAuthHost()).find(".invalid"), std::string::npos);
  EXPECT_NE(std::string(Live_GetLobbyHost()).find(".invalid"), std::string::npos);
  Dvar_SetBoolByName("vl_development_servers", true);
  Dvar_SetStringByName("vl_auth_development_server", "127.0.0.9:4000");
  EXPECT_STREQ(Live_GetAuthHost(), "127.0.0.9:4000");
}

TEST_F(LiveInitTest, PasswordsStayOutOfSavedStateAndAreNotTakenFromIt) {
  Dvar_SetStringByName("privateMatch_serverPassword", "hunter2");
  EXPECT_STREQ(Dvar_GetStringByName("privateMatch_serverPassword"), "hunter2");
  std::vector<uint8_t> saved;
  Dvar_SaveState([](void* context, int32_t size, void* bytes) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + size);
  }, &saved, 0xFFFFFFFFu);
  std::string text(saved.begin(), saved.end());
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  EXPECT_EQ(text.find("privateMatch"), std::string::npos);
  EXPECT_NE(text.find("systemlink"), std::string::npos);

  // A saved state from elsewhere that names the password changes nothing.
  std::vector<uint8_t> incoming;
  auto add = [&](const std::string& s) {
    int32_t n = static_cast<int32_t>(s.size());
    incoming.insert(incoming.end(), reinterpret_cast<uint8_t*>(&n), reinterpret_cast<uint8_t*>(&n) + 4);
    incoming.insert(incoming.end(), s.begin(), s.end());
  };
  add("privateMatch_joinPassword");
  add("stolen");
  add("maxVoicePacketsPerSec");
  add("50");
  int32_t end = -1;
  incoming.insert(incoming.end(), reinterpret_cast<uint8_t*>(&end), reinterpret_cast<uint8_t*>(&end) + 4);
  size_t at = 0;
  std::pair<std::vector<uint8_t>*, size_t*> state(&incoming, &at);
  Dvar_LoadState([](void* context, int32_t size, void* bytes) {
    auto* state = static_cast<std::pair<std::vector<uint8_t>*, size_t*>*>(context);
    std::memcpy(bytes, state->first->data() + *state->second, static_cast<size_t>(size));
    *state->second += static_cast<size_t>(size);
  }, &state);
  EXPECT_STREQ(Dvar_GetStringByName("privateMatch_joinPassword"), "");
  EXPECT_EQ(Dvar_GetIntByName("maxVoicePacketsPerSec"), 50);

  // Archived configuration text may not set them either.
  Dvar_BeginArchiveScripts();
  Cmd_ExecuteLine(0, 0, "seta privateMatch_joinPassword fromconfig");
  Dvar_EndArchiveScripts();
  EXPECT_STREQ(Dvar_GetStringByName("privateMatch_joinPassword"), "");
  // A query prints nothing of it.
  LiveTest_Capture capture;
  Cmd_ExecuteLine(0, 0, "privateMatch_serverPassword");
  EXPECT_EQ(capture.finish().find("hunter2"), std::string::npos);
}

TEST_F(LiveInitTest, QueriesWhileOffline) {
  EXPECT_FALSE(Live_IsOnline());
  EXPECT_TRUE(Live_IsNetworkUnavailable());
  EXPECT_EQ(Live_GetXuid(0), 0u);
  EXPECT_EQ(Live_GetControllerForXuid(0), -1);
  EXPECT_EQ(Live_GetUploadBandwidth(), 10000000);
  int32_t code = -1;
  EXPECT_FALSE(Live_CheckOnlinePlayAllowed(&code));
  EXPECT_EQ(code, 9);
  const uint8_t* none = Live_GetLocalCommonAddrBytes();
  for (int i = 0; i < 37; ++i) ASSERT_EQ(none[i], 0) << i;
  // A logged-in flag left set falls back in the next frame without a connection; the first
  // frame starts the network layer without discovery.
  Dvar_SetBoolByName("xblive_loggedin", true);
  Live_SetConnectHold(true);
  Live_Frame(5);
  EXPECT_FALSE(Dvar_GetBoolByName("xblive_loggedin"));
  EXPECT_EQ(vlGetNetworkMode(), VL_NETWORK_RUNNING_LOCAL);
  EXPECT_TRUE(Live_IsNetworkStarted());
  const uint8_t* local = Live_GetLocalCommonAddrBytes();
  int nonZero = 0;
  for (int i = 0; i < 37; ++i) nonZero += local[i] != 0;
  EXPECT_GT(nonZero, 0);
}

// Online play waits while the disconnect wait runs, even with everything else in place.
TEST_F(LiveInitTest, OnlinePlayIsRefusedWhileTheDisconnectWaitRuns) {
  struct Restore {
    ~Restore() {
      Live_ResetDisconnectWait();
      Com_ResetFFotDStateForTest();
    }
  } restore;
  Live_SetConnectHold(true);
  Live_Frame(5);  // the network layer runs
  Live_SetConnectStep(LIVE_STEP_CONNECTED);
  Com_PollFFotD(0);  // no patch wanted: resolved
  Live_SetSocialConfigAppliedForTest(true);
  int32_t code = -1;
  EXPECT_TRUE(Live_CheckOnlinePlayAllowed(&code));
  EXPECT_EQ(code, 0);
  // Off the main thread the wait counts as in the front end, so there it starts running.
  Live_RequestDisconnectWait(0);
  std::thread([] { Live_UpdateDisconnectWait(); }).join();
  ASSERT_EQ(Live_GetDisconnectWaitState(), 2);
  EXPECT_FALSE(Live_CheckOnlinePlayAllowed(&code));
  EXPECT_EQ(code, 9);
}

// The menus' two questions about the online services: must the local client wait for them,
// and may it play online.
int32_t WaitingForOnlineServices() {
  ExprAsm a;
  a.Op(250).Op(OP_RIGHTPAREN);
  return Expr_EvaluateInt(0, a.Build());
}
int32_t CanPlayOnline() {
  ExprAsm a;
  a.Op(262).Op(OP_RIGHTPAREN);
  return Expr_EvaluateInt(0, a.Build());
}

TEST_F(LiveInitTest, TheMenusWaitForTheOnlineServicesUntilOnlinePlayIsAllowed) {
  struct Restore {
    ~Restore() {
      Live_ResetDisconnectWait();
      Com_ResetFFotDStateForTest();
    }
  } restore;
  // Offline: the active controller's local client waits.
  EXPECT_EQ(WaitingForOnlineServices(), 1);
  EXPECT_EQ(CanPlayOnline(), 0);
  Live_SetConnectHold(true);
  Live_Frame(5);  // the network layer runs
  Live_SetConnectStep(LIVE_STEP_CONNECTED);
  Com_PollFFotD(0);  // no patch wanted: resolved
  // Connected, but without the social configuration.
  EXPECT_EQ(WaitingForOnlineServices(), 1);
  EXPECT_EQ(CanPlayOnline(), 0);
  Live_SetSocialConfigAppliedForTest(true);
  EXPECT_EQ(WaitingForOnlineServices(), 0);
  EXPECT_EQ(CanPlayOnline(), 1);
  // A running disconnect wait makes the menus wait again.
  Live_RequestDisconnectWait(0);
  std::thread([] { Live_UpdateDisconnectWait(); }).join();
  ASSERT_EQ(Live_GetDisconnectWaitState(), 2);
  EXPECT_EQ(WaitingForOnlineServices(), 1);
  EXPECT_EQ(CanPlayOnline(), 0);
}

// The network layer and the random source are made once and registered once.
TEST_F(LiveInitTest, SingletonsAreMadeOnceAndRegisteredOnce) {
  qvNetImpl* net = qvGetNetImplInstance();
  qvRandomSource* random = qvGetRandomSourceInstance();
  int32_t registered = qvSingletonRegistry::getCount();
  EXPECT_EQ(qvGetNetImplInstance(), net);
  EXPECT_EQ(qvGetRandomSourceInstance(), random);
  EXPECT_EQ(qvSingletonRegistry::getCount(), registered);
  uint8_t a[16] = {}, b[16] = {};
  ASSERT_TRUE(random->getRandomUBytes(a, sizeof(a)));
  ASSERT_TRUE(random->getRandomUBytes(b, sizeof(b)));
  EXPECT_NE(std::memcmp(a, b, sizeof(a)), 0);
}

// A probe batch in the Live task set ends in the frame in which its last answer is seen, its
// listener ready for the next batch.
TEST_F(LiveInitTest, FrameEndsAProbeBatchOnceEveryProbeAnswered) {
  Dvar_SetIntByName("live_qosec_minprobes", 50);  // no early out before all have answered
  vlQoSMultiProbeListener listener;
  qvReference<qvCommonAddr> a = Peer("127.0.0.1:4000"), b = Peer("127.0.0.2:4000");
  listener.entries[0].remote = a;
  listener.entries[1].remote = b;
  listener.probesSent = 2;
  TaskSlot* slot = TaskManager_StartTask(Live_GetLiveTaskSet(), 0, 1);
  ASSERT_NE(slot, nullptr);
  slot->userData = &listener;
  Live_SetConnectHold(true);

  listener.onProbeReply(Reply(a));
  Live_Frame(5);
  EXPECT_TRUE(slot->active);
  EXPECT_EQ(listener.replies, 1u);

  listener.onProbeReply(Reply(b));
  Live_Frame(5);
  EXPECT_FALSE(slot->active);
  EXPECT_EQ(listener.replies, 0u);
  EXPECT_EQ(listener.probesSent, 0u);
  EXPECT_TRUE(listener.entries[0].remote.isNull());
  TaskManager_ClearTask(slot);
}

// A batch ends before every probe answered only when enough answered and the answers have
// settled; more answers than probes also end it.
TEST_F(LiveInitTest, ProbeBatchEarlyOut) {
  constexpr int32_t kNever = 2147483647;
  struct Case {
    const char* what;
    uint32_t sent, replies, failures;
    int32_t minProbes, minPercent, firstMs, lastMs;
    int32_t completion;
  } cases[] = {
      {"one of four answered, rules met", 4, 1, 0, 1, 25, 0, 0, 1},
      {"too small a share", 4, 1, 0, 1, 26, 0, 0, 0},
      {"too few answers", 4, 1, 0, 2, 0, 0, 0, 0},
      {"first answer too recent", 4, 1, 0, 1, 0, kNever, 0, 0},
      {"answers still coming", 4, 1, 0, 1, 0, 0, kNever, 0},
      {"all answered, rules not met", 2, 1, 1, 50, 100, kNever, kNever, 1},
      {"nothing sent", 0, 0, 0, 50, 100, kNever, kNever, 1},
      {"more failures than probes", 1, 0, 2, 50, 100, kNever, kNever, 2},
  };
  qvReference<qvCommonAddr> peers[4] = {Peer("127.0.0.1:4000"), Peer("127.0.0.2:4000"), Peer("127.0.0.3:4000"),
                                        Peer("127.0.0.4:4000")};
  for (const Case& c : cases) {
    Live_ResetQoSEarlyOutForTest();
    Dvar_SetIntByName("live_qosec_minprobes", c.minProbes);
    Dvar_SetIntByName("live_qosec_minpercent", c.minPercent);
    Dvar_SetIntByName("live_qosec_firstupdatems", c.firstMs);
    Dvar_SetIntByName("live_qosec_lastupdatems", c.lastMs);
    vlQoSMultiProbeListener listener;
    for (uint32_t i = 0; i < c.sent && i < 4; ++i) listener.entries[i].remote = peers[i];
    listener.probesSent = c.sent;
    for (uint32_t i = 0; i < c.replies; ++i) listener.onProbeReply(Reply(peers[i]));
    for (uint32_t i = 0; i < c.failures; ++i) listener.onProbeFailed(Peer("127.0.0.9:4000"));
    TaskSlot* slot = TaskManager_StartTask(Live_GetLiveTaskSet(), 0, 1);
    ASSERT_NE(slot, nullptr) << c.what;
    slot->userData = &listener;
    EXPECT_EQ(Live_CheckQoSProbeEarlyOut(slot), c.completion) << c.what;
    const bool ended = c.completion != 0;
    EXPECT_EQ(slot->active != 0, !ended) << c.what;
    EXPECT_EQ(listener.replies == 0 && listener.failures == 0 && listener.probesSent == 0, ended) << c.what;
    TaskManager_ClearTask(slot);
  }
}

TEST_F(LiveInitTest, ShutdownCancelsTheServiceTasksBeforeLeavingTheLobby) {
  Live_GetLobbyService(0);
  TaskSlot* storage = TaskManager_StartTask(LiveStorage_GetTaskSet(), 0, 1);
  TaskSlot* boards = TaskManager_StartTask(LB_GetTaskSet(), 0, 1);
  ASSERT_NE(storage, nullptr);
  ASSERT_NE(boards, nullptr);
  Live_Shutdown();
  EXPECT_FALSE(storage->active);
  EXPECT_FALSE(boards->active);
  EXPECT_EQ(Live_PeekLobbyService(), nullptr);
  TaskManager_ClearTask(storage);
  TaskManager_ClearTask(boards);
}

TEST_F(LiveInitTest, ShutdownLeavesTheLobby) {
  Live_GetLobbyService(0);
  ASSERT_NE(Live_PeekLobbyService(), nullptr);
  Live_Shutdown();
  EXPECT_EQ(Live_PeekLobbyService(), nullptr);
  EXPECT_EQ(Live_GetConnectState(), LIVE_CONNECT_IDLE);
}

}  // namespace
