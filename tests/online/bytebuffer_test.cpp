// Typed byte buffer and byte packer: every tag and encoding, the type-mismatch path,
// strings, blobs, arrays and sizing mode.
#include <functional>

#include "online/qvCore/qvContainers/qvBytePacker.h"
#include "online/qvCore/qvContainers/qvByteBuffer.h"
#include "online/qvCore/qvReference.h"
#include "online_support.h"

namespace {

class ByteBufferTest : public QvTest {};

// Copies only the bytes written so far, not the buffer's whole capacity.
std::vector<uint8_t> Written(const qvByteBuffer& b) {
  return std::vector<uint8_t>(b.getData(), b.getData() + b.getDataSize());
}

// One writer per row: its bytes in a type-checked and in an unchecked buffer, and a
// reader that must get the value back from both.
struct WriteCase {
  // The rows below are brace-initialised by position, so a new or moved member means changing
  // every row. The name only labels failures.
  const char* name;
  std::function<bool(qvByteBuffer&)> write;
  std::vector<uint8_t> checked;
  std::vector<uint8_t> unchecked;  // empty: the unchecked write fails
  // Left null in the rows that send a tag alone, which skips the read step for them.
  std::function<bool(qvByteBuffer&)> readBack;
};

// In the checked column a one-byte tag stands ahead of the value; the unchecked column is the same
// without it. Multi-byte numbers go out lowest byte first.
std::vector<WriteCase> WriteCases() {
  return {
      {"Bool", [](qvByteBuffer& b) { return b.writeBool(true); }, QvTest_Bytes({1, 1}), QvTest_Bytes({1}),
       [](qvByteBuffer& b) {
         // Starts as the opposite of the expected value, so a reader that reports success without
         // storing anything still fails the row.
         bool v = false;
         return b.readBool(&v) && v;
       }},
      {"UInt8", [](qvByteBuffer& b) { return b.writeUInt8(0xAB); }, QvTest_Bytes({3, 0xAB}), QvTest_Bytes({0xAB}),
       [](qvByteBuffer& b) {
         uint8_t v = 0;
         return b.readUInt8(&v) && v == 0xAB;
       }},
      {"UInt16", [](qvByteBuffer& b) { return b.writeUInt16(0x1234); }, QvTest_Bytes({6, 0x34, 0x12}),
       QvTest_Bytes({0x34, 0x12}),
       [](qvByteBuffer& b) {
         uint16_t v = 0;
         return b.readUInt16(&v) && v == 0x1234;
       }},
      {"Int32", [](qvByteBuffer& b) { return b.writeInt32(-2); }, QvTest_Bytes({7, 0xFE, 0xFF, 0xFF, 0xFF}),
       QvTest_Bytes({0xFE, 0xFF, 0xFF, 0xFF}),
       [](qvByteBuffer& b) {
         // -2 is 0xFFFFFFFE, so the 0xFE comes first.
         int32_t v = 0;
         return b.readInt32(&v) && v == -2;
       }},
      {"UInt32", [](qvByteBuffer& b) { return b.writeUInt32(5); }, QvTest_Bytes({8, 5, 0, 0, 0}),
       QvTest_Bytes({5, 0, 0, 0}),
       [](qvByteBuffer& b) {
         uint32_t v = 0;
         return b.readUInt32(&v) && v == 5;
       }},
      {"Int64", [](qvByteBuffer& b) { return b.writeInt64(-0x0102030405060708LL); },
       QvTest_Bytes({9, 0xF8, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE}),
       QvTest_Bytes({0xF8, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE}),
       [](qvByteBuffer& b) {
         // Negation inverts the bytes and adds one at the low end: 0x08 becomes 0xF8, while 0x07
         // becomes 0xF8 and 0x01 becomes 0xFE by inversion alone.
         int64_t v = 0;
         return b.readInt64(&v) && v == -0x0102030405060708LL;
       }},
      {"UInt64", [](qvByteBuffer& b) { return b.writeUInt64(0x0102030405060708ULL); },
       QvTest_Bytes({10, 8, 7, 6, 5, 4, 3, 2, 1}), QvTest_Bytes({8, 7, 6, 5, 4, 3, 2, 1}),
       [](qvByteBuffer& b) {
         uint64_t v = 0;
         return b.readUInt64(&v) && v == 0x0102030405060708ULL;
       }},
      {"Float32", [](qvByteBuffer& b) { return b.writeFloat32(1.5f); }, QvTest_Bytes({13, 0, 0, 0xC0, 0x3F}),
       QvTest_Bytes({0, 0, 0xC0, 0x3F}),
       [](qvByteBuffer& b) {
         // 1.5f is 0x3FC00000 and has an exact binary form, so comparing with == is sound here.
         float v = 0;
         return b.readFloat32(&v) && v == 1.5f;
       }},
      {"String", [](qvByteBuffer& b) { return b.writeString("abc", 16); }, QvTest_Bytes({0x10, 'a', 'b', 'c', 0}),
       QvTest_Bytes({'a', 'b', 'c', 0}),
       [](qvByteBuffer& b) {
         // The 16 given to the writer is a limit on the source and does not travel; the text is
         // delimited by its terminator alone.
         char s[8];
         return b.readString(s, sizeof(s)) && strcmp(s, "abc") == 0;
       }},
      {"Blob", [](qvByteBuffer& b) { return b.writeBlob("xyz", 3); },
       QvTest_Bytes({0x13, 8, 3, 0, 0, 0, 'x', 'y', 'z'}), QvTest_Bytes({3, 0, 0, 0, 'x', 'y', 'z'}),
       [](qvByteBuffer& b) {
         uint8_t s[8];
         // Goes in as the capacity of s and comes back as the number of bytes copied. On the wire
         // the length is a UInt32 with a tag of its own, hence the 8 after 0x13, while the payload
         // is raw.
         uint32_t n = sizeof(s);
         return b.readBlob(s, &n) && n == 3 && memcmp(s, "xyz", 3) == 0;
       }},
      // The "no value" of each type travels as the NaN tag alone, and only when checked.
      {"Int32 NaN", [](qvByteBuffer& b) { return b.writeInt32(0x7FFFFFFF); }, QvTest_Bytes({0x14}), {}, nullptr},
      {"UInt32 NaN", [](qvByteBuffer& b) { return b.writeUInt32(0xFFFFFFFFu); }, QvTest_Bytes({0x14}), {}, nullptr},
      {"Int64 NaN", [](qvByteBuffer& b) { return b.writeInt64(INT64_MAX); }, QvTest_Bytes({0x14}), {}, nullptr},
      {"UInt64 NaN", [](qvByteBuffer& b) { return b.writeUInt64(UINT64_MAX); }, QvTest_Bytes({0x14}), {}, nullptr},
      {"Float32 NaN", [](qvByteBuffer& b) { return b.writeFloat32(2147483648.0f); }, QvTest_Bytes({0x14}), {},
       nullptr},
      {"String NaN", [](qvByteBuffer& b) { return b.writeString(nullptr, 8); }, QvTest_Bytes({0x14}), {}, nullptr},
      {"NaN", [](qvByteBuffer& b) { return b.writeNAN(); }, QvTest_Bytes({0x14}), {}, nullptr},
      {"NoType", [](qvByteBuffer& b) { return b.writeNoType(); }, QvTest_Bytes({0x00}), {}, nullptr},
  };
}

// Runs each row twice, once per mode, comparing the exact bytes first and then reading them back
// in the same mode.
TEST_F(ByteBufferTest, EveryWriterInBothModes) {
  for (const WriteCase& c : WriteCases()) {
    for (bool checked : {true, false}) {
      qvByteBuffer b(64, checked);
      const std::vector<uint8_t>& want = checked ? c.checked : c.unchecked;
      bool ok = c.write(b);
      // An empty expectation means the write must be refused, and refused before anything reaches
      // the buffer: the size stays 0, with no partial value left behind.
      if (want.empty()) {
        EXPECT_FALSE(ok) << c.name << " unchecked";
        EXPECT_EQ(b.getDataSize(), 0u) << c.name;
        continue;
      }
      ASSERT_TRUE(ok) << c.name << (checked ? " checked" : " unchecked");
      EXPECT_EQ(QvTest_Hex(Written(b).data(), b.getDataSize()), QvTest_Hex(want.data(), want.size()))
          << c.name << (checked ? " checked" : " unchecked");
      if (c.readBack) {
        qvByteBuffer r(Written(b).data(), b.getDataSize(), checked);
        EXPECT_TRUE(c.readBack(r)) << c.name;
        // The reader must end exactly where the writer stopped, which catches one that returns the
        // right value but uses too few or too many bytes.
        EXPECT_EQ(r.getReadOffset(), b.getDataSize()) << c.name;
      }
    }
  }
}

// Pairs each reader with tags 0 to 22. The scalar readers get a null target, which they accept:
// the value is then consumed and dropped.
TEST_F(ByteBufferTest, EveryReaderRefusesEveryOtherTag) {
  // A buffer holding one tag byte and plenty of data: each typed reader accepts only its
  // own tag and names both in the error line.
  struct Reader {
    uint8_t tag;
    std::function<bool(qvByteBuffer&)> read;
  };
  const Reader readers[] = {
      {1, [](qvByteBuffer& b) { return b.readBool(nullptr); }},
      {3, [](qvByteBuffer& b) { return b.readUInt8(nullptr); }},
      {6, [](qvByteBuffer& b) { return b.readUInt16(nullptr); }},
      {7, [](qvByteBuffer& b) { return b.readInt32(nullptr); }},
      {8, [](qvByteBuffer& b) { return b.readUInt32(nullptr); }},
      {9, [](qvByteBuffer& b) { return b.readInt64(nullptr); }},
      {10, [](qvByteBuffer& b) { return b.readUInt64(nullptr); }},
      {13, [](qvByteBuffer& b) { return b.readFloat32(nullptr); }},
      {16,
       [](qvByteBuffer& b) {
         char s[4];
         return b.readString(s, sizeof(s));
       }},
      {19,
       [](qvByteBuffer& b) {
         uint32_t n = 0;
         // The cast selects the overload that copies into the caller's memory; the other one takes
         // a uint8_t** and allocates. With a null target only the length is reported.
         return b.readBlob(static_cast<void*>(nullptr), &n);
       }},
  };
  for (const Reader& r : readers) {
    for (uint32_t tag = 0; tag <= 22; ++tag) {
      // Sixteen bytes cover the tag and the widest scalar of eight. The zeros also end the string
      // case and give the blob a length of 0, so a matching tag cannot fail for lack of data.
      uint8_t data[16] = {};
      data[0] = static_cast<uint8_t>(tag);
      data[1] = 8;  // a blob's length tag
      qvByteBuffer b(data, sizeof(data), true);
      // Created anew for each pair, so the count of one line below belongs to this read alone.
      QvLogCapture log;
      bool ok = r.read(b);
      EXPECT_EQ(ok, tag == r.tag) << "reader " << int(r.tag) << " tag " << tag;
      if (tag != r.tag) {
        ASSERT_EQ(log.lines.size(), 1u);
        std::string want = std::string("Expected: ") + qvDataTypeName(r.tag) + " , read: " + qvDataTypeName(tag) + " ";
        EXPECT_EQ(log.lines[0].message, want);
        EXPECT_EQ(log.lines[0].channel, "err/core/bytebuffer");
        EXPECT_EQ(b.getReadOffset(), 1u);  // the tag was consumed
      }
    }
  }
  EXPECT_STREQ(qvDataTypeName(12), "RangeUInt32");
  EXPECT_STREQ(qvDataTypeName(21), "FullType");
  // 21 is the highest value with a name; 22 and 255 both fall back to the unknown text, so a stray
  // tag can still be logged.
  EXPECT_STREQ(qvDataTypeName(22), "Unknown Type");
  EXPECT_STREQ(qvDataTypeName(255), "Unknown Type");
}

// 0x14 is the NaN tag in a checked buffer, but here it is plain data and becomes the low byte of
// the value.
TEST_F(ByteBufferTest, UnCheckedBufferReadsRawBytes) {
  uint8_t data[] = {0x14, 1, 2, 3};
  qvByteBuffer b(data, sizeof(data), false);
  uint32_t v = 0;
  EXPECT_TRUE(b.readUInt32(&v));
  EXPECT_EQ(v, 0x03020114u);
  EXPECT_FALSE(b.readUInt8(nullptr));  // nothing left
}

TEST_F(ByteBufferTest, ShortReadsFailAndWritesIntoFullStorageFailSilently) {
  uint8_t data[] = {8, 1, 2};
  qvByteBuffer b(data, sizeof(data), true);
  QvLogCapture log;
  // The tag matches, but only two of the four value bytes are there.
  EXPECT_FALSE(b.readUInt32(nullptr));
  EXPECT_TRUE(log.has("Could not read data from buffer. Insufficient data available.\n"));

  qvByteBuffer full(3, true);
  // Drops the line from the failed read, so the empty log below speaks for the write alone.
  log.lines.clear();
  EXPECT_FALSE(full.writeUInt32(1));  // the tag went in, the value did not fit
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(full.getDataSize(), 1u);
  // The tag of the failed write still takes one of the three bytes. This write needs two, tag and
  // value, and fills the storage exactly; the next one finds no room.
  EXPECT_TRUE(full.writeUInt8(2));
  EXPECT_FALSE(full.writeUInt8(3));
}

TEST_F(ByteBufferTest, StringsTruncateAndConsumeWhole) {
  qvByteBuffer b(64, true);
  QvLogCapture log;
  const char unterminated[4] = {'w', 'x', 'y', 'z'};
  // The limit counts the terminator: with 4 the writer keeps three characters and puts a zero in
  // the fourth place, giving 77 78 79 00 after the tag.
  ASSERT_TRUE(b.writeString(unterminated, 4));
  EXPECT_TRUE(log.has("String was not null terminated. Data will be truncated."));
  EXPECT_EQ(QvTest_Hex(b.getData(), b.getDataSize()), "1077787900");
  ASSERT_TRUE(b.writeString("longer text", 32));
  ASSERT_TRUE(b.writeUInt8(7));

  qvByteBuffer r(b.getData(), b.getDataSize(), true);
  char s[8];
  ASSERT_TRUE(r.readString(s, sizeof(s)));
  EXPECT_STREQ(s, "wxy");
  char small[4];
  ASSERT_TRUE(r.readString(small, sizeof(small)));  // kept what fits, consumed all
  EXPECT_STREQ(small, "lon");
  uint8_t after = 0;
  // Works only if the short read above also skipped "ger text" and its terminator; otherwise the
  // next byte would be taken for a tag.
  ASSERT_TRUE(r.readUInt8(&after));
  EXPECT_EQ(after, 7);

  // A string without its terminator before the end fails.
  uint8_t cut[] = {0x10, 'a', 'b'};
  qvByteBuffer c(cut, sizeof(cut), true);
  char t[8];
  EXPECT_FALSE(c.readString(t, sizeof(t)));
  // Even the failed read puts a terminator in the last element of the caller's buffer.
  EXPECT_EQ(t[7], 0);
}

TEST_F(ByteBufferTest, BlobsReportCopiedBytesAndRefuseWhatDoesNotFit) {
  qvByteBuffer b(64, true);
  const uint8_t payload[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(b.writeBlob(payload, 6));
  // Each block below builds its own reader from these bytes, because a read moves the offset and
  // would affect the next case.
  std::vector<uint8_t> bytes = Written(b);

  {  // Sizing first with a null buffer, then reading.
    qvByteBuffer r(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
    uint32_t n = 0;
    ASSERT_TRUE(r.readBlob(static_cast<void*>(nullptr), &n));
    EXPECT_EQ(n, 6u);
  }
  {  // Too small a buffer: the bytes copied are reported and the read fails.
    qvByteBuffer r(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
    uint8_t out[4] = {};
    uint32_t n = sizeof(out);
    QvLogCapture log;
    EXPECT_FALSE(r.readBlob(out, &n));
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(out[3], 4);
    EXPECT_TRUE(log.has("Reading BLOB (6 bytes) buffer too small (4 bytes)."));
  }
  {  // A wire length beyond the data fails before copying or allocating.
    // The length field says 0x7FFFFFFF while two bytes follow it, so the check has to be made
    // against what is left in the buffer.
    uint8_t lying[] = {0x13, 8, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2};
    qvByteBuffer r(lying, sizeof(lying), true);
    uint8_t out[64];
    uint32_t n = sizeof(out);
    EXPECT_FALSE(r.readBlob(out, &n));
    qvByteBuffer r2(lying, sizeof(lying), true);
    // Starts as a non-null dummy, and len as 5, so the checks prove that a failed read resets both
    // outputs.
    uint8_t* block = reinterpret_cast<uint8_t*>(1);
    uint32_t len = 5;
    EXPECT_FALSE(r2.readBlob(&block, &len));
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(len, 0u);
  }
  {  // The allocating reader hands over a block of exactly the blob.
    qvByteBuffer r(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
    uint8_t* block = nullptr;
    uint32_t len = 0;
    ASSERT_TRUE(r.readBlob(&block, &len));
    ASSERT_EQ(len, 6u);
    EXPECT_EQ(memcmp(block, payload, 6), 0);
    // The block now belongs to the caller and came from the library's allocator, so it goes back
    // through qvMemory.
    qvMemory::deallocate(block);
  }
  {  // An empty blob.
    qvByteBuffer e(16, true);
    ASSERT_TRUE(e.writeBlob(nullptr, 0));
    EXPECT_EQ(QvTest_Hex(e.getData(), e.getDataSize()), "130800000000");
    qvByteBuffer r(e.getData(), e.getDataSize(), true);
    uint8_t* block = nullptr;
    uint32_t len = 1;
    // Success with a null block: a length of 0 allocates nothing, so callers must test the return
    // value and not the pointer.
    EXPECT_TRUE(r.readBlob(&block, &len));
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(block, nullptr);
  }
}

TEST_F(ByteBufferTest, ArraysHaveAFixedHeaderAndUntaggedElements) {
  qvByteBuffer b(64, true);
  // The header is 100 + 10 = 110 (0x6e), the UInt32 tag 8, the byte size 3 x 8 = 24 (0x18) and the
  // count 3, which makes 10 bytes.
  ASSERT_TRUE(b.writeArrayStart(10, 3, 8));
  EXPECT_EQ(QvTest_Hex(b.getData(), b.getDataSize()), "6e081800000003000000");
  for (uint64_t v : {1ULL, 2ULL, 3ULL}) {
    ASSERT_TRUE(b.writeUInt64(v));
  }
  // Adds no bytes; it only brings back the type checking that writeArrayStart suspended. Without
  // it the next value would go out untagged.
  ASSERT_TRUE(b.writeArrayEnd());
  ASSERT_TRUE(b.writeUInt8(9));  // tagged again
  EXPECT_EQ(b.getDataSize(), 10u + 24u + 2u);

  qvByteBuffer r(b.getData(), b.getDataSize(), true);
  uint32_t count = 0;
  ASSERT_TRUE(r.readArrayStart(10, &count));
  ASSERT_EQ(count, 3u);
  for (uint64_t want : {1ULL, 2ULL, 3ULL}) {
    uint64_t v = 0;
    ASSERT_TRUE(r.readUInt64(&v));
    EXPECT_EQ(v, want);
  }
  ASSERT_TRUE(r.readArrayEnd());
  uint8_t last = 0;
  ASSERT_TRUE(r.readUInt8(&last));
  EXPECT_EQ(last, 9);

  // The lobby's list of group ids: 108, 8, 4n, n.
  qvByteBuffer ids(64, false);
  // The header keeps its 8 even in an unchecked buffer, so its layout does not depend on the mode:
  // 108 (0x6c), 8, 2 x 4 = 8 bytes, 2 elements.
  ASSERT_TRUE(ids.writeArrayStart(8, 2, 4));
  ids.writeUInt32(7);
  ids.writeUInt32(9);
  ids.writeArrayEnd();
  EXPECT_EQ(QvTest_Hex(ids.getData(), ids.getDataSize()), "6c0808000000020000000700000009000000");
  // The end call returns to the mode from before the array, which was unchecked, instead of simply
  // turning checking on.
  EXPECT_FALSE(ids.isTypeChecked());

  QvLogCapture log;
  qvByteBuffer wrong(b.getData(), b.getDataSize(), true);
  EXPECT_FALSE(wrong.readArrayStart(8, &count));
  EXPECT_TRUE(log.has("readArrayStart: Expected type 8 but read type 110\n"));
  // Checking is switched off even when the start fails, so readArrayEnd has to be called on the
  // error path too.
  EXPECT_FALSE(wrong.isTypeChecked());
  wrong.readArrayEnd();
  EXPECT_TRUE(wrong.isTypeChecked());

  qvByteBuffer none(1, true);
  EXPECT_FALSE(none.readArrayStart(8, &count));
  // The count still held a value from the reads above; a failed start sets it to 0, so a loop over
  // it does nothing.
  EXPECT_EQ(count, 0u);
}

TEST_F(ByteBufferTest, SizingModeCountsThenAllocates) {
  // One function serves both passes, so the counted size and the written size cannot drift apart.
  // The chain stops at the first write that fails.
  auto serialize = [](qvByteBuffer& b) {
    return b.writeUInt32(1) && b.writeBool(true) && b.writeFloat32(2.0f) && b.writeUInt8(3);
  };
  qvReference<qvByteBuffer> b(new qvByteBuffer(0, true));
  ASSERT_TRUE(serialize(*b));
  // Tags included, the four values take 5 + 2 + 5 + 2 = 14 bytes.
  EXPECT_EQ(b->getSize(), 14u);
  EXPECT_EQ(b->getData(), nullptr);
  EXPECT_FALSE(b->readUInt8(nullptr));
  ASSERT_TRUE(b->allocateBuffer());
  // After allocation the writes start again from the beginning; the first pass only counted and
  // left no data.
  ASSERT_TRUE(serialize(*b));
  EXPECT_EQ(b->getDataSize(), 14u);
  QvLogCapture log;
  EXPECT_FALSE(b->allocateBuffer());
  EXPECT_TRUE(log.has("Buffer already allocated."));
}

TEST_F(ByteBufferTest, BytePackerBoundsAndVarUInt16) {
  uint8_t buf[4] = {};
  uint32_t at = 0;
  QvLogCapture log;
  EXPECT_TRUE(qvBytePacker::appendBuffer(buf, 4, 0, &at, "abc", 3));
  EXPECT_EQ(at, 3u);
  // 3 + 2 exceeds 4, so nothing fits, yet the offset is still moved on. A caller must look at the
  // return value before using it.
  EXPECT_FALSE(qvBytePacker::appendBuffer(buf, 4, at, &at, "xy", 2));
  EXPECT_EQ(at, 5u);  // the offset it would have reached
  EXPECT_TRUE(log.has("Not enough room left to write 2 bytes."));
  EXPECT_EQ(log.lines.back().channel, "warn/byte packer");
  EXPECT_TRUE(qvBytePacker::appendBuffer(nullptr, 0, 10, &at, "xy", 2));  // counting only
  EXPECT_EQ(at, 12u);
  uint8_t out[4];
  EXPECT_FALSE(qvBytePacker::removeBuffer(buf, 4, 2, &at, out, 3));
  EXPECT_TRUE(log.has("Not enough data left to read 3 bytes."));
  // Asking for zero bytes does not help: an offset of 9 in a buffer of 4 is refused in itself.
  EXPECT_FALSE(qvBytePacker::removeBuffer(buf, 4, 9, &at, out, 0));  // offset past the end

  struct VarCase {
    uint16_t value;
    std::vector<uint8_t> bytes;
  };
  // Up to 127 one byte is enough. Above that the first byte is 0x80 plus the high seven bits and
  // the second is the low byte: 300 is 0x12C and becomes 81 2C. Two bytes carry 15 bits, so 32767
  // is the largest value listed.
  for (const VarCase& c : {VarCase{0, {0x00}}, VarCase{127, {0x7F}}, VarCase{128, {0x80, 0x80}},
                           VarCase{300, {0x81, 0x2C}}, VarCase{32767, {0xFF, 0xFF}}}) {
    uint8_t v[2] = {};
    uint32_t end = 0;
    ASSERT_TRUE(qvBytePacker::appendVarUInt16(v, 2, 0, &end, c.value));
    ASSERT_EQ(end, c.bytes.size());
    EXPECT_EQ(QvTest_Hex(v, end), QvTest_Hex(c.bytes.data(), c.bytes.size())) << c.value;
    uint16_t back = 0;
    ASSERT_TRUE(qvBytePacker::removeVarUInt16(v, end, 0, &end, &back));
    EXPECT_EQ(back, c.value);
  }
  uint8_t half[1] = {0x81};
  uint16_t back = 0;
  EXPECT_FALSE(qvBytePacker::removeVarUInt16(half, 1, 0, &at, &back));
  // With the second byte gone the output still holds the high part, (0x81 & 0x7F) << 8 = 0x100, so
  // it means nothing unless the call returned true.
  EXPECT_EQ(back, 0x100);

  EXPECT_TRUE(qvBytePacker::rewindBuffer(buf, 4, 3, &at, 3));
  EXPECT_EQ(at, 0u);
  EXPECT_FALSE(qvBytePacker::rewindBuffer(buf, 4, 2, &at, 3));
  // 1 + 3 lands exactly on the end, which is allowed; 2 + 3 goes past it.
  EXPECT_TRUE(qvBytePacker::skipBytes(buf, 4, 1, &at, 3));
  EXPECT_FALSE(qvBytePacker::skipBytes(buf, 4, 2, &at, 3));
  // Unlike appendBuffer, skipping has no counting mode: a null buffer fails although the offsets
  // would fit.
  EXPECT_FALSE(qvBytePacker::skipBytes(nullptr, 4, 0, &at, 1));
}

}  // namespace
