// Typed bit buffer: bit order, the type-check bit, tags, ranged values and short reads.
#include <random>

#include "online/qvCore/qvContainers/qvBitBuffer.h"
#include "online_support.h"

namespace {

// In these streams a flag bit comes first and records the type-check mode; in checked mode a
// five-bit tag precedes a typed value. Bits fill a byte from its lowest bit up.
class BitBufferTest : public QvTest {};

std::string Hex(const qvBitBuffer& b) { return QvTest_Hex(b.getData(), b.getDataSize()); }

TEST_F(BitBufferTest, TypedValuesOnTheWire) {
  qvBitBuffer one(64, true);
  // Flag 1 in bit 0, tag 1 in bits 1 to 5 and the value in bit 6 add up to 0x01 + 0x02 + 0x40 =
  // 0x43.
  ASSERT_TRUE(one.writeBool(true));
  EXPECT_EQ(Hex(one), "43");
  EXPECT_EQ(one.getNumBits(), 7u);

  qvBitBuffer five(64, true);
  ASSERT_TRUE(five.writeUInt32(5));
  EXPECT_EQ(Hex(five), "5101000000");
  EXPECT_EQ(five.getNumBits(), 38u);

  qvBitBuffer plain(8, false);
  // Unchecked, so only a 0 flag goes in front: bit 0 of the value lands in bit 1 (0x02), and bit
  // 31 lands in bit 32, the low bit of the fifth byte.
  ASSERT_TRUE(plain.writeUInt32(0x80000001u));
  EXPECT_EQ(Hex(plain), "0200000001");
  EXPECT_EQ(plain.getNumBits(), 33u);

  // Read back from the bytes alone: the first bit restores the mode.
  qvBitBuffer r(five.getData(), five.getNumBits(), true);
  EXPECT_TRUE(r.isTypeChecked());
  uint32_t v = 0;
  ASSERT_TRUE(r.readUInt32(&v));
  EXPECT_EQ(v, 5u);
  // The 38 bits are used up, so there is no tag left to fetch and the reader enters its failed
  // state.
  EXPECT_FALSE(r.readBool(nullptr));
  EXPECT_TRUE(r.hasFailed());
}

TEST_F(BitBufferTest, BuiltFromBytesWithAndWithoutTheFlagBit) {
  uint8_t seven = 0x07;
  qvBitBuffer with(&seven, 8, true);
  EXPECT_TRUE(with.isTypeChecked());
  EXPECT_EQ(with.getReadPosition(), 1u);
  uint8_t bits = 0;
  ASSERT_TRUE(with.readBits(&bits, 7));
  EXPECT_EQ(bits, 0x03);

  qvBitBuffer without(&seven, 8, false);
  EXPECT_FALSE(without.isTypeChecked());
  // These bytes carry no flag, so the buffer puts its own 0 bit in front: 0x07 becomes 0x0e, and 8
  // bits become 9, spread over two bytes.
  EXPECT_EQ(Hex(without), "0e00");
  EXPECT_EQ(without.getNumBits(), 9u);
  ASSERT_TRUE(without.readBits(&bits, 8));
  EXPECT_EQ(bits, 0x07);

  // Stray bits above the stated length are not part of the stream.
  uint8_t noisy[2] = {0x01, 0xFF};
  qvBitBuffer cut(noisy, 9, true);
  EXPECT_EQ(Hex(cut), "0101");
}

TEST_F(BitBufferTest, RangedValues) {
  struct Case {
    uint32_t min, max, value;
    uint32_t bits;
    uint32_t stored;
  };
  const Case cases[] = {
      {5, 5, 5, 0, 5}, {0, 31, 17, 5, 17}, {0, 32, 32, 6, 32}, {0, 31, 40, 5, 31},
      {10, 20, 3, 4, 10}, {0, 0xFFFFFFFFu, 0xDEADBEEFu, 32, 0xDEADBEEFu}, {100, 101, 101, 1, 101},
  };
  for (const Case& c : cases) {
    // The width comes from max - min: 10..20 spans 10 and takes 4 bits, 5..5 takes none. Values
    // outside the bounds are clamped, so 3 is stored as 10 and 40 as 31.
    EXPECT_EQ(qvBitBuffer::rangeBits(c.min, c.max), c.bits);
    qvBitBuffer b(8, false);
    ASSERT_TRUE(b.writeRangedUInt32(c.value, c.min, c.max, false));
    EXPECT_EQ(b.getNumBits(), 1 + c.bits) << c.min << ".." << c.max;
    qvBitBuffer r(b.getData(), b.getNumBits(), true);
    uint32_t out = 0;
    ASSERT_TRUE(r.readRangedUInt32(&out, c.min, c.max, false));
    EXPECT_EQ(out, c.stored);
  }

  // With type info in a checked buffer: tag 12, then both bounds as tagged UInt32s.
  qvBitBuffer t(8, true);
  ASSERT_TRUE(t.writeRangedUInt32(3, 0, 7, true));
  EXPECT_EQ(t.getNumBits(), 1u + 5 + (5 + 32) * 2 + 3);
  qvBitBuffer r(t.getData(), t.getNumBits(), true);
  QvLogCapture log;
  uint32_t out = 0;
  // Other bounds of the same width: logged, and the read goes on with the caller's.
  ASSERT_TRUE(r.readRangedUInt32(&out, 1, 8, true));
  EXPECT_TRUE(log.has("Range error. Expected: (1,8), read: (0,7)"));
  // Only the offset from min travels: 3 - 0 = 3 was written, and the caller's min of 1 turns it
  // into 4.
  EXPECT_EQ(out, 4u);
}

TEST_F(BitBufferTest, TagMismatchAndShortReads) {
  qvBitBuffer b(8, true);
  ASSERT_TRUE(b.writeInt32(-5));
  qvBitBuffer r(b.getData(), b.getNumBits(), true);
  QvLogCapture log;
  EXPECT_FALSE(r.readUInt32(nullptr));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].message, "Expected: UInt32 , read: Int32 ");
  EXPECT_EQ(log.lines[0].channel, "err/qvCore/bitBuffer");
  EXPECT_EQ(r.getReadPosition(), 6u);  // the tag's bits were consumed

  // The first reader already stands behind the tag, so reading the value takes a fresh one.
  qvBitBuffer again(b.getData(), b.getNumBits(), true);
  int32_t v = 0;
  ASSERT_TRUE(again.readInt32(&v));
  EXPECT_EQ(v, -5);

  qvBitBuffer lone(8, true);
  uint8_t bit = 0;
  EXPECT_FALSE(lone.readBits(&bit, 1));
  EXPECT_TRUE(lone.hasFailed());
  EXPECT_EQ(lone.getReadPosition(), 1u);
  // A read of zero bits succeeds even on a buffer that has already failed.
  EXPECT_TRUE(lone.readBits(&bit, 0));
}

TEST_F(BitBufferTest, RandomBitStringsRoundTrip) {
  std::mt19937 rng(1234);
  qvBitBuffer b(0, false);  // grows from nothing
  std::vector<std::pair<std::vector<uint8_t>, uint32_t>> written;
  for (int i = 0; i < 300; ++i) {
    uint32_t n = rng() % 70;
    std::vector<uint8_t> bytes((n + 7) / 8);
    for (uint8_t& x : bytes) {
      x = static_cast<uint8_t>(rng());
    }
    // Clears the bits above the length so that the byte comparison below is exact: n = 13 gives
    // two bytes and a mask of 0x1F for the second.
    if (n % 8) {
      bytes.back() &= static_cast<uint8_t>((1u << (n % 8)) - 1);
    }
    ASSERT_TRUE(b.writeBits(bytes.data(), n));
    written.emplace_back(bytes, n);
  }
  qvBitBuffer r(b.getData(), b.getNumBits(), true);
  for (const auto& w : written) {
    // The 0xAA filler would show up in the comparison if a read left the unused high bits of its
    // last byte alone. The extra byte keeps the vector non-empty when the length is 0.
    std::vector<uint8_t> out(w.first.size() + 1, 0xAA);
    ASSERT_TRUE(r.readBits(out.data(), w.second));
    EXPECT_EQ(QvTest_Hex(out.data(), w.first.size()), QvTest_Hex(w.first.data(), w.first.size()));
  }
  EXPECT_EQ(r.getReadPosition(), b.getNumBits());
  // The last byte's unused high bits are zero.
  uint32_t spare = b.getNumBits() % 8;
  if (spare) {
    EXPECT_EQ(b.getData()[b.getDataSize() - 1] >> spare, 0);
  }
}

TEST_F(BitBufferTest, SwitchingTypeCheckMidStream) {
  qvBitBuffer b(64, false);
  uint8_t raw = 0x5;
  ASSERT_TRUE(b.writeBits(&raw, 3));
  b.setTypeCheck(true);
  ASSERT_TRUE(b.writeBool(false));
  qvBitBuffer r(b.getData(), b.getNumBits(), true);
  // Switching the mode did not rewrite the flag bit at the front, so the reader starts unchecked
  // and has to switch at the same position as the writer.
  EXPECT_FALSE(r.isTypeChecked());
  uint8_t back = 0;
  ASSERT_TRUE(r.readBits(&back, 3));
  EXPECT_EQ(back, 5);
  r.setTypeCheck(true);
  bool v = true;
  ASSERT_TRUE(r.readBool(&v));
  EXPECT_FALSE(v);
}

}  // namespace
