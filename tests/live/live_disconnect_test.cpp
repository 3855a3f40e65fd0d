// Leaving the online service, online errors, the connect retry delay and the online-data
// flags.
#include <gtest/gtest.h>

#include <string>

#include "common/error_trap.h"
#include "core/error.h"
#include "core/math.h"
#include "core/patch_fetch.h"
#include "live/live_challenges.h"
#include "live/live_disconnect.h"
#include "live/live_lobby_fixture.h"
#include "live/live_motd.h"
#include "live/live_social_config.h"
#include "live/live_stats_layer.h"
#include "live/live_storage.h"
#include "live/live_storage_modules.h"
#include "ui/client/cl_state.h"
#include "ui/menu_builder.h"
#include "ui/menus/expr.h"

namespace {

// The delay starts at 2 to the power of the attempt, gets a random spread below that same amount,
// and is then cut to the limit. Attempt 5 gives 32 to 63, cut to 60; attempt 3 gives at least 8,
// cut to 4. For attempt 20 the low end is 65536, so the exponent stops growing at 16.
TEST(LiveConnectRetry, DelayDoublesWithASpreadAndIsCapped) {
  struct Case {
    uint32_t attempt, limit, low, high;
  } cases[] = {{0, 60, 1, 1}, {5, 60, 32, 60}, {20, 60, 60, 60}, {20, 100000, 65536, 100000}, {3, 4, 4, 4}};
  for (const Case& c : cases) {
    // The spread is random, so one draw would prove little; each of the 50 must stay within the
    // bounds.
    for (int i = 0; i < 50; ++i) {
      uint32_t d = Live_ConnectRetryDelaySeconds(c.attempt, c.limit);
      EXPECT_GE(d, c.low) << c.attempt;
      EXPECT_LE(d, c.high) << c.attempt;
    }
  }
}

TEST(LiveConnectRetry, TheSpreadCoversTheWholeRangeAndFollowsTheProgramsGenerator) {
  // Attempt 5 waits 32 to 63 seconds: draws must fall in both halves, not pile up at the top.
  Com_SeedRand(1);
  // Both start outside the possible range, so the first draw replaces them.
  uint32_t low = 1000, high = 0;
  for (int i = 0; i < 100; ++i) {
    // The limit of 1000 is far above 63, so the cap cannot distort the spread.
    const uint32_t d = Live_ConnectRetryDelaySeconds(5, 1000);
    low = d < low ? d : low;
    high = d > high ? d : high;
  }
  EXPECT_LT(low, 40u);
  EXPECT_GT(high, 56u);
  // The same seed gives the same delays.
  Com_SeedRand(77);
  const uint32_t first = Live_ConnectRetryDelaySeconds(10, 100000);
  Com_SeedRand(77);
  EXPECT_EQ(Live_ConnectRetryDelaySeconds(10, 100000), first);
  // Leaves the generator at a fixed seed, so that later tests do not run on from 77.
  Com_SeedRand(1);
}

// For tests that may raise an error: the error state is cleared before the base class shuts down,
// so it does not reach the next test.
class LiveDisconnectTest : public LiveLobbyTest {
 protected:
  void TearDown() override {
    Com_ResetErrorStateForTest();
    LiveLobbyTest::TearDown();
  }
};

TEST_F(LiveDisconnectTest, ADisconnectWithoutAWaitTearsDownAndRaisesNothing) {
  ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED; }));
  ASSERT_NE(Live_PeekLobbyService(), nullptr);
  // QzTest_Unwound tells whether the call was left through a raised error; a plain disconnect has
  // to return normally.
  EXPECT_FALSE(QzTest_Unwound([] { Live_DisconnectFromService(0); }));
  EXPECT_EQ(Live_PeekLobbyService(), nullptr);
  EXPECT_EQ(Live_GetConnectState(), LIVE_CONNECT_IDLE);
  EXPECT_EQ(Live_GetDisconnectWaitState(), 0);
  // The service comes back on the next attempt.
  ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED; }, 15000));
}

TEST_F(LiveDisconnectTest, AnOnlineErrorIsRaisedOnceAndAlwaysReported) {
  // ERR_DROP does not return to its caller, so the call has to be wrapped for the test to go on.
  bool unwound = QzTest_Unwound([] { Live_ReportError(ERR_DROP, "XBOXLIVE_TOOMANYTASKS"); });
  EXPECT_TRUE(unwound);
  // Searches for the key instead of comparing the whole text, as the message may hold more than
  // the key.
  EXPECT_NE(std::string(Com_GetErrorMessage()).find("XBOXLIVE_TOOMANYTASKS"), std::string::npos);
}

TEST_F(LiveDisconnectTest, OnlineDataFlagsNameWhatIsMissing) {
  uint32_t offline = Live_GetOnlineDataErrorFlags(0);
  EXPECT_TRUE(offline & LIVE_DATA_OFFLINE);
  EXPECT_TRUE(offline & LIVE_DATA_NETWORK_UNAVAILABLE);
  EXPECT_TRUE(offline & LIVE_DATA_MOTD);
  EXPECT_TRUE(offline & LIVE_DATA_SOCIAL_CONFIG);
  EXPECT_TRUE(Live_IsOnlineUnavailable());
  // Being offline alone never blocks.
  EXPECT_EQ((LIVE_DATA_OFFLINE | LIVE_DATA_NETWORK_UNAVAILABLE | LIVE_DATA_CHALLENGES) & LIVE_DATA_BLOCKING_MASK, 0u);
  ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED; }));
  // Only the offline bit is tested, because being connected does not mean that the other data has
  // arrived yet.
  uint32_t online = Live_GetOnlineDataErrorFlags(0);
  EXPECT_FALSE(online & LIVE_DATA_OFFLINE);
}

TEST_F(LiveDisconnectTest, TheServerShowsNoWaitingPopup) {
  // Outside the front end the wait never starts and no popup is wanted.
  Live_RequestDisconnectWait(0);
  EXPECT_EQ(Live_UpdateDisconnectWait(), LIVE_POPUP_NONE);
  // State 1 is what the request left behind. The update does not move it on, and it takes the
  // explicit reset to return to 0.
  EXPECT_EQ(Live_GetDisconnectWaitState(), 1);
  Live_ResetDisconnectWait();
  EXPECT_EQ(Live_GetDisconnectWaitState(), 0);
  EXPECT_TRUE(Live_IsAnyControllerActive());
}

TEST_F(LiveDisconnectTest, ADueChallengeRefreshShowsInTheFlagsWithoutBlocking) {
  PersistentDataBlock* block = LiveStorage_GetBlock(0);
  // Both data blocks are marked loaded by hand, so the challenge bit follows the refresh flag and
  // not absent player data.
  block->playerData[0].loaded = 1;
  block->playerDataEx[0].loaded = 1;
  LiveStorage_SetChallengeRefreshFlag(0, false);
  EXPECT_FALSE(Live_GetOnlineDataErrorFlags(0) & LIVE_DATA_CHALLENGES);
  LiveStorage_RequestChallengeRefresh(0);
  EXPECT_TRUE(Live_GetOnlineDataErrorFlags(0) & LIVE_DATA_CHALLENGES);
  LiveStorage_SetChallengeRefreshFlag(0, false);
  // Undone at the end, since no data was really loaded and the shutdown should not find it marked
  // so.
  block->playerData[0].loaded = 0;
  block->playerDataEx[0].loaded = 0;
}

// A menu expression call without arguments, evaluated for a local client.
int32_t MenuCall(int32_t localClient, int32_t id) {
  ExprAsm a;
  // The operator is followed directly by the closing parenthesis; with no operand between them the
  // call has no arguments.
  a.Op(id).Op(OP_RIGHTPAREN);
  return Expr_EvaluateInt(localClient, a.Build());
}

constexpr int32_t kHasRequiredOnlineFiles = 214;

TEST_F(LiveDisconnectTest, TheCoopFilesCheckAsksForThePatchTheServerTimeAndTheSocialConfiguration) {
  FFotDState* patch = Com_GetFFotDState();
  // The patch state is shared by the whole program, so its two flags are saved here and put back
  // after the loop.
  const bool wasPending = patch->pending, wasFetched = patch->fetched;
  struct Case {
    const char* what;
    bool patchResolved, serverTime, socialConfig;
    int32_t expected;
  } cases[] = {
      {"all three present, offline and without the message of the day", true, true, true, 1},
      {"the patch data unresolved", false, true, true, 0},
      {"no server time", true, false, true, 0},
      {"no social configuration", true, true, false, 0},
      {"none of them", false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Also drops the server time set by an earlier row; without this the row that expects none
    // would still find one.
    LiveStorage_ResetForTest();
    if (c.serverTime) LiveStorage_SetServerTimeForTest(1700000000);
    Live_SetSocialConfigAppliedForTest(c.socialConfig);
    patch->pending = !c.patchResolved;
    // Stays false in every row, the passing one included, so resolved means no longer pending and
    // not that a patch was fetched.
    patch->fetched = false;
    // Confirms that the row runs offline, so a result of 1 shows that no connection is required.
    ASSERT_TRUE(Live_GetOnlineDataErrorFlags(0) & LIVE_DATA_OFFLINE);
    EXPECT_EQ(MenuCall(0, kHasRequiredOnlineFiles), c.expected);
  }
  patch->pending = wasPending;
  patch->fetched = wasFetched;
}

TEST_F(LiveDisconnectTest, TheClientCountsAsDisconnectedOnlyInConnectionStateZero) {
  EXPECT_TRUE(Live_IsClientDisconnected());
  CL_SetConnectionState(3);
  EXPECT_FALSE(Live_IsClientDisconnected());
  // Back to 0, as the connection state is global and would carry over into other tests.
  CL_SetConnectionState(0);
}

}  // namespace
