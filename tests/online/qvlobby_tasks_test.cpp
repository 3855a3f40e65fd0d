// Remote tasks through the task manager against the test lobby server: replies matched in
// sending order, error codes, asynchronous results before and after their reply, orphans,
// time-outs, unreadable results and LSG replies.
#include <cstring>

#include "online/qvLobby/qvCounter/qvCounter.h"
#include "online/qvLobby/qvTitleUtilities/qvTitleUtilities.h"
#include "qvlobby_support.h"

namespace {

using lobby_server::Reply;
using lobby_server::Results;
using lobby_wire::Bytes;
using lobby_wire::Writer;

class LobbyTaskTest : public QvLobbyServiceTest {
 protected:
  void SetUp() override {
    QvLobbyServiceTest::SetUp();
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(Connect());
    utilities = service.getTitleUtilities();
    ASSERT_NE(utilities, nullptr);
  }
  qvReference<qvRemoteTask> ServerTime(qvServerTime* result) {
    qvReference<qvRemoteTask> task;
    utilities->getServerTime(task, result);
    return task;
  }
  qvTitleUtilities* utilities = nullptr;
};

TEST_F(LobbyTaskTest, ReplyOutcomes) {
  struct Case {
    const char* name;
    Reply reply;
    qvRemoteTaskStatus status;
    uint32_t error;
    uint32_t serverTime;
  };
  const Case cases[] = {
      {"result", Reply{Reply::RESULT, 0, Results(1, 1, Writer().u32(42).bytes())}, QV_DONE, 0, 42},
      {"no records", Reply{Reply::RESULT, 0, Results(0, 0, {})}, QV_DONE, 0, 0},
      {"server error", Reply{Reply::ERROR, 301, {}}, QV_FAILED, 301, 0},
      {"access denied", Reply{Reply::ERROR, QV_ACCESS_DENIED, {}}, QV_FAILED, QV_ACCESS_DENIED, 0},
      // A success whose records cannot be read is a failure, not an empty success.
      {"record of wrong type", Reply{Reply::GARBAGE, 0, Results(1, 1, Writer().u64(42).bytes())}, QV_FAILED,
       QV_HANDLE_TASK_FAILED, 0},
      {"count without total", Reply{Reply::GARBAGE, 0, Writer().u32(1).bytes()}, QV_FAILED, QV_HANDLE_TASK_FAILED, 0},
      {"no results section", Reply{Reply::GARBAGE, 0, {}}, QV_FAILED, QV_HANDLE_TASK_FAILED, 0},
      {"async after reply", Reply{Reply::ASYNC, 0, Results(1, 1, Writer().u32(7).bytes())}, QV_DONE, 0, 7},
      {"async before reply", Reply{Reply::ASYNC_EARLY, 0, Results(1, 1, Writer().u32(8).bytes())}, QV_DONE, 0, 8},
      {"async error", Reply{Reply::ASYNC, 412, {}}, QV_FAILED, 412, 0},
      {"async 200", Reply{Reply::ASYNC, QV_ASYNCHRONOUS_ERROR, {}}, QV_FAILED, QV_HANDLE_TASK_FAILED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.script(12, 6, c.reply);
    qvServerTime time;
    qvReference<qvRemoteTask> task = ServerTime(&time);
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(task->getStatus(), c.status);
    EXPECT_EQ(static_cast<uint32_t>(task->getErrorCode()), c.error);
    EXPECT_EQ(time.serverTime, c.serverTime);
    EXPECT_GE(task->getTransactionID(), 1000u);
    PumpUntil([&] { return service.getTaskManager()->getNumAsyncTasks() == 0; }, 500);
    EXPECT_EQ(service.getTaskManager()->getNumAsyncTasks(), 0u);
    EXPECT_EQ(service.getTaskManager()->getNumEarlyResults(), 0u);
  }
}

TEST_F(LobbyTaskTest, MoreRecordsThanCapacityReadOnlyTheCapacity) {
  server.script(23, 2,
                Reply{Reply::RESULT, 0,
                      Results(3, 3, Writer().u32(1).i64(10).u32(2).i64(20).u32(3).i64(30).bytes())});
  qvCounterValue values[2] = {qvCounterValue(1, 0), qvCounterValue(2, 0)};
  qvReference<qvRemoteTask> task;
  service.getCounter()->getCounterTotals(task, values, 2);
  ASSERT_TRUE(Finish(task));
  EXPECT_EQ(task->getStatus(), QV_DONE);
  EXPECT_EQ(task->getNumResults(), 2u);
  EXPECT_EQ(task->getTotalNumResults(), 3u);
  EXPECT_EQ(values[1].value, 20);
}

TEST_F(LobbyTaskTest, TimedOutAndCancelledTasksStillConsumeTheirReplies) {
  server.script(12, 6, Reply{Reply::SILENT, 0, {}});
  qvServerTime silent;
  qvReference<qvRemoteTask> first = ServerTime(&silent);
  ASSERT_TRUE(first);
  {
    QvLogCapture log;
    first->setTimeout(0.05f);
    ASSERT_TRUE(PumpUntil([&] { return first->getStatus() != QV_PENDING; }));
    EXPECT_EQ(first->getStatus(), QV_TIMEDOUT);
    EXPECT_TRUE(log.has("Remote task timed out after 0.050s."));
  }
  // Its late reply is still consumed by it (replies come in sending order) and ignored.
  server.sendMessage(1, Writer().u64(4000).u32(0).u8(1).append(Results(1, 1, Writer().u32(99).bytes())).bytes(), true);
  ASSERT_TRUE(PumpUntil([&] { return service.getTaskManager()->getNumQueuedTasks() == 0; }));
  EXPECT_EQ(first->getStatus(), QV_TIMEDOUT);
  EXPECT_EQ(silent.serverTime, 0u);

  // A cancelled task takes its own reply without effect; the next task gets the next one.
  server.script(12, 6, Reply{Reply::RESULT, 0, Results(1, 1, Writer().u32(5).bytes())});
  qvServerTime second, third;
  qvReference<qvRemoteTask> cancelled = ServerTime(&second);
  qvReference<qvRemoteTask> last = ServerTime(&third);
  cancelled->cancel();
  ASSERT_TRUE(Finish(last));
  EXPECT_EQ(last->getStatus(), QV_DONE);
  EXPECT_EQ(third.serverTime, 5u);
  EXPECT_EQ(cancelled->getStatus(), QV_CANCELLED);
  EXPECT_EQ(second.serverTime, 0u);
}

TEST_F(LobbyTaskTest, AsyncResultWithoutItsTaskIsStoredThenDiscarded) {
  qvRemoteTaskManager* manager = service.getTaskManager();
  QvLogCapture log;
  // Nothing queued: the result is unknown and dropped at once.
  server.push(Writer().u32(20).u64(999).u32(0).u32(0).bytes(), true);
  ASSERT_TRUE(PumpUntil([&] { return log.has("Received asynchronous result for unknown task"); }));
  EXPECT_EQ(manager->getNumEarlyResults(), 0u);

  // With a task queued it is kept, and discarded as an orphan once nothing waits any more.
  server.script(12, 6, Reply{Reply::SILENT, 0, {}});
  qvServerTime time;
  qvReference<qvRemoteTask> task = ServerTime(&time);
  server.waitFor([](const lobby_server::Stats&, const std::vector<lobby_server::ReceivedTask>& t) { return !t.empty(); });
  server.push(Writer().u32(20).u64(998).u32(0).u32(0).bytes(), true);
  ASSERT_TRUE(PumpUntil([&] { return manager->getNumEarlyResults() == 1; }));
  EXPECT_TRUE(log.has("Storing for later (transaction ID: 998)"));
  // The silent task's reply finally comes with an unrelated transaction id and error 0.
  server.sendMessage(1, Writer().u64(5000).u32(0).u8(1).u32(0).bytes(), true);
  ASSERT_TRUE(Finish(task));
  EXPECT_EQ(task->getStatus(), QV_DONE);
  ASSERT_TRUE(PumpUntil([&] { return manager->getNumEarlyResults() == 0; }));
  EXPECT_TRUE(log.has("Detected orphaned asynchronous result (transaction ID: 998).  Discarding."));
}

TEST_F(LobbyTaskTest, LsgReplyKeepsTheRawBytes) {
  const Bytes raw = {0xDE, 0xAD, 0xBE, 0xEF};
  server.script(40, 2, Reply{Reply::LSG, 0, raw});
  qvReference<qvRemoteTask> task;
  ASSERT_EQ(service.getTaskManager()->startLSGTask(task, 40, 2, "\x01\x02\x03", 3), QV_NO_ERROR);
  ASSERT_TRUE(Finish(task));
  EXPECT_EQ(task->getStatus(), QV_DONE);
  EXPECT_EQ(task->getTransactionID(), server.tasks().back().transactionID);
  qvReference<qvByteBuffer> reply = task->getReplyBuffer();
  ASSERT_TRUE(reply);
  uint8_t got[4] = {};
  ASSERT_TRUE(reply->read(got, 4));
  EXPECT_EQ(memcmp(got, raw.data(), 4), 0);

  // A type-5 reply with nothing queued is dropped.
  server.sendMessage(5, Writer().rawU64(1).bytes(), true);
  PumpUntil([] { return false; }, 50);
  EXPECT_EQ(service.getTaskManager()->getNumQueuedTasks(), 0u);
}

TEST_F(LobbyTaskTest, SendFailuresEndTheTaskAtOnce) {
  qvRemoteTaskManager* manager = service.getTaskManager();
  // A message too large for the connection cannot be sent.
  qvReference<qvTaskByteBuffer> big = new qvTaskByteBuffer(0x20000 + 16, true);
  ASSERT_TRUE(writeTaskHeader(big, 12, 6));
  std::vector<uint8_t> filler(0x20000, 1);
  big->write(filler.data(), static_cast<uint32_t>(filler.size()));
  qvReference<qvRemoteTask> task;
  EXPECT_EQ(manager->startTask(task, big), QV_SEND_FAILED);
  ASSERT_TRUE(task);
  EXPECT_EQ(task->getStatus(), QV_FAILED);
  EXPECT_EQ(task->getErrorCode(), QV_SEND_FAILED);
  // A full message whose end tag does not fit fails the same way.
  qvReference<qvTaskByteBuffer> full = new qvTaskByteBuffer(3, true);
  ASSERT_TRUE(writeTaskHeader(full, 12, 6));
  EXPECT_EQ(manager->startTask(task, full), QV_SEND_FAILED);
  EXPECT_EQ(task->getErrorCode(), QV_SEND_FAILED);
  EXPECT_EQ(manager->getNumQueuedTasks(), 0u);
}

}  // namespace

namespace {

TEST_F(LobbyTaskTest, GarbageFramesAndAConnectionDroppedMidFrame) {
  server.script(12, 6, Reply{Reply::SILENT, 0, {}});
  qvServerTime time;
  qvReference<qvRemoteTask> task = ServerTime(&time);
  server.waitFor([](const lobby_server::Stats&, const std::vector<lobby_server::ReceivedTask>& t) { return !t.empty(); });
  // A body under a wrong marker and an unknown message type are dropped; the reply after
  // them still reaches the task.
  lobby_wire::Keys wrong;
  memcpy(wrong.sessionKey, auth.sessionKey, 24);
  wrong.cipher = lobby_wire::CIPHER_3DES;
  wrong.bodyMarker = 0xBADBAD00u;
  Bytes forged;
  ASSERT_TRUE(lobby_wire::EncryptedFrame(wrong, 50, Writer().rawU8(1).u64(1).u32(0).bytes(), &forged));
  server.sendRaw(forged);
  server.sendMessage(77, Bytes(30, 0xEE), true);
  server.sendMessage(1, Writer().u64(4242).u32(0).u8(1).append(Results(1, 1, Writer().u32(31).bytes())).bytes(), true);
  ASSERT_TRUE(Finish(task));
  EXPECT_EQ(task->getStatus(), QV_DONE);
  EXPECT_EQ(time.serverTime, 31u);
  EXPECT_EQ(service.getStatus(), 2);

  // The server goes away in the middle of a frame: the service reports the closed
  // connection, the waiting task stays until the owner cleans up.
  qvReference<qvRemoteTask> waiting = ServerTime(&time);
  server.waitFor([](const lobby_server::Stats&, const std::vector<lobby_server::ReceivedTask>& t) { return t.size() >= 2; });
  server.sendRaw(Writer().rawU32(60).rawU8(0).rawU8(1).append(Bytes(10, 0x22)).bytes());
  server.dropConnection();
  ASSERT_TRUE(PumpUntil([&] { return service.getStatus() == QV_LOBBY_DISCONNECTED; }));
  EXPECT_EQ(waiting->getStatus(), QV_PENDING);
  service.disconnect();
  EXPECT_EQ(waiting->getStatus(), QV_FAILED);
  EXPECT_EQ(waiting->getErrorCode(), QV_START_TASK_FAILED);
  EXPECT_EQ(service.getStatus(), 0);
}

TEST_F(LobbyTaskTest, QuietClientSendsKeepAlives) {
  qvLobbyConnectionConfig::get().keepAliveInterval = 0.05f;
  ASSERT_TRUE(PumpUntil([&] { return server.stats().keepAlives >= 2; }));
  EXPECT_EQ(service.getStatus(), 2);
}

}  // namespace
