// Memory files: the group coding, segment forms, string codes and round trips.
#include <gmock/gmock.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/error_trap.h"
#include "core/memfile.h"
#include "core/memfile_coder.h"
#include "script/scr_string.h"

namespace {
using Bytes = std::vector<uint8_t>;
using ::testing::ElementsAreArray;

// Feeds the coder one byte at a time. CoderPut returns how many bytes of finished groups it wrote
// to the scratch buffer, which are copied out at once because the next call reuses it. The flush
// then emits the group still open, or nothing for empty input.
Bytes Code(const Bytes& input) {
  MemFileGroupCoder coder;
  MemFile_CoderReset(&coder);
  Bytes out;
  uint8_t group[MEMFILE_GROUP_MAX_BYTES];
  for (uint8_t b : input) {
    int32_t n = MemFile_CoderPut(&coder, b, group);
    out.insert(out.end(), group, group + n);
  }
  int32_t n = MemFile_CoderFlush(&coder, group);
  out.insert(out.end(), group, group + n);
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Both ends are included, so Sequence(1, 64) holds 64 bytes.
Bytes Sequence(int from, int to) {
  Bytes out;
  for (int i = from; i <= to; ++i) out.push_back(static_cast<uint8_t>(i));
  return out;
}

// Decodes a stream of groups (the reader's view of the coding).
Bytes Decode(const Bytes& coded) {
  Bytes out;
  size_t i = 0;
  while (i < coded.size()) {
    // A control byte below 64 announces c + 1 literals and no zeros. Otherwise the top two bits
    // count one to three literals and the low six bits hold the number of zeros less one: 0x42 is
    // one literal and three zeros, 0x7F one literal and 64 zeros.
    uint8_t c = coded[i++];
    int literals = c < 64 ? c + 1 : c >> 6;
    int zeros = c < 64 ? 0 : (c & 63) + 1;
    // The second condition stops at the end of a stream cut off inside a group.
    for (int k = 0; k < literals && i < coded.size(); ++k) out.push_back(coded[i++]);
    out.insert(out.end(), static_cast<size_t>(zeros), 0);
  }
  return out;
}

TEST(MemFileCoder, GroupsHaveTheirExactForms) {
  // A group with a zero run has at least one literal, which may itself be 0: four zeros become
  // 0x42 0x00. Of 70 zeros after 'A', 64 fit its group and the other six are coded as 0x44 0x00.
  // In the first case D leaves the literals before it, because a group of four literals cannot
  // also carry zeros.
  struct Case {
    const char* what;
    Bytes input;
    Bytes coded;
  } cases[] = {
      {"three literals, then D with three zeros", {'A', 'B', 'C', 'D', 0, 0, 0}, {0x02, 'A', 'B', 'C', 0x42, 'D'}},
      {"four zeros", {0, 0, 0, 0}, {0x42, 0x00}},
      {"a zero run of 64 ends a group", Concat({{'A'}, Bytes(70, 0), {'B'}}), {0x7F, 'A', 0x44, 0x00, 0x00, 'B'}},
      {"64 literals fill a group", Sequence(1, 69), Concat({{0x3F}, Sequence(1, 64), {0x04}, Sequence(65, 69)})},
      {"one zero between literals", {'A', 0, 'B'}, {0x40, 'A', 0x00, 'B'}},
      {"two zeros stay literals in a long group", {1, 2, 3, 4, 0, 0, 5}, {0x06, 1, 2, 3, 4, 0, 0, 5}},
      {"the marker of segment 0", {'X', 'X', 0, 'X', 'X'}, {0x80, 'X', 'X', 0x01, 'X', 'X'}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Code(c.input), c.coded) << c.what;
    // Decoding the expected bytes, not the coder's output, checks the table itself against the
    // format.
    EXPECT_EQ(Decode(c.coded), c.input) << c.what;
  }
}

TEST(MemFileCoder, RandomRunsDecodeToTheirInput) {
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    Bytes input;
    while (input.size() < 3000) {
      // Zero runs reach 139 and literal runs 89, so both cross the limit of 64 per group. About a
      // third of the bytes in a literal run are zeros, which adds the short runs where the coder
      // must choose between literals and a zero count.
      if (rng() % 2)
        input.insert(input.end(), rng() % 140, 0);
      else
        for (int k = rng() % 90; k > 0; --k) input.push_back(static_cast<uint8_t>(rng() % 3 ? rng() : 0));
    }
    EXPECT_EQ(Decode(Code(input)), input) << round;
  }
}

class MemFileTest : public ErrorTrapFixture {
 protected:
  // Some tests leave a file open or are unwound in the middle of a call. AbortCoding takes no
  // file, so the coding state it ends is not held in the test's own MemFile and would otherwise
  // reach the next test.
  void TearDown() override {
    MemFile_AbortCoding();
    ErrorTrapFixture::TearDown();
  }
  // The fill value differs from 0, so bytes that were never written do not look like coded zeros.
  Bytes buffer_ = Bytes(1 << 20, 0xCD);
};

TEST_F(MemFileTest, EmptySegmentsHaveTheirExactForms) {
  MemFile file;
  MemFile_InitForWriting(&file, buffer_.size(), buffer_.data(), true, false);
  EXPECT_TRUE(MemFile_IsWriting(&file));
  // Opening for writing has already begun segment 0. Starting another segment closes the current
  // one, and -1 closes the last without opening a new one, after which file.size is the number of
  // bytes used.
  MemFile_StartSegment(&file, 1);
  MemFile_StartSegment(&file, -1);
  ASSERT_EQ(file.size, 20u);
  // Each segment starts with a little-endian length that counts its own four bytes: 4 + 6 = 10.
  // The decoded marker is X X index X X. Index 0 is coded as a zero run (0x80: two literals, one
  // zero), while index 1 is a plain literal in a group of five (0x04).
  Bytes expected = {0x0A, 0, 0, 0, 0x80, 'X', 'X', 0x01, 'X', 'X', 0x0A, 0, 0, 0, 0x04, 'X', 'X', 0x01, 'X', 'X'};
  EXPECT_THAT(Bytes(buffer_.begin(), buffer_.begin() + 20), ElementsAreArray(expected));
}

TEST_F(MemFileTest, DataContinuesTheMarkersGroup) {
  MemFile file;
  MemFile_InitForWriting(&file, buffer_.size(), buffer_.data(), true, false);
  const uint8_t data[] = {'A', 'B', 'C', 'D', 0, 0, 0};
  MemFile_WriteData(&file, sizeof(data), data);
  MemFile_StartSegment(&file, -1);
  // The marker is not flushed before the data: its last two bytes and A B C share one group of
  // five literals. The length is 4 + 3 + 6 + 2 = 15.
  Bytes expected = {15, 0, 0, 0, 0x80, 'X', 'X', 0x04, 'X', 'X', 'A', 'B', 'C', 0x42, 'D'};
  EXPECT_THAT(Bytes(buffer_.begin(), buffer_.begin() + static_cast<long>(file.size)), ElementsAreArray(expected));
}

// Writes three segments of mixed records and reads them back, in both codings.
TEST_F(MemFileTest, SegmentsRoundTripPlainAndDeflated) {
  std::mt19937 rng(3);
  std::vector<Bytes> records;
  for (int i = 0; i < 3; ++i) {
    Bytes r(20000 + 5000 * i, 0);
    // One random byte is set at every 1 to 50 positions, so both codings find long zero runs.
    for (size_t k = 0; k < r.size(); k += 1 + rng() % 50) r[k] = static_cast<uint8_t>(rng());
    records.push_back(r);
  }
  for (bool compressed : {false, true}) {
    MemFile file;
    MemFile_InitForWriting(&file, buffer_.size(), buffer_.data(), true, compressed);
    for (int i = 0; i < 3; ++i) {
      // Segment 0 is open already, so a segment is started just for the later records.
      if (i) MemFile_StartSegment(&file, i);
      MemFile_WriteData(&file, static_cast<int32_t>(records[i].size()), records[i].data());
    }
    MemFile_StartSegment(&file, -1);
    ASSERT_FALSE(file.error);
    EXPECT_LT(file.size, 40000u) << compressed;  // mostly zeros: far smaller than the 75000 bytes

    MemFile in;
    // The caller names the coding again when reading, so the flag has to match the one used for
    // writing.
    MemFile_InitForReading(&in, file.size, buffer_.data(), compressed);
    EXPECT_FALSE(MemFile_IsWriting(&in));
    Bytes got(records[0].size());
    // Reading starts in segment 0 without a call to MemFile_BeginSegmentRead.
    MemFile_ReadData(&in, static_cast<int32_t>(got.size()), got.data());
    EXPECT_EQ(got, records[0]) << compressed;
    // Segments are found by index, in any order.
    for (int i : {2, 1}) {
      MemFile_BeginSegmentRead(&in, i);
      // Resizing and refilling with 0xEE keeps bytes of the last segment from passing as this
      // one's.
      got.assign(records[i].size(), 0xEE);
      MemFile_ReadData(&in, static_cast<int32_t>(got.size()), got.data());
      EXPECT_EQ(got, records[i]) << compressed << " segment " << i;
    }
    // An index of -1 ends the reading.
    MemFile_BeginSegmentRead(&in, -1);
    EXPECT_FALSE(in.error);
  }
}

TEST_F(MemFileTest, ScriptStringsAreWrittenOncePerSegment) {
  // The string is held for user 1 and released at the end of the test; name points at the script
  // string's own text, which is what the writer recognises.
  ScrStringId id = ScrStr_FromText("memfile_test_name", 1);
  const char* name = ScrStr_ToText(id);
  MemFile file;
  MemFile_InitForWriting(&file, buffer_.size(), buffer_.data(), true, false);
  MemFile_WriteString(&file, name);
  MemFile_WriteString(&file, name);
  MemFile_WriteString(&file, "plain");
  MemFile_WriteString(&file, nullptr);
  MemFile_WriteString(&file, "");
  MemFile_StartSegment(&file, 1);
  MemFile_WriteString(&file, name);
  MemFile_StartSegment(&file, -1);

  // The decoded bytes of segment 0 after its marker.
  std::string n = "memfile_test_name";
  // Each string starts with a 16-bit little-endian code: 2 is a script string whose text follows,
  // 4 refers back to that first one, 3 is plain text, 0 is null and 1 is the empty string. Null
  // and empty therefore stay distinct after reading.
  Bytes expected = Concat({{2, 0}, Bytes(n.begin(), n.end()), {0}, {4, 0}, {3, 0}, {'p', 'l', 'a', 'i', 'n', 0},
                           {0, 0}, {1, 0}});
  MemFile in;
  MemFile_InitForReading(&in, file.size, buffer_.data(), false);
  Bytes raw(expected.size());
  MemFile_ReadData(&in, static_cast<int32_t>(raw.size()), raw.data());
  EXPECT_EQ(raw, expected);

  // The raw read used up the segment, so the file is opened again to read the same bytes as
  // strings.
  MemFile_InitForReading(&in, file.size, buffer_.data(), false);
  EXPECT_STREQ(MemFile_ReadString(&in), "memfile_test_name");
  const char* second = MemFile_ReadString(&in);
  EXPECT_EQ(second, name);  // the code gives back the script string itself
  EXPECT_STREQ(MemFile_ReadString(&in), "plain");
  EXPECT_EQ(MemFile_ReadString(&in), nullptr);
  EXPECT_STREQ(MemFile_ReadString(&in), "");
  // The codes given out start over with each segment, so a segment can be read without the ones
  // before it.
  MemFile_BeginSegmentRead(&in, 1);
  Bytes again(2);
  MemFile_ReadData(&in, 2, again.data());
  EXPECT_EQ(again, (Bytes{2, 0}));  // written in full again
  MemFile_BeginSegmentRead(&in, -1);
  ScrStr_ReleaseUser(1);
}

TEST_F(MemFileTest, ReadingPastTheEndGivesZerosAndAnError) {
  MemFile file;
  MemFile_InitForWriting(&file, buffer_.size(), buffer_.data(), true, false);
  const uint8_t data[] = {9, 8, 7};
  MemFile_WriteData(&file, 3, data);
  MemFile_StartSegment(&file, -1);
  MemFile in;
  MemFile_InitForReading(&in, file.size, buffer_.data(), false);
  uint8_t got[8];
  std::memset(got, 0xAA, sizeof(got));
  // Three bytes are there and eight are asked for. The missing five are set to 0, replacing the
  // 0xAA fill, before the error unwinds the call.
  EXPECT_TRUE(QzTest_Unwound([&] { MemFile_ReadData(&in, 8, got); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "\x1f" "Trying to read corrupted file");
  EXPECT_EQ(got[0], 9);
  for (int i = 3; i < 8; ++i) EXPECT_EQ(got[i], 0) << i;
  EXPECT_TRUE(in.error);
  // The error stays set in the file. This call is made outside QzTest_Unwound and still zeroes
  // what it was asked for, so got[0] goes from 9 to 0.
  MemFile_ReadData(&in, 2, got);  // every later call does nothing
  EXPECT_EQ(got[0], 0);
}

TEST_F(MemFileTest, DamagedArchivesAreRefused) {
  // The length field is checked from both sides: 0xFF claims 255 bytes where 10 exist, and 2 is
  // less than the four bytes of the field. A marker that decodes to X Y has a valid length and
  // gets a message of its own.
  struct Case {
    const char* what;
    Bytes archive;
    bool compressed;
    const char* error;
  } cases[] = {
      {"wrong marker", {0x0A, 0, 0, 0, 0x04, 'X', 'Y', 0, 'X', 'X'}, false, "MENU_SAVEDATA_CORRUPTED"},
      {"length beyond the buffer", {0xFF, 0, 0, 0, 0x04, 'X', 'X', 0, 'X', 'X'}, false,
       "\x1f" "Trying to read corrupted file"},
      {"length below its own field", {0x02, 0, 0, 0}, false, "\x1f" "Trying to read corrupted file"},
      {"too short for a length", {0x0A, 0}, false, "\x1f" "Trying to read corrupted file"},
      {"not a zlib stream", {0x0A, 0, 0, 0, 1, 2, 3, 4, 5, 6}, true, "\x1f" "Trying to read corrupted file"},
  };
  for (const Case& c : cases) {
    MemFile in;
    EXPECT_TRUE(QzTest_Unwound([&] { MemFile_InitForReading(&in, c.archive.size(), c.archive.data(), c.compressed); }))
        << c.what;
    EXPECT_STREQ(Com_GetErrorMessage(), c.error) << c.what;
    EXPECT_TRUE(in.error) << c.what;
    // The unwound call leaves coding and error state behind, which would otherwise carry into the
    // next case.
    MemFile_AbortCoding();
    Com_ResetErrorStateForTest();
  }
  // A code that was never given out.
  Bytes bad = {0x0C, 0, 0, 0, 0x06, 'X', 'X', 0, 'X', 'X', 9, 0};
  MemFile in;
  // Opening succeeds, as the marker is right and the length 12 is 4 + 1 + 7. The fault shows when
  // the string code 9 is read, since this segment has given out no such code.
  MemFile_InitForReading(&in, bad.size(), bad.data(), false);
  EXPECT_TRUE(QzTest_Unwound([&] { MemFile_ReadString(&in); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "\x1f" "Trying to read corrupted file");
}

TEST_F(MemFileTest, WritersOutOfRoomFailOnce) {
  for (bool report : {true, false}) {
    // 68 bytes are too few even to open a file. With report set this raises an error; without it
    // the call returns normally and file.error is the one sign of failure.
    Bytes tiny(68);
    MemFile file;
    bool unwound = QzTest_Unwound([&] { MemFile_InitForWriting(&file, tiny.size(), tiny.data(), report, false); });
    EXPECT_EQ(unwound, report);
    if (report) {
      EXPECT_STREQ(Com_GetErrorMessage(), "\x1f" "MemFile_StartSegment: Out of memory");
    }
    EXPECT_TRUE(file.error);
    Com_ResetErrorStateForTest();
  }
  for (bool compressed : {false, true}) {
    Bytes small(200);
    std::mt19937 rng(1);
    Bytes noise(5000);
    // Setting the low bit keeps every byte nonzero, so there are no zero runs to shorten, and 5000
    // random bytes cannot be deflated into 200.
    for (uint8_t& b : noise) b = static_cast<uint8_t>(rng() | 1);
    MemFile file;
    MemFile_InitForWriting(&file, small.size(), small.data(), false, compressed);
    MemFile_WriteData(&file, static_cast<int32_t>(noise.size()), noise.data());
    MemFile_StartSegment(&file, -1);
    EXPECT_TRUE(file.error) << compressed;
    // file.size holds the buffer's capacity until the last segment is closed, so after a failure
    // it must not be taken for the bytes written.
    EXPECT_EQ(file.size, small.size()) << compressed;  // never closed
    MemFile_AbortCoding();
  }
}

TEST_F(MemFileTest, TheTailAfterSkippedSegments) {
  MemFile file;
  MemFile_InitForWriting(&file, buffer_.size(), buffer_.data(), true, false);
  MemFile_StartSegment(&file, 1);
  MemFile_StartSegment(&file, 2);
  MemFile_StartSegment(&file, -1);
  ASSERT_EQ(file.size, 30u);
  Bytes out(30, 0);
  // Three empty segments take 10 bytes each, so skipping one leaves 20. A null output, as below,
  // just measures the tail.
  EXPECT_EQ(MemFile_CopyTail(&file, 1, out.data()), 20u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 20), Bytes(buffer_.begin() + 10, buffer_.begin() + 30));
  EXPECT_EQ(MemFile_CopyTail(&file, 0, nullptr), 30u);
  EXPECT_EQ(MemFile_CopyTail(&file, 3, nullptr), 0u);
  EXPECT_EQ(MemFile_CopyTail(&file, 9, nullptr), 0u);  // more segments than there are
}

TEST(MemFileCompress, OneShotDeflateInflatesBack) {
  std::string text(5000, 'z');
  text += "tail";
  Bytes out(1024);
  uint64_t n = Com_CompressBuffer(text.data(), text.size(), out.data(), out.size());
  ASSERT_GT(n, 0u);
  std::string back(text.size(), 0);
  // uncompress takes the capacity in this variable and replaces it with the size produced.
  uLongf backSize = back.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(&back[0]), &backSize, out.data(), n), Z_OK);
  EXPECT_EQ(back, text);
  // A result of 0 means failure. A zlib stream needs a two-byte header and a four-byte checksum
  // alone, so four bytes can never hold one.
  EXPECT_EQ(Com_CompressBuffer(text.data(), text.size(), out.data(), 4), 0u);  // does not fit
}
}  // namespace
