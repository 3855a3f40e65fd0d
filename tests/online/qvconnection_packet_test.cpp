// Connection packets: the byte layouts that both ends agree on, and a reader that stays
// within what a datagram holds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "online/qvConnection/qvPacket/qvCookieEchoChunk.h"
#include "online/qvCore/qvContainers/qvBytePacker.h"
#include "online/qvConnection/qvPacket/qvPacket.h"
#include "online/qvConnection/qvPacket/qvSAckChunk.h"
#include "online_support.h"

namespace {

class QvConnectionPacketTest : public QvTest {};

qvReference<qvMessage> MakeMessage(uint8_t type, const std::vector<uint8_t>& bytes, uint32_t bitValues = 0) {
  qvReference<qvMessage> m(new qvMessage(type));
  for (uint32_t i = 0; i < bitValues; ++i) {
    m->getBitBuffer()->writeUInt32(0xA5000000u + i);
  }
  if (!bytes.empty()) {
    qvReference<qvByteBuffer> b(new qvByteBuffer(static_cast<uint32_t>(bytes.size()), false));
    b->write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    m->setByteBuffer(b.get());
  }
  return m;
}

std::vector<uint8_t> Serialize(const qvPacket& p, uint32_t length = 1264) {
  std::vector<uint8_t> out(length);
  uint32_t n = p.serialize(out.data(), length);
  out.resize(n);
  return out;
}

std::vector<qvReference<qvChunk>> ReadAll(const std::vector<uint8_t>& bytes, bool* ok, uint32_t* tag = nullptr) {
  qvPacket p;
  *ok = p.deserialize(bytes.data(), static_cast<uint32_t>(bytes.size()));
  if (tag) {
    *tag = p.getTag();
  }
  std::vector<qvReference<qvChunk>> chunks;
  qvReference<qvChunk> c;
  while (p.getNextChunk(&c)) {
    chunks.push_back(c);
  }
  EXPECT_TRUE(p.isEmpty());
  return chunks;
}

TEST_F(QvConnectionPacketTest, HeaderOnlyAndShortDatagramsAreNotPackets) {
  for (uint32_t n : {0u, 5u, 6u}) {
    std::vector<uint8_t> bytes(n == 0 ? 1 : n, 0);
    if (n >= 2) {
      bytes[0] = 4;  // L counts only the tag
    }
    qvPacket p;
    EXPECT_FALSE(p.deserialize(bytes.data(), n)) << n;
  }
  // L beyond what the datagram holds.
  std::vector<uint8_t> bytes = QvTest_Bytes({20, 0, 1, 2, 3, 4, 6, 0, 0, 0});
  qvPacket p;
  EXPECT_FALSE(p.deserialize(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

TEST_F(QvConnectionPacketTest, DataChunksPutTheirBytePartsInChunkOrder) {
  qvPacket out(0x11223344u, 1264);
  qvReference<qvDataChunk> a(new qvDataChunk(MakeMessage(7, {1, 2, 3}).get(), true));
  qvReference<qvDataChunk> b(new qvDataChunk(MakeMessage(9, {4, 5, 6, 7, 8}, 2).get(), false));
  a->setSequenceNumber(41);
  b->setSequenceNumber(0xBEEF);
  ASSERT_TRUE(out.addChunk(a.get()));
  ASSERT_TRUE(out.addChunk(b.get()));
  std::vector<uint8_t> bytes = Serialize(out);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.size(), out.getCurrentSize());
  // The data section is the last 8 bytes: 3 then 5.
  std::vector<uint8_t> tail(bytes.end() - 8, bytes.end());
  EXPECT_EQ(tail, QvTest_Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(bytes[0] | (bytes[1] << 8), static_cast<int>(bytes.size()) - 2 - 8);

  bool ok = false;
  uint32_t tag = 0;
  std::vector<qvReference<qvChunk>> chunks = ReadAll(bytes, &ok, &tag);
  ASSERT_TRUE(ok);
  EXPECT_EQ(tag, 0x11223344u);
  ASSERT_EQ(chunks.size(), 2u);
  auto* ra = static_cast<qvDataChunk*>(chunks[0].get());
  auto* rb = static_cast<qvDataChunk*>(chunks[1].get());
  ASSERT_EQ(ra->getType(), QV_CT_DATA);
  EXPECT_EQ(ra->getSequenceNumber(), 41);
  EXPECT_TRUE(ra->isReliable());
  EXPECT_FALSE(rb->isReliable());
  EXPECT_EQ(rb->getSequenceNumber(), 0xBEEF);
  EXPECT_EQ(ra->getMessage()->getType(), 7);
  EXPECT_FALSE(ra->getMessage()->hasBitBuffer());
  ASSERT_TRUE(ra->getMessage()->hasByteBuffer());
  EXPECT_EQ(ra->getMessage()->getByteBuffer()->getDataSize(), 3u);
  EXPECT_EQ(rb->getMessage()->getByteBuffer()->getData()[0], 4);
  ASSERT_TRUE(rb->getMessage()->hasBitBuffer());
  uint32_t v = 0;
  EXPECT_TRUE(rb->getMessage()->getBitBuffer()->readUInt32(&v));
  EXPECT_EQ(v, 0xA5000000u);
  EXPECT_TRUE(rb->getMessage()->getBitBuffer()->readUInt32(&v));
  EXPECT_EQ(v, 0xA5000001u);
}

TEST_F(QvConnectionPacketTest, TypeCheckedBitAloneIsNoBitPart) {
  qvReference<qvMessage> m(new qvMessage(3, true));
  m->getBitBuffer();
  qvReference<qvDataChunk> d(new qvDataChunk(m.get(), true));
  EXPECT_EQ(d->getFlags() & QV_DATA_FLAG_BIT_PART, 0);
  EXPECT_EQ(d->getSerializedSize(), 5u);
  qvPacket out(1, 100);
  ASSERT_TRUE(out.addChunk(d.get()));
  bool ok = false;
  std::vector<qvReference<qvChunk>> chunks = ReadAll(Serialize(out), &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_FALSE(static_cast<qvDataChunk*>(chunks[0].get())->getMessage()->hasBitBuffer());
}

TEST_F(QvConnectionPacketTest, BitPartCountIsVariableLength) {
  struct Case {
    uint32_t words;  // 32-bit values written after the type-check bit
    std::vector<uint8_t> count;
  };
  // 1 + 32*w bits: 4 words -> 17 bytes; 49 words -> 197; 50 words -> 201 (two bytes 0x80 0xC9).
  for (const Case& c : {Case{4, {17}}, Case{31, {125}}, Case{50, {0x80, 0xC9}}}) {
    qvReference<qvDataChunk> d(new qvDataChunk(MakeMessage(1, {}, c.words).get(), true));
    std::vector<uint8_t> bytes(400);
    uint32_t n = d->serialize(bytes.data(), 400);
    ASSERT_GT(n, 5u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 5, bytes.begin() + 5 + c.count.size()), c.count) << c.words;
  }
  uint8_t one[2] = {0};
  uint32_t end = 0;
  ASSERT_TRUE(qvBytePacker::appendVarUInt16(one, 2, 0, &end, 200));
  EXPECT_EQ(end, 2u);
  EXPECT_EQ(one[0], 0x80);
  EXPECT_EQ(one[1], 0xC8);
  ASSERT_TRUE(qvBytePacker::appendVarUInt16(one, 2, 0, &end, 127));
  EXPECT_EQ(end, 1u);
  EXPECT_EQ(one[0], 0x7F);
}

TEST_F(QvConnectionPacketTest, DataPartsBeyondTheirSectionFailThePacket) {
  qvPacket out(5, 1264);
  qvReference<qvDataChunk> d(new qvDataChunk(MakeMessage(1, {9, 9, 9, 9}, 1).get(), true));
  ASSERT_TRUE(out.addChunk(d.get()));
  std::vector<uint8_t> good = Serialize(out);
  bool ok = false;
  ReadAll(good, &ok);
  ASSERT_TRUE(ok);
  // Cut the data section short: the byte part no longer fits.
  std::vector<uint8_t> cut(good.begin(), good.end() - 1);
  ReadAll(cut, &ok);
  EXPECT_FALSE(ok);
  // Claim a bit part larger than the chunk section.
  std::vector<uint8_t> big = good;
  big[11] = 0x7F;
  QvLogCapture log;
  ReadAll(big, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(log.has("Chunk deserialization failed."));
}

TEST_F(QvConnectionPacketTest, PaddingUnknownAndRefusedTypes) {
  // 101 padding bytes: read stops after 100 entries with no chunks, and the packet counts.
  std::vector<uint8_t> pad = {105, 0, 1, 2, 3, 4};
  pad.insert(pad.end(), 101, 1);
  bool ok = false;
  EXPECT_TRUE(ReadAll(pad, &ok).empty());
  EXPECT_TRUE(ok);

  std::vector<uint8_t> unknown = {8, 0, 0, 0, 0, 0, 99, 0, 0, 0};
  QvLogCapture log;
  ReadAll(unknown, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(log.has("unknown chunk type."));

  // A heartbeat then an ABORT: the heartbeat is kept and the packet counts as read.
  std::vector<uint8_t> abort = {12, 0, 0, 0, 0, 0, 6, 0, 0, 0, 8, 0, 0, 0};
  std::vector<qvReference<qvChunk>> chunks = ReadAll(abort, &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0]->getType(), QV_CT_HEARTBEAT);
  EXPECT_TRUE(log.has("Not implemented! (QV_CT_ABORT)"));
}

TEST_F(QvConnectionPacketTest, HandshakeAndHeaderOnlyChunksRoundTrip) {
  qvReference<qvCookie> cookie(new qvCookie(1, 2, 3, 4));
  qvPacket out(77, 1264);
  ASSERT_TRUE(out.addChunk(new qvInitChunk(0xCAFEu)));
  ASSERT_TRUE(out.addChunk(new qvInitAckChunk(0xD00Du, cookie.get(), 0xCAFEu)));
  for (qvChunk* c : std::initializer_list<qvChunk*>{new qvHeartbeatChunk(), new qvHeartbeatAckChunk(),
                                                    new qvShutdownChunk(), new qvShutdownAckChunk(),
                                                    new qvShutdownCompleteChunk(), new qvCookieAckChunk()}) {
    EXPECT_EQ(c->getSerializedSize(), 4u);
    ASSERT_TRUE(out.addChunk(c));
  }
  EXPECT_EQ(out.getCurrentSize(), 6u + 8u + 48u + 24u);
  bool ok = false;
  std::vector<qvReference<qvChunk>> chunks = ReadAll(Serialize(out), &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(chunks.size(), 8u);
  EXPECT_EQ(static_cast<qvInitChunk*>(chunks[0].get())->getInitiateTag(), 0xCAFEu);
  auto* ack = static_cast<qvInitAckChunk*>(chunks[1].get());
  EXPECT_EQ(ack->getInitiateTag(), 0xD00Du);
  ASSERT_NE(ack->getCookieData(), nullptr);
  ASSERT_EQ(ack->getCookieData()->getSize(), QV_COOKIE_SIZE);
  const int expected[] = {QV_CT_HEARTBEAT, QV_CT_HEARTBEAT_ACK, QV_CT_SHUTDOWN,
                          QV_CT_SHUTDOWN_ACK, QV_CT_SHUTDOWN_COMPLETE, QV_CT_COOKIE_ACK};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(chunks[2 + i]->getType(), expected[i]);
  }

  // The received cookie goes back unchanged in a COOKIE-ECHO and verifies at its maker.
  qvPacket echo(0xD00Du, 1264);
  ASSERT_TRUE(echo.addChunk(new qvCookieEchoChunk(ack->getCookieData())));
  std::vector<qvReference<qvChunk>> back = ReadAll(Serialize(echo), &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(back.size(), 1u);
  qvCookie* read = static_cast<qvCookieEchoChunk*>(back[0].get())->getCookie();
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->getLocalTag(), 1u);
  EXPECT_EQ(read->getPeerTag(), 2u);
  EXPECT_EQ(read->getTieLocalTag(), 3u);
  EXPECT_EQ(read->getTiePeerTag(), 4u);
}

TEST_F(QvConnectionPacketTest, CookieLayoutAndTampering) {
  qvCookie cookie(0x01020304u, 0x05060708u, 0x0A0B0C0Du, 0x11121314u);
  uint8_t bytes[QV_COOKIE_SIZE];
  ASSERT_EQ(cookie.serialize(bytes, sizeof(bytes)), QV_COOKIE_SIZE);
  EXPECT_EQ(cookie.serialize(bytes, 39), 0u);
  // tiePeerTag is written before tieLocalTag.
  EXPECT_EQ(QvTest_Hex(bytes + 20, 20), "000000000403020108070605141312110d0c0b0a");

  auto echoOf = [](const uint8_t* cookieBytes, uint16_t lengthField) {
    std::vector<uint8_t> chunk = {13, 0, static_cast<uint8_t>(lengthField), static_cast<uint8_t>(lengthField >> 8)};
    chunk.insert(chunk.end(), cookieBytes, cookieBytes + QV_COOKIE_SIZE);
    qvCookieEchoChunk c;
    uint32_t offset = 0;
    return c.deserialize(chunk.data(), static_cast<uint32_t>(chunk.size()), &offset);
  };
  EXPECT_TRUE(echoOf(bytes, 40));
  {
    QvLogCapture log;
    EXPECT_FALSE(echoOf(bytes, 41));
    EXPECT_TRUE(log.has("Invalid cookie echo."));
  }
  for (int i = 20; i < 40; ++i) {
    uint8_t changed[QV_COOKIE_SIZE];
    memcpy(changed, bytes, sizeof(changed));
    changed[i] ^= 0x40;
    QvLogCapture log;
    EXPECT_FALSE(echoOf(changed, 40)) << i;
    EXPECT_TRUE(log.has("cookie failed HMac test.")) << i;
  }
  // A cookie shorter than 40 bytes never reads.
  qvCookie read;
  uint32_t offset = 0;
  EXPECT_FALSE(read.deserialize(bytes, 39, &offset));
}

TEST_F(QvConnectionPacketTest, SAckSizesAndRoundTrip) {
  qvReference<qvSAckChunk> none(new qvSAckChunk(15000, 0));
  EXPECT_EQ(none->getSerializedSize(), 15u);
  qvReference<qvSAckChunk> three(new qvSAckChunk(1234, 0));
  three->setCumulativeSeq(0xFFFE);
  three->addGapBlock(2, 3);
  three->addGapBlock(5, 5);
  three->addGapBlock(9, 12);
  EXPECT_EQ(three->getSerializedSize(), 27u);
  qvPacket out(3, 1264);
  ASSERT_TRUE(out.addChunk(three.get()));
  bool ok = false;
  std::vector<qvReference<qvChunk>> chunks = ReadAll(Serialize(out), &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(chunks.size(), 1u);
  auto* s = static_cast<qvSAckChunk*>(chunks[0].get());
  EXPECT_EQ(s->getCumulativeSeq(), 0xFFFE);
  EXPECT_EQ(s->getCredit(), 1234);
  ASSERT_EQ(s->getGapBlockCount(), 3u);
  EXPECT_EQ(s->getGapBlock(2).start, 9);
  EXPECT_EQ(s->getGapBlock(2).end, 12);

  // A block count larger than the bytes there fails.
  std::vector<uint8_t> bytes(27);
  ASSERT_EQ(three->serialize(bytes.data(), 27), 27u);
  qvSAckChunk r;
  uint32_t offset = 0;
  EXPECT_FALSE(r.deserialize(bytes.data(), 26, &offset));
}

TEST_F(QvConnectionPacketTest, ChunksFillExactlyBufferLengthLessTwelve) {
  // 1264-byte buffer: 1252 bytes of chunks fit, one more does not.
  auto dataOfSize = [](uint32_t full) {
    // A DATA chunk with a byte part only: 6 header bytes (N < 128 is one byte) + N,
    // or 7 + N when N >= 128.
    uint32_t n = full - 7;
    return qvReference<qvDataChunk>(new qvDataChunk(MakeMessage(1, std::vector<uint8_t>(n, 0x33)).get(), true));
  };
  for (uint32_t extra : {0u, 1u}) {
    qvPacket out(1, 1264);
    qvReference<qvDataChunk> a = dataOfSize(1000);
    qvReference<qvDataChunk> b = dataOfSize(252 + extra);
    ASSERT_EQ(a->getSerializedSize(), 1000u);
    ASSERT_EQ(b->getSerializedSize(), 252u + extra);
    ASSERT_TRUE(out.addChunk(a.get()));
    EXPECT_EQ(out.addChunk(b.get()), extra == 0) << extra;
    if (extra == 0) {
      std::vector<uint8_t> bytes = Serialize(out);
      EXPECT_EQ(bytes.size(), 1258u);
    }
  }
  // A packet whose chunks don't fit the buffer handed to serialize fails.
  qvPacket out(1, 1264);
  ASSERT_TRUE(out.addChunk(dataOfSize(500).get()));
  QvLogCapture log;
  std::vector<uint8_t> small(400);
  EXPECT_EQ(out.serialize(small.data(), 400), 0u);
  EXPECT_TRUE(log.has("Buffer not big enough for all chunks."));
}

}  // namespace
