// The packet trailer and the packet pumps over real UDP sockets on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/main_thread_env.h"
#include "net/msg.h"
#include "net/net_oob.h"
#include "net/net_pump.h"
#include "net/net_trailer.h"
#include "net_udp_peer/net_test_fixture.h"

namespace {

// The checksum is the bitwise inverse of a 16-bit sum whose words are read high byte first. {01 02
// 03} sums to 0x0102 + 0x03 = 0x0105, which inverts to 0xFEFA. An empty payload sums to 0 and so
// gives 0xFFFF, not 0.
TEST(NetTrailerTest, ChecksumExamples) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint16_t checksum;
  };
  const Case cases[] = {
      {{}, 0xFFFF},
      {{0x01, 0x02, 0x03}, 0xFEFA},        // 0x0102 + 0x03 (odd byte unshifted)
      {{0x01, 0x02}, 0xFEFD},
      {{0xFF, 0xFF, 0x00, 0x01}, 0xFFFE},  // the carry folds back in
      {{0xFF, 0xFF, 0xFF, 0xFF}, 0x0000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NET_PacketChecksum(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), c.checksum);

  // A long payload folds many carries: 4096 words of 0xFFFF sum to ones' complement zero.
  std::vector<uint8_t> ones(8192, 0xFF);
  // 0xFFFF + 0xFFFF = 0x1FFFE folds to 0xFFFF again, so the sum stays at 0xFFFF for any number of
  // such words and inverts to 0.
  EXPECT_EQ(NET_PacketChecksum(ones.data(), 8192), 0x0000);
}

TEST(NetTrailerTest, ChecksumAgreesWithWordByWordSumAtEveryLengthAndOffset) {
  // A deliberately slow model that takes one word at a time and folds after each addition, so it
  // needs no assumption about alignment or about how many carries can pile up.
  auto reference = [](const uint8_t* b, int32_t n) {
    uint32_t sum = 0;
    for (int32_t i = 0; i + 1 < n; i += 2) {
      sum += (static_cast<uint32_t>(b[i]) << 8) | b[i + 1];
      sum = (sum & 0xFFFF) + (sum >> 16);
    }
    // An odd last byte is added as the low half of a word, without a shift. The fold after it is
    // still needed, since this addition can carry too.
    if (n & 1) sum += b[n - 1];
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
  };
  std::vector<uint8_t> data(1400);
  // A fixed seed makes the data the same on every run, so the offset and length printed by a
  // failure are enough to reproduce it.
  uint32_t x = 12345;
  for (uint8_t& b : data) {
    x = x * 1103515245u + 12345u;
    // The byte comes from bits 16 to 23 because the low bits of a generator with a power-of-two
    // modulus repeat after very short periods.
    b = static_cast<uint8_t>(x >> 16);
  }
  // With nearly every word 0xFFFF almost every addition carries, which random data does not
  // guarantee.
  std::vector<uint8_t> highs(1400, 0xFF);
  // Offsets 0 to 7 cover each alignment of the start within eight bytes. Lengths go one by one
  // below 40, then in steps of 37; the odd step keeps alternating between even and odd lengths.
  for (const std::vector<uint8_t>* source : {&data, &highs})
    for (int32_t offset = 0; offset < 8; ++offset)
      for (int32_t n = 0; n + offset <= 1300; n += (n < 40 ? 1 : 37))
        ASSERT_EQ(NET_PacketChecksum(source->data() + offset, n), reference(source->data() + offset, n))
            << offset << " " << n;
}

TEST(NetTrailerTest, WriteAndCheck) {
  uint8_t packet[16] = {0x01, 0x02, 0x03};
  // The trailer takes three bytes after the payload: checksum high byte, checksum low byte, then
  // one byte with both ids. The buffer therefore needs room for payload + 3.
  NET_WriteTrailer(packet, 3, 5, 2);
  EXPECT_EQ(packet[3], 0xFE);
  EXPECT_EQ(packet[4], 0xFA);
  // The target id sits in the high four bits and the source id in the low four: (2 << 4) | 5 =
  // 0x25.
  EXPECT_EQ(packet[5], 0x25);
  NetTrailerInfo info;
  ASSERT_TRUE(NET_CheckTrailer(packet, 6, &info));
  EXPECT_EQ(info.payloadLength, 3);
  EXPECT_EQ(info.sourceId, 5);
  EXPECT_EQ(info.targetLocalId, 2);

  // One flipped payload bit changes the sum, so the stored checksum no longer matches and the
  // packet is refused.
  packet[1] ^= 0x40;
  EXPECT_FALSE(NET_CheckTrailer(packet, 6, &info));

  // Exactly the size of a trailer: a payload of zero bytes is legal and passes the check with
  // length 0.
  uint8_t empty[3];
  NET_WriteTrailer(empty, 0, 0, 0);
  EXPECT_EQ(empty[0], 0xFF);
  EXPECT_EQ(empty[1], 0xFF);
  EXPECT_TRUE(NET_CheckTrailer(empty, 3, &info));
  EXPECT_EQ(info.payloadLength, 0);
  // Too short to hold a trailer.
  for (int32_t length = 0; length < 3; ++length) EXPECT_FALSE(NET_CheckTrailer(empty + 1, length, &info));
}

class NetPumpTest : public NetSocketFixture {
 protected:
  // One packet through NET_GetPacket after waiting for the socket it should arrive on.
  bool GetPacket(PlatSocket waitOn, NetAddress* from, NetMsg* msg, uint8_t* buffer, int32_t size) {
    Msg_Init(msg, buffer, size);
    // The wait comes first so that a false result from NET_GetPacket concerns a datagram that has
    // arrived, not one still on its way. A time-out of two seconds gives false as well.
    if (!NetUdp_WaitReadable(waitOn, 2000)) return false;
    return NET_GetPacket(from, msg);
  }
  void SendToQuerySocket(const std::vector<uint8_t>& bytes) {
    // An ASSERT in a helper only leaves the helper. The calling test goes on, and its own later
    // checks then fail too.
    ASSERT_TRUE(NetUdpPeer_SendTo(&peer, NET_GetQuerySocketPort(), bytes.data(), static_cast<int32_t>(bytes.size())));
  }
  static std::vector<uint8_t> WithTrailer(std::vector<uint8_t> payload, int32_t source, int32_t target) {
    size_t n = payload.size();
    // The old size is saved before the resize, and data() is taken after it, because growing the
    // vector can move its storage.
    payload.resize(n + 3);
    NET_WriteTrailer(payload.data(), static_cast<int32_t>(n), source, target);
    return payload;
  }
};

TEST_F(NetPumpTest, PlainSocketDatagramBecomesAnAddressWithoutHandle) {
  SendToQuerySocket(WithTrailer({'h', 'e', 'l', 'l', 'o'}, 5, 2));
  uint8_t buffer[256];
  NetMsg msg;
  NetAddress from;
  ASSERT_TRUE(GetPacket(NET_GetQuerySocket(), &from, &msg, buffer, sizeof(buffer)));
  // The datagram is 8 bytes long; the pump takes off the three trailer bytes and leaves 5. The ids
  // from the trailer go to different places: the source into the address, the target into the
  // message.
  EXPECT_EQ(msg.curSize, 5);
  EXPECT_EQ(std::memcmp(buffer, "hello", 5), 0);
  EXPECT_EQ(msg.targetLocalId, 2);
  EXPECT_EQ(from.localId, 5);
  EXPECT_EQ(from.kind, NA_IP);
  EXPECT_EQ(from.ip[0], 127);
  EXPECT_EQ(NET_PortToHost(from.port), peer.port);
  EXPECT_FALSE(NET_HasHandleIndex(&from));
}

TEST_F(NetPumpTest, BadDatagramsAreDropped) {
  uint8_t buffer[64];
  NetMsg msg;
  NetAddress from;
  std::vector<uint8_t> badChecksum = WithTrailer({1, 2, 3, 4}, 0, 0);
  badChecksum[0] ^= 1;
  std::vector<uint8_t> fills(64, 0);
  // The trailer is valid here: 61 + 3 = 64 bytes, exactly the size of the read buffer. A datagram
  // that fills the buffer is refused even so.
  NET_WriteTrailer(fills.data(), 61, 0, 0);
  const std::vector<uint8_t> cases[] = {{}, {0xFF}, {0xFF, 0xFF}, badChecksum, fills, std::vector<uint8_t>(100, 0)};
  for (const std::vector<uint8_t>& datagram : cases) {
    // Each datagram is sent and read before the next one, so a failure points at one case, named
    // by its size.
    SendToQuerySocket(datagram);
    EXPECT_FALSE(GetPacket(NET_GetQuerySocket(), &from, &msg, buffer, sizeof(buffer))) << datagram.size();
  }
  // The socket is still usable after them.
  SendToQuerySocket(WithTrailer({9}, 1, 0));
  ASSERT_TRUE(GetPacket(NET_GetQuerySocket(), &from, &msg, buffer, sizeof(buffer)));
  EXPECT_EQ(msg.curSize, 1);
}

// The pumps loop while a poll returns a packet: junk between valid datagrams must not end
// the loop and leave the valid ones waiting.
TEST_F(NetPumpTest, APollReadsOnPastRefusedDatagramsWithinItsPass) {
  std::vector<uint8_t> badChecksum = WithTrailer({1, 2, 3, 4}, 0, 0);
  badChecksum[0] ^= 1;
  for (int32_t i = 0; i < 3; ++i) {
    SendToQuerySocket({0xFF});
    SendToQuerySocket(badChecksum);
    // Each round puts two refused datagrams before a valid one, so the loop must step over six of
    // them to collect 10, 11 and 12.
    SendToQuerySocket(WithTrailer({static_cast<uint8_t>(10 + i)}, 1, 0));
  }
  ASSERT_TRUE(NetUdp_WaitReadable(NET_GetQuerySocket(), 2000));
  uint8_t buffer[64];
  NetMsg msg;
  NetAddress from;
  std::vector<uint8_t> read;
  Msg_Init(&msg, buffer, sizeof(buffer));
  NetReadPass pass;
  NET_BeginReadPass(&pass);
  while (NET_PollPacket(&pass, &from, &msg)) read.push_back(buffer[0]);
  EXPECT_EQ(read, (std::vector<uint8_t>{10, 11, 12}));
}

// Junk and valid datagrams alike beyond the plain socket's share end its reading for the
// pass, never the online transport's: the members' packets are read in the same pass, and
// what waits on the plain socket is read by the next.
TEST_F(NetPumpTest, AFloodOnThePlainSocketLeavesTheOnlineTransportItsShare) {
  // 40 datagrams more than one pass may read from the plain socket, so something is left for the
  // second pass.
  constexpr int32_t kFlood = NET_PLAIN_READS_PER_PASS + 40;
  std::vector<uint8_t> valid = WithTrailer({0xFF, 0xFF, 0xFF, 0xFF, 'd', 's', 'p', 'r', 'e', 0}, 0, 0);
  // Even indexes are valid and odd ones junk. Both use up the share, so a pass yields only half
  // the share as packets, and the 40 left over hold 20 valid ones.
  for (int32_t i = 0; i < kFlood; ++i) SendToQuerySocket(i % 2 ? std::vector<uint8_t>{0xFF} : valid);
  for (uint8_t i = 0; i < 5; ++i)
    ASSERT_TRUE(NetUdpPeer_SendTo(&peer, NetUdpTransport_Port(), WithTrailer({i, i}, 3, 1).data(), 5));
  ASSERT_TRUE(NetUdp_WaitReadable(NET_GetQuerySocket(), 2000));
  ASSERT_TRUE(NetUdpTransport_WaitReadable(2000));
  uint8_t buffer[64];
  NetMsg msg;
  NetAddress from;
  int32_t plain = 0;
  int32_t online = 0;
  Msg_Init(&msg, buffer, sizeof(buffer));
  NetReadPass pass;
  NET_BeginReadPass(&pass);
  while (NET_PollPacket(&pass, &from, &msg)) (NET_HasHandleIndex(&from) ? online : plain)++;
  EXPECT_EQ(online, 5);
  EXPECT_EQ(plain, NET_PLAIN_READS_PER_PASS / 2);
  // The next pass takes the rest (all of it unless the receive buffer dropped some).
  NET_BeginReadPass(&pass);
  int32_t more = 0;
  while (NET_PollPacket(&pass, &from, &msg)) ++more;
  EXPECT_GT(more, 0);
  // An upper bound, not an exact count: the system may discard datagrams when the receive buffer
  // is full.
  EXPECT_LE(more, (kFlood - NET_PLAIN_READS_PER_PASS) / 2);
}

TEST_F(NetPumpTest, OnlineTransportPacketsCarryTheirHandle) {
  // The length 5 is two payload bytes plus the trailer. The temporary vector lives until the full
  // expression ends, so its data() is valid during the send.
  ASSERT_TRUE(NetUdpPeer_SendTo(&peer, NetUdpTransport_Port(), WithTrailer({7, 7}, 3, 1).data(), 5));
  uint8_t buffer[256];
  NetMsg msg;
  NetAddress from;
  ASSERT_TRUE(NetUdpTransport_WaitReadable(2000));
  Msg_Init(&msg, buffer, sizeof(buffer));
  ASSERT_TRUE(NET_GetPacket(&from, &msg));
  EXPECT_EQ(msg.curSize, 2);
  EXPECT_EQ(from.localId, 3);
  EXPECT_EQ(msg.targetLocalId, 1);
  EXPECT_TRUE(NET_HasHandleIndex(&from));
  NetAddress again = NetUdpTransport_AddressFor(peer.port, 3);
  EXPECT_TRUE(NET_AddressesEqual(&from, &again));
  // Nothing more waits anywhere.
  EXPECT_FALSE(NET_GetPacket(&from, &msg));
}

TEST_F(NetPumpTest, NothingIsReadWhileThePlainSocketIsClosed) {
  ASSERT_TRUE(NetUdpPeer_SendTo(&peer, NetUdpTransport_Port(), WithTrailer({1}, 0, 0).data(), 4));
  // Proves that a packet is waiting on the online transport, so the refusal below comes from the
  // closed plain socket and not from an empty queue.
  ASSERT_TRUE(NetUdpTransport_WaitReadable(2000));
  NET_CloseQuerySocket();
  uint8_t buffer[64];
  NetMsg msg;
  Msg_Init(&msg, buffer, sizeof(buffer));
  NetAddress from;
  EXPECT_FALSE(NET_GetPacket(&from, &msg));
  NetAddress bcast{};
  bcast.kind = NA_BROADCAST;
  EXPECT_FALSE(NET_SendPacket(0, 1, buffer, &bcast));
}

TEST_F(NetPumpTest, SendAppendsTheTrailerAndRefusesOversizedPayloads) {
  NetAddress to = NetUdpTransport_AddressFor(peer.port, 4);
  const uint8_t payload[3] = {1, 2, 3};
  ASSERT_TRUE(NET_SendPacket(6, 3, payload, &to));
  uint8_t got[2048];
  ASSERT_EQ(NetUdpPeer_Receive(&peer, got, sizeof(got), 2000, nullptr), 6);
  EXPECT_EQ(got[3], 0xFE);
  EXPECT_EQ(got[4], 0xFA);
  EXPECT_EQ(got[5], 0x46);  // source 6, addressed local id 4

  std::vector<uint8_t> big(1300, 0x5A);
  ASSERT_TRUE(NET_SendPacket(0, NET_MAX_SEND_PAYLOAD, big.data(), &to));
  EXPECT_EQ(NetUdpPeer_Receive(&peer, got, sizeof(got), 2000, nullptr), NET_MAX_SEND_PAYLOAD + 3);
  // The transport's counter shows at once that a refused payload sent nothing, with no need to
  // wait for silence at the peer.
  int32_t sent = NetUdpTransport_SentCount();
  EXPECT_FALSE(NET_SendPacket(0, NET_MAX_SEND_PAYLOAD + 1, big.data(), &to));
  EXPECT_EQ(NetUdpTransport_SentCount(), sent);

  NetUdpTransport_SetSendFailure(true);
  EXPECT_FALSE(NET_SendPacket(0, 3, payload, &to));
}

TEST_F(NetPumpTest, SendToAnUnsendableKindIsFatal) {
  const uint8_t payload[1] = {0};
  for (int32_t kind : {0, 1, 2, 9}) {
    NetAddress to{};
    to.kind = kind;
    std::string message = QzTest_FatalMessage([&] { NET_SendPacket(0, 1, payload, &to); });
    EXPECT_NE(message.find("NET_SendPacket: bad address type " + std::to_string(kind)), std::string::npos) << message;
    // The fatal error leaves error state behind; it is cleared so that the next kind starts fresh.
    Com_ResetErrorStateForTest();
  }
}

TEST_F(NetPumpTest, OutOfBandPacketsStartWithMinusOne) {
  NetAddress to = NetUdpTransport_AddressFor(peer.port, 0);
  ASSERT_TRUE(NET_SendOutOfBandText(2, &to, "getchallenge"));
  uint8_t got[2048];
  // Four bytes of 0xFF, twelve characters with their terminator, and the trailer: 20 bytes.
  ASSERT_EQ(NetUdpPeer_Receive(&peer, got, sizeof(got), 2000, nullptr), 4 + 13 + 3);
  EXPECT_EQ(std::memcmp(got, "\xFF\xFF\xFF\xFFgetchallenge\0", 17), 0);

  const uint8_t data[2] = {0xAB, 0xCD};
  ASSERT_TRUE(NET_SendOutOfBandData(2, &to, data, 2));
  // Data, unlike text, gets no terminator: 4 + 2 + 3 = 9 bytes.
  ASSERT_EQ(NetUdpPeer_Receive(&peer, got, sizeof(got), 2000, nullptr), 4 + 2 + 3);
  EXPECT_EQ(got[4], 0xAB);

  // Kinds without a transport send nothing.
  NetAddress none{};
  // A zeroed address has kind 0, which is fatal in NET_SendPacket. The out-of-band calls return
  // false for it instead.
  EXPECT_FALSE(NET_SendOutOfBandText(2, &none, "x"));
  none.kind = NA_BAD;
  EXPECT_FALSE(NET_SendOutOfBandText(2, &none, "x"));

  // 2048 bytes at most with the prefix and terminator; what is sendable is smaller still.
  int32_t sent = NetUdpTransport_SentCount();
  // 4 + 2044 + 1 = 2049 bytes, one over the limit. With 2043 characters the text just fits 2048
  // and is refused for its send size instead.
  EXPECT_FALSE(NET_SendOutOfBandText(2, &to, std::string(2044, 'a').c_str()));
  EXPECT_FALSE(NET_SendOutOfBandText(2, &to, std::string(2043, 'a').c_str()));
  EXPECT_FALSE(NET_SendOutOfBandData(2, &to, data, -1));
  EXPECT_EQ(NetUdpTransport_SentCount(), sent);
  // The 5 bytes left free are the prefix and the terminator, so this is the longest text that can
  // be sent.
  EXPECT_TRUE(NET_SendOutOfBandText(2, &to, std::string(NET_MAX_SEND_PAYLOAD - 5, 'a').c_str()));
}

}  // namespace
