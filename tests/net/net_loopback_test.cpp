// Loopback and forwarding rings: routing, lapping, limits, and one producer thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "common/main_thread_env.h"
#include "net/msg.h"
#include "net/net_loopback.h"
#include "net/net_oob.h"

namespace {

// Sends packets through the loopback rings and the forwarding ring and checks what comes out on
// the receiving side. A receiver with local id 2 reads the server ring and 0 the client ring,
// while the port field of a destination names the client. The two paths treat a full ring
// differently: the loopback overwrites the oldest packets and the forwarding ring refuses the
// newest. The rings keep their contents between tests, so the fixture drains them on both sides of
// each test. The last two tests run a real producer thread against the forwarding ring.
class NetLoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override { Drain(); }
  void TearDown() override { Drain(); }
  // Reads each ring until it reports empty. The buffer is as large as a slot, so no leftover
  // packet can be too long for it.
  static void Drain() {
    uint8_t buffer[NET_LOOPBACK_SLOT_BYTES];
    NetMsg msg;
    Msg_Init(&msg, buffer, sizeof(buffer));
    NetAddress from;
    while (NET_GetLoopbackPacket(2, &from, &msg)) {
    }
    while (NET_GetLoopbackPacket(0, &from, &msg)) {
    }
    while (Com_GetForwardedPacket(&from, &msg)) {
    }
  }
  static NetAddress Loopback(int32_t localId, uint16_t ring) {
    NetAddress a{};
    NET_SetAddressKind(&a, NA_LOOPBACK);
    a.localId = localId;
    // Here the port field holds a ring number and not a network port, so it is stored without byte
    // swapping.
    a.port = ring;
    return a;
  }
  uint8_t buffer[2048];
  NetMsg msg;
  NetAddress from;
};

TEST_F(NetLoopbackTest, ServerBoundPacketArrivesFromItsSource) {
  NetAddress to = Loopback(2, 0);
  const uint8_t bytes[3] = {1, 2, 3};
  // The first argument is the sender's local id; it comes back in from.localId, while the
  // destination's id comes back in msg.targetLocalId.
  ASSERT_TRUE(NET_QueueLoopbackPacket(0, 3, bytes, &to));
  Msg_Init(&msg, buffer, sizeof(buffer));
  ASSERT_TRUE(NET_GetLoopbackPacket(2, &from, &msg));
  EXPECT_EQ(msg.curSize, 3);
  EXPECT_EQ(msg.targetLocalId, 2);
  EXPECT_EQ(from.kind, NA_LOOPBACK);
  EXPECT_EQ(from.port, 0);
  EXPECT_EQ(from.localId, 0);
  EXPECT_EQ(from.handleIndex, NET_NoHandleIndex());
  // Nothing went to the client ring.
  EXPECT_FALSE(NET_GetLoopbackPacket(0, &from, &msg));
}

TEST_F(NetLoopbackTest, ClientBoundPacketsAndMissingRings) {
  NetAddress client = Loopback(0, 0);
  const uint8_t bytes[2] = {9, 8};
  ASSERT_TRUE(NET_QueueLoopbackPacket(2, 2, bytes, &client));
  Msg_Init(&msg, buffer, sizeof(buffer));
  // The failed read for client 1 must not consume the packet, which client 0 still gets on the
  // next line.
  EXPECT_FALSE(NET_GetLoopbackPacket(1, &from, &msg));  // no ring for client 1
  ASSERT_TRUE(NET_GetLoopbackPacket(0, &from, &msg));
  EXPECT_EQ(msg.curSize, 2);
  EXPECT_EQ(msg.targetLocalId, 0);
  EXPECT_EQ(from.localId, 2);

  // A client index other than 0 in the port names no ring: nothing is queued.
  NetAddress other = Loopback(0, 5);
  EXPECT_FALSE(NET_QueueLoopbackPacket(2, 2, bytes, &other));
  EXPECT_FALSE(NET_GetLoopbackPacket(0, &from, &msg));
}

TEST_F(NetLoopbackTest, EmptyRingLeavesTheMessageUnchanged) {
  Msg_Init(&msg, buffer, sizeof(buffer));
  // Values that a read would overwrite, so that a call on an empty ring which touches its outputs
  // is noticed.
  msg.curSize = 17;
  msg.targetLocalId = 9;
  NetAddress before{};
  before.kind = NA_IP;
  from = before;
  EXPECT_FALSE(NET_GetLoopbackPacket(2, &from, &msg));
  EXPECT_FALSE(Com_GetForwardedPacket(&from, &msg));
  EXPECT_EQ(msg.curSize, 17);
  EXPECT_EQ(msg.targetLocalId, 9);
  EXPECT_EQ(from.kind, NA_IP);
}

// The limit is inclusive: a packet of exactly NET_LOOPBACK_SLOT_BYTES is queued, and one byte more
// is refused.
TEST_F(NetLoopbackTest, PacketsLongerThanASlotAreRefused) {
  std::vector<uint8_t> big(NET_LOOPBACK_SLOT_BYTES + 1, 0x11);
  NetAddress server = Loopback(2, 0);
  EXPECT_FALSE(NET_QueueLoopbackPacket(0, static_cast<int32_t>(big.size()), big.data(), &server));
  EXPECT_TRUE(NET_QueueLoopbackPacket(0, NET_LOOPBACK_SLOT_BYTES, big.data(), &server));

  NetMsg out;
  Msg_Init(&out, big.data(), static_cast<int32_t>(big.size()));
  out.curSize = static_cast<int32_t>(big.size());
  NetAddress sender{};
  EXPECT_FALSE(SV_ForwardPacketToMain(&sender, &out));
  EXPECT_FALSE(Com_GetForwardedPacket(&from, &msg));

  // Out-of-band packets larger than a slot are refused on the loopback too.
  EXPECT_FALSE(NET_SendOutOfBandText(0, &server, std::string(NET_LOOPBACK_SLOT_BYTES, 'x').c_str()));
  EXPECT_TRUE(NET_SendOutOfBandText(0, &server, "ok"));
  Msg_Init(&msg, buffer, sizeof(buffer));
  ASSERT_TRUE(NET_GetLoopbackPacket(2, &from, &msg));
  // The first packet read is the full-slot one queued above, so the refused packets left nothing
  // in the ring.
  EXPECT_EQ(msg.curSize, NET_LOOPBACK_SLOT_BYTES);
  ASSERT_TRUE(NET_GetLoopbackPacket(2, &from, &msg));
  // Four 0xFF bytes, the two letters and the terminator make 7 bytes. The memcmp literal also
  // supplies its own terminator as the seventh.
  EXPECT_EQ(msg.curSize, 7);
  EXPECT_EQ(std::memcmp(buffer, "\xFF\xFF\xFF\xFFok", 7), 0);
}

// The main thread may be copying the oldest slot while the server thread forwards: a full
// ring refuses the newest packet and keeps the sixteen it holds intact.
TEST_F(NetLoopbackTest, AFullForwardRingRefusesTheSeventeenth) {
  // Packet i carries its number in the data, the handle index and, modulo 4, the target id, so a
  // mix-up between slots shows. The byte is local to the lambda, so the ring must have copied it
  // before the call returns.
  auto forward = [](int32_t i) {
    uint8_t byte = static_cast<uint8_t>(i);
    NetMsg out;
    Msg_Init(&out, &byte, 1);
    out.curSize = 1;
    out.targetLocalId = i % 4;
    NetAddress sender{};
    sender.kind = NA_IP;
    sender.handleIndex = i;
    return SV_ForwardPacketToMain(&sender, &out);
  };
  for (int32_t i = 0; i < 16; ++i) ASSERT_TRUE(forward(i)) << i;
  EXPECT_FALSE(forward(16));
  for (int32_t i = 0; i < 16; ++i) {
    Msg_Init(&msg, buffer, sizeof(buffer));
    ASSERT_TRUE(Com_GetForwardedPacket(&from, &msg)) << i;
    EXPECT_EQ(buffer[0], i);
    EXPECT_EQ(from.handleIndex, i);
    EXPECT_EQ(msg.targetLocalId, i % 4);
    // Each packet read makes room for one more.
    if (i == 0) {
      // Reading packet 0 frees one slot, which packet 17 takes. The refused 16 was not kept, so 17
      // follows directly after 15.
      EXPECT_TRUE(forward(17));
    }
  }
  Msg_Init(&msg, buffer, sizeof(buffer));
  ASSERT_TRUE(Com_GetForwardedPacket(&from, &msg));
  EXPECT_EQ(buffer[0], 17);
  EXPECT_FALSE(Com_GetForwardedPacket(&from, &msg));
}

// Queuing succeeds even when it overwrites unread packets. Of the packets 0 to 99 the last 64
// remain, so reading starts at 100 - 64 = 36 and ends with 99.
TEST_F(NetLoopbackTest, LappedServerRingKeepsTheNewest64) {
  NetAddress server = Loopback(2, 0);
  for (int32_t i = 0; i < 100; ++i) {
    uint8_t byte = static_cast<uint8_t>(i);
    ASSERT_TRUE(NET_QueueLoopbackPacket(-1, 1, &byte, &server));
  }
  int32_t expected = 36;
  Msg_Init(&msg, buffer, sizeof(buffer));
  while (NET_GetLoopbackPacket(2, &from, &msg)) {
    EXPECT_EQ(buffer[0], expected);
    ++expected;
  }
  EXPECT_EQ(expected, 100);
}

TEST_F(NetLoopbackTest, ProducerThreadAndConsumerAgreeOnOrder) {
  // A producer that never gets more than 8 packets ahead: every packet arrives, in order
  // and intact, across the two threads.
  constexpr int32_t kCount = 20000;
  // The count of packets read so far is the only thing the two threads share besides the ring, and
  // it paces the producer.
  std::atomic<int32_t> consumed{0};
  std::thread producer([&consumed] {
    NetAddress sender{};
    sender.kind = NA_IP;
    for (int32_t i = 0; i < kCount; ++i) {
      // A lead of at most 8 stays well below the ring's 16 slots, so no packet is refused. The
      // limit on spins keeps the producer from hanging if the consumer stops.
      for (int32_t spins = 0; i - consumed.load() >= 8 && spins < 100000000; ++spins) std::this_thread::yield();
      uint8_t bytes[64];
      for (int32_t k = 0; k < 16; ++k) std::memcpy(bytes + 4 * k, &i, 4);
      NetMsg out;
      Msg_Init(&out, bytes, sizeof(bytes));
      // Sizes run from 4 to 63 bytes, so each packet holds at least the first copy of its number.
      out.curSize = 4 + (i % 60);
      out.targetLocalId = i & 15;
      SV_ForwardPacketToMain(&sender, &out);
    }
  });
  int32_t next = 0;
  for (int64_t spins = 0; spins < 200000000 && next < kCount; ++spins) {
    Msg_Init(&msg, buffer, sizeof(buffer));
    if (!Com_GetForwardedPacket(&from, &msg)) continue;
    int32_t value;
    std::memcpy(&value, buffer, 4);
    if (value != next || msg.curSize != 4 + (next % 60) || msg.targetLocalId != (next & 15)) {
      // This must not be an ASSERT: returning early would destroy a thread that is still joinable,
      // which terminates the program.
      ADD_FAILURE() << "packet " << next << " arrived as " << value << ", " << msg.curSize << " bytes";
      // With consumed at kCount the difference in the producer's wait is never 8 or more, so it
      // runs through and can be joined.
      consumed.store(kCount);  // let the producer finish
      break;
    }
    ++next;
    // Stored only after the packet has been read and checked, so the producer never counts a slot
    // as free too early.
    consumed.store(next);
  }
  producer.join();
  EXPECT_EQ(next, kCount);
}

TEST_F(NetLoopbackTest, AFloodingProducerNeverTearsAPacketTheConsumerReads) {
  // The producer forwards as fast as it can (as under a flood of connectionless packets);
  // what the consumer reads is whole and in order, whatever was refused.
  constexpr int32_t kCount = 50000;
  std::atomic<bool> done{false};
  std::thread producer([&done] {
    NetAddress sender{};
    sender.kind = NA_IP;
    uint8_t bytes[NET_LOOPBACK_SLOT_BYTES];
    for (int32_t i = 1; i <= kCount; ++i) {
      // Every byte and the size follow from the packet number: packet 300 is filled with 300 &
      // 0xFF = 44 and is 64 + 300 = 364 bytes long. The handle index carries the number itself.
      std::memset(bytes, i & 0xFF, sizeof(bytes));
      NetMsg out;
      Msg_Init(&out, bytes, sizeof(bytes));
      out.curSize = 64 + (i % 512);
      sender.handleIndex = i;
      SV_ForwardPacketToMain(&sender, &out);
    }
    done.store(true);
  });
  int32_t last = 0;
  int32_t torn = 0;
  for (;;) {
    // The flag is read before the ring. If it was already set and the ring is then empty, nothing
    // more can come; read afterwards, a last packet forwarded in between would be missed.
    bool finished = done.load();
    Msg_Init(&msg, buffer, sizeof(buffer));
    if (!Com_GetForwardedPacket(&from, &msg)) {
      if (finished) break;
      continue;
    }
    int32_t i = from.handleIndex;
    // Numbers need only increase, since refused packets leave gaps. Counting from 1 lets the first
    // packet pass against the initial last of 0.
    bool whole = msg.curSize == 64 + (i % 512) && i > last;
    for (int32_t k = 0; whole && k < msg.curSize; ++k) whole = buffer[k] == (i & 0xFF);
    if (!whole) ++torn;
    last = i;
  }
  producer.join();
  EXPECT_EQ(torn, 0);
  // Guards against an empty run, in which no packet arrives and torn would be 0 without anything
  // having been checked.
  EXPECT_GT(last, 0);
}

}  // namespace
