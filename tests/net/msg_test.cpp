// Bit-stream messages: bit and byte coders sharing one stream, overflow, split reads, strings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/msg.h"

namespace {

// A message over a buffer prefilled with 0xEE, so that untouched bytes can be recognized. The size
// may be smaller than the array, to provoke overflow, but must not exceed 64.
struct WriteFixture {
  uint8_t buffer[64];
  NetMsg msg;
  explicit WriteFixture(int32_t size = 64) {
    std::memset(buffer, 0xEE, sizeof(buffer));
    Msg_Init(&msg, buffer, size);
  }
  std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(buffer, buffer + msg.curSize); }
};

// Builds a reader limited to length bytes and resets its position before the first read, as the
// split-buffer tests also do by hand.
NetMsg ReadOver(const uint8_t* data, int32_t length) {
  NetMsg msg{};
  Msg_InitReadOnly(&msg, data, length);
  Msg_ResetReadPosition(&msg);
  return msg;
}

TEST(MsgBits, BitsThenByteKeepTheOpenBitByte) {
  WriteFixture w;
  Msg_WriteBit(&w.msg, 1);
  Msg_WriteBit(&w.msg, 0);
  Msg_WriteBit(&w.msg, 1);
  Msg_WriteByte(&w.msg, 0xAB);
  // The three bits make 0x05, and the byte goes after them instead of being packed in. The next
  // bit still lands in byte 0, at bit 3: 0x05 | 0x08 = 0x0D. The unused bits are 0, not the 0xEE
  // fill, so opening a bit byte clears it.
  EXPECT_EQ(w.bytes(), (std::vector<uint8_t>{0x05, 0xAB}));
  Msg_WriteBit(&w.msg, 1);
  EXPECT_EQ(w.bytes(), (std::vector<uint8_t>{0x0D, 0xAB}));
  // One whole byte plus the four bits used in the open one, 12 in all.
  EXPECT_EQ(Msg_GetBitCount(&w.msg), 8 * 1 + 4);

  NetMsg r = ReadOver(w.buffer, w.msg.curSize);
  EXPECT_EQ(Msg_ReadBit(&r), 1);
  EXPECT_EQ(Msg_ReadBit(&r), 0);
  EXPECT_EQ(Msg_ReadBit(&r), 1);
  EXPECT_EQ(Msg_ReadByte(&r), 0xAB);
  EXPECT_EQ(Msg_ReadBit(&r), 1);
  EXPECT_EQ(Msg_ReadBit(&r), 0);
  EXPECT_FALSE(r.overflowed);
}

TEST(MsgBits, MultiBitValuesSpanBytesLowBitsFirst) {
  WriteFixture w;
  Msg_WriteBits(&w.msg, 0x5, 3);
  Msg_WriteBits(&w.msg, 0x1ABC, 13);
  // The first 16 bits fill two bytes exactly, so this value starts at a byte boundary. 31 is the
  // widest count that is packed as bits; 32 takes a different path, tested next.
  Msg_WriteBits(&w.msg, 0x7FFFFFFF, 31);
  // 0x5 | 0x1ABC << 3 = 0xD5E5
  EXPECT_EQ(w.buffer[0], 0xE5);
  EXPECT_EQ(w.buffer[1], 0xD5);
  NetMsg r = ReadOver(w.buffer, w.msg.curSize);
  EXPECT_EQ(Msg_ReadBits(&r, 3), 0x5);
  EXPECT_EQ(Msg_ReadBits(&r, 13), 0x1ABC);
  EXPECT_EQ(Msg_ReadBits(&r, 31), 0x7FFFFFFF);
  EXPECT_FALSE(r.overflowed);
}

TEST(MsgBits, ThirtyTwoBitsAreALongAtTheBytePosition) {
  WriteFixture w;
  Msg_WriteBit(&w.msg, 1);
  Msg_WriteBits(&w.msg, 0x11223344, 32);
  Msg_WriteBit(&w.msg, 1);
  // The long occupies the four bytes after the open bit byte, low byte first, and the last bit
  // returns to byte 0, turning 0x01 into 0x03.
  EXPECT_EQ(w.bytes(), (std::vector<uint8_t>{0x03, 0x44, 0x33, 0x22, 0x11}));
  NetMsg r = ReadOver(w.buffer, w.msg.curSize);
  EXPECT_EQ(Msg_ReadBit(&r), 1);
  EXPECT_EQ(Msg_ReadBits(&r, 32), 0x11223344);
  EXPECT_EQ(Msg_ReadBit(&r), 1);
}

TEST(MsgBits, ZeroBitsOpenAByteOnlyWhenAligned) {
  WriteFixture w;
  // A zero-width write at an aligned position still appends a byte, and the next bit opens another
  // one. Inside a partly used byte it adds nothing. The reader has to make the same zero-width
  // reads, or it would fall a byte behind the writer.
  Msg_WriteBits(&w.msg, 0, 0);
  EXPECT_EQ(w.msg.curSize, 1);
  Msg_WriteBit(&w.msg, 1);
  EXPECT_EQ(w.msg.curSize, 2);
  Msg_WriteBits(&w.msg, 0, 0);
  EXPECT_EQ(w.msg.curSize, 2);

  NetMsg r = ReadOver(w.buffer, w.msg.curSize);
  EXPECT_EQ(Msg_ReadBits(&r, 0), 0);
  EXPECT_EQ(r.readCount, 1);
  EXPECT_EQ(Msg_ReadBit(&r), 1);
  EXPECT_EQ(Msg_ReadBits(&r, 0), 0);
  EXPECT_EQ(r.readCount, 2);
  EXPECT_FALSE(r.overflowed);

  uint8_t one = 0;
  NetMsg end = ReadOver(&one, 0);
  // With no byte left to open, even a zero-width read fails.
  EXPECT_EQ(Msg_ReadBits(&end, 0), -1);
  EXPECT_TRUE(end.overflowed);
}

TEST(MsgBits, WriteBitsNeedsFourFreeBytes) {
  WriteFixture w(3);
  // One bit would fit in three bytes, but the multi-bit writer demands four free bytes whatever
  // the width, and a refused write leaves the size at 0.
  Msg_WriteBits(&w.msg, 1, 1);
  EXPECT_TRUE(w.msg.overflowed);
  EXPECT_EQ(w.msg.curSize, 0);
  WriteFixture ok(4);
  Msg_WriteBits(&ok.msg, 1, 1);
  EXPECT_FALSE(ok.msg.overflowed);
  // Single bits only need the byte they open.
  WriteFixture single(1);
  Msg_WriteBit(&single.msg, 1);
  Msg_WriteBit(&single.msg, 1);
  EXPECT_FALSE(single.msg.overflowed);
  // Two bits are already in the byte, so six more fill it and the seventh needs a second byte that
  // the message lacks.
  for (int i = 0; i < 7; ++i) Msg_WriteBit(&single.msg, 1);
  EXPECT_TRUE(single.msg.overflowed);
  EXPECT_EQ(single.msg.curSize, 1);
}

TEST(MsgBytes, WritersOverflowWithoutWriting) {
  struct Case {
    const char* name;
    void (*write)(NetMsg*);
    int32_t need;
  };
  const Case cases[] = {
      {"byte", [](NetMsg* m) { Msg_WriteByte(m, 1); }, 1},
      {"short", [](NetMsg* m) { Msg_WriteShort(m, 1); }, 2},
      {"long", [](NetMsg* m) { Msg_WriteLong(m, 1); }, 4},
      {"int64", [](NetMsg* m) { Msg_WriteInt64(m, 1); }, 8},
      {"data", [](NetMsg* m) { Msg_WriteData(m, "abcdef", 6); }, 6},
      {"string", [](NetMsg* m) { Msg_WriteString(m, "abc"); }, 4},
  };
  // Each writer runs once with exactly the room it needs and once with a byte less. The short run
  // must leave size and first byte unchanged, so no partial value is left behind. The string's
  // need of 4 includes its terminator.
  for (const Case& c : cases) {
    WriteFixture fits(c.need);
    c.write(&fits.msg);
    EXPECT_FALSE(fits.msg.overflowed) << c.name;
    EXPECT_EQ(fits.msg.curSize, c.need) << c.name;
    WriteFixture small(c.need - 1);
    c.write(&small.msg);
    EXPECT_TRUE(small.msg.overflowed) << c.name;
    EXPECT_EQ(small.msg.curSize, 0) << c.name;
    EXPECT_EQ(small.buffer[0], 0xEE) << c.name;
  }
}

TEST(MsgBytes, ValuesAreLittleEndianAndShortsSignExtend) {
  WriteFixture w;
  Msg_WriteShort(&w.msg, 0xFFFE);
  Msg_WriteLong(&w.msg, -5);
  Msg_WriteInt64(&w.msg, 0x0102030405060708LL);
  // The short takes offsets 0 and 1, the long 2 to 5 and the 64-bit value 6 to 13, so these checks
  // see the low byte first and the high byte last.
  EXPECT_EQ(w.buffer[0], 0xFE);
  EXPECT_EQ(w.buffer[6], 0x08);
  EXPECT_EQ(w.buffer[13], 0x01);
  NetMsg r = ReadOver(w.buffer, w.msg.curSize);
  EXPECT_EQ(Msg_ReadShort(&r), -2);
  EXPECT_EQ(Msg_ReadLong(&r), -5);
  EXPECT_EQ(Msg_ReadInt64(&r), 0x0102030405060708LL);
  // The failed read returns -1 and stays at 14 = 2 + 4 + 8. Since -1 can also be a real value of a
  // signed read, the overflow flag is what tells them apart.
  EXPECT_EQ(Msg_ReadByte(&r), -1);
  EXPECT_TRUE(r.overflowed);
  EXPECT_EQ(r.readCount, 14);
}

TEST(MsgBytes, ReadsPastTheEndFailWithoutMoving) {
  const uint8_t data[3] = {1, 2, 3};
  NetMsg r = ReadOver(data, 3);
  EXPECT_EQ(Msg_ReadLong(&r), -1);
  EXPECT_EQ(r.readCount, 0);
  EXPECT_TRUE(r.overflowed);
  Msg_ResetReadPosition(&r);
  // A failed 64-bit read returns 0, unlike the -1 of the others. The short read after it still
  // succeeds, so an earlier overflow doesn't block a read that fits.
  EXPECT_EQ(Msg_ReadInt64(&r), 0);
  EXPECT_EQ(Msg_ReadShort(&r), 0x0201);
  EXPECT_EQ(Msg_ReadShort(&r), -1);
  // The failed short didn't consume the last byte, so it is still readable here.
  EXPECT_EQ(Msg_ReadByte(&r), 3);
  EXPECT_EQ(Msg_ReadBit(&r), -1);
  uint8_t out[4];
  // A failed block read fills the destination with 0xFF and consumes nothing.
  Msg_ReadData(&r, out, 4);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[3], 0xFF);
  EXPECT_EQ(r.readCount, 3);
}

TEST(MsgSplit, ReadsContinueIntoTheSplitBuffer) {
  const uint8_t main[3] = {0x11, 0x22, 0x33};
  const uint8_t split[3] = {0x44, 0x55, 0x66};
  NetMsg r{};
  Msg_InitReadOnlySplit(&r, main, 3, split, 3);
  Msg_ResetReadPosition(&r);
  EXPECT_EQ(Msg_ReadShort(&r), 0x2211);
  // The long takes 0x33 from the main buffer and its three higher bytes from the split one.
  EXPECT_EQ(Msg_ReadLong(&r), 0x66554433);
  EXPECT_EQ(Msg_ReadByte(&r), -1);

  Msg_ResetReadPosition(&r);
  uint8_t out[5];
  Msg_ReadByte(&r);
  Msg_ReadData(&r, out, 5);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{0x22, 0x33, 0x44, 0x55, 0x66}));

  Msg_ResetReadPosition(&r);
  Msg_ReadByte(&r);
  Msg_ReadByte(&r);
  // Crosses the seam in mid-value: 0x33 gives the low eight bits and the low half of 0x44 the next
  // four. The following read takes the other half.
  EXPECT_EQ(Msg_ReadBits(&r, 12), 0x433);
  EXPECT_EQ(Msg_ReadBits(&r, 4), 0x4);
}

TEST(MsgSplit, MarkCorruptFailsEveryFurtherRead) {
  const uint8_t main[2] = {0xFF, 0xFF};
  const uint8_t split[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  NetMsg r{};
  Msg_InitReadOnlySplit(&r, main, 2, split, 4);
  Msg_ResetReadPosition(&r);
  // Leaves five unread bits in the open byte, so the bit reads below would succeed if marking the
  // message corrupt didn't also stop reads from that byte.
  Msg_ReadBits(&r, 3);
  Msg_ReadLong(&r);  // into the split part
  Msg_MarkCorrupt(&r);
  EXPECT_TRUE(r.overflowed);
  EXPECT_EQ(Msg_ReadBit(&r), -1);
  EXPECT_EQ(Msg_ReadBits(&r, 3), -1);
  EXPECT_EQ(Msg_ReadByte(&r), -1);
  EXPECT_LE(r.curSize, 2);
}

TEST(MsgAngles, SixteenBitUnits) {
  struct Case {
    float degrees;
    int32_t units;
  };
  // A turn is 65536 units, rounded to nearest and wrapped to 16 bits: -90 gives 65536 - 16384 =
  // 49152, and 360 wraps to 0. The last two cases lie on either side of half a unit, at about 0.49
  // and 0.51.
  const Case cases[] = {{0.0f, 0}, {90.0f, 16384}, {180.0f, 32768}, {-90.0f, 49152}, {359.99f, 65534},
                        {360.0f, 0}, {2.0f, 364}, {0.0027f, 0}, {0.0028f, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(Msg_AngleToShort(c.degrees), c.units) << c.degrees;
    WriteFixture w;
    Msg_WriteAngle16(&w.msg, c.degrees);
    NetMsg r = ReadOver(w.buffer, w.msg.curSize);
    // Reading treats the units as signed, so 49152 comes back as -90 and 180 as -180.
    EXPECT_FLOAT_EQ(Msg_ReadAngle16(&r), static_cast<float>(static_cast<int16_t>(c.units)) * 360.0f / 65536.0f);
  }
}

TEST(MsgStrings, LimitsAndApostrophes) {
  uint8_t big[2100];
  NetMsg w{};
  Msg_Init(&w, big, sizeof(big));
  std::string text1023(1023, 'a');
  Msg_WriteString(&w, text1023.c_str());
  EXPECT_EQ(w.curSize, 1024);
  std::string text1024(1024, 'b');
  Msg_WriteString(&w, text1024.c_str());
  // 1023 characters plus the terminator are the longest string accepted. One more character and an
  // empty string is written instead of a cut one, adding just the terminator at index 1024.
  EXPECT_EQ(w.curSize, 1025);
  EXPECT_EQ(big[1024], 0);
  Msg_WriteString(&w, "it\x92s 100%");
  NetMsg r = ReadOver(big, w.curSize);
  char out[2048];
  Msg_ReadString(&r, out, sizeof(out));
  EXPECT_EQ(std::string(out), text1023);
  Msg_ReadString(&r, out, sizeof(out));
  EXPECT_EQ(std::string(out), "");
  Msg_ReadString(&r, out, sizeof(out));
  EXPECT_EQ(std::string(out), "it's 100%");
  EXPECT_FALSE(r.overflowed);
}

TEST(MsgStrings, ReadersTruncateConsumeAndTerminate) {
  const char data[] = "abcdefgh\0line one\nrest%\0unterminated";
  // Dropping the literal's implicit terminator leaves the last string without an end.
  NetMsg r = ReadOver(reinterpret_cast<const uint8_t*>(data), sizeof(data) - 1);
  char small[4];
  Msg_ReadString(&r, small, sizeof(small));
  EXPECT_STREQ(small, "abc");
  // Only three characters fit, but all nine bytes up to and including the terminator are consumed,
  // so the next read starts at the next string.
  EXPECT_EQ(r.readCount, 9);
  char line[32];
  Msg_ReadStringLine(&r, line, sizeof(line));
  EXPECT_STREQ(line, "line one");
  Msg_ReadStringLine(&r, line, sizeof(line));
  // The line reader stops at a newline or a terminator and turns a percent sign into a dot, which
  // Msg_ReadString leaves alone in the test above.
  EXPECT_STREQ(line, "rest.");
  Msg_ReadString(&r, line, sizeof(line));
  EXPECT_STREQ(line, "unterminated");
  // The text is still returned and terminated, with the flag marking the missing end.
  EXPECT_TRUE(r.overflowed);

  char sanitized[8];
  Msg_SanitizeString("50%\x92off and more", sanitized, sizeof(sanitized));
  EXPECT_STREQ(sanitized, "50.'off");
}

TEST(MsgStrings, BigStringFillsUpToTheEnd) {
  WriteFixture w(6);
  Msg_WriteBigString(&w.msg, "abcd");
  EXPECT_FALSE(w.msg.overflowed);
  EXPECT_EQ(w.msg.curSize, 5);
  WriteFixture exact(5);
  Msg_WriteBigString(&exact.msg, "abcd");
  // The string and its terminator take five bytes, but this writer wants one byte more than it
  // uses, whereas Msg_WriteString accepts an exact fit.
  EXPECT_TRUE(exact.msg.overflowed);
  EXPECT_EQ(exact.msg.curSize, 0);
}

TEST(MsgHelpers, BitWidthAndBitCount) {
  EXPECT_EQ(Msg_GetBitWidth(0), 0);
  EXPECT_EQ(Msg_GetBitWidth(1), 1);
  EXPECT_EQ(Msg_GetBitWidth(59), 6);
  EXPECT_EQ(Msg_GetBitWidth(67), 7);
  EXPECT_EQ(Msg_GetBitWidth(254), 8);
  EXPECT_EQ(Msg_GetBitWidth(0x80000000u), 32);
  EXPECT_EQ(Msg_RoundToInt(2.5f), 3);
  // Halves round upward, not away from zero, so -2.5 becomes -2.
  EXPECT_EQ(Msg_RoundToInt(-2.5f), -2);
  EXPECT_EQ(Msg_RoundToInt(1e20f), INT32_MIN);
  EXPECT_EQ(Msg_TruncToInt(-3.9f), -3);
}

TEST(MsgSnapshotCache, ResetAndRelease) {
  Com_ResetSnapshotCache();
  ASSERT_NE(Com_GetSnapshotCacheBuffer(), nullptr);
  EXPECT_EQ(Com_GetSnapshotCacheSize(), 1732608);
  // The last valid index is the size minus one, so this also shows that the reset fill reaches the
  // end of the buffer.
  EXPECT_EQ(Com_GetSnapshotCacheBuffer()[1732607], 0xAA);
  Com_ReleaseSnapshotCache();
  EXPECT_EQ(Com_GetSnapshotCacheBuffer(), nullptr);
  EXPECT_EQ(Com_GetSnapshotCacheSize(), 0);
}

}  // namespace
