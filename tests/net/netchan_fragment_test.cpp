// Net channel: sequencing, fragment sizes on the wire, reassembly and its discards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/main_thread_env.h"
#include "core/error.h"
#include "net/msg.h"
#include "net/net_loopback.h"
#include "net/net_pump.h"
#include "net/netchan.h"
#include "net_udp_peer/net_test_fixture.h"

namespace {

// Byte i is (7i + 3) mod 256, a pattern that repeats only every 256 bytes. 1247 is not a multiple
// of 256, so a fragment stored at the wrong multiple of 1247 shows up in the comparison.
std::vector<uint8_t> Payload(int32_t length) {
  std::vector<uint8_t> p(static_cast<size_t>(length));
  for (int32_t i = 0; i < length; ++i) p[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 3);
  return p;
}

// A channel packet as a peer would build it.
std::vector<uint8_t> Packet(uint32_t sequence, const std::vector<uint8_t>& bytes) {
  // Sized once and filled: growing a small vector, the optimised build saw a copy past it.
  std::vector<uint8_t> p(4 + bytes.size());
  // An unfragmented packet is the 4-byte sequence and then the payload. The trailer is absent
  // because the pump has removed it by the time the channel sees a packet.
  std::memcpy(p.data(), &sequence, 4);
  std::copy(bytes.begin(), bytes.end(), p.begin() + 4);
  return p;
}

// The header is 10 bytes: the sequence with the fragment bit, the start offset at 4 and a 16-bit
// length at 8. The declared length is separate from the bytes, so that tests can make the two
// disagree.
std::vector<uint8_t> Fragment(uint32_t sequence, int32_t start, int32_t declared, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> p(10 + bytes.size());
  uint32_t word = sequence | NETCHAN_FRAGMENT_BIT;
  std::memcpy(p.data(), &word, 4);
  std::memcpy(p.data() + 4, &start, 4);
  int16_t length = static_cast<int16_t>(declared);
  std::memcpy(p.data() + 8, &length, 2);
  std::copy(bytes.begin(), bytes.end(), p.begin() + 10);
  return p;
}

class NetchanReceiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NetAddress peer{};
    peer.kind = NA_IP;
    // The channel keeps fragments in the reassembly buffer from one call to the next, so both
    // vectors are fixture members and must not be resized while it is in use.
    Netchan_Init(2, &channel, &peer, sendBuffer.data(), static_cast<int32_t>(sendBuffer.size()), reassembly.data(),
                 static_cast<int32_t>(reassembly.size()));
  }
  // Feeds one packet through a writable message of the server's size.
  bool Receive(const std::vector<uint8_t>& packet) {
    std::memcpy(buffer.data(), packet.data(), packet.size());
    Msg_Init(&msg, buffer.data(), static_cast<int32_t>(buffer.size()));
    // Msg_Init sets up an empty message over the whole buffer; the size is then set by hand to
    // stand for a received packet. The spare capacity lets a reassembled message be written back
    // into it.
    msg.curSize = static_cast<int32_t>(packet.size());
    msg.targetLocalId = 2;
    return Netchan_ReceivePacket(&channel, &msg);
  }
  NetChannel channel;
  std::vector<uint8_t> sendBuffer = std::vector<uint8_t>(NETCHAN_MAX_PAYLOAD);
  std::vector<uint8_t> reassembly = std::vector<uint8_t>(2048);
  std::vector<uint8_t> buffer = std::vector<uint8_t>(131072);
  NetMsg msg;
};

TEST_F(NetchanReceiveTest, StaleDuplicateAndDroppedSequences) {
  EXPECT_TRUE(Receive(Packet(5, {1})));
  EXPECT_EQ(channel.incomingSequence, 5);
  // Reading continues after the 4-byte sequence, at the first payload byte.
  EXPECT_EQ(msg.readCount, 4);
  EXPECT_FALSE(Receive(Packet(5, {1})));  // duplicate
  EXPECT_FALSE(Receive(Packet(3, {1})));  // stale
  EXPECT_TRUE(Receive(Packet(9, {2})));
  // Sequences 6, 7 and 8 never came: 9 - (5 + 1) = 3. The count belongs to the latest packet only,
  // so it is back to 0 after 10.
  EXPECT_EQ(channel.dropped, 3);
  EXPECT_EQ(channel.incomingSequence, 9);
  EXPECT_TRUE(Receive(Packet(10, {})));
  EXPECT_EQ(channel.dropped, 0);
  // Too short for a sequence.
  EXPECT_FALSE(Receive({0x20, 0, 0}));
  // A refused packet leaves the sequence alone, so it cannot make a later good one look stale.
  EXPECT_EQ(channel.incomingSequence, 10);
}

TEST_F(NetchanReceiveTest, FragmentsReassembleInOrderOnly) {
  std::vector<uint8_t> payload = Payload(1500);
  std::vector<uint8_t> first(payload.begin(), payload.begin() + 1247);
  std::vector<uint8_t> second(payload.begin() + 1247, payload.end());
  // The second fragment before the first is discarded, and so is the first alone.
  EXPECT_FALSE(Receive(Fragment(3, 1247, 253, second)));
  // False means "no complete message yet" as well as "discarded"; fragmentLength tells them apart,
  // since it grows only when a piece was stored.
  EXPECT_FALSE(Receive(Fragment(3, 0, 1247, first)));
  EXPECT_EQ(channel.fragmentLength, 1247);
  // The start must equal what is already stored, here 1247. This piece is shorter than 1247 bytes,
  // which marks it as the last one.
  EXPECT_TRUE(Receive(Fragment(3, 1247, 253, second)));
  EXPECT_EQ(channel.incomingSequence, 3);
  // Back to zero, or the first fragment of the next message would not match its start of 0.
  EXPECT_EQ(channel.fragmentLength, 0);
  // The message holds the sequence and the whole payload; reading goes on after it.
  ASSERT_EQ(msg.curSize, 4 + 1500);
  EXPECT_EQ(msg.readCount, 4);
  EXPECT_EQ(msg.targetLocalId, 2);
  uint32_t sequence;
  std::memcpy(&sequence, buffer.data(), 4);
  // The rewritten message carries the plain sequence with the fragment bit cleared, so it reads
  // like a packet that was never split.
  EXPECT_EQ(sequence, 3u);
  EXPECT_EQ(std::memcmp(buffer.data() + 4, payload.data(), 1500), 0);
}

TEST_F(NetchanReceiveTest, NewerSequenceAbandonsAnUnfinishedReassembly) {
  std::vector<uint8_t> a = Payload(1247);
  EXPECT_FALSE(Receive(Fragment(4, 0, 1247, a)));
  EXPECT_FALSE(Receive(Fragment(6, 1247, 10, Payload(10))));  // restarts at 6, wrong start
  EXPECT_EQ(channel.fragmentSequence, 6);
  // The 1247 bytes stored for sequence 4 are given up as soon as 6 appears, although the piece
  // that caused it is itself refused.
  EXPECT_EQ(channel.fragmentLength, 0);
  EXPECT_TRUE(Receive(Fragment(6, 0, 10, Payload(10))));
  EXPECT_EQ(msg.curSize, 14);
  // The abandoned sequence 4 counts as lost: incomingSequence was still 0, so 6 - (0 + 1) = 5.
  EXPECT_EQ(channel.dropped, 5);
}

TEST_F(NetchanReceiveTest, MalformedFragmentsAreDiscarded) {
  // Declared longer than the packet holds.
  EXPECT_FALSE(Receive(Fragment(2, 0, 100, Payload(50))));
  // Negative declared length.
  EXPECT_FALSE(Receive(Fragment(2, 0, -5, Payload(50))));
  // Beyond the 2048-byte reassembly buffer: 1247 + 1247 does not fit.
  EXPECT_FALSE(Receive(Fragment(2, 0, 1247, Payload(1247))));
  EXPECT_FALSE(Receive(Fragment(2, 1247, 1247, Payload(1247))));
  // The piece that did not fit changes nothing; the first 1247 bytes stay stored. The incoming
  // sequence moves only when a message is complete.
  EXPECT_EQ(channel.fragmentLength, 1247);
  EXPECT_EQ(channel.incomingSequence, 0);
  // Truncated fragment header.
  EXPECT_FALSE(Receive({0x02, 0, 0, 0x80, 0, 0}));
}

TEST_F(NetchanReceiveTest, ReassemblyNeedsAWritableMessageLargeEnough) {
  EXPECT_FALSE(Receive(Fragment(2, 0, 1247, Payload(1247))));
  std::vector<uint8_t> last = Fragment(2, 1247, 100, Payload(100));
  NetMsg small;
  std::vector<uint8_t> smallBuffer(last.begin(), last.end());
  // Resized before data() is handed to the message, because the resize can move the bytes.
  smallBuffer.resize(1300);
  Msg_Init(&small, smallBuffer.data(), 1300);  // 4 + 1347 does not fit
  small.curSize = static_cast<int32_t>(last.size());
  EXPECT_FALSE(Netchan_ReceivePacket(&channel, &small));
  // Completing a message means writing it back into the caller's buffer, which a read-only message
  // does not permit.
  NetMsg readOnly{};
  Msg_InitReadOnly(&readOnly, last.data(), static_cast<int32_t>(last.size()));
  EXPECT_FALSE(Netchan_ReceivePacket(&channel, &readOnly));
}

class NetchanSendTest : public NetSocketFixture {
 protected:
  void SetUp() override {
    // The base set-up must run first, since the address below is built from the peer's port.
    NetSocketFixture::SetUp();
    NetAddress to = NetUdpTransport_AddressFor(peer.port, 0);
    Netchan_Init(2, &channel, &to, sendBuffer.data(), static_cast<int32_t>(sendBuffer.size()), reassembly.data(),
                 static_cast<int32_t>(reassembly.size()));
  }
  // Sends the payload as the server does: the first call, then fragments while pending.
  void Transmit(const std::vector<uint8_t>& payload) {
    ASSERT_TRUE(Netchan_Transmit(&channel, static_cast<int32_t>(payload.size()), payload.data()));
    // The guard ends the loop if the pending flag never clears. The largest payload, 131072 bytes,
    // needs 106 fragments of at most 1247, well under 200.
    for (int32_t guard = 0; channel.unsentFragments && guard < 200; ++guard) ASSERT_TRUE(Netchan_SendFragment(&channel));
  }
  struct Seen {
    uint32_t sequence;
    bool fragment;
    int32_t start;
    int32_t length;  // payload bytes in the datagram
    int32_t datagram;
  };
  std::vector<Seen> Collect() {
    std::vector<Seen> seen;
    uint8_t got[2048];
    int32_t n;
    // The first datagram may take two seconds; after that 200 ms of silence counts as the end.
    // Every call therefore costs at least that last wait.
    while ((n = NetUdpPeer_Receive(&peer, got, sizeof(got), seen.empty() ? 2000 : 200, nullptr)) >= 0) {
      Seen s{};
      s.datagram = n;
      uint32_t word;
      std::memcpy(&word, got, 4);
      s.fragment = (word & NETCHAN_FRAGMENT_BIT) != 0;
      s.sequence = word & ~NETCHAN_FRAGMENT_BIT;
      if (s.fragment) {
        std::memcpy(&s.start, got + 4, 4);
        int16_t length;
        std::memcpy(&length, got + 8, 2);
        // This is the length the header declares. The test also compares the datagram size with
        // it, which ties the declared length to the bytes really sent.
        s.length = length;
      } else {
        s.length = n - 3 - 4;
      }
      seen.push_back(s);
    }
    return seen;
  }
  NetChannel channel;
  std::vector<uint8_t> sendBuffer = std::vector<uint8_t>(NETCHAN_MAX_PAYLOAD);
  std::vector<uint8_t> reassembly = std::vector<uint8_t>(2048);
};

TEST_F(NetchanSendTest, PayloadSizesOnTheWire) {
  struct Case {
    int32_t length;
    std::vector<int32_t> fragments;  // empty: one unfragmented packet
  };
  // A payload of 1247 bytes or more is split. The receiver knows the end by a fragment shorter
  // than 1247, so an exact multiple needs an extra empty one: 2494 = 1247 + 1247 + 0, while 3000 =
  // 1247 + 1247 + 506.
  const Case cases[] = {
      {0, {}},
      {1246, {}},
      {1247, {1247, 0}},
      {2494, {1247, 1247, 0}},
      {3000, {1247, 1247, 506}},
  };
  int32_t sequence = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Transmit(Payload(c.length));
    std::vector<Seen> seen = Collect();
    if (c.fragments.empty()) {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_FALSE(seen[0].fragment);
      EXPECT_EQ(seen[0].datagram, 4 + c.length + 3);
      EXPECT_EQ(static_cast<int32_t>(seen[0].sequence), sequence);
    } else {
      ASSERT_EQ(seen.size(), c.fragments.size());
      int32_t start = 0;
      for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_TRUE(seen[i].fragment);
        EXPECT_EQ(static_cast<int32_t>(seen[i].sequence), sequence);  // one sequence for all
        EXPECT_EQ(seen[i].start, start);
        EXPECT_EQ(seen[i].length, c.fragments[i]);
        EXPECT_EQ(seen[i].datagram, 10 + c.fragments[i] + 3);
        start += c.fragments[i];
      }
    }
    ++sequence;
    // A message uses one sequence however many fragments it takes.
    EXPECT_EQ(channel.outgoingSequence, sequence);
    EXPECT_EQ(channel.unsentFragments, 0);
  }
  // 1246 bytes make the 1250-byte packet before the trailer.
  Transmit(Payload(1246));
  EXPECT_EQ(Collect().at(0).datagram - 3, 1250);
}

TEST_F(NetchanSendTest, RoundTripThroughTheSocketsReassembles) {
  // A channel that sends to the stand-in's own socket, read back through the pump.
  NetAddress self = NetUdpTransport_SelfAddress();
  NetChannel receiver;
  // Larger than the fixture's 2048 bytes, because the payload of 3000 must fit whole.
  std::vector<uint8_t> receiverReassembly(4096);
  // This channel only receives, so it gets no send buffer.
  Netchan_Init(2, &receiver, &self, nullptr, 0, receiverReassembly.data(), 4096);
  channel.remoteAddress = self;
  std::vector<uint8_t> payload = Payload(3000);
  Transmit(payload);
  std::vector<uint8_t> buffer(131072);
  NetMsg msg;
  NetAddress from;
  bool complete = false;
  // 3000 bytes travel as three fragments, so the third read must complete the message. The message
  // is set up again each round, because the previous one changed its size and read position.
  for (int32_t i = 0; i < 3 && !complete; ++i) {
    Msg_Init(&msg, buffer.data(), static_cast<int32_t>(buffer.size()));
    ASSERT_TRUE(NetUdpTransport_WaitReadable(2000));
    ASSERT_TRUE(NET_GetPacket(&from, &msg));
    complete = Netchan_ReceivePacket(&receiver, &msg);
  }
  ASSERT_TRUE(complete);
  EXPECT_EQ(msg.curSize, 3004);
  EXPECT_EQ(std::memcmp(buffer.data() + 4, payload.data(), 3000), 0);
  EXPECT_EQ(receiver.incomingSequence, 1);
}

TEST_F(NetchanSendTest, RefusalsAndUnsendableKinds) {
  // Larger than the send buffer: refused, nothing left pending, no sequence used.
  std::vector<uint8_t> small(2000);
  // Shrinking the size the channel believes in triggers the refusal of 2000 bytes without a second
  // buffer; it is set back below.
  channel.unsentBufferSize = 1500;
  EXPECT_FALSE(Netchan_Transmit(&channel, 2000, small.data()));
  EXPECT_EQ(channel.unsentFragments, 0);
  EXPECT_EQ(channel.outgoingSequence, 1);
  channel.unsentBufferSize = NETCHAN_MAX_PAYLOAD;

  // Kinds 0 and 1 send nothing but use the sequence up.
  channel.remoteAddress.kind = NA_BOT;
  EXPECT_FALSE(Netchan_Transmit(&channel, 3, small.data()));
  // False does not mean the channel is unchanged: for these kinds the sequence still moves from 1
  // to 2, unlike the refusal above.
  EXPECT_EQ(channel.outgoingSequence, 2);
  channel.remoteAddress.kind = NA_BAD;
  EXPECT_FALSE(Netchan_Transmit(&channel, 3, small.data()));
  EXPECT_EQ(channel.outgoingSequence, 3);

  // Over 131072 bytes is a drop error.
  std::vector<uint8_t> huge(NETCHAN_MAX_PAYLOAD + 1);
  // The drop error leaves Netchan_Transmit without returning; Com_RunWithRecovery catches it and
  // reports false.
  bool completed = Com_RunWithRecovery([&] { Netchan_Transmit(&channel, NETCHAN_MAX_PAYLOAD + 1, huge.data()); });
  EXPECT_FALSE(completed);
  EXPECT_EQ(std::string(Com_GetErrorMessage()), ERR_LITERAL "Netchan_Transmit: length = 131073");
  EXPECT_EQ(Com_GetErrorKind(), ERR_DROP);
}

TEST_F(NetchanSendTest, LoopbackChannelUsesTheRings) {
  NetAddress client{};
  NET_SetAddressKind(&client, NA_LOOPBACK);
  channel.remoteAddress = client;
  std::vector<uint8_t> payload = Payload(20);
  ASSERT_TRUE(Netchan_Transmit(&channel, 20, payload.data()));
  std::vector<uint8_t> buffer(2048);
  NetMsg msg;
  Msg_Init(&msg, buffer.data(), 2048);
  NetAddress from;
  ASSERT_TRUE(NET_GetLoopbackPacket(0, &from, &msg));
  // 20 payload bytes and the 4-byte sequence: on the loopback rings no trailer is counted in the
  // size.
  EXPECT_EQ(msg.curSize, 24);
  EXPECT_FALSE(NET_GetLoopbackPacket(0, &from, &msg));
}

}  // namespace
