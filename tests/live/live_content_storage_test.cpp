// Content storage: the request pool and its ready bits, the content server start, the
// completion of each content task kind (against the test lobby server and, for transfers, a
// real nginx), the menu queries and cancellation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/error_trap.h"
#include "core/dvar.h"
#include "core/task_set.h"
#include "core/zone_memory.h"
#include "live/live_content_storage.h"
#include "live/live_stats_layer.h"
#include "live/live_lobby.h"
#include "live/live_lobby_fixture.h"
#include "live/live_storage.h"
#include "live/live_storage_zones.h"
#include "live/live_task_helpers.h"
#include "live/live_tasks.h"
#include "online/qvLobby/qvContentStreaming/qvContentStreaming.h"
#include "online/qvLobby/qvStorage/qvStreamRecords.h"
#include "online/qvNet/qvNetImpl.h"
#include "dedicated/ds_slots.h"
#include "live/vl_net.h"
#include "ui/menu_builder.h"
#include "ui/menus/expr.h"
#include "../online/qvhttp_nginx.h"

namespace {

// A finished remote task as a test needs it.
class FinishedTask : public qvRemoteTask {
 public:
  // The status can also be QV_PENDING, which tests use to keep a slot occupied. The total has no
  // setter here, so it is written straight to the inherited member.
  FinishedTask(qvRemoteTaskStatus status, int32_t error, uint32_t results, uint32_t total) {
    setStatus(status);
    setErrorCode(static_cast<qvLobbyErrorCode>(error));
    setNumResults(results);
    m_totalNumResults = total;
  }
};

// A value of -1 means no callback has run, as the tests here expect 0, 42 or an error code from a
// real call.
struct Calls {
  int successes = 0;
  int failures = 0;
  int32_t value = -1;
  int32_t error = 0;
  LiveContentRequest* record = nullptr;
};
// Global because the callbacks are plain functions and cannot carry a test object. It outlives
// each test, so SetUp and the case loops put a fresh Calls here before they count.
Calls g_calls;

// Keeps the pointer it is given, not a copy, so compare the record only while the test's request
// is still alive.
void OnSuccess(int32_t controller, int32_t value, LiveContentRequest* record) {
  ++g_calls.successes;
  g_calls.value = value;
  g_calls.record = record;
}
// Leaves g_calls.record alone, so after a failure it is still null and a case table can expect "no
// record" for failures too.
void OnFailure(int32_t controller, int32_t value, int32_t error) {
  ++g_calls.failures;
  g_calls.value = value;
  g_calls.error = error;
}

class LiveContentStorageTest : public LiveLobbyTest {
 protected:
  // One nginx serves the whole suite. The extra location gives the transfer tests a 304, a status
  // that is no success but does not end the transfer itself. Tests that need the server ask
  // running() first and skip without it.
  static void SetUpTestSuite() { s_nginx = new QvTestNginx("live_content", "    location = /not-modified { return 304; }\n"); }
  static void TearDownTestSuite() {
    delete s_nginx;
    s_nginx = nullptr;
  }
  void SetUp() override {
    LiveLobbyTest::SetUp();
    DSGame_ResetRegistry();
    // Loopback has no discovery server: the public address is the game socket's own.
    vlSetStartParamsHookForTest([](qvNetStartParams* params) {
      params->m_publicAddress = qvAddr(("127.0.0.1:" + std::to_string(params->m_port)).c_str());
      params->m_natType = 1;
      params->m_UPnPConfig.disabled = true;
    });
    Hunk_InitZoneMemory();
    LiveStorage_ResetContentForTest();
    // Drops the counts and the record pointer left by the previous test, whose request is gone by
    // now.
    g_calls = Calls{};
  }
  void TearDown() override {
    LiveStorage_ResetContentForTest();
    // The hook is not part of the fixture object. Left set, it would go on changing the start
    // parameters of later suites.
    vlSetStartParamsHookForTest(nullptr);
    LiveLobbyTest::TearDown();
  }
  // ASSERT_TRUE returns from this helper only. After a failed connect the calling test still runs
  // on, so its later checks can fail as a consequence.
  void Connect() {
    ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED && vlIsNetworkStarted(); }));
  }
  // Puts a hand-made remote task into a content slot for controller 0, as if a real request had
  // started it. The slot shares ownership of the task, so callers may pass a bare new. The request
  // is stored as a raw pointer and must live until the slot is completed or cancelled.
  TaskSlot* Start(int32_t kind, qvRemoteTask* task, LiveContentRequest* request) {
    TaskSlot* slot = TaskManager_StartTask(LiveStorage_GetTaskSet(), 0, kind);
    slot->task = qvReference<qvRemoteTask>(task);
    slot->userData = request;
    return slot;
  }
  // Completion takes a slot number, not a pointer. The distance from the first slot gives it: the
  // third slot is 2.
  int32_t Index(TaskSlot* slot) { return static_cast<int32_t>(slot - LiveStorage_GetTaskSet()->slots); }
  // A real download through the live content service, leaving its HTTP status behind.
  qvRemoteTaskStatus Download(const std::string& path) { return DownloadURL(s_nginx->url(path)); }
  // If an assertion stops RunDownload early, the status stays QV_EMPTY. That is neither QV_DONE
  // nor QV_FAILED, so a caller's check on the result fails as well.
  qvRemoteTaskStatus DownloadURL(const std::string& url, bool keepThread = true) {
    qvRemoteTaskStatus status = QV_EMPTY;
    RunDownload(url, &status, keepThread);
    return status;
  }
  // Returns its status through a pointer because the ASSERT macros need a function returning void.
  void RunDownload(const std::string& url, qvRemoteTaskStatus* status, bool keepThread) {
    qvContentStreaming* content = static_cast<qvContentStreaming*>(Live_GetContentStreamingService(0));
    ASSERT_NE(content, nullptr);
    // The answer is scripted before startDownload so that it is waiting when the service asks the
    // lobby server about the download. It is a success with no results; the URL comes from the
    // file record below.
    lobbyServer_.script(50, QV_CONTENT_TASK_DOWNLOAD_LOCATION,
                        lobby_server::Reply{lobby_server::Reply::RESULT, 0, lobby_server::Results(0, 0, {})});
    qvStreamFileInfo file;
    std::strcpy(file.fileName, "f.bin");
    std::strcpy(file.url, url.c_str());
    // The body lands in this local buffer, so test files must stay under 64 bytes and the wait
    // below has to see the transfer end before the function returns.
    char buffer[64] = {};
    qvReference<qvRemoteTask> task;
    // The HTTP thread, and with it the last status, stays after the transfer.
    if (keepThread) content->setKeepHTTPThreadAlive(true);
    ASSERT_TRUE(content->startDownload(task, &file, buffer, sizeof(buffer), nullptr, 0, 0));
    // The condition does work of its own: each check pumps the content service, then looks whether
    // the task has left QV_PENDING.
    ASSERT_TRUE(FramesUntil([&] {
      content->pump();
      return task->getStatus() != QV_PENDING;
    }));
    *status = task->getStatus();
  }

  static QvTestNginx* s_nginx;
};
// Null outside the suite's run. SetUpTestSuite creates the server and TearDownTestSuite deletes
// it.
QvTestNginx* LiveContentStorageTest::s_nginx = nullptr;

// Follows the pool through a whole life: reset, a first allocation that stays incomplete, a second
// walk, completion by the two test bits, and release.
TEST_F(LiveContentStorageTest, ThePoolNeverBecomesReadyWithoutItsTwoMissingRecords) {
  EXPECT_EQ(LiveStorage_GetContentReadyBits(), 1u);
  LiveStorage_AllocContentRecords();
  // One term per allocation, 263440 bytes in all. A record that changes size changes this sum.
  const int64_t expected = 64 + 72 + 56 + 2680 + 120 + 40 + 24 + 88 + 72 + 40 + 72 + 112 + 260000;
  EXPECT_EQ(LiveStorage_GetContentBytesTotal(), expected);
  // Bit 1 is there from the reset. Together the bits make 0x301FF9, which is still short of the
  // ready state.
  EXPECT_EQ(LiveStorage_GetContentReadyBits(), 1u | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 |
                                                    0x1000 | 0x100000 | 0x200000);
  EXPECT_FALSE(LiveStorage_AreContentRecordsReady());
  // Every zone load walks the step again, allocating nothing more.
  LiveStorage_AllocContentRecords();
  EXPECT_EQ(LiveStorage_GetContentBytesTotal(), expected);
  Connect();
  // Being connected is not enough: these frames give the content server the chance to start, and
  // it must not while the pool is incomplete.
  for (int i = 0; i < 5; ++i) Live_Frame(5);
  EXPECT_FALSE(LiveStorage_IsContentStorageReady(0));
  EXPECT_FALSE(LiveStorage_IsContentOperationActive(0, "getlisting"));
  int32_t readResult = LiveStorage_GetReadFileResult(0);
  EXPECT_EQ(readResult, 0);

  // With the two missing records the pool completes and the content server starts.
  LiveStorage_SetMissingContentBitsForTest();
  // The bits are set before this walk, but the order is free: other tests set them after
  // allocating and reach the ready state too.
  LiveStorage_AllocContentRecords();
  // 0x400000 was missing from the set checked above. It shows up once the pool is complete.
  EXPECT_TRUE(LiveStorage_GetContentReadyBits() & 0x400000);
  ASSERT_TRUE(FramesUntil([] { return LiveStorage_IsContentStorageReady(0); }));
  // Bit 1 is what a reset leaves; 2 and 4 are added while the content server starts, so a ready
  // controller reads 7.
  EXPECT_EQ(LiveStorage_GetContentState(0), 0x1u | 0x2 | 0x4);

  // A zone release forgets the pool; the state goes back to reset.
  LiveStorage_ResetForZoneLoad();
  // The byte total returns to 0 along with the bits, and a cache lookup has to give null now that
  // its record is released.
  EXPECT_EQ(LiveStorage_GetContentReadyBits(), 1u);
  EXPECT_EQ(LiveStorage_GetContentBytesTotal(), 0);
  EXPECT_EQ(LiveStorage_GetContentState(0), 1u);
  EXPECT_EQ(LiveStorage_FindCachedFileInfo(1), nullptr);
}

TEST_F(LiveContentStorageTest, OperationNamesMatchWithoutRegardToCase) {
  LiveStorage_AllocContentRecords();
  LiveStorage_SetMissingContentBitsForTest();
  Connect();
  ASSERT_TRUE(FramesUntil([] { return LiveStorage_IsContentStorageReady(0); }));
  // Both callbacks are null in this request, so neither the processing nor the cancel below can
  // depend on them.
  LiveContentRequest request{};
  TaskSlot* slot = Start(LIVE_CONTENT_TASK_GET_LISTING, new FinishedTask(QV_PENDING, 0, 0, 0), &request);
  EXPECT_TRUE(LiveStorage_IsContentOperationActive(0, "GETLISTING"));
  EXPECT_TRUE(LiveStorage_IsContentOperationActive(0, "getListing"));
  EXPECT_FALSE(LiveStorage_IsContentOperationActive(0, "readfile"));
  // The whole name has to match. "listing" is only the end of "getlisting" and finds nothing.
  EXPECT_FALSE(LiveStorage_IsContentOperationActive(0, "listing"));
  // Kind 16 has no completion: it stays until it is cancelled.
  LiveStorage_ProcessTasks();
  EXPECT_TRUE(slot->active);
  LiveStorage_CancelContentTasks(0);
  EXPECT_FALSE(slot->active);
  EXPECT_FALSE(LiveStorage_IsContentOperationActive(0, "getlisting"));
}

TEST_F(LiveContentStorageTest, TheMenusAskWhetherAContentTaskIsInProgress) {
  // Builds the menu expression by hand and evaluates it for controller 0. Operator 256 is followed
  // directly by its string argument and the closing parenthesis; no opening one is emitted.
  auto inProgress = [](const char* name) {
    ExprAsm a;
    a.Op(256).Str(name).Op(OP_RIGHTPAREN);
    return Expr_EvaluateInt(0, a.Build());
  };
  LiveStorage_AllocContentRecords();
  LiveStorage_SetMissingContentBitsForTest();
  Connect();
  ASSERT_TRUE(FramesUntil([] { return LiveStorage_IsContentStorageReady(0); }));
  EXPECT_EQ(inProgress("getlisting"), 0);
  LiveContentRequest request{};
  Start(LIVE_CONTENT_TASK_GET_LISTING, new FinishedTask(QV_PENDING, 0, 0, 0), &request);
  EXPECT_EQ(inProgress("GetListing"), 1);
  EXPECT_EQ(inProgress("readfile"), 0);
  LiveStorage_CancelContentTasks(0);
  EXPECT_EQ(inProgress("getlisting"), 0);
}

// Allocates no records, so these completions must work without the pool. It covers the outcome,
// the callback's value, the counts and the clearing of the slot.
TEST_F(LiveContentStorageTest, EachKindCompletesThroughItsCallbacks) {
  Connect();
  ASSERT_NE(Live_GetContentStreamingService(0), nullptr);
  // The result is what the completion returns: 1 for success, 2 for failure, 0 while still
  // pending. The value is what the callback receives, and record tells whether the success
  // callback was given one.
  struct Case {
    int32_t kind;
    qvRemoteTaskStatus status;
    int32_t error;
    int32_t result;
    int successes, failures;
    int32_t value;
    bool record;
  };
  // A timeout counts as a failure even with error 0. Publisher listings pass the request's own 42
  // to either callback, while a failed read passes 0. No transfer runs in this test, so the
  // successful write has no HTTP status against it.
  const Case cases[] = {
      {LIVE_CONTENT_TASK_REMOVE_FILE, QV_DONE, 0, 1, 1, 0, 0, false},
      {LIVE_CONTENT_TASK_SET_TAGS, QV_FAILED, 77, 2, 0, 1, 0, false},
      {LIVE_CONTENT_TASK_COPY_OTHER_FILE, QV_DONE, 0, 1, 1, 0, 0, false},
      {LIVE_CONTENT_TASK_UPLOAD_SUMMARY, QV_TIMEDOUT, 0, 2, 0, 1, 0, false},
      {LIVE_CONTENT_TASK_PLAIN_WITH_RECORD, QV_DONE, 0, 1, 1, 0, 0, true},
      {LIVE_CONTENT_TASK_LIST_PUBLISHER_FILES, QV_DONE, 0, 1, 1, 0, 42, false},
      {LIVE_CONTENT_TASK_LIST_PUBLISHER_FILES, QV_FAILED, 5, 2, 0, 1, 42, false},
      {LIVE_CONTENT_TASK_COUNTED_TOTAL, QV_DONE, 0, 1, 1, 0, 0, false},
      {LIVE_CONTENT_TASK_WRITE_FILE, QV_DONE, 0, 1, 1, 0, 42, false},
      {LIVE_CONTENT_TASK_READ_FILE, QV_FAILED, 9, 2, 0, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    g_calls = Calls{};
    uint32_t count = 0, total = 0;
    LiveContentRequest request{OnSuccess, OnFailure, 0, 42, &count, &total, nullptr, 0};
    // The task reports 3 results out of 11, so a count of 3 and a total of 11 can be told apart
    // below.
    TaskSlot* slot = Start(c.kind, new FinishedTask(c.status, c.error, 3, 11), &request);
    EXPECT_EQ(LiveStorage_CompleteContentTask(Index(slot)), c.result);
    EXPECT_FALSE(slot->active);
    EXPECT_EQ(g_calls.successes, c.successes);
    EXPECT_EQ(g_calls.failures, c.failures);
    EXPECT_EQ(g_calls.value, c.value);
    EXPECT_EQ(g_calls.record != nullptr, c.record);
    // Success leaves the error at its initial 0, so only failures have one to compare.
    if (c.failures) {
      EXPECT_EQ(g_calls.error, c.error);
    }
    if (c.kind == LIVE_CONTENT_TASK_LIST_PUBLISHER_FILES && c.successes) {
      EXPECT_EQ(count, 3u);
    }
    if (c.kind == LIVE_CONTENT_TASK_COUNTED_TOTAL) {
      EXPECT_EQ(count, 3u);
      EXPECT_EQ(total, 11u);
    }
  }
  // A slot without a remote task fails in the poll and is cleared.
  g_calls = Calls{};
  LiveContentRequest request{OnSuccess, OnFailure, 0, 0, nullptr, nullptr, nullptr, 0};
  // Started directly, not through Start, so that the slot has a request but no remote task.
  TaskSlot* slot = TaskManager_StartTask(LiveStorage_GetTaskSet(), 0, LIVE_CONTENT_TASK_REMOVE_FILE);
  slot->userData = &request;
  EXPECT_EQ(LiveStorage_CompleteContentTask(Index(slot)), 2);
  EXPECT_FALSE(slot->active);
  EXPECT_EQ(g_calls.failures, 1);
  // Pending tasks stay.
  slot = Start(LIVE_CONTENT_TASK_REMOVE_FILE, new FinishedTask(QV_PENDING, 0, 0, 0), &request);
  EXPECT_EQ(LiveStorage_CompleteContentTask(Index(slot)), 0);
  EXPECT_TRUE(slot->active);
  // Cancelling all tasks also puts the content server state back to 1, besides freeing the slot.
  LiveStorage_CancelAllTasks(0);
  EXPECT_FALSE(slot->active);
  EXPECT_EQ(LiveStorage_GetContentState(0), 1u);
}

TEST_F(LiveContentStorageTest, LeavingTheServiceCancelsContentTasksAndResetsTheContentServer) {
  LiveStorage_AllocContentRecords();
  LiveStorage_SetMissingContentBitsForTest();
  Connect();
  ASSERT_TRUE(FramesUntil([] { return LiveStorage_IsContentStorageReady(0); }));
  // The test holds a reference of its own. The slot gives its reference up on disconnect, and
  // without this one the status could not be read afterwards.
  qvReference<qvRemoteTask> pending(new FinishedTask(QV_PENDING, 0, 0, 0));
  LiveContentRequest request{};
  TaskSlot* slot = Start(LIVE_CONTENT_TASK_READ_FILE, pending.get(), &request);
  Live_DisconnectFromService(0);
  EXPECT_FALSE(slot->active);
  EXPECT_EQ(pending->getStatus(), QV_CANCELLED) << "the service is told the transfer is off";
  EXPECT_EQ(LiveStorage_GetContentState(0), 1u) << "the content server is set up again on the next connection";
}

// A record's entry is the upper half of the id XOR the lower half, modulo 100. Two ids in one
// entry displace each other.
TEST_F(LiveContentStorageTest, TheFileInfoCacheKeepsOneRecordPerEntryOfTheIdsHalves) {
  LiveStorage_AllocContentRecords();
  struct Case {
    uint64_t first, second;
    bool collide;
  };
  // The cases use entries 5, 0, 3, and 6 with 7. As none is shared between cases, records left
  // from an earlier one do not disturb the next.
  const Case cases[] = {
      {5, 105, true},                      // 5 and 105 both fall in entry 5
      {(7ull << 32) | 7, 100, true},       // the halves cancel out: entry 0
      {(1ull << 32) | 2, 3, true},         // 1 ^ 2 = 3
      {6, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    qvStreamFileInfo a, b;
    a.fileID = c.first;
    b.fileID = c.second;
    LiveStorage_CacheFileInfo(&a);
    LiveStorage_CacheFileInfo(&b);
    EXPECT_NE(LiveStorage_FindCachedFileInfo(c.second), nullptr);
    // The lookup compares the full id. After a collision the first id gives null, not the second
    // file's record.
    EXPECT_EQ(LiveStorage_FindCachedFileInfo(c.first) == nullptr, c.collide);
  }
}

TEST_F(LiveContentStorageTest, PagedListingsCacheTheirRecordsAndEndOnFileNotAvailable) {
  LiveStorage_AllocContentRecords();
  Connect();
  // The ids run from 100 to 104; the first two stand for the earlier page.
  std::vector<qvStreamFileInfo> files(5);
  for (size_t i = 0; i < files.size(); ++i) files[i].fileID = 100 + i;
  uint32_t count = 0;
  // Second page: two earlier records, three new ones written after them.
  LiveContentRequest request{OnSuccess, OnFailure, 0, 0, &count, nullptr, files.data() + 2, 2};
  TaskSlot* slot = Start(LIVE_CONTENT_TASK_GET_DESCRIPTORS, new FinishedTask(QV_DONE, 0, 3, 0), &request);
  EXPECT_EQ(LiveStorage_CompleteContentTask(Index(slot)), 1);
  // The 2 earlier records plus the task's 3 results. The write pointer is moved back by the same
  // 2, to the start of the array.
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(request.writePointer, files.data());
  EXPECT_EQ(g_calls.successes, 1);
  EXPECT_EQ(LiveStorage_FindCachedFileInfo(101), nullptr) << "earlier pages were cached by their own completion";
  for (uint64_t id = 102; id <= 104; ++id) EXPECT_NE(LiveStorage_FindCachedFileInfo(id), nullptr) << id;

  // The service has no next page: still a success, with the error as its value.
  g_calls = Calls{};
  // A third page would start after all 5 records. The error leaves the count at 5 and still
  // rewinds the pointer to the start.
  LiveContentRequest next{OnSuccess, OnFailure, 0, 0, &count, nullptr, files.data() + 5, 5};
  slot = Start(LIVE_CONTENT_TASK_GET_DESCRIPTORS,
               new FinishedTask(QV_FAILED, LIVE_CONTENT_FILE_NOT_AVAILABLE, 0, 0), &next);
  // The return value is 2 as for a failure, although the success callback runs. Callers cannot
  // take one for the other.
  EXPECT_EQ(LiveStorage_CompleteContentTask(Index(slot)), 2);
  EXPECT_EQ(g_calls.successes, 1);
  EXPECT_EQ(g_calls.value, LIVE_CONTENT_FILE_NOT_AVAILABLE);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(next.writePointer, files.data());

  // On a first page the same error is a failure.
  g_calls = Calls{};
  // An earlier count of 0 marks a first page, where the missing file is reported as an error.
  LiveContentRequest first{OnSuccess, OnFailure, 0, 0, &count, nullptr, files.data(), 0};
  slot = Start(LIVE_CONTENT_TASK_GET_DESCRIPTORS,
               new FinishedTask(QV_FAILED, LIVE_CONTENT_FILE_NOT_AVAILABLE, 0, 0), &first);
  LiveStorage_CompleteContentTask(Index(slot));
  EXPECT_EQ(g_calls.failures, 1);
  EXPECT_EQ(g_calls.error, LIVE_CONTENT_FILE_NOT_AVAILABLE);
}

TEST_F(LiveContentStorageTest, ATransferEndingWithAnHttpErrorFails) {
  if (!s_nginx->running()) GTEST_SKIP() << "nginx is not available here: " << s_nginx->failure();
  Connect();
  s_nginx->writeFile("there.bin", "content bytes");
  struct Case {
    const char* path;
    int32_t kind;
    int32_t result;
    int successes, failures;
  };
  const Case cases[] = {
      // A status the transfer keeps that is not a success (a 4xx ends the transfer itself).
      {"/not-modified", LIVE_CONTENT_TASK_READ_FILE, 2, 0, 1},
      {"/there.bin", LIVE_CONTENT_TASK_READ_FILE, 1, 1, 0},
      {"/there.bin", LIVE_CONTENT_TASK_DOWNLOAD_PUBLISHER_FILE, 1, 1, 0},
      {"/not-modified", LIVE_CONTENT_TASK_DOWNLOAD_PUBLISHER_FILE, 2, 0, 1},
      {"/not-modified", LIVE_CONTENT_TASK_WRITE_FILE, 2, 0, 1},
      {"/empty", LIVE_CONTENT_TASK_WRITE_FILE, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The status returned here is not checked. What matters is the HTTP status this transfer
    // leaves in the service, which stays because the HTTP thread is kept.
    Download(c.path);
    g_calls = Calls{};
    LiveContentRequest request{OnSuccess, OnFailure, 0, 0, nullptr, nullptr, nullptr, 0};
    // The task itself says done; the transfer's status decides.
    TaskSlot* slot = Start(c.kind, new FinishedTask(QV_DONE, 0, 1, 1), &request);
    EXPECT_EQ(LiveStorage_CompleteContentTask(Index(slot)), c.result);
    EXPECT_FALSE(slot->active);
    EXPECT_EQ(g_calls.successes, c.successes);
    EXPECT_EQ(g_calls.failures, c.failures);
    // Reads and publisher downloads hand the request itself to the success callback. A write
    // passes no record.
    if (c.successes && c.kind != LIVE_CONTENT_TASK_WRITE_FILE) {
      EXPECT_EQ(g_calls.record, &request);
    }
  }
}

TEST_F(LiveContentStorageTest, TheAuthorityFileIsTheSettingOrTheSystemStore) {
  if (!s_nginx->running()) GTEST_SKIP() << "nginx is not available here: " << s_nginx->failure();
  Connect();
  s_nginx->writeFile("secure.bin", "secure bytes");
  const std::string url = s_nginx->tlsURL("127.0.0.1", "/secure.bin");
  // The system store does not know the test authority; nothing is read from the working
  // directory either.
  EXPECT_EQ(LiveStorage_InitContentServer(0), 2);
  // The server's certificate comes from the test authority, so the handshake has nothing to check
  // it against and the transfer fails.
  EXPECT_EQ(DownloadURL(url), QV_FAILED);
  // The setting is followed by a new InitContentServer before the next download, here and below,
  // so that the service takes up the changed file.
  Dvar_SetStringByName("vl_content_ca_file", s_nginx->caFile().c_str());
  EXPECT_EQ(LiveStorage_InitContentServer(0), 2);
  EXPECT_EQ(DownloadURL(url), QV_DONE);
  // A valid authority file, but not the one behind the server's certificate. The earlier success
  // must not carry over.
  Dvar_SetStringByName("vl_content_ca_file", s_nginx->otherCAFile().c_str());
  EXPECT_EQ(LiveStorage_InitContentServer(0), 2);
  EXPECT_EQ(DownloadURL(url), QV_FAILED);
  Live_DestroyLobbyService(0);
  // Without a lobby service there is nothing to set up, and the call reports -3 instead of 2.
  EXPECT_EQ(LiveStorage_InitContentServer(0), -3);
}

TEST_F(LiveContentStorageTest, TheContentServerKeepsItsTransferWorkerBetweenTransfers) {
  if (!s_nginx->running()) GTEST_SKIP() << "nginx is not available here: " << s_nginx->failure();
  Connect();
  s_nginx->writeFile("kept.bin", "kept bytes");
  ASSERT_EQ(LiveStorage_InitContentServer(0), 2);
  // Passing false leaves out the helper's own request to keep the thread. If the worker is still
  // there afterwards, it is InitContentServer that asked for it.
  EXPECT_EQ(DownloadURL(s_nginx->url("/kept.bin"), false), QV_DONE);
  EXPECT_TRUE(Live_GetContentStreamingService(0)->hasHTTPThread());
}

}  // namespace
