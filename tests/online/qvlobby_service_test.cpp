// The lobby service against the test lobby server over loopback TCP: the opening messages,
// login, the connection id, status and service getters, and a task of every service with
// its parameters on the wire and its result records.
#include <cstring>
#include <string>

#include "online/qvLobby/qvContentStreaming/qvContentStreaming.h"
#include "online/qvLobby/qvCounter/qvCounter.h"
#include "online/qvLobby/qvDML/qvDML.h"
#include "online/qvLobby/qvEventLog/qvEventLog.h"
#include "online/qvLobby/qvGroup/qvGroup.h"
#include "online/qvLobby/qvMail/qvMail.h"
#include "online/qvLobby/qvMatchMaking/qvMatchMaking.h"
#include "online/qvLobby/qvProfiles/qvProfiles.h"
#include "online/qvLobby/qvStats/qvStats.h"
#include "online/qvLobby/qvStorage/qvStorage.h"
#include "online/qvLobby/qvTags/qvTags.h"
#include "online/qvLobby/qvTitleUtilities/qvTitleUtilities.h"
#include "qvlobby_support.h"

namespace {

using lobby_server::Reply;
using lobby_server::Results;
using lobby_wire::Bytes;
using lobby_wire::Reader;
using lobby_wire::Writer;

class LobbyServiceTest : public QvLobbyServiceTest {
 protected:
  // The last task the server received, after waiting for the count to reach n.
  lobby_server::ReceivedTask TaskNumber(size_t n) {
    server.waitFor([&](const lobby_server::Stats&, const std::vector<lobby_server::ReceivedTask>& t) {
      return t.size() >= n;
    });
    std::vector<lobby_server::ReceivedTask> all = server.tasks();
    return all.size() >= n ? all[n - 1] : lobby_server::ReceivedTask();
  }
};

TEST_F(LobbyServiceTest, OpeningMessagesLoginAndConnectionId) {
  config.sendConnectionID = false;
  ASSERT_TRUE(StartServer());
  EXPECT_EQ(service.getStatus(), 0);
  ASSERT_TRUE(Connect(true, false));
  ASSERT_TRUE(PumpUntil([&] { return server.stats().logins == 1; }));
  lobby_server::Stats s = server.stats();
  EXPECT_EQ(s.preambleVersion, 200u);
  EXPECT_EQ(s.preambleMaxReceive, 0x1FFFFu);
  EXPECT_EQ(s.ivSeed, auth.ivSeed);
  EXPECT_EQ(s.loginFailures, 0);

  // Up, logged in, but no connection id yet: still "connecting" and no services.
  EXPECT_TRUE(service.isConnected());
  EXPECT_EQ(service.getStatus(), 1);
  {
    QvLogCapture log;
    EXPECT_EQ(service.getStats(), nullptr);
    EXPECT_EQ(service.getStorage("files"), nullptr);
    EXPECT_TRUE(log.has("Not connected."));
  }

  server.sendMessage(4, Writer().u64(0x1122334455667788ull).bytes(), true);
  ASSERT_TRUE(PumpUntil([&] { return service.getStatus() == 2; }));
  ASSERT_NE(service.getTaskManager(), nullptr);
  EXPECT_EQ(service.getTaskManager()->getConnectionID(), 0x1122334455667788ull);

  qvStats* stats = service.getStats();
  ASSERT_NE(stats, nullptr);
  EXPECT_EQ(service.getStats(), stats);
  qvStorage* a = service.getStorage("alpha");
  EXPECT_EQ(service.getStorage("alpha"), a);
  EXPECT_NE(service.getStorage("beta"), a);
  qvStorage* longName = service.getStorage("abcdefghijklmnopqrst");
  ASSERT_NE(longName, nullptr);
  EXPECT_STREQ(longName->getContextName(), "abcdefghijklmno");
  ASSERT_NE(service.getTitleUtilities(), nullptr);
  EXPECT_EQ(service.getTitleUtilities()->getEventLog(), service.getEventLog());
}

TEST_F(LobbyServiceTest, WrongTicketIsRefusedAndPlainLoginSendsNoSeed) {
  config.ticket[17] ^= 0x40;
  ASSERT_TRUE(StartServer());
  ASSERT_TRUE(Connect(false, false));
  ASSERT_TRUE(PumpUntil([&] { return service.getStatus() == QV_LOBBY_DISCONNECTED; }));
  EXPECT_EQ(server.stats().loginFailures, 1);
  EXPECT_EQ(server.stats().ivSeed, 0u);
  EXPECT_FALSE(service.isConnected());

  qvLobbyService none;
  QvLogCapture log;
  EXPECT_FALSE(none.connect(qvAddr(qvInAddr("127.0.0.1"), server.port()), nullptr, true));
  EXPECT_TRUE(log.has("No authentication info specified"));
  none.pump();  // nothing to pump
  EXPECT_EQ(none.getStatus(), 0);
}

TEST_F(LobbyServiceTest, UnreadableAndUnknownMessagesAreSkipped) {
  config.sendConnectionID = false;
  ASSERT_TRUE(StartServer());
  ASSERT_TRUE(Connect(true, false));
  ASSERT_TRUE(PumpUntil([&] { return server.stats().logins == 1; }));
  QvLogCapture log;
  server.sendMessage(0, {}, true);
  server.sendMessage(6, {}, false);
  server.sendMessage(3, Writer().u32(777).bytes(), true);
  server.sendMessage(3, {}, true);
  server.sendMessage(4, {}, true);
  ASSERT_TRUE(PumpUntil([&] { return log.has("couldn't read ID"); }));
  EXPECT_TRUE(log.has("Received unknown message type: 0."));
  EXPECT_TRUE(log.has("Received unknown message type: 6."));
  EXPECT_TRUE(log.has("Received LSG error: 777"));
  EXPECT_TRUE(log.has("Received LSG error message, but cannot read out errorCode."));
  EXPECT_EQ(service.getStatus(), 1);
}

TEST_F(LobbyServiceTest, ReconnectDiscardsOldServicesAndFailsQueuedTasks) {
  ASSERT_TRUE(StartServer());
  ASSERT_TRUE(Connect());
  server.script(12, 6, Reply{Reply::SILENT, 0, {}});
  qvServerTime time;
  qvReference<qvRemoteTask> task;
  service.getTitleUtilities()->getServerTime(task, &time);
  ASSERT_TRUE(task);
  EXPECT_EQ(task->getStatus(), QV_PENDING);
  ASSERT_TRUE(Connect());
  EXPECT_EQ(task->getStatus(), QV_FAILED);
  EXPECT_EQ(task->getErrorCode(), QV_START_TASK_FAILED);
  EXPECT_EQ(server.stats().connections, 2);
  EXPECT_EQ(service.getStatus(), 2);
}

// The content-streaming service exists only while fully connected, and a reconnect hands
// out one that sends through the new connection's task manager.
TEST_F(LobbyServiceTest, ContentStreamingFollowsTheFullConnection) {
  ASSERT_TRUE(StartServer());
  {
    QvLogCapture log;
    EXPECT_EQ(service.getContentStreaming(), nullptr);
    EXPECT_TRUE(log.has("Not connected to LSG. The Content Streaming service is therefore inaccessible."));
  }
  ASSERT_TRUE(Connect());
  qvContentStreaming* first = service.getContentStreaming();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(service.getContentStreaming(), first);

  ASSERT_TRUE(Connect());
  qvContentStreaming* content = service.getContentStreaming();
  ASSERT_NE(content, nullptr);
  server.script(50, QV_CONTENT_TASK_DELETE_LOCATIONS, Reply{Reply::ERROR, 101, {}});
  qvStreamFileInfo file;
  std::strcpy(file.fileName, "old.bin");
  qvReference<qvRemoteTask> task;
  ASSERT_TRUE(content->startDeleteFile(task, file));
  ASSERT_TRUE(task);
  ASSERT_TRUE(PumpUntil([&] {
    content->pump();
    return task->getStatus() != QV_PENDING;
  }));
  EXPECT_EQ(task->getStatus(), QV_FAILED);
  EXPECT_EQ(task->getErrorCode(), QV_ACCESS_DENIED);
  EXPECT_EQ(TaskNumber(1).service, 50);
  EXPECT_EQ(server.stats().connections, 2);

  service.disconnect();
  EXPECT_EQ(service.getContentStreaming(), nullptr);
}

// One operation of every service: its ids and parameters as the server read them, and
// the result records it filled from the scripted reply.
TEST_F(LobbyServiceTest, TaskOfEveryService) {
  ASSERT_TRUE(StartServer());
  ASSERT_TRUE(Connect(false));  // plain, so the server sees the parameters byte for byte
  size_t sent = 0;
  qvReference<qvRemoteTask> task;

  // Matchmaking: the session info as parameter, the new session id as result.
  {
    uint8_t newID[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    server.script(21, 1, Reply{Reply::RESULT, 0, Results(1, 1, Writer().blob(newID, 8).bytes())});
    qvMatchMakingInfo info;
    info.setHostAddr(new qvCommonAddr(qvAddr(qvInAddr("10.1.2.3"), 3074)));
    info.gameMode = 3;
    info.maxPublicSlots = 18;
    qvSessionID created;
    service.getMatchMaking()->createSession(task, info, &created);
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(task->getStatus(), QV_DONE);
    EXPECT_EQ(memcmp(created.id.getBytes(), newID, 8), 0);
    lobby_server::ReceivedTask t = TaskNumber(++sent);
    EXPECT_EQ(t.service, 21);
    EXPECT_EQ(t.task, 1);
    Reader r(t.parameters.data(), t.parameters.size());
    Bytes host;
    uint32_t mode = 0, slots = 0;
    ASSERT_TRUE(r.blob(&host) && r.u32(&mode) && r.u32(&slots));
    EXPECT_EQ(host.size(), 37u);
    EXPECT_EQ(mode, 3u);
    EXPECT_EQ(slots, 18u);
    EXPECT_EQ(r.left(), 1u);  // the end tag
    service.getMatchMaking()->deleteSession(task, created);
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(TaskNumber(++sent).task, 3);
  }
  // Title utilities: server time and user names.
  {
    server.script(12, 6, Reply{Reply::RESULT, 0, Results(1, 1, Writer().u32(1700000000).bytes())});
    qvServerTime time;
    service.getTitleUtilities()->getServerTime(task, &time);
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(time.serverTime, 1700000000u);
    server.script(12, 9,
                  Reply{Reply::RESULT, 0, Results(2, 2, Writer().u64(5).str("five").u64(6).str("six").bytes())});
    uint64_t ids[2] = {5, 6};
    qvUserNameInfo names[2];
    service.getTitleUtilities()->getUserNames(task, ids, 2, names);
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(task->getNumResults(), 2u);
    EXPECT_STREQ(names[1].userName, "six");
    sent += 2;
    lobby_server::ReceivedTask t = TaskNumber(sent);
    Reader r(t.parameters.data(), t.parameters.size());
    uint64_t a = 0, b = 0;
    EXPECT_TRUE(r.u64(&a) && r.u64(&b) && a == 5 && b == 6);
  }
  // Groups: an array of UInt32.
  {
    uint32_t groups[3] = {11, 22, 33};
    service.getGroup()->setGroups(task, groups, 3);
    ASSERT_TRUE(Finish(task));
    lobby_server::ReceivedTask t = TaskNumber(++sent);
    EXPECT_EQ(t.service, 28);
    Reader r(t.parameters.data(), t.parameters.size());
    uint32_t count = 0, v = 0;
    ASSERT_TRUE(r.arrayStart(lobby_wire::TAG_UINT32, &count));
    EXPECT_EQ(count, 3u);
    r.raw(&v, 4);
    r.raw(&v, 4);
    r.raw(&v, 4);
    EXPECT_EQ(v, 33u);
  }
  // Storage: a listing without a file name, and a file's contents.
  {
    Writer slot;
    slot.u32(4).u64(900).u32(1).u32(2).boolean(true).u64(77).str("maps/a.bin");
    server.script(10, 6, Reply{Reply::RESULT, 0, Results(1, 5, slot.bytes())});
    qvStreamSlotRecord slots[3];
    service.getStorage("ctx")->listAllPublisherFiles(task, 0, slots, 3, 0, nullptr);
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(task->getNumResults(), 1u);
    EXPECT_EQ(task->getTotalNumResults(), 5u);
    EXPECT_EQ(slots[0].fileID, 900u);
    EXPECT_EQ(slots[0].flag, 1);
    EXPECT_EQ(slots[1].flag, 2);
    EXPECT_STREQ(slots[0].fileName, "maps/a.bin");
    lobby_server::ReceivedTask t = TaskNumber(++sent);
    Reader r(t.parameters.data(), t.parameters.size());
    uint32_t value = 1;
    uint16_t max = 0, offset = 9;
    ASSERT_TRUE(r.u32(&value) && r.u16(&max) && r.u16(&offset));
    EXPECT_EQ(max, 3);
    EXPECT_EQ(r.left(), 1u);  // no file name at all

    uint8_t contents[16];
    server.script(10, 12, Reply{Reply::RESULT, 0, Results(1, 1, Writer().blob(Bytes(40, 0x5A)).bytes())});
    qvStreamBlobRecord blob(contents, sizeof(contents));
    service.getStorage("ctx")->getFile(task, "save.dat", &blob, qvNamedID(42, "owner"));
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(task->getStatus(), QV_DONE);
    EXPECT_EQ(blob.size, 40u);
    EXPECT_EQ(contents[15], 0x5A);
    t = TaskNumber(++sent);
    EXPECT_EQ(t.task, 12);
    Reader g(t.parameters.data(), t.parameters.size());
    std::string context, file, ownerName;
    uint64_t owner = 0;
    ASSERT_TRUE(g.str(&context) && g.str(&file) && g.u64(&owner) && g.str(&ownerName));
    EXPECT_EQ(context, "ctx");
    EXPECT_EQ(file, "save.dat");
    EXPECT_EQ(owner, 42u);
    EXPECT_EQ(ownerName, "owner");
  }
  // Mail: the data is cut to 1024 bytes; a sender makes it task 7.
  {
    QvLogCapture log;
    std::vector<uint8_t> data(1500, 0x33);
    qvNamedID to[2] = {qvNamedID(1, "a"), qvNamedID(2, "b")};
    qvNamedID from(3, "me");
    service.getMail("")->sendMail(task, data.data(), 1500, 7, to, 2, &from);
    EXPECT_TRUE(log.has("Exceeded maximum mail size, data will be truncated."));
    ASSERT_TRUE(Finish(task));
    lobby_server::ReceivedTask t = TaskNumber(++sent);
    EXPECT_EQ(t.service, 29);
    EXPECT_EQ(t.task, 7);
    Reader r(t.parameters.data(), t.parameters.size());
    uint64_t sender = 0, first = 0;
    std::string senderName, context, firstName;
    Bytes blob;
    uint16_t value = 0;
    uint32_t recipients = 0;
    ASSERT_TRUE(r.u64(&sender) && r.str(&senderName) && r.str(&context) && r.blob(&blob) && r.u16(&value) &&
                r.u32(&recipients) && r.u64(&first) && r.str(&firstName));
    EXPECT_EQ(sender, 3u);
    EXPECT_EQ(blob.size(), 1024u);
    EXPECT_EQ(recipients, 2u);
    EXPECT_EQ(firstName, "a");
  }
  // Counters: totals come back into the records that named them.
  {
    server.script(23, 2, Reply{Reply::RESULT, 0, Results(2, 2, Writer().u32(70).i64(-5).u32(71).i64(99).bytes())});
    qvCounterValue values[2] = {qvCounterValue(70, 0), qvCounterValue(71, 0)};
    service.getCounter()->getCounterTotals(task, values, 2);
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(values[0].value, -5);
    EXPECT_EQ(values[1].value, 99);
    lobby_server::ReceivedTask t = TaskNumber(++sent);
    Reader r(t.parameters.data(), t.parameters.size());
    uint32_t a = 0, b = 0;
    EXPECT_TRUE(r.u32(&a) && r.u32(&b) && a == 70 && b == 71);
    service.getCounter()->incrementCounters(task, values, 2);
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(TaskNumber(++sent).task, 1);
  }
  // DML.
  {
    Writer w;
    w.str("DE").str("one").str("two").str("three").f32(1.5f).f32(-2.0f).u32(12).str("short");
    server.script(27, 2, Reply{Reply::RESULT, 0, Results(1, 1, w.bytes())});
    qvDMLInfo dml;
    service.getDML()->getUserData(task, &dml);
    ASSERT_TRUE(Finish(task));
    EXPECT_STREQ(dml.code, "DE");
    EXPECT_STREQ(dml.shortText, "short");
    EXPECT_EQ(dml.value3, 12u);
    EXPECT_EQ(TaskNumber(++sent).service, 27);
  }
  // Stats: rows written, rows read by entity id.
  {
    qvStatsInfo row;
    row.leaderboardID = 3;
    row.entityID = 44;
    row.rating = 1000;
    qvStatsInfo* rows[1] = {&row};
    service.getStats()->writeStats(task, rows, 1);
    ASSERT_TRUE(Finish(task));
    lobby_server::ReceivedTask t = TaskNumber(++sent);
    EXPECT_EQ(t.task, 1);
    Reader r(t.parameters.data(), t.parameters.size());
    uint32_t board = 0;
    uint64_t entity = 0;
    uint8_t type = 0;
    int64_t rating = 0;
    ASSERT_TRUE(r.u32(&board) && r.u64(&entity) && r.u8(&type) && r.i64(&rating));
    EXPECT_EQ(rating, 1000);
    EXPECT_EQ(type, 1);

    server.script(4, 3, Reply{Reply::RESULT, 0, Results(1, 1, Writer().u64(44).i64(1234).u64(7).str("ace").u32(3).bytes())});
    uint64_t entities[1] = {44};
    qvStatsInfo read[1];
    service.getStats()->readStatsByEntityID(task, 3, entities, 1, read);
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(read[0].rank, 7u);
    EXPECT_STREQ(read[0].entityName, "ace");
    EXPECT_EQ(TaskNumber(++sent).task, 3);
    service.getStats()->readStatsByRank(task, 3, 1, read, 1);
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(TaskNumber(++sent).task, 4);
    service.getStats()->readStatsByPivot(task, 3, 44, read, 1);
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(TaskNumber(++sent).task, 5);
  }
  // Profiles.
  {
    server.script(8, 1, Reply{Reply::RESULT, 0, Results(1, 1, Writer().u64(31).bytes())});
    uint64_t users[1] = {31};
    qvProfileInfo profiles[1];
    service.getProfiles()->getPublicInfos(task, users, profiles, 1);
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(profiles[0].userID, 31u);
    EXPECT_EQ(TaskNumber(++sent).service, 8);
  }
  // Tags: the all-ones pair is left out of the array.
  {
    qvTagPair tags[3] = {qvTagPair(1, 2), qvTagPair(UINT64_MAX, 5), qvTagPair(3, 4)};
    service.getTags()->setTags(task, 9, 100, tags, 3);
    ASSERT_TRUE(Finish(task));
    lobby_server::ReceivedTask t = TaskNumber(++sent);
    EXPECT_EQ(t.service, 52);
    Reader r(t.parameters.data(), t.parameters.size());
    uint32_t category = 0, count = 0;
    uint64_t entity = 0;
    ASSERT_TRUE(r.u32(&category) && r.u64(&entity) && r.arrayStart(lobby_wire::TAG_UINT64, &count));
    EXPECT_EQ(count, 4u);
    uint64_t v[4] = {};
    r.raw(v, 32);
    EXPECT_EQ(v[2], 3u);
  }
  // Event log: the event id comes back.
  {
    server.script(67, 1, Reply{Reply::RESULT, 0, Results(1, 1, Writer().u64(5555).bytes())});
    qvEventID event;
    service.getEventLog()->recordEvent(task, "match started", 64, 2, &event);
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(event.id, 5555u);
    lobby_server::ReceivedTask t = TaskNumber(++sent);
    Reader r(t.parameters.data(), t.parameters.size());
    std::string text;
    uint32_t category = 0;
    EXPECT_TRUE(r.str(&text) && r.u32(&category) && text == "match started" && category == 2);
    service.getEventLog()->recordEventBin(task, "\x01\x02", 2, 3, nullptr);
    ASSERT_TRUE(Finish(task));
    EXPECT_EQ(TaskNumber(++sent).task, 2);
  }
}

}  // namespace
