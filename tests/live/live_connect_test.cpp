// The Live layer against the test lobby and authentication servers over loopback: start-up,
// the connect machine's log lines, logon, lobby drop, pushes and the retry schedule.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "core/dvar_test_fixture.h"
#include "core/error.h"
#include "live/live.h"
#include "live/live_challenges.h"
#include "live/live_connect.h"
#include "live/live_lobby.h"
#include "live/live_region.h"
#include "live/live_layer_fixture.h"
#include "live/live_lobby_fixture.h"
#include "live/live_storage.h"
#include "live/live_task_helpers.h"
#include "live/live_tasks.h"
#include "live/live_test_support.h"
#include "live/vl_net.h"
#include "lobby_server/auth_server.h"
#include "lobby_server/lobby_server.h"
#include "net/net_udp.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvLobby/qvAuth/qvAuthService.h"

namespace {

using lobby_wire::Writer;

// Steps the whole Live layer frame by frame against the test servers. Most tests wait with
// FramesUntil for LIVE_CONNECT_CONNECTED, then drop the connection, push a message or script a
// reply, and read the outcome from the state getters and the captured log. Replies and server
// settings must be in place before the frames that trigger the request. LiveTaskTest builds on
// this to run single storage tasks, and the remaining tests check error and schedule functions
// without a server.
class LiveConnectTest : public LiveLobbyTest {};

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(LiveConnectTest, LogsOnThroughAuthenticationAndTheLobby) {
  LiveTest_Capture capture;
  EXPECT_EQ(Live_GetConnectState(), LIVE_CONNECT_IDLE);
  // Without a logon the controller's own id reads as 0, and a lookup of 0 must still not match it.
  EXPECT_EQ(Live_GetControllerForXuid(0), -1);
  ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED; }));
  std::string log = capture.finish();
  size_t start = log.find("Starting VL connect: attempt 0, time since last connect ");
  size_t resolving = log.find("VL_DNS_RESOLVING\n");
  size_t connecting = log.find("VL_LOBBY_CONNECTING\n");
  size_t complete = log.find("VL_LOGON_COMPLETE\n");
  ASSERT_NE(start, std::string::npos) << log;
  EXPECT_LT(start, resolving) << log;
  EXPECT_LT(resolving, connecting) << log;
  EXPECT_LT(connecting, complete) << log;
  // A missing line gives npos, the largest size_t. The chain of comparisons catches that for the
  // earlier lines, but a missing last line would pass as the greatest position, so it needs its
  // own check.
  EXPECT_NE(complete, std::string::npos) << log;
  EXPECT_EQ(authServer_.titleIds(), std::vector<uint32_t>{LIVE_DEFAULT_TITLE_ID});
  EXPECT_EQ(lobbyServer_.stats().logins, 1);
  EXPECT_TRUE(Live_IsOnline());
  EXPECT_EQ(Live_GetXuid(0), auth_.userId);
  EXPECT_EQ(Live_GetControllerForXuid(auth_.userId), 0);
  EXPECT_TRUE(Live_IsLocalXuid(auth_.userId));
  EXPECT_FALSE(Live_IsLocalXuid(auth_.userId + 1));
  Live_Frame(5);
  EXPECT_TRUE(Dvar_GetBoolByName("xblive_loggedin"));
  EXPECT_EQ(Live_GetLobbyServiceStatus(0), 2);
  // Under way, or already answered: every poll of a storage task also steps the lookup.
  EXPECT_EQ(Live_GetRegionLookupState() == LIVE_REGION_WAITING || Live_GetRegionLookupState() == LIVE_REGION_RUNNING ||
                Live_GetRegionLookupState() == LIVE_REGION_FAILED || Live_GetRegionLookupState() == LIVE_REGION_DONE,
            true)
      << Live_GetRegionLookupState();
}

TEST_F(LiveConnectTest, ALobbyDropIsReportedOnceAndTheNextAttemptWaits) {
  ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED; }));
  // Capturing starts after the logon, so the first attempt's line is not in it and the first
  // "Starting VL connect" found below belongs to the second attempt.
  LiveTest_Capture capture;
  lobbyServer_.dropConnection();
  ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_IDLE; }));
  // The logged-in flag falls in the same frame.
  EXPECT_FALSE(Dvar_GetBoolByName("xblive_loggedin"));
  // The next attempt comes at least 2 s after the last one started, however long that one
  // took to log on: the attempt itself says how long it waited.
  ASSERT_TRUE(FramesUntil([&] { return Count(capture.text(), "Starting VL connect") > 0; }, 20000)) << capture.text();
  std::string log = capture.finish();
  // Frames went on running until the next attempt, so a report repeated on each idle frame would
  // have been counted here.
  EXPECT_EQ(Count(log, "OnLiveError: VL_LIVE_DISCONNECTED\n"), 1u) << log;
  unsigned attempt = 0, seconds = 0;
  const size_t at = log.find("Starting VL connect: ");
  // The position is valid because the wait above already saw this text. A result of 2 means that
  // both numbers were read.
  ASSERT_EQ(std::sscanf(log.c_str() + at, "Starting VL connect: attempt %u, time since last connect %us", &attempt,
                        &seconds),
            2)
      << log;
  // The log numbers attempts from 0, so the second one prints 1, while the getter below counts
  // attempts started and gives 2.
  EXPECT_EQ(attempt, 1u);
  EXPECT_GE(seconds, 2u) << log;
  EXPECT_EQ(Live_GetConnectAttempts(), 2u);
}

TEST_F(LiveConnectTest, AMultipleLogonPushStopsEveryFurtherAttempt) {
  ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED; }));
  LiveTest_Capture capture;
  lobbyServer_.push(Writer().u32(29).u64(12).bytes(), true);
  ASSERT_TRUE(FramesUntil([] { return Live_HasMultipleLogons(); }));
  EXPECT_EQ(Live_GetMultipleLogonKind(), LIVE_MULTIPLE_LOGON_GENERIC);
  EXPECT_EQ(Live_GetConnectState(), LIVE_CONNECT_IDLE);
  // Without this the retry delay alone could explain why no attempt starts in the next 20 frames.
  Live_ResetConnectAttempts();  // an attempt would be due at once
  for (int i = 0; i < 20; ++i) Live_Frame(5);
  EXPECT_EQ(Count(capture.finish(), "Starting VL connect"), 0u);
}

TEST_F(LiveConnectTest, OnlyTheServiceSenderMayAskForCreateAClassData) {
  ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED; }));
  // One case is right in everything; the others each differ from it in one point: extra text, a
  // missing colon, or another sender.
  struct Case {
    uint64_t sender;
    std::string text;
    bool cleared;
  } cases[] = {
      {LIVE_SERVICE_SENDER_ID, "OCAC:", true},
      {LIVE_SERVICE_SENDER_ID, "OCAC:more", false},
      {LIVE_SERVICE_SENDER_ID, "OCAC", false},
      {77, "OCAC:", false},
  };
  for (const Case& c : cases) {
    // Set again for every case, since an accepted notice clears it.
    LiveStorage_SetCompanionClassDataPresent(0, true);
    std::string text = c.text;
    // The size includes the terminating zero, so "OCAC:" travels as 6 bytes.
    lobbyServer_.push(Writer().u32(21).u64(c.sender).str("sender").blob(text.data(), static_cast<uint32_t>(text.size() + 1)).bytes(),
                      true);
    // A marker push after it tells when the text push was handled.
    lobbyServer_.push(Writer().u32(18).bytes(), true);
    // Three of the four cases expect no change, which leaves no state to wait for, so a fixed
    // number of frames is run. The comma keeps the sleep inside the loop, giving the loopback
    // traffic time to arrive between frames.
    for (int i = 0; i < 40; ++i) Live_Frame(5), std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(!LiveStorage_IsCompanionClassDataPresent(0), c.cleared) << c.sender << " " << c.text;
  }
}

TEST_F(LiveConnectTest, AnUnresolvableAuthenticationHostFailsTheAttempt) {
  // The .invalid top-level domain is reserved and never resolves, so the result does not depend on
  // the network.
  Dvar_SetStringByName("vl_auth_development_server", "no-such-host.invalid");
  LiveTest_Capture capture;
  // The state is idle before the first attempt as well; only together with the attempt count does
  // it tell that one has started and ended.
  ASSERT_TRUE(FramesUntil([] { return Live_GetConnectAttempts() == 1 && Live_GetConnectState() == LIVE_CONNECT_IDLE; }, 8000));
  EXPECT_NE(capture.finish().find("VL_DNS_NOT_RESOLVED: Failed getting ip for hostname for no-such-host.invalid\n"),
            std::string::npos);
  // The attempt ends at the name lookup, so not even a connection is opened, let alone a login.
  EXPECT_EQ(lobbyServer_.stats().connections, 0);
}

TEST_F(LiveConnectTest, ARefusedAuthenticationNeverReachesTheLobby) {
  lobby_server::AuthConfig refused;
  refused.result = 7;
  authServer_.setAuth(refused);
  LiveTest_Capture capture;
  ASSERT_TRUE(FramesUntil([] { return Live_GetConnectAttempts() == 1 && Live_GetConnectState() == LIVE_CONNECT_IDLE; }));
  EXPECT_NE(capture.finish().find("VL_AUTH_FAILED: no ticket from 127.0.0.1:"), std::string::npos);
  EXPECT_EQ(lobbyServer_.stats().logins, 0);
  EXPECT_FALSE(Live_IsOnline());
  // No ticket was accepted, so the controller keeps the id 0.
  EXPECT_EQ(Live_GetXuid(0), 0u);
}

// A service that takes the request and then says nothing, or stops in the middle of the
// ticket record, fails the attempt once the request's time is up, as a refusal does; the
// retry schedule then takes over.
TEST_F(LiveConnectTest, AnAuthenticationServiceThatStopsAnsweringFailsTheAttempt) {
  struct Case {
    const char* name;
    bool silent;
    // Limits how much of the reply is sent: 4 + 20 = 24 bytes cover the result and the first 20
    // bytes of the ticket record.
    int32_t replyBytes;
  } cases[] = {{"silent", true, -1}, {"result and a cut record", false, 4 + 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets the attempt count back, so that the wait for exactly one attempt also works in the
    // second round.
    Live_ResetConnectionForTest();
    lobby_server::AuthConfig stalled;
    stalled.silent = c.silent;
    stalled.replyBytes = c.replyBytes;
    authServer_.setAuth(stalled);
    // The server's request count runs on across the cases, so each one compares against its own
    // starting value.
    int before = authServer_.requests();
    LiveTest_Capture capture;
    ASSERT_TRUE(FramesUntil([&] { return authServer_.requests() == before + 1; }));
    // At least 40 ms pass with the reply missing or incomplete; a cut record must not be taken for
    // a refusal before the time is up.
    for (int i = 0; i < 20; ++i) Live_Frame(5), std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(Live_GetConnectState(), LIVE_CONNECT_CONNECTING);
    // Moves the stopwatches one second past the limit instead of waiting for it. The request has
    // already reached the server at this point, so it is under way when the time jumps.
    qvStopwatch::advanceAllForTest(QV_AUTH_REQUEST_TIMEOUT_SECONDS + 1.0f);
    ASSERT_TRUE(FramesUntil([] { return Live_GetConnectAttempts() == 1 && Live_GetConnectState() == LIVE_CONNECT_IDLE; }));
    EXPECT_NE(capture.finish().find("VL_AUTH_FAILED: no ticket from 127.0.0.1:"), std::string::npos);
    EXPECT_EQ(lobbyServer_.stats().logins, 0);
  }
}

// A due refresh of the daily and weekly challenges waits for the connection.
TEST_F(LiveConnectTest, ChallengesRefreshOnlyWhileConnected) {
  LiveStorage_GetBlock(0)->playerData[0].loaded = 1;
  LiveStorage_GetBlock(0)->playerDataEx[0].loaded = 1;
  LiveStorage_SetServerTimeForTest(100);
  ASSERT_TRUE(LiveStorage_IsChallengeRefreshDue(0));
  // With the connection held back, the frames below run offline while the refresh is due.
  Live_SetConnectHold(true);
  for (int i = 0; i < 3; ++i) Live_Frame(5);
  EXPECT_TRUE(LiveStorage_IsChallengeRefreshDue(0));
  Live_SetConnectHold(false);
  ASSERT_TRUE(FramesUntil([] { return !LiveStorage_IsChallengeRefreshDue(0); }));
  // The refresh has just gone through, so the connection must have been up by then.
  EXPECT_TRUE(Live_IsOnline());
}

TEST_F(LiveConnectTest, WhileHeldNoAttemptStarts) {
  Live_SetConnectHold(true);
  for (int i = 0; i < 20; ++i) Live_Frame(5);
  EXPECT_EQ(Live_GetConnectAttempts(), 0u);
  EXPECT_EQ(Live_GetConnectState(), LIVE_CONNECT_IDLE);
  Live_SetConnectHold(false);
  // One frame is enough: the first attempt has no retry delay to wait out.
  Live_Frame(5);
  EXPECT_EQ(Live_GetConnectAttempts(), 1u);
}

TEST_F(LiveConnectTest, TheRegionLookupAsksOnceLoggedOn) {
  lobby_server::Reply reply;
  reply.results = lobby_server::Results(
      1, 1, Writer().str("eu").str("a").str("b").str("c").f32(1.0f).f32(2.0f).u32(3).str("x").bytes());
  // Scripted before the first frame, because the lookup starts by itself after the logon.
  lobbyServer_.script(27, 2, reply);
  EXPECT_EQ(Live_GetRegionLookupState(), LIVE_REGION_NOT_STARTED);
  ASSERT_TRUE(FramesUntil([] { return Live_GetRegionLookupState() == LIVE_REGION_DONE; }));
  EXPECT_FALSE(Live_IsRegionLookupPending());
  // Still the starting interval, since no failure has doubled it.
  EXPECT_EQ(Live_GetRegionRetryInterval(), 50);
}

TEST_F(LiveConnectTest, AFailingRegionLookupRetriesWithADoublingInterval) {
  lobby_server::Reply reply;
  reply.kind = lobby_server::Reply::ERROR;
  reply.error = 5;
  lobbyServer_.script(27, 2, reply);
  LiveTest_Capture capture;
  // From 50 the interval goes to 100, 200 and 400, so reaching 400 takes three failures, the
  // number of log lines expected below.
  ASSERT_TRUE(FramesUntil([] { return Live_GetRegionRetryInterval() >= 400; }));
  EXPECT_TRUE(Live_IsRegionLookupPending());
  std::string log = capture.finish();
  EXPECT_NE(log.find("vlRegionHandleTaskError()\n\t VL region info task type 0 errorCode 5 - 'QV_START_TASK_FAILED'\n"),
            std::string::npos)
      << log;
  EXPECT_GE(Count(log, "errorCode 5"), 3u);
  // Without a timeout the wait for the region never holds anything back.
  Dvar_SetIntByName("vl_region_lookup_timeout", 0);
  EXPECT_FALSE(Live_IsRegionLookupPending());
}

// Adds a task set and one file request to the connected layer. A test scripts the reply, starts a
// task in a slot, starts the storage call on that slot and polls until it ends.
class LiveTaskTest : public LiveConnectTest {
 protected:
  void SetUp() override {
    LiveConnectTest::SetUp();
    TaskManager_ResetRegistryForTest();
    TaskManager_ConstructTaskSet(&set_, "LiveTaskTest");
    // The playlists are fetched first: the storage replies scripted below are the tests' own.
    ASSERT_TRUE(FramesUntil([] {
      return Live_GetConnectState() == LIVE_CONNECT_CONNECTED && LiveStorage_ArePlaylistsLoaded();
    }));
    request_ = StorageFileRequest{};
    // The name need not exist on the server, as the tests script the replies.
    std::snprintf(request_.fileName, sizeof(request_.fileName), "%s", "socialds_tu7.cfg");
    request_.buffer = buffer_;
    request_.bufferSize = sizeof(buffer_);
  }
  void TearDown() override {
    // The slots belong to this fixture and may still hold tasks after a failed test, so they are
    // cleared while the connection and servers still exist.
    for (TaskSlot& slot : set_.slots) TaskManager_ClearTask(&slot);
    LiveConnectTest::TearDown();
  }
  template <class Poll>
  int32_t PollUntilDone(Poll&& poll) {
    // Stays pending if the frames run out, so a task that never ends fails the caller's comparison
    // instead of hanging the test.
    int32_t result = LIVE_TASK_PENDING;
    FramesUntil([&] {
      result = poll();
      return result != LIVE_TASK_PENDING;
    });
    return result;
  }
  TaskSet set_;
  StorageFileRequest request_;
  uint8_t buffer_[64];
};

TEST_F(LiveTaskTest, APublisherFileLandsInTheRequestsBuffer) {
  lobby_server::Reply reply;
  // The content is 10 bytes without a terminating zero, which is why the text is compared by
  // length below.
  reply.results = lobby_server::Results(1, 1, Writer().blob("hello file", 10).bytes());
  lobbyServer_.script(10, 7, reply);
  TaskSlot* slot = TaskManager_StartTask(&set_, 0, 5);
  ASSERT_NE(slot, nullptr);
  slot->userData = &request_;
  ASSERT_TRUE(Live_StartGetPublisherFile(slot, &request_));
  EXPECT_EQ(PollUntilDone([&] { return Live_PollStorageGetFile(slot, &request_); }), LIVE_TASK_DONE);
  // Counts the bytes received, not the 64 the buffer could hold.
  EXPECT_EQ(request_.transferred, 10u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer_), 10), "hello file");
  EXPECT_EQ(request_.errorCode, 0);
}

TEST_F(LiveTaskTest, AMissingFileFailsButKeepsTheSlotOtherErrorsClearIt) {
  struct Case {
    uint32_t error;
    // Error 1000, the missing file, leaves the slot and its task in place for the caller; the
    // others release both.
    bool slotKept;
  } cases[] = {{1000, true}, {1001, false}, {2, false}};
  for (const Case& c : cases) {
    lobby_server::Reply reply;
    reply.kind = lobby_server::Reply::ERROR;
    reply.error = c.error;
    lobbyServer_.script(10, 7, reply);
    TaskSlot* slot = TaskManager_StartTask(&set_, 0, 5);
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(Live_StartGetPublisherFile(slot, &request_));
    EXPECT_EQ(PollUntilDone([&] { return Live_PollStorageTask(slot, ""); }), LIVE_TASK_FAILED) << c.error;
    EXPECT_EQ(slot->active != 0, c.slotKept) << c.error;
    EXPECT_EQ(slot->task.isValid(), c.slotKept) << c.error;
    // After the first case the slot is still active and has to be released by hand before the next
    // round starts the same task.
    TaskManager_ClearTask(slot);
  }
}

TEST_F(LiveTaskTest, AListedFileWithAnErrorRecordsItAndClearsTheSlot) {
  lobby_server::Reply reply;
  reply.kind = lobby_server::Reply::ERROR;
  reply.error = 1000;
  lobbyServer_.script(10, 6, reply);
  qvStreamSlotRecord records[4];
  // These records live on the stack, so the task has to be finished before the test returns; the
  // poll below sees to that.
  request_.slotRecords = records;
  request_.maxSlotRecords = 4;
  TaskSlot* slot = TaskManager_StartTask(&set_, 0, 6);
  LiveTest_Capture capture;
  ASSERT_TRUE(Live_StartListPublisherFiles(slot, &request_));
  EXPECT_NE(capture.text().find("Starting fetching info for file file: socialds_tu7.cfg.\n"), std::string::npos);
  EXPECT_EQ(PollUntilDone([&] { return Live_PollStorageListTask(slot, &request_); }), LIVE_TASK_FAILED);
  // The error goes into the request because the slot is cleared here even for 1000, unlike with
  // the plain poll in the test above.
  EXPECT_EQ(request_.errorCode, 1000);
  EXPECT_EQ(slot->active, 0);
}

// Pending wins over an error code, so (QV_PENDING, 5) is still pending. Done counts as success
// only with error 0, and each other status listed is a failure even without an error.
TEST(LiveTaskResults, StatusAndErrorToResult) {
  struct Case {
    int32_t status, error, result;
  } cases[] = {{QV_PENDING, 0, LIVE_TASK_PENDING}, {QV_PENDING, 5, LIVE_TASK_PENDING}, {QV_DONE, 0, LIVE_TASK_DONE},
               {QV_DONE, 1000, LIVE_TASK_FAILED},  {QV_FAILED, 0, LIVE_TASK_FAILED},   {QV_TIMEDOUT, 0, LIVE_TASK_FAILED},
               {QV_CANCELLED, 0, LIVE_TASK_FAILED}, {QV_EMPTY, 0, LIVE_TASK_FAILED}};
  for (const Case& c : cases) EXPECT_EQ(Live_TaskStatusToResult(c.status, c.error), c.result) << c.status << " " << c.error;
}

class LiveLobbyErrorTest : public DvarFixture {};

TEST_F(LiveLobbyErrorTest, TheLobbyConnectionErrorIsADropNamingTheRequest) {
  // True means that the call raised an error and did not return normally.
  EXPECT_TRUE(QzTest_Unwound([] { Live_RaiseLobbyConnectionError(LIVE_LOBBY_ERROR_READ_ONE); }));
  EXPECT_EQ(std::string(Com_GetErrorMessage()), "XBOXLIVE_LOBBY_CONNECTION_ERR 7");
}

// The delay is 2 to the power of the attempts, stretched by the factor 1 + r, cut to whole seconds
// and capped at 60. Four attempts with r 0.5 give 16 * 1.5 = 24; five with 0.999 would give 63 and
// are capped. At 40 attempts the power no longer fits 32 bits, and the result must still be 60.
TEST(LiveConnectSchedule, RetryDelaysDoubleWithASpreadUpToSixtySeconds) {
  struct Case {
    uint32_t attempts;
    float r;
    int32_t seconds;
  } cases[] = {{1, 0.0f, 2}, {1, 0.999f, 3}, {2, 0.0f, 4},   {2, 0.999f, 7},  {3, 0.0f, 8},
               {3, 0.999f, 15}, {4, 0.5f, 24}, {5, 0.0f, 32}, {5, 0.999f, 60}, {6, 0.0f, 60},
               {16, 0.0f, 60}, {40, 0.9f, 60}};
  for (const Case& c : cases) EXPECT_EQ(Live_ConnectRetryDelay(c.attempts, c.r), c.seconds) << c.attempts << " " << c.r;
}

}  // namespace
