// Reliable out-of-band messages over the UDP stand-in: resends, acknowledgements, limits,
// time-outs and the receive side.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/main_thread_env.h"
#include "core/line_limit.h"
#include "net/msg.h"
#include "net/net_trailer.h"
#include "net/rmsg.h"
#include "net_udp_peer/net_test_fixture.h"

namespace {

// Time in milliseconds, moved by hand. Tests can then stand exactly on either side of a limit
// without sleeping.
int32_t g_now = 0;
int32_t FakeClock() { return g_now; }

// One message of an "RM" packet. On the wire it is a sequence byte, a local id byte, a 4-byte
// length and the body; ParseRm reads this form and RmBody writes it.
struct RmEntry {
  int32_t sequence;
  int32_t localId;
  std::string body;
};

class RmsgTest : public NetSocketFixture {
 protected:
  void SetUp() override {
    NetSocketFixture::SetUp();
    g_now = 1000000;
    // The queue and the line limiter both run on the fake clock, and both get it before RMSG_Init,
    // so no real time mixes with the test's.
    RMSG_SetClock(FakeClock);
    Com_ResetLimitedLinesForTest();
    Com_SetLineLimitClockForTest(FakeClock);
    RMSG_Init();
    for (int32_t i = 1; i <= RMSG_STATUS_RECORDS; ++i) {
      // RMSG_ReleaseStatus sets the index it is given to 0. Passing the loop variable itself would
      // restart the loop forever, hence the copy. Releasing every record keeps leftovers of one
      // test from using up the records of the next.
      int32_t index = i;
      RMSG_ReleaseStatus(&index);
    }
    to = NetUdpTransport_AddressFor(peer.port, 0);
  }
  void TearDown() override {
    // Empties the queue while the fake clock is still in place; the real clocks come back only
    // afterwards, and the base fixture goes last.
    RMSG_Init();
    RMSG_SetClock(nullptr);
    Com_SetLineLimitClockForTest(nullptr);
    Com_ResetLimitedLinesForTest();
    NetSocketFixture::TearDown();
  }

  void Queue(const std::string& body, int32_t* status = nullptr, int32_t localId = 0) {
    // The body is sent by length, without a terminator.
    RMSG_Queue(&to, reinterpret_cast<const uint8_t*>(body.data()), static_cast<int32_t>(body.size()), localId, status);
  }

  // The next datagram at the peer: its out-of-band payload after the -1 (trailer removed),
  // or "<none>".
  std::string NextPayload(uint32_t timeoutMs = 2000) {
    uint8_t got[2048];
    int32_t n = NetUdpPeer_Receive(&peer, got, sizeof(got), timeoutMs, nullptr);
    if (n < 0) return "<none>";
    NetTrailerInfo info;
    EXPECT_TRUE(NET_CheckTrailer(got, n, &info));
    EXPECT_GE(info.payloadLength, 4);
    EXPECT_EQ(std::memcmp(got, "\xFF\xFF\xFF\xFF", 4), 0);
    // Built with an explicit length because the payload holds zero bytes, such as the one after
    // "RM".
    return std::string(reinterpret_cast<char*>(got) + 4, static_cast<size_t>(info.payloadLength - 4));
  }
  // Silence can only be shown by waiting; 50 ms keeps these checks short.
  bool NothingSent() { return NextPayload(50) == "<none>"; }

  static std::vector<RmEntry> ParseRm(const std::string& payload) {
    std::vector<RmEntry> out;
    // The length 3 keeps the zero byte in the comparison; without it the string would end after
    // "RM".
    EXPECT_EQ(payload.substr(0, 3), std::string("RM\0", 3));
    size_t pos = 3;
    while (pos + 6 <= payload.size()) {
      RmEntry e;
      // Through uint8_t, so that sequences above 127 do not come out negative.
      e.sequence = static_cast<uint8_t>(payload[pos]);
      e.localId = static_cast<uint8_t>(payload[pos + 1]);
      int32_t length;
      std::memcpy(&length, payload.data() + pos + 2, 4);
      e.body = payload.substr(pos + 6, static_cast<size_t>(length));
      pos += 6 + static_cast<size_t>(length);
      out.push_back(e);
    }
    // Leftover bytes would mean a cut-off header or a length that does not match the body.
    EXPECT_EQ(pos, payload.size());
    return out;
  }

  void Ack(int32_t sequence, int32_t localId = 0) {
    // The body of an "RA" packet after its command: the acknowledged sequence and a local id, one
    // byte each.
    uint8_t bytes[2] = {static_cast<uint8_t>(sequence), static_cast<uint8_t>(localId)};
    NetMsg msg{};
    Msg_InitReadOnly(&msg, bytes, 2);
    ASSERT_TRUE(RMSG_ReceiveAck(&to, "RA", &msg));
  }

  template <class F>
  static std::string Output(F&& body) {
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
  }

  NetAddress to;
};

TEST_F(RmsgTest, ResendsTogetherUntilAcknowledged) {
  int32_t s0, s1, s2;
  Queue("first\nline", &s0, 3);
  Queue("second", &s1);
  Queue("third", &s2);
  EXPECT_EQ(RMSG_GetStatus(s0), RMSG_STATUS_PENDING);

  // The first send is not delayed, and all waiting messages that fit share one datagram.
  RMSG_ResendPending();
  std::vector<RmEntry> sent = ParseRm(NextPayload());
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].sequence, 0);
  EXPECT_EQ(sent[0].localId, 3);
  EXPECT_EQ(sent[0].body, "first\nline");
  EXPECT_EQ(sent[2].sequence, 2);

  // One millisecond short of the resend interval of 300 nothing goes out; the next millisecond
  // makes the resend due.
  g_now += 299;
  RMSG_ResendPending();
  EXPECT_TRUE(NothingSent());
  g_now += 1;
  RMSG_ResendPending();
  EXPECT_EQ(ParseRm(NextPayload()).size(), 3u);

  // An acknowledgement covers everything up to its sequence: 1 releases both 0 and 1, and only 2
  // stays pending.
  Ack(1);
  EXPECT_EQ(RMSG_GetStatus(s0), RMSG_STATUS_ACKED);
  EXPECT_EQ(RMSG_GetStatus(s1), RMSG_STATUS_ACKED);
  EXPECT_EQ(RMSG_GetStatus(s2), RMSG_STATUS_PENDING);
  EXPECT_EQ(RMSG_GetPendingCount(&to), 1);
  g_now += 300;
  RMSG_ResendPending();
  sent = ParseRm(NextPayload());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].sequence, 2);
  EXPECT_EQ(sent[0].body, "third");

  Ack(2);
  EXPECT_EQ(RMSG_GetPendingBytes(&to), 0);
  g_now += 300;
  RMSG_ResendPending();
  EXPECT_TRUE(NothingSent());  // all acknowledged: the destination rests

  RMSG_ReleaseStatus(&s0);
  // Releasing clears the caller's index too. Index 0 means "no record", and its status reads as 0.
  EXPECT_EQ(s0, 0);
  EXPECT_EQ(RMSG_GetStatus(0), 0);
}

TEST_F(RmsgTest, AcknowledgementsAcrossTheSequenceWrap) {
  // Brings the next sequence to 254. The clock stands still throughout, so a message for a
  // destination with nothing pending must go out at once and not wait for the interval.
  for (int32_t i = 0; i < 254; ++i) {
    Queue("m");
    RMSG_ResendPending();
    ASSERT_EQ(ParseRm(NextPayload()).size(), 1u);
    Ack(i);
  }
  EXPECT_EQ(RMSG_GetPendingCount(&to), 0);
  int32_t s254, s255, s0;
  Queue("a", &s254);
  Queue("b", &s255);
  Queue("c", &s0);
  RMSG_ResendPending();
  std::vector<RmEntry> sent = ParseRm(NextPayload());
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].sequence, 254);
  EXPECT_EQ(sent[1].sequence, 255);
  EXPECT_EQ(sent[2].sequence, 0);
  // The sequence is one byte, so 0 follows 255. Acknowledging 0 must release 254 and 255 as well,
  // which a plain "less or equal" comparison would miss.
  Ack(0);
  EXPECT_EQ(RMSG_GetStatus(s254), RMSG_STATUS_ACKED);
  EXPECT_EQ(RMSG_GetStatus(s255), RMSG_STATUS_ACKED);
  EXPECT_EQ(RMSG_GetStatus(s0), RMSG_STATUS_ACKED);
  EXPECT_EQ(RMSG_GetPendingCount(&to), 0);
}

TEST_F(RmsgTest, AThirtyThirdMessageDropsEverything) {
  int32_t status[RMSG_MAX_PENDING];
  for (int32_t i = 0; i < RMSG_MAX_PENDING; ++i) Queue("x", &status[i]);
  EXPECT_EQ(RMSG_GetPendingCount(&to), 32);
  // Starts at -1 so that the 0 checked below is known to have been written by the call.
  int32_t extra = -1;
  std::string out = Output([&] { Queue("y", &extra); });
  EXPECT_NE(out.find("RMSG: Client at 127.0.0.1:"), std::string::npos) << out;
  EXPECT_NE(out.find("already has 32 pending reliable messages - dropping all reliable msgs for them\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(extra, 0);
  // The status records outlive the messages: a sender can still learn that its message was dropped
  // after the queue is empty.
  for (int32_t i = 0; i < RMSG_MAX_PENDING; ++i) EXPECT_EQ(RMSG_GetStatus(status[i]), RMSG_STATUS_DROPPED);
  EXPECT_EQ(RMSG_GetPendingCount(&to), 0);
  RMSG_ResendPending();
  EXPECT_TRUE(NothingSent());
}

TEST_F(RmsgTest, TimeOutCountsFromTheLatestQueueing) {
  int32_t old;
  Queue("old", &old);
  RMSG_ResendPending();
  // Takes the first packet off the peer's socket, so the reads in the loop see only the new ones.
  NextPayload();
  // A new message every 20 s keeps the destination alive.
  for (int32_t i = 0; i < 3; ++i) {
    g_now += 20000;
    Queue("newer");
    RMSG_ResendPending();
    EXPECT_NE(NextPayload(), "<none>");
  }
  // "old" has now waited 60 seconds, twice the limit, and survives because each new message
  // restarted the count.
  EXPECT_EQ(RMSG_GetStatus(old), RMSG_STATUS_PENDING);
  // One millisecond over the limit since the last queueing. Everything for the destination goes,
  // not just the oldest message.
  g_now += 30001;
  std::string out = Output([] { RMSG_ResendPending(); });
  EXPECT_NE(out.find("Dropping all reliable packets for client at '127.0.0.1:"), std::string::npos) << out;
  EXPECT_NE(out.find("' since they haven't ack'd a reliable message in 30000ms\n"), std::string::npos) << out;
  EXPECT_EQ(RMSG_GetStatus(old), RMSG_STATUS_DROPPED);
  EXPECT_TRUE(NothingSent());
}

TEST_F(RmsgTest, ConnectionStatesAndSendErrors) {
  int32_t status;
  Queue("a", &status);
  // While the connection is forming nothing is sent and nothing is lost.
  NetUdpTransport_SetConnectionStatus(0);  // connecting: wait
  RMSG_ResendPending();
  EXPECT_TRUE(NothingSent());
  EXPECT_EQ(RMSG_GetStatus(status), RMSG_STATUS_PENDING);

  NetUdpTransport_SetConnectionStatus(1);
  NetUdpTransport_SetSendFailure(true);
  g_now += 300;
  std::string out = Output([] { RMSG_ResendPending(); });
  EXPECT_NE(out.find("since we got a packet error trying to send to them\n"), std::string::npos) << out;
  // A failed send drops the messages at once; they are not kept for another attempt.
  EXPECT_EQ(RMSG_GetStatus(status), RMSG_STATUS_DROPPED);
  // The variable is used again below. Without the release its index would be overwritten and the
  // record would stay taken until the next set-up.
  RMSG_ReleaseStatus(&status);

  NetUdpTransport_SetSendFailure(false);
  Queue("b", &status);
  // A lost connection ends like a failed send, with the same text, although sending itself works
  // again here.
  NetUdpTransport_SetConnectionStatus(2);  // lost
  out = Output([] { RMSG_ResendPending(); });
  EXPECT_NE(out.find("since we got a packet error trying to send to them\n"), std::string::npos) << out;
  EXPECT_EQ(RMSG_GetStatus(status), RMSG_STATUS_DROPPED);
}

TEST_F(RmsgTest, ByteLimitCompactsOrDrops) {
  // Bodies of 1200 bytes: one per packet, so the first is sent (and acknowledged) alone.
  std::string big(1200, 'q');
  for (int32_t i = 0; i < 6; ++i) Queue(big);
  RMSG_ResendPending();
  ASSERT_EQ(ParseRm(NextPayload()).size(), 1u);
  // Only the first body went out, so only it is released. Its 1200 bytes sit at the front of the
  // buffer and are not reusable until the rest is moved down.
  Ack(0);  // 1200 released bytes at the start
  int32_t last;
  // The bytes in use end at 7200, and 1200 more would pass 8191. Moving the five unacknowledged
  // bodies to the front leaves 6000, so the new one ends at 7200.
  Queue(big, &last);  // 8400 > 8191 but 7200 after compaction
  EXPECT_EQ(RMSG_GetStatus(last), RMSG_STATUS_PENDING);
  EXPECT_EQ(RMSG_GetPendingBytes(&to), 7200);
  EXPECT_EQ(RMSG_GetPendingCount(&to), 6);
  // 7200 + 1000 = 8200 is over 8191, and with nothing acknowledged since the last compaction there
  // is no space to win back. The whole queue is dropped, including the message queued just before.
  std::string out = Output([&] { Queue(std::string(1000, 'z')); });
  EXPECT_NE(out.find("already has 7200 pending reliable bytes of messages, unable to add another 1000 bytes\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(RMSG_GetStatus(last), RMSG_STATUS_DROPPED);
  EXPECT_EQ(RMSG_GetPendingCount(&to), 0);
}

TEST_F(RmsgTest, CompactionKeepsBodies) {
  Queue(std::string(1200, 'f'));
  Queue("kept body");
  RMSG_ResendPending();
  ASSERT_EQ(ParseRm(NextPayload()).size(), 2u);
  Ack(0);
  // The buffer holds 1200 + 9 bytes before the loop. The sixth body would end at 8409, so the
  // released 1200 bytes are squeezed out, leaving 7209.
  for (int32_t i = 0; i < 6; ++i) Queue(std::string(1200, 'g'));  // the sixth compacts: 8409 > 8191
  EXPECT_EQ(RMSG_GetPendingBytes(&to), 9 + 6 * 1200);
  g_now += 300;
  RMSG_ResendPending();
  std::vector<RmEntry> sent = ParseRm(NextPayload());
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].sequence, 1);
  // The short body was moved within the buffer by the compaction; the resend must still find it
  // whole and under its old sequence.
  EXPECT_EQ(sent[0].body, "kept body");
  EXPECT_EQ(sent[1].body, std::string(1200, 'g'));
}

TEST_F(RmsgTest, MessageTooLongForAPacketBlocksTheChain) {
  Queue(std::string(1239, 'L'));
  Queue("after");
  RMSG_ResendPending();
  // "after" would fit easily but is not sent ahead of the message before it, because order is
  // kept.
  EXPECT_EQ(NextPayload(), std::string("RM\0", 3));  // nothing fits: an empty packet
  g_now += 300;
  RMSG_ResendPending();
  EXPECT_EQ(NextPayload(), std::string("RM\0", 3));
  // 1238 bytes is the largest body that fits alone.
  RMSG_Init();
  Queue(std::string(1238, 'M'));
  RMSG_ResendPending();
  EXPECT_EQ(ParseRm(NextPayload()).size(), 1u);
}

// The receiver acknowledges an "RM" packet it could unpack nothing from with sequence 0. A
// message is released only by an acknowledgement of one that went out.
TEST_F(RmsgTest, OnlyMessagesThatWentOutAreAcknowledged) {
  for (int32_t i = 0; i < 250; ++i) {
    Queue("m");
    RMSG_ResendPending();
    ASSERT_EQ(ParseRm(NextPayload()).size(), 1u);
    Ack(i);
    // Steps past the resend interval, so the packets below do not depend on when the last one went
    // out.
    g_now += 300;
  }
  // A head message too long for any packet at 250: the packets stop before it.
  std::vector<int32_t> status(7);
  Queue(std::string(1239, 'L'), &status[0]);
  for (size_t i = 1; i < status.size(); ++i) Queue("x", &status[i]);  // 251..255 and 0
  RMSG_ResendPending();
  EXPECT_EQ(NextPayload(), std::string("RM\0", 3));
  // Sequence 0 is the last one queued, so by number alone this would release all seven. It is
  // refused because no message with that sequence has been sent.
  std::string out = Output([&] { Ack(0); });
  EXPECT_NE(out.find("Received reliable packet ack for sequence 0 which does not exist"), std::string::npos) << out;
  for (int32_t s : status) EXPECT_EQ(RMSG_GetStatus(s), RMSG_STATUS_PENDING);
  EXPECT_EQ(RMSG_GetPendingCount(&to), 7);

  // Queued but not yet sent (the connection still forming) is not acknowledgeable either.
  RMSG_Init();
  int32_t fresh = 0;
  Queue("y", &fresh);
  Ack(0);
  EXPECT_EQ(RMSG_GetStatus(fresh), RMSG_STATUS_PENDING);
  RMSG_ResendPending();
  ASSERT_EQ(ParseRm(NextPayload()).size(), 1u);
  // The same acknowledgement as before, now valid because sequence 0 went out in between.
  Ack(0);
  EXPECT_EQ(RMSG_GetStatus(fresh), RMSG_STATUS_ACKED);
}

TEST_F(RmsgTest, AddressesWithoutHandleGetNoDestination) {
  NetAddress plain = to;
  // The same peer without its handle index, as an address from the plain socket would look. The
  // queue gives such an address no slot.
  plain.handleIndex = NET_NoHandleIndex();
  int32_t status = -1;
  std::string out = Output([&] {
    RMSG_Queue(&plain, reinterpret_cast<const uint8_t*>("x"), 1, 0, &status);
  });
  EXPECT_NE(out.find("RMSG: Unable to get slot for outbound packet - we either ran out of slots or the destination IP "
                     "is already dead\n"),
            std::string::npos)
      << out;
  // The caller's index is overwritten with 0, so it never holds a stale value after a refusal.
  EXPECT_EQ(status, 0);
}

TEST_F(RmsgTest, StrayAcknowledgementsOnlyPrint) {
  std::string out = Output([&] { Ack(4); });
  EXPECT_NE(out.find("Received reliable packet ack for sequence 4 from unknown IP 127.0.0.1:"), std::string::npos)
      << out;
  Queue("a");
  RMSG_ResendPending();
  NextPayload();
  Ack(0);
  // Sequence 0 was released a moment ago. An unreliable network can repeat an acknowledgement, so
  // this prints a line and changes nothing; the local id 2 appears in the text.
  out = Output([&] { Ack(0, 2); });
  EXPECT_NE(out.find("Received reliable packet ack for sequence 0 which does not exist from client at 127.0.0.1:"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(". LocalNetID 2 Most likely already received\n"), std::string::npos) << out;
}

// Anyone can send acknowledgements: a flood of them prints a few lines and then a count.
TEST_F(RmsgTest, AFloodOfStrayAcknowledgementsPrintsAFewLinesThenTheCount) {
  std::string out = Output([&] {
    // The clock does not move, so all 40 lines fall into one interval of the limiter.
    for (int32_t i = 0; i < 40; ++i) Ack(i);
  });
  size_t lines = 0;
  for (size_t at = out.find("from unknown IP"); at != std::string::npos; at = out.find("from unknown IP", at + 1))
    ++lines;
  EXPECT_EQ(lines, static_cast<size_t>(COM_LIMITED_LINES_PER_INTERVAL)) << out;
  // After the interval has passed, the flush prints a single line with the number held back, 40
  // less those already printed.
  g_now += COM_LINE_LIMIT_INTERVAL_MS;
  out = Output([&] { Com_FlushLimitedLines(); });
  EXPECT_NE(out.find(std::to_string(40 - COM_LIMITED_LINES_PER_INTERVAL) + " more 'RMSG_HandleAck unknown IP' lines "
                     "held back in the last 10 seconds\n"),
            std::string::npos)
      << out;
}

TEST_F(RmsgTest, DropAllForAddress) {
  int32_t status;
  Queue("a", &status);
  RMSG_DropAllForAddress(&to);
  EXPECT_EQ(RMSG_GetStatus(status), RMSG_STATUS_DROPPED);
  EXPECT_EQ(RMSG_GetPendingCount(&to), 0);
  RMSG_DropAllForAddress(&to);  // no slot: nothing
}

// ---- receive side ----

struct Delivered {
  int32_t localId;
  int32_t senderLocalId;
  std::string line;
  int32_t bodyLength;
};

// The callback for each unpacked message. It receives the result vector through the user pointer,
// so that argument must be a std::vector<Delivered>. It returns true for the line "handled" alone,
// which lets a test follow the answer into the caller's flag.
bool Collect(int32_t localId, const NetAddress* from, const char* line, NetMsg* body, void* user) {
  static_cast<std::vector<Delivered>*>(user)->push_back({localId, from->localId, line, body->curSize});
  return std::string(line) == "handled";
}

// Writes the messages without the leading "RM" and its zero byte, because RMSG_ReceivePacket takes
// the command separately and reads the message from after it.
std::vector<uint8_t> RmBody(const std::vector<RmEntry>& entries) {
  std::vector<uint8_t> out;
  for (const RmEntry& e : entries) {
    out.push_back(static_cast<uint8_t>(e.sequence));
    out.push_back(static_cast<uint8_t>(e.localId));
    int32_t length = static_cast<int32_t>(e.body.size());
    const uint8_t* l = reinterpret_cast<const uint8_t*>(&length);
    out.insert(out.end(), l, l + 4);
    out.insert(out.end(), e.body.begin(), e.body.end());
  }
  return out;
}

TEST_F(RmsgTest, ReceiveDeliversEveryMessageAndAcknowledgesTheLast) {
  std::vector<uint8_t> bytes = RmBody({{7, 4, "first line\nrest"}, {8, 5, "handled"}});
  NetMsg msg{};
  Msg_InitReadOnly(&msg, bytes.data(), static_cast<int32_t>(bytes.size()));
  std::vector<Delivered> got;
  bool handled = false;
  NetAddress from = to;
  // Different from the ids in the messages, 4 and 5, to show that the callback's address gets the
  // id of each message and not that of the packet.
  from.localId = 1;
  ASSERT_TRUE(RMSG_ReceivePacket(6, "RM", &from, &msg, &got, Collect, &handled));
  EXPECT_TRUE(handled);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].localId, 6);
  EXPECT_EQ(got[0].senderLocalId, 4);
  EXPECT_EQ(got[0].line, "first line");
  // The line stops at the newline, but the body keeps everything: 10 + 1 + 4 = 15 bytes.
  EXPECT_EQ(got[0].bodyLength, 15);
  EXPECT_EQ(got[1].senderLocalId, 5);
  // One acknowledgement serves the packet: sequence 8, the last, covers 7 as well. The second byte
  // is the receiving side's local id 6.
  EXPECT_EQ(NextPayload(), std::string("RA\0\x08\x06", 5));

  // Not an "RM" command: untouched.
  EXPECT_FALSE(RMSG_ReceivePacket(6, "RA", &from, &msg, &got, Collect, &handled));
  EXPECT_FALSE(RMSG_ReceiveAck(&from, "RM", &msg));
}

TEST_F(RmsgTest, MessagesFromThePlainSocketAreDroppedUnread) {
  // A datagram of the plain UDP socket has no address handle: its sender is unauthenticated.
  std::vector<uint8_t> bytes = RmBody({{7, 4, "AcquireServerRequest"}});
  NetMsg msg{};
  Msg_InitReadOnly(&msg, bytes.data(), static_cast<int32_t>(bytes.size()));
  std::vector<Delivered> got;
  // Starts as true, so the false below shows that the call sets it even when nothing is delivered.
  bool handled = true;
  NetAddress plain = to;
  plain.handleIndex = NET_NoHandleIndex();
  // True means the command was an "RM" and has been dealt with, not that a message was accepted.
  EXPECT_TRUE(RMSG_ReceivePacket(6, "RM", &plain, &msg, &got, Collect, &handled));
  EXPECT_FALSE(handled);
  EXPECT_TRUE(got.empty());
  EXPECT_TRUE(NothingSent()) << "no acknowledgement goes back";
}

TEST_F(RmsgTest, ReceiveStopsAtBadLengthsAndStillAcknowledges) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t delivered;
    int32_t acked;
  };
  // One good message with sequence 3 in front of each bad tail shows that a bad length stops the
  // unpacking but does not undo what came before.
  std::vector<uint8_t> good = RmBody({{3, 0, "ok"}});
  auto withTail = [&good](std::vector<uint8_t> tail) {
    std::vector<uint8_t> b = good;
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  // The 4-byte lengths are low byte first: FF FF FF FF is -1, and E0 04 00 00 is 1248. The last
  // tail has three of the six header bytes.
  const Case cases[] = {
      {"empty", {}, 0, 0},
      {"sequence only", {9}, 0, 0},
      {"negative length", withTail({4, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'x'}), 1, 3},
      {"length past the packet", withTail({4, 0, 50, 0, 0, 0, 'x'}), 1, 3},
      {"length of a packet or more", withTail({4, 0, 0xE0, 0x04, 0, 0}), 1, 3},
      {"truncated header", withTail({4, 0, 1}), 1, 3},
  };
  for (const Case& c : cases) {
    NetMsg msg{};
    Msg_InitReadOnly(&msg, c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    std::vector<Delivered> got;
    bool handled = true;
    ASSERT_TRUE(RMSG_ReceivePacket(0, "RM", &to, &msg, &got, Collect, &handled)) << c.name;
    EXPECT_FALSE(handled) << c.name;
    EXPECT_EQ(got.size(), c.delivered) << c.name;
    std::string ack = NextPayload();
    ASSERT_EQ(ack.size(), 5u) << c.name;
    // The acknowledgement names the last message unpacked, or 0 if there was none. The sending
    // side therefore ignores an acknowledgement for a sequence it has not sent.
    EXPECT_EQ(static_cast<uint8_t>(ack[3]), c.acked) << c.name;
  }
}

TEST_F(RmsgTest, TwoSidesOverTheSockets) {
  // Our queue, the peer's packet handed back to our own receive side, its ack to us.
  Queue("hello");
  RMSG_ResendPending();
  std::string rm = NextPayload();
  NetMsg msg{};
  // Skips "RM" and its zero byte. The message points into the string, so the string must stay
  // alive and unchanged while it is read.
  Msg_InitReadOnly(&msg, reinterpret_cast<const uint8_t*>(rm.data()) + 3, static_cast<int32_t>(rm.size() - 3));
  std::vector<Delivered> got;
  bool handled;
  ASSERT_TRUE(RMSG_ReceivePacket(0, "RM", &to, &msg, &got, Collect, &handled));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].line, "hello");
  std::string ra = NextPayload();
  // Sequence 0 and local id 0. It arrives at the peer because the peer's address was given as the
  // sender.
  ASSERT_EQ(ra, std::string("RA\0\0\0", 5));
  Msg_InitReadOnly(&msg, reinterpret_cast<const uint8_t*>(ra.data()) + 3, static_cast<int32_t>(ra.size() - 3));
  Msg_ResetReadPosition(&msg);
  ASSERT_TRUE(RMSG_ReceiveAck(&to, "RA", &msg));
  EXPECT_EQ(RMSG_GetPendingCount(&to), 0);
}

}  // namespace

namespace {

// The main thread queues and resends while the server thread drops the messages of a member
// it removes from the session: the tables stay whole. The race lane runs this under
// ThreadSanitizer, which reports any unguarded touch of the tables.
class RmsgAcrossThreads : public RmsgTest {};

TEST_F(RmsgAcrossThreads, QueuesAndResendsWhileAnotherThreadDropsTheDestination) {
  std::atomic<bool> done{false};
  // Nothing between here and the join may leave the test early, as an ASSERT would: destroying a
  // thread that was not joined ends the whole program.
  std::thread server([&] {
    while (!done.load()) RMSG_DropAllForAddress(&to);
  });
  for (int32_t i = 0; i < 2000; ++i) {
    // No status index is asked for, since 2000 messages would otherwise need a record each.
    Queue("message " + std::to_string(i));
    // A resend after every eighth message mixes sending with queueing and dropping. The clock
    // steps by the resend interval so that a send is due each time.
    if (i % 8 == 0) {
      g_now += RMSG_RESEND_MS;
      RMSG_ResendPending();
    }
  }
  done = true;
  // Joined before the counts are read, so the checks below run with no other thread at work.
  server.join();
  int32_t pending = RMSG_GetPendingCount(&to);
  // How many messages survive depends on how the threads interleaved, so only the range is
  // checked. The last drop runs alone and must leave exactly 0.
  EXPECT_GE(pending, 0);
  EXPECT_LE(pending, RMSG_MAX_PENDING);
  RMSG_DropAllForAddress(&to);
  EXPECT_EQ(RMSG_GetPendingCount(&to), 0);
}

}  // namespace
