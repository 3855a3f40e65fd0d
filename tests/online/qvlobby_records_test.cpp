// Result records read from typed bytes, the task byte buffer's framing room, and the
// operations' failure paths that need no server.
#include <cstring>

#include "online/qvLobby/qvDML/qvDMLInfo.h"
#include "online/qvLobby/qvEventLog/qvEventLog.h"
#include "online/qvLobby/qvMatchMaking/qvMatchMaking.h"
#include "online/qvLobby/qvStats/qvStatsInfo.h"
#include "online/qvLobby/qvStorage/qvStorage.h"
#include "online/qvLobby/qvStorage/qvStreamRecords.h"
#include "online/qvLobby/qvUCD/qvUCD.h"
#include "qvlobby_support.h"

namespace {

using lobby_wire::Bytes;
using lobby_wire::Writer;

class LobbyRecordsTest : public QvTest {
 protected:
  static qvReference<qvByteBuffer> Buffer(const Bytes& b) { return new qvByteBuffer(b.data(), static_cast<uint32_t>(b.size()), true); }
};

TEST_F(LobbyRecordsTest, TaskByteBufferKeepsRoomAroundTheData) {
  qvReference<qvTaskByteBuffer> b = new qvTaskByteBuffer(10, true);
  EXPECT_EQ(b->getBlockSize(), 48u);
  EXPECT_EQ(b->getHeaderRoom() + 14, b->getData());
  b->setHeaderRoom(20);
  EXPECT_EQ(b->getHeaderRoomSize(), 14u);
  b->setHeaderRoom(5);
  EXPECT_EQ(b->getHeaderRoom() + 5, b->getData());
  QvLogCapture log;
  EXPECT_FALSE(b->allocateBuffer());
  EXPECT_TRUE(log.has("Buffer already allocated."));
  // Sizing mode counts, then allocates exactly what was counted.
  qvReference<qvTaskByteBuffer> sizing = new qvTaskByteBuffer(0u, true);
  EXPECT_EQ(sizing->getHeaderRoom(), nullptr);
  sizing->writeUInt32(5);
  sizing->writeUInt64(6);
  ASSERT_TRUE(sizing->allocateBuffer());
  EXPECT_EQ(sizing->getSize(), 14u);
  EXPECT_TRUE(sizing->writeUInt32(5) && sizing->writeUInt64(6));
  EXPECT_FALSE(sizing->writeUInt8(1));
}

TEST_F(LobbyRecordsTest, LongBlobsAreCutAndTheRestSkipped) {
  // A 300-byte host address keeps 255 bytes and its full length, which then is no address.
  Writer w;
  w.blob(Bytes(300, 0x61)).blob(Bytes(8, 0x02)).u32(3).u32(18).u32(4);
  qvMatchMakingInfo info;
  EXPECT_TRUE(info.deserialize(Buffer(w.bytes())));
  EXPECT_EQ(info.m_hostAddrSize, 300u);
  EXPECT_EQ(info.hostAddr[254], 0x61);
  EXPECT_EQ(info.sessionID.getBytes()[0], 0x02);
  EXPECT_EQ(info.filledPublicSlots, 4u);
  QvLogCapture log;
  EXPECT_FALSE(info.getHostAddrAsCommonAddr(qvReference<qvCommonAddr>()));
  EXPECT_TRUE(log.has("m_hostAddrSize != QV_COMMON_ADDR_SERIALIZED_SIZE, "));

  // A set address round-trips through its serialised form.
  qvMatchMakingInfo host;
  host.setHostAddr(new qvCommonAddr(qvAddr(qvInAddr("10.0.0.9"), 3074)));
  EXPECT_EQ(host.m_hostAddrSize, 37u);
  qvReference<qvCommonAddr> back = host.getHostAddrAsCommonAddr(new qvCommonAddr(qvAddr(qvInAddr("10.0.0.1"), 1)));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->getPublicAddr(), qvAddr(qvInAddr("10.0.0.9"), 3074));
  host.setHostAddr(qvReference<qvCommonAddr>());
  EXPECT_EQ(host.m_hostAddrSize, 0u);

  // A blob longer than the caller's buffer fills it and reports the whole length.
  uint8_t small[16];
  qvStreamBlobRecord blob(small, sizeof(small));
  EXPECT_TRUE(blob.deserialize(Buffer(Writer().blob(Bytes(40, 7)).bytes())));
  EXPECT_EQ(blob.size, 40u);
  // A blob whose length runs past the message fails.
  qvStreamBlobRecord past(small, sizeof(small));
  EXPECT_FALSE(past.deserialize(Buffer(Writer().tag(19).u32(1000).raw("abc", 3).bytes())));
}

TEST_F(LobbyRecordsTest, FileInfoTagsAreClampedToTheirArray) {
  auto fileInfo = [](uint32_t values, bool complete) {
    Writer w;
    w.u64(1).u32(2).u32(3).u32(4).u64(5).str("owner").u16(6).str("file").str("http://x").u16(7);
    w.blob(Bytes(10, 9)).u32(8).arrayStart(lobby_wire::TAG_UINT64, values, 8);
    for (uint32_t i = 0; i < values; ++i) w.rawU64(100 + i);
    if (complete) w.u32(11).u64(12);
    return w.bytes();
  };
  struct Case {
    uint32_t values;
    uint32_t tags;
    bool ok;
  };
  // An odd count leaves its last value behind, which then breaks the values after the array.
  const Case cases[] = {{4, 2, true}, {5, 2, false}, {0, 0, true}, {120, 60, true}, {200, 60, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    qvStreamFileInfo info;
    EXPECT_EQ(info.deserialize(Buffer(fileInfo(c.values, true))), c.ok);
    EXPECT_EQ(info.numTags, c.tags);
    EXPECT_EQ(info.metaDataSize, 10u);
    if (c.tags) {
      EXPECT_EQ(info.tags[c.tags - 1].second, 100u + 2 * c.tags - 1);
    }
    if (c.ok) {
      EXPECT_EQ(info.value3, 12u);
    }
  }
  // An array announcing more values than the message holds stops at the first short tag.
  Bytes cut = fileInfo(6, false);
  cut.resize(cut.size() - 12);
  qvStreamFileInfo info;
  EXPECT_FALSE(info.deserialize(Buffer(cut)));
  EXPECT_EQ(info.numTags, 2u);  // two whole pairs, the third is short
}

TEST_F(LobbyRecordsTest, SmallRecordsAndTheirFailures) {
  qvNamedID id(5, "abcdefghijkl");
  EXPECT_STREQ(id.name, "abcdefghi");
  qvNamedID copy;
  copy = id;
  EXPECT_STREQ(copy.name, "abcdefghi");
  EXPECT_EQ(id.getTypedSize(), 9u + 9u + 2u);

  qvStreamFileRecord file;
  EXPECT_TRUE(file.deserialize(Buffer(Writer().u32(1).u32(2).u32(3).boolean(false).u64(4).str("own").str("f").bytes())));
  EXPECT_EQ(file.flag, 0);
  EXPECT_STREQ(file.owner.name, "own");

  qvStreamCopyLocation copyLocation;
  EXPECT_FALSE(copyLocation.deserialize(Buffer(Writer().str("x").bytes())));
  qvStreamUploadLocation upload;
  copyLocation.source = &upload;
  EXPECT_TRUE(copyLocation.deserialize(
      Buffer(Writer().str("up").u16(2).str("srv").u64(3).str("dest").u32(4).bytes())));
  EXPECT_STREQ(upload.serverName, "srv");
  EXPECT_STREQ(copyLocation.destinationURL, "dest");

  qvDMLInfo dml;
  dml.value3 = 9;
  EXPECT_FALSE(dml.deserialize(Buffer(Writer().str("DE").u32(1).bytes())));
  EXPECT_EQ(dml.value3, 0u);

  QvLogCapture log;
  qvStatsInfo stats;
  EXPECT_FALSE(stats.deserialize(Buffer(Writer().u64(1).bytes())));
  const QvLogLine* line = log.find("Deserialization failed");
  ASSERT_NE(line, nullptr);
  EXPECT_NE(line->channel.find("statsInfo"), std::string::npos);

  // A key record without its owner fails quietly; with one, a bad key is refused.
  qvUCDPublicKeyInfo keyInfo;
  size_t before = log.lines.size();
  EXPECT_FALSE(keyInfo.deserialize(Buffer(Writer().blob(Bytes(20, 1)).bytes())));
  EXPECT_EQ(log.lines.size(), before);
  qvUCD ucd;
  EXPECT_FALSE(ucd.keyInfo.deserialize(Buffer(Writer().blob(Bytes(20, 1)).bytes())));
  EXPECT_FALSE(ucd.isAvailable());
  EXPECT_TRUE(log.has("Unable to import server public key - UCD will be unavailable"));

  EXPECT_FALSE(qvTagPair(UINT64_MAX, 1).isValid());
  EXPECT_FALSE(qvTagPair(1, UINT64_MAX).isValid());
  EXPECT_TRUE(qvTagPair(1, 2).isValid());
}

// Operations that cannot write their parameters or cannot start.
TEST_F(LobbyRecordsTest, OperationFailuresWithoutAServer) {
  qvReference<qvLobbyConnection> closed =
      new qvLobbyConnection(new qvCommonAddr(qvAddr(qvInAddr("127.0.0.1"), 9)), nullptr);
  qvRemoteTaskManager manager(closed, false);
  QvLogCapture log;

  // Not connected: the start fails, the task carries the error, no result is attached.
  qvMatchMaking matchMaking(&manager);
  qvSessionID created;
  qvReference<qvRemoteTask> task;
  matchMaking.createSession(task, qvMatchMakingInfo(), &created);
  ASSERT_TRUE(task);
  EXPECT_EQ(task->getStatus(), QV_FAILED);
  EXPECT_EQ(task->getErrorCode(), QV_SEND_FAILED);
  EXPECT_EQ(task->getResults(), nullptr);
  EXPECT_TRUE(log.has("Failed to start task: Error 3"));

  // The event log attaches its record even after a failed start.
  qvEventLog events(&manager);
  qvEventID id;
  events.recordEventBin(task, "ab", 2, 1, &id);
  ASSERT_TRUE(task);
  EXPECT_EQ(task->getResults(), &id);

  events.recordEvent(task, nullptr, 10, 1, &id);
  EXPECT_TRUE(task);  // a missing text is sent as "no value"
  qvStorage storage(&manager, "ctx");
  qvStreamBlobRecord blob(nullptr, 0);
  storage.getPublisherFile(task, nullptr, &blob);
  EXPECT_TRUE(task);
  EXPECT_FALSE(log.has("Failed to write param into buffer"));
}

}  // namespace

namespace {

// The task manager's and the lobby service's maps hash their keys the same way on every
// platform: bytes in memory order, characters sign-extended.
TEST(LobbyHashing, KeysHashAsTheProtocolSaysAndConfigWarns) {
  EXPECT_EQ(qvUInt64HashingClass::getHash(1), 0x34555cfbu);
  EXPECT_EQ(qvUInt64HashingClass::getHash(0), 0u);
  QvTest_StartLibrary();
  EXPECT_EQ(qvStringHashingClass::getHash(qvString("ab")), 0x610098d1u);
  EXPECT_EQ(qvStringHashingClass::getHash(qvString("\xe9")), 0xffffffe9u);
  EXPECT_EQ(qvStringHashingClass::getHash(qvString("")), 0u);

  qvLobbyConnectionConfig config;
  QvLogCapture log;
  config.sanityCheckConfig();
  EXPECT_TRUE(log.lines.empty());
  config.receiveTimeout = 10.0f;
  config.sanityCheckConfig();
  EXPECT_TRUE(log.has("should exceed keepAliveInterval"));
}

}  // namespace
