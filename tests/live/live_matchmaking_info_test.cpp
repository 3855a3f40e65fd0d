// The published matchmaking record: its wire form read back by the lobby server's own
// parser, the reply form, the update schedule, the 8-bit counts and the all-public policy.
#include <gtest/gtest.h>

#include <cstring>

#include "core/dvar_test_fixture.h"
#include "live/live_matchmaking_info.h"
#include "live/live_session.h"
#include "live/live_test_support.h"
#include "lobby_server/matchmaking_store.h"
#include "online/qvCore/qvContainers/qvByteBuffer.h"

namespace {

using lobby_wire::Writer;

// The library's buffers come from its allocator.
class MatchMakingInfoTest : public testing::Test {
 protected:
  void SetUp() override { LiveTest_StartLibrary(); }
};

// A filled-in record for the wire tests. Most fields hold different values, so two that trade
// places are noticed. The address bytes run from 0xA0 to 0xC4 and the key bytes from 1 to 16.
MatchMakingInfo Sample() {
  MatchMakingInfo r;
  for (uint32_t i = 0; i < 37; ++i) r.hostAddr[i] = static_cast<uint8_t>(0xA0 + i);
  r.m_hostAddrSize = 37;
  r.gameMode = 2;
  r.maxPublicSlots = 18;
  r.filledPublicSlots = 5;  // not sent
  r.parkList = 9000;
  r.playlistVersion = 77;
  r.buildNumber = 15215;
  r.reserved2 = 9;
  r.maxPrivate = 0;
  r.privateFilled = 0;
  r.dataCentreId = 0xBEEF;
  for (uint32_t i = 0; i < 16; ++i) r.sessionKey.getBytes()[i] = static_cast<uint8_t>(i + 1);
  return r;
}

// Serializes a record and reads it back with the server's parser, so both sides have to agree on
// order and types. ok tells whether parsing succeeded, and left how many bytes the parser did not
// use.
lobby_server::PublishedSession Sent(const MatchMakingInfo& r, bool* ok, size_t* left) {
  qvByteBuffer buffer(512, true);
  EXPECT_TRUE(r.serialize(buffer));
  lobby_wire::Reader reader(buffer.getData(), buffer.getDataSize());
  lobby_server::PublishedSession s;
  *ok = lobby_server::ReadSessionRecord(&reader, &s);
  *left = reader.left();
  return s;
}

TEST_F(MatchMakingInfoTest, TheRecordIs392BytesWithIdentifiersOfOnes) {
  MatchMakingInfo r;
  EXPECT_EQ(r.sizeOf(), 392u);
  // A new record's session id equals a default-constructed one, and its key is filled with 0x01
  // bytes rather than zeros.
  EXPECT_EQ(r.sessionID, qvSecurityID());
  EXPECT_EQ(r.sessionKey.getBytes()[0], 0x01);
  EXPECT_EQ(r.sessionKey.getBytes()[15], 0x01);
  EXPECT_EQ(r.m_hostAddrSize, 0u);
  EXPECT_EQ(r.published, 0);
}

TEST_F(MatchMakingInfoTest, SerializeWritesTheNineteenValuesInOrder) {
  struct Case {
    // The join flag decides what is sent for reserved2: 9 goes out as 9 when joining is allowed,
    // and the second case, with joining off, expects 0 although the field still holds 9.
    uint8_t allowToJoin;
    int32_t reserved2;
  } cases[] = {{1, 9}, {0, 0}};
  for (const Case& c : cases) {
    MatchMakingInfo r = Sample();
    r.allowToJoin = c.allowToJoin;
    bool ok = false;
    // Starts at 99 so that the 0 checked below must come from the reader.
    size_t left = 99;
    lobby_server::PublishedSession s = Sent(r, &ok, &left);
    ASSERT_TRUE(ok);
    EXPECT_EQ(left, 0u);  // nothing else: no session id, no public filled count
    // Only the 37 bytes in use are sent, not the whole address field.
    EXPECT_EQ(s.hostAddress, lobby_wire::Bytes(r.hostAddr, r.hostAddr + 37));
    EXPECT_EQ(s.gameMode, 2u);
    EXPECT_EQ(s.maxPublic, 18u);
    EXPECT_EQ(s.parkList, 9000);
    EXPECT_EQ(s.playlistVersion, 77);
    EXPECT_EQ(s.buildNumber, 15215);
    EXPECT_EQ(s.reserved2, c.reserved2);
    EXPECT_EQ(s.sessionKey, lobby_wire::Bytes(r.sessionKey.getBytes(), r.sessionKey.getBytes() + 16));
    EXPECT_EQ(s.reservedBlob, lobby_wire::Bytes(16, 0));
    EXPECT_EQ(s.dataCentreId, 0xBEEFu);
  }
}

TEST_F(MatchMakingInfoTest, MaximumValuesTravelAsTheNanTag) {
  MatchMakingInfo r = Sample();
  // The largest unsigned and the largest signed value have no number on the wire: a tag alone
  // stands for them, and the reader turns it back into the maximum of the type it expects.
  r.gameMode = 0xFFFFFFFFu;
  r.buildNumber = 0x7FFFFFFF;
  qvByteBuffer buffer(512, true);
  ASSERT_TRUE(r.serialize(buffer));
  const uint8_t* b = buffer.getData();
  // Blob tag, typed length, 37 bytes, then the game mode.
  size_t gameMode = 1 + 5 + 37;
  // The game mode's tag is at byte 43: one byte for the blob tag, five for the typed length and 37
  // for the address.
  EXPECT_EQ(b[gameMode], lobby_wire::TAG_NAN);
  bool ok = false;
  size_t left = 0;
  lobby_server::PublishedSession s = Sent(r, &ok, &left);
  ASSERT_TRUE(ok);
  EXPECT_EQ(s.gameMode, 0xFFFFFFFFu);
  EXPECT_EQ(s.buildNumber, 0x7FFFFFFF);
}

TEST_F(MatchMakingInfoTest, AHostAddressLongerThanTheFieldIsRefused) {
  MatchMakingInfo r = Sample();
  r.m_hostAddrSize = 256;
  // At 1024 bytes the buffer has room for the address, so the refusal comes from the length check
  // and not from a full buffer.
  qvByteBuffer buffer(1024, true);
  EXPECT_FALSE(r.serialize(buffer));

  Writer reply;
  // The address is the first value in a reply, so reading fails there and the missing rest of the
  // record plays no part.
  std::vector<uint8_t> longAddress(300, 7);
  reply.blob(longAddress);
  qvReference<qvByteBuffer> in(new qvByteBuffer(reply.bytes().data(), static_cast<uint32_t>(reply.bytes().size()), true));
  MatchMakingInfo read;
  EXPECT_FALSE(read.deserialize(in));
}

// A search reply record: host address, session id, game mode, max and filled public, then
// entries 4 to 19.
Writer ReplyRecord(bool idAsBlob) {
  // Builds one reply by hand. With idAsBlob false the session id is a plain number instead of an
  // 8-byte blob, while everything around it stays valid, so a failure can be put down to that one
  // value.
  Writer w;
  std::vector<uint8_t> host(37, 0x11);
  w.blob(host);
  if (idAsBlob) w.blob(std::vector<uint8_t>(8, 0x22));
  else w.u32(0x22);
  w.u32(3).u32(18).u32(4).i32(9000).i32(5).i32(15215).i32(0).i32(0).i32(0).u32(0).u32(0).f32(0).f32(0).i32(0).i32(0);
  w.blob(std::vector<uint8_t>(16, 0x33)).blob(std::vector<uint8_t>(16, 0)).u32(12).u32(0);
  return w;
}

TEST_F(MatchMakingInfoTest, DeserializeReadsTheReplyOrderAndFailsOnAMistypedValue) {
  Writer good = ReplyRecord(true);
  qvReference<qvByteBuffer> in(new qvByteBuffer(good.bytes().data(), static_cast<uint32_t>(good.bytes().size()), true));
  MatchMakingInfo r;
  ASSERT_TRUE(r.deserialize(in));
  EXPECT_EQ(r.m_hostAddrSize, 37u);
  // The last byte of the id shows that all eight were copied.
  EXPECT_EQ(r.sessionID.getBytes()[7], 0x22);
  EXPECT_EQ(r.gameMode, 3u);
  EXPECT_EQ(r.filledPublicSlots, 4u);
  EXPECT_EQ(r.parkList, 9000);
  EXPECT_EQ(r.buildNumber, 15215);
  EXPECT_EQ(r.sessionKey.getBytes()[0], 0x33);
  // The data centre follows both 16-byte blobs, so reading 12 here also shows that they were
  // consumed at their full length.
  EXPECT_EQ(r.dataCentreId, 12u);

  Writer bad = ReplyRecord(false);
  qvReference<qvByteBuffer> badIn(new qvByteBuffer(bad.bytes().data(), static_cast<uint32_t>(bad.bytes().size()), true));
  MatchMakingInfo r2;
  EXPECT_FALSE(r2.deserialize(badIn));
}

// The published record is one shared object. Each test starts by overwriting it with a fresh one,
// which also clears the timer and the dirty flag left by the test before.
class PublishedRecordTest : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    LiveTest_StartLibrary();
    *MatchMakingInfo_Get() = MatchMakingInfo();
  }
};

TEST_F(PublishedRecordTest, TheUpdateScheduleSendsDirtyRecordsEveryThreeSecondsAndRefreshesEveryTwoHours) {
  MatchMakingInfo* info = MatchMakingInfo_Get();
  // Not published: never due, and the timer stands still.
  info->dirty = 1;
  // Time spent unpublished does not count: after 10000 ms the timer is still 0, so the first step
  // below starts from nothing.
  EXPECT_FALSE(MatchMakingInfo_IsUpdateDue(10000, 3000, 7200000));
  EXPECT_EQ(info->updateTimer, 0u);

  info->published = 1;
  struct Step {
    uint32_t frameMsec;
    bool dirty;
    bool due;
  } steps[] = {
      {2999, true, false}, {1, true, true},          // 3000 ms since the last answer
      {1000, true, false}, {1999, true, false},      // the timer restarted
      {1, true, true},     {3000, false, false},     // a clean record waits for the refresh
      {7196999, false, false}, {1, false, true},     // 7,200,000 ms accumulated
      {3000, false, false},
  };
  // Each call adds the frame time and compares the sum with 3000 when dirty or 7200000 when clean;
  // a due answer sets the timer back to 0. The clean steps add up to 3000 + 7196999 = 7199999, one
  // short, and the next millisecond makes the refresh due.
  for (const Step& s : steps) {
    info->dirty = s.dirty ? 1 : 0;
    EXPECT_EQ(MatchMakingInfo_IsUpdateDue(s.frameMsec, 3000, 7200000), s.due) << s.frameMsec << " " << info->updateTimer;
  }
}

TEST_F(PublishedRecordTest, CountsKeepTheirLowEightBits) {
  // 300 is 256 + 44, so 44 is kept. With 50 filled the difference would be -6, and the free count
  // is held at 0.
  MatchMakingInfo_SetMaxPublic(300);
  EXPECT_EQ(MatchMakingInfo_Get()->maxPublicSlots, 44u);
  MatchMakingInfo_SetPublicFilled(50);
  EXPECT_EQ(MatchMakingInfo_GetFreePublic(), 0);  // more filled than offered
  MatchMakingInfo_SetMaxPrivate(6);
  MatchMakingInfo_SetPrivateFilled(2);
  EXPECT_EQ(MatchMakingInfo_GetFreePrivate(), 4);
  // Cleared by hand because the setters above may have marked the record. Setting the park list to
  // the 0 it already holds must not mark it again, as that would cause a needless update.
  MatchMakingInfo_Get()->dirty = 0;
  MatchMakingInfo_SetParkList(0);
  EXPECT_EQ(MatchMakingInfo_Get()->dirty, 0);  // unchanged
  MatchMakingInfo_SetParkList(9000);
  EXPECT_EQ(MatchMakingInfo_Get()->dirty, 1);
}

TEST_F(PublishedRecordTest, TheAllPublicPolicyFoldsPrivateSlotsOnce) {
  Dvar_DefineInt("sv_privateClients", 6, 0, 18, 0, "");
  Dvar_DefineBool("session_nonblocking", true, 0, "");
  Session_Init();
  MatchMakingInfo_SetMaxPublic(12);
  MatchMakingInfo_SetMaxPrivate(6);
  MatchMakingInfo_SetPublicFilled(4);
  MatchMakingInfo_SetPrivateFilled(2);
  SessionData* game = Session_GetGameSession();
  // A member in a private slot has to become public together with the counts.
  game->joined[3].isPrivate = 1;
  // The private numbers are added to the public ones and then zeroed: 12 + 6 = 18 offered and 4 +
  // 2 = 6 filled. The second call below adds zeros, so repeating it changes nothing.
  Live_UpdateSlotPolicy(0);
  const MatchMakingInfo* info = MatchMakingInfo_Get();
  EXPECT_EQ(info->maxPublicSlots, 18u);
  EXPECT_EQ(info->filledPublicSlots, 6u);
  EXPECT_EQ(info->maxPrivate, 0);
  EXPECT_EQ(info->privateFilled, 0);
  EXPECT_EQ(game->joined[3].isPrivate, 0);
  EXPECT_TRUE(Live_IsPublicOnly());
  Live_UpdateSlotPolicy(0);
  EXPECT_EQ(info->maxPublicSlots, 18u);
  EXPECT_EQ(info->filledPublicSlots, 6u);
}

TEST_F(PublishedRecordTest, ACreatedSessionIsModifiedToAllPublicOnlyWhenItDiffers) {
  Dvar_DefineInt("sv_privateClients", 6, 0, 18, 0, "");
  Dvar_DefineBool("session_nonblocking", true, 0, "");
  Dvar_DefineBool("xblive_privatematch", false, 0, "");
  Session_Init();
  SessionData* game = Session_GetGameSession();
  // A local session (no matchmaking flag) is modified without a task.
  game->active = 1;
  game->created = 1;
  game->flags = 0x21;
  game->publicSlots = 12;
  game->privateSlots = 6;
  // The capture covers both policy calls. The first turns 12 + 6 slots into 18 public ones and
  // logs the change; the second finds nothing to change and must stay silent.
  LiveTest_Capture capture;
  Live_UpdateSlotPolicy(0);
  EXPECT_EQ(game->publicSlots, 18);
  EXPECT_EQ(game->privateSlots, 0);
  EXPECT_EQ(Dvar_GetIntByName("sv_privateClients"), 0);
  Live_UpdateSlotPolicy(0);
  std::string log = capture.finish();
  size_t first = log.find("Modifying session gameSession");
  EXPECT_NE(first, std::string::npos) << log;
  // The search resumes one character after the first match, so it finds only a second message.
  EXPECT_EQ(log.find("Modifying session gameSession", first + 1), std::string::npos) << log;
}

}  // namespace
