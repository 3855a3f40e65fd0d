// The secure-association datagrams: sizes and layout on the wire, what the cookie MAC
// covers, refusals of short input, and the DATA writer's and reader's bounds.
#include <cstring>

#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSCookieAck.h"
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSData.h"
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSError.h"
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSInit.h"
#include "qvsocket_support.h"

namespace {

// Packets are written to and read from plain buffers, without sockets or associations. Write and
// Read wrap the DATA calls and turn a refusal into an empty vector, which cannot be mistaken for a
// payload because that has at least its two length bytes.
class DatagramTest : public QvTest {
 protected:
  void SetUp() override {
    QvTest::SetUp();
    for (uint32_t i = 0; i < QV_DTLS_KEY_SIZE; ++i) {
      key[i] = static_cast<uint8_t>(i * 11 + 1);
    }
    // The cipher takes the first 16 bytes of key, while serialize and deserialize are handed the
    // whole key for their integrity check.
    ASSERT_TRUE(cipher.init(key, 16));
  }
  // The header gets the low 16 bits of the sequence number, and serialize receives the full number
  // besides. The buffer has exactly the largest datagram size, so a payload that is too long fails
  // for lack of space.
  std::vector<uint8_t> Write(const std::vector<uint8_t>& payload, int32_t sequence = 1, uint16_t vtag = 0x2222) {
    qvDTLSData d(vtag, static_cast<uint16_t>(sequence));
    std::vector<uint8_t> out(QV_DTLS_MAX_DATAGRAM_SIZE);
    uint32_t end = 0;
    if (!d.serialize(out.data(), static_cast<uint32_t>(out.size()), 0, &end, sequence, key, payload.data(),
                     static_cast<uint32_t>(payload.size()), &cipher)) {
      return {};
    }
    out.resize(end);
    return out;
  }
  // The payload read back, or empty when refused.
  std::vector<uint8_t> Read(const std::vector<uint8_t>& datagram, uint32_t capacity = 2048) {
    std::vector<uint8_t> out(capacity);
    qvDTLSData d;
    uint32_t end = 0;
    uint32_t length = 0;
    // The number in the header is widened relative to qvSequenceNumber(0), which suits the small
    // numbers that these tests write.
    if (!d.deserialize(datagram.data(), static_cast<uint32_t>(datagram.size()), 0, &end, qvSequenceNumber(0), key,
                       out.data(), capacity, &length, &cipher)) {
      // On failure both results must be zero, so a caller that looks at them anyway finds no
      // payload.
      EXPECT_EQ(length, 0u);
      EXPECT_EQ(end, 0u);
      return {};
    }
    out.resize(length);
    return out;
  }
  uint8_t key[QV_DTLS_KEY_SIZE];
  qvCypherAES cipher;
};

TEST_F(DatagramTest, EveryKindHasItsSizeAndRefusesShorterInput) {
  qvDTLSHeader header;
  qvDTLSInit init;
  qvDTLSInitAck initAck;
  qvDTLSCookieEcho echo;
  qvDTLSCookieAck ack;
  qvDTLSError error;
  qvDTLSData data;
  struct Case {
    qvDTLSHeader* packet;
    uint32_t size;
  } cases[] = {{&header, 6}, {&init, 16}, {&initAck, 38}, {&echo, 189}, {&ack, 114}, {&error, 15}, {&data, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(c.packet->getSize(), c.size);
    std::vector<uint8_t> bytes(c.size + 3, 0x5A);
    // Starts at a value that no packet size here equals, so the check for 0 shows that a failed
    // read really resets it.
    uint32_t end = 99;
    EXPECT_FALSE(c.packet->deserialize(bytes.data(), c.size - 1, 0, &end));
    EXPECT_EQ(end, 0u);
    // The filler 0x5A is no meaningful kind or version, yet the read succeeds: at this level the
    // length is checked and the values are not.
    EXPECT_TRUE(c.packet->deserialize(bytes.data(), c.size + 3, 0, &end));  // trailing bytes are ignored
    EXPECT_EQ(end, c.size);
    EXPECT_FALSE(c.packet->serialize(bytes.data(), c.size - 1, 0, &end));
  }
  uint8_t headerOnly[6] = {5, 2, 0, 0, 0, 0};
  uint32_t end = 0;
  // The header is complete but the body is missing. The object was already filled by the loop
  // above, so the failed read has to replace the earlier error type.
  EXPECT_FALSE(error.deserialize(headerOnly, sizeof(headerOnly), 0, &end));
  EXPECT_EQ(error.m_errorType, QV_DTLS_ERROR_UNREADABLE);
}

TEST_F(DatagramTest, InitAckLayoutAndWhatTheCookieMacCovers) {
  qvDTLSInitAck ack;
  ack.m_vtag = 0x0102;
  ack.m_timestamp = 0x0A0B0C0D;
  ack.m_initiateTag = 0x1111;
  ack.m_cookieResponderTag = 0x1111;
  ack.m_cookieInitiatorTag = 0x0102;
  ack.m_tieTagLocal = 0x3333;
  ack.m_tieTagPeer = 0x4444;
  ack.m_peerAddr = qvAddr("10.1.2.3:3074");
  ack.m_securityID = QvTest_Id(1);
  const uint8_t secret[QV_DTLS_COOKIE_SECRET_SIZE] = {7, 7, 7};
  // The MAC has to be in its field before serialize, which writes the fields as they stand.
  ASSERT_TRUE(ack.computeCookieMac(secret, ack.m_cookieMac));
  uint8_t bytes[QV_DTLS_INIT_ACK_SIZE];
  uint32_t end = 0;
  ASSERT_TRUE(ack.serialize(bytes, sizeof(bytes), 0, &end));
  // Kind 2, version 2, the tag 0x0102 with its low byte first, then two zero bytes.
  EXPECT_EQ(QvTest_Hex(bytes, 6), "020202010000");
  EXPECT_EQ(QvTest_Hex(bytes + 6, 4), "0d0c0b0a");
  EXPECT_EQ(0, memcmp(bytes + 10, ack.m_cookieMac, 4));
  // In order: initiate tag, responder tag, initiator tag, local and peer tie tag, two bytes each.
  // Just 0x0102 shows the byte order, as 0201; the others read the same both ways.
  EXPECT_EQ(QvTest_Hex(bytes + 14, 10), "11111111020133334444");
  EXPECT_EQ(QvTest_Hex(bytes + 24, 6), "0a010203020c");  // address in network order, port little-endian
  EXPECT_EQ(0, memcmp(bytes + 30, ack.m_securityID.getBytes(), 8));

  // Covered: timestamp, the five tags, the address. Not covered: header, MAC, security id.
  for (uint32_t offset = 0; offset < QV_DTLS_INIT_ACK_SIZE; ++offset) {
    uint8_t changed[QV_DTLS_INIT_ACK_SIZE];
    memcpy(changed, bytes, sizeof(changed));
    changed[offset] ^= 0x01;
    qvDTLSInitAck read;
    ASSERT_TRUE(read.deserialize(changed, sizeof(changed), 0, &end));
    uint8_t mac[4];
    ASSERT_TRUE(read.computeCookieMac(secret, mac));
    bool covered = (offset >= 6 && offset < 10) || (offset >= 14 && offset < 30);
    EXPECT_EQ(memcmp(mac, ack.m_cookieMac, 4) != 0, covered) << offset;
  }
  uint8_t otherSecret[QV_DTLS_COOKIE_SECRET_SIZE] = {7, 7, 8};
  uint8_t mac[4];
  ASSERT_TRUE(ack.computeCookieMac(otherSecret, mac));
  EXPECT_NE(0, memcmp(mac, ack.m_cookieMac, 4));
}

TEST_F(DatagramTest, DataLengthsPaddingAndRoundTrips) {
  // A full last block gets no extra padding: 16 bytes stay 16 and give 32 on the wire, 17 grow to
  // 32 and give 48. The tail is added unpadded, so 1262 + 8 fills the buffer exactly with 16 +
  // 1264 + 8 = 1288, and a ninth tail byte no longer fits.
  struct Case {
    uint32_t plain;
    uint32_t tail;
    size_t wire;  // 0: refused
  } cases[] = {
      {0, 0, 16},    {0, 3, 19},     {1, 0, 32},     {15, 0, 32},    {16, 0, 32},   {17, 0, 48},
      {1261, 0, 1280},               // the largest DATA fits the 1288-byte buffer
      {1262, 0, 1280},               // the largest game datagram behind its length
      {1249, 12, 0},                 // 16 + 1264 + 12 = 1292: too long
      {1262, 8, 1288}, {1262, 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.plain << "+" << c.tail);
    std::vector<uint8_t> payload = QvTest_Payload(c.plain, 3);
    for (uint32_t t = 0; t < c.tail; ++t) {
      payload.push_back(static_cast<uint8_t>(0xF0 | t));
    }
    QvLogCapture log;
    std::vector<uint8_t> datagram = Write(payload);
    if (c.wire == 0) {
      EXPECT_TRUE(datagram.empty());
      EXPECT_TRUE(log.has("Insufficient space in the destination buffer."));
      continue;
    }
    ASSERT_EQ(datagram.size(), c.wire);
    EXPECT_EQ(Read(datagram), payload);
  }
}

TEST_F(DatagramTest, PaddingIsOnesInsideTheCiphertext) {
  std::vector<uint8_t> payload = QvTest_Payload(17, 2);
  std::vector<uint8_t> datagram = Write(payload, 7, 0x0909);
  ASSERT_EQ(datagram.size(), 48u);
  uint8_t iv[16];
  // The IV is not sent but computed from sequence number and tag, so both must be the values given
  // to Write.
  ASSERT_TRUE(qvDTLSData::computeIV(7, 0x0909, iv));
  uint8_t plain[32];
  ASSERT_TRUE(cipher.decrypt(iv, datagram.data() + 16, plain, 32));
  // The ciphertext starts with the third payload byte, so the two length bytes are not part of it.
  EXPECT_EQ(0, memcmp(plain, payload.data() + 2, 17));
  for (int i = 17; i < 32; ++i) {
    EXPECT_EQ(plain[i], 0x01) << i;
  }
}

TEST_F(DatagramTest, DataReaderAndWriterRefusals) {
  std::vector<uint8_t> payload = QvTest_Payload(40, 1);
  std::vector<uint8_t> datagram = Write(payload);
  ASSERT_EQ(datagram.size(), 64u);
  {
    QvLogCapture log;
    EXPECT_TRUE(Read(std::vector<uint8_t>(datagram.begin(), datagram.end() - 1)).empty());
    EXPECT_TRUE(log.has("Truncated packet."));
  }
  {
    QvLogCapture log;
    // The payload itself takes 42 bytes, but the reader demands 16 more: 57 bytes of room are
    // refused and 58 are enough.
    EXPECT_TRUE(Read(datagram, 40 + 17).empty());  // needs L + T + 18
    EXPECT_TRUE(log.has("Insufficient space in the destination buffer."));
    EXPECT_EQ(Read(datagram, 40 + 18), payload);
  }
  {
    QvLogCapture log;
    // Ten bytes hold the common 6-byte header but not the 16-byte header of DATA.
    EXPECT_TRUE(Read(std::vector<uint8_t>(datagram.begin(), datagram.begin() + 10)).empty());
    EXPECT_TRUE(log.has("Failed to deserialize header."));
  }
  std::vector<uint8_t> version = datagram;
  version[1] = 3;  // the header is authenticated
  EXPECT_TRUE(Read(version).empty());
  {
    QvLogCapture log;
    std::vector<uint8_t> bad = payload;
    bad.pop_back();  // fewer bytes than L announces
    EXPECT_TRUE(Write(bad).empty());
    EXPECT_TRUE(log.has("Packet format is invalid."));
  }
  // Another key cannot read it.
  uint8_t otherKey[QV_DTLS_KEY_SIZE];
  memcpy(otherKey, key, sizeof(otherKey));
  // Byte 23 lies outside the 16 bytes the cipher was set up with, and the same cipher is passed
  // in. Decryption would still work, so the refusal comes from the integrity check.
  otherKey[23] ^= 1;
  std::vector<uint8_t> out(256);
  qvDTLSData d;
  uint32_t end = 0;
  uint32_t length = 0;
  EXPECT_FALSE(d.deserialize(datagram.data(), 64, 0, &end, qvSequenceNumber(0), otherKey, out.data(), 256, &length,
                             &cipher));
}

TEST_F(DatagramTest, DecryptionInPlaceLeavesThePayloadAtTheBufferStart) {
  std::vector<uint8_t> payload = QvTest_Payload(100, 8);
  payload.push_back(0xEE);
  std::vector<uint8_t> buffer = Write(payload);
  uint32_t size = static_cast<uint32_t>(buffer.size());
  buffer.resize(1288);
  qvDTLSData d;
  uint32_t end = 0;
  uint32_t length = 0;
  // The ciphertext begins at byte 16 and the payload is written from byte 0 of the same buffer, so
  // the output runs over header and ciphertext. AssociationTest's Feed receives in this way. The
  // result is 2 + 100 + 1 = 103 bytes, tail included.
  ASSERT_TRUE(d.deserialize(buffer.data(), size, 0, &end, qvSequenceNumber(0), key, buffer.data(), 1288, &length,
                            &cipher));
  ASSERT_EQ(length, payload.size());
  EXPECT_EQ(0, memcmp(buffer.data(), payload.data(), length));
}

}  // namespace
