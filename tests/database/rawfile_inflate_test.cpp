// Raw files inflated into a caller's buffer, and the copy by name from the loaded zones.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/error_trap.h"
#include "core/scratch.h"
#include "database/db_rawfile.h"
#include "database/zones_test_support.h"

namespace {

// A rawfile header record over compressed bytes that the test keeps.
struct TestRawFile {
  // The header points into this vector, so the object must outlive the use of its header, and Set
  // must run again after a resize.
  std::vector<uint8_t> compressed;
  alignas(8) uint8_t header[24] = {};

  // compressBound gives the worst case size; compress2 then replaces it with the real one, and the
  // second resize trims the vector to that.
  TestRawFile(const char* name, const std::string& text) {
    uLongf size = compressBound(text.size());
    compressed.resize(size);
    compress2(compressed.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(), 9);
    compressed.resize(size);
    Set(name, static_cast<int32_t>(compressed.size()), static_cast<int32_t>(text.size()));
  }
  // The lengths are taken as given, so a test can claim more or less than the data holds. The name
  // is stored as a pointer and must stay alive.
  void Set(const char* name, int32_t compressedLength, int32_t length) {
    std::memcpy(header, &name, 8);
    std::memcpy(header + 8, &compressedLength, 4);
    std::memcpy(header + 12, &length, 4);
    const uint8_t* data = compressed.data();
    std::memcpy(header + 16, &data, 8);
  }
  const RawFile* Get() const { return reinterpret_cast<const RawFile*>(header); }
};

class RawFileInflate : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    // A static local runs the scratch setup once per process, however many tests use the fixture.
    static bool scratch = (Hunk_ScratchInit(), true);
    (void)scratch;
  }
};

TEST_F(RawFileInflate, TheBufferMustHoldTheTextAndItsTerminator) {
  std::string text(100, 'x');
  TestRawFile raw("hundred.txt", text);
  EXPECT_EQ(DB_GetRawFileBufferSize(raw.Get()), 101);
  std::vector<char> small(100, '?');
  // 100 bytes would hold the text but not its terminator, so the call must raise an error instead
  // of cutting the text.
  EXPECT_TRUE(QzTest_Unwound([&] { DB_InflateRawFile(raw.Get(), small.data(), 100); }));
  EXPECT_STREQ(Com_GetErrorMessage(), ERR_LITERAL "rawfile 'hundred.txt' exceeded max size for len 101");
  // The recorded error is cleared so that the next call starts without it.
  Com_ResetErrorStateForTest();

  std::vector<char> buffer(101, '?');
  DB_InflateRawFile(raw.Get(), buffer.data(), 101);
  EXPECT_EQ(std::string(buffer.data()), text);
  EXPECT_EQ(buffer[100], 0);
}

TEST_F(RawFileInflate, DamagedRawFilesGiveAnEmptyText) {
  std::string text = "set sv_hostname test\n";
  struct Case {
    const char* what;
    int32_t compressedDelta;  // added to the compressed length
    int32_t lengthDelta;      // added to the length
    bool flipByte;
  };
  const Case cases[] = {
      {"intact", 0, 0, false},
      {"cut input", -10, 0, false},
      {"longer than its data", 0, 5, false},
      {"shorter than its data", 0, -3, false},
      {"corrupt bytes", 0, 0, true},
  };
  for (const Case& c : cases) {
    TestRawFile raw("x.cfg", text);
    // Byte 2 is the first one after the two-byte zlib header, so the damage hits the compressed
    // data itself.
    if (c.flipByte) raw.compressed[2] ^= 0x5A;
    raw.Set("x.cfg", static_cast<int32_t>(raw.compressed.size()) + c.compressedDelta,
            static_cast<int32_t>(text.size()) + c.lengthDelta);
    // 256 bytes are ample for each claimed length, so no case fails on the buffer size.
    std::vector<char> buffer(256, '?');
    bool complete = DB_InflateRawFile(raw.Get(), buffer.data(), static_cast<int32_t>(buffer.size()));
    EXPECT_EQ(complete, c.compressedDelta == 0 && c.lengthDelta == 0 && !c.flipByte) << c.what;
    if (complete) {
      EXPECT_EQ(std::string(buffer.data()), text) << c.what;
    } else {
      // The leading '?' must have been replaced by a terminator, so a caller that ignores the
      // result reads an empty string.
      EXPECT_EQ(buffer[0], 0) << c.what;
    }
  }
}

TEST_F(RawFileInflate, ANegativeLengthIsRefused) {
  TestRawFile raw("neg.txt", "abc");
  raw.Set("neg.txt", static_cast<int32_t>(raw.compressed.size()), -1);
  std::vector<char> buffer(16, '?');
  EXPECT_TRUE(QzTest_Unwound([&] { DB_InflateRawFile(raw.Get(), buffer.data(), 16); }));
  Com_ResetErrorStateForTest();
}

// The needed size, 2147483647 + 1, does not fit an int32_t. The size query therefore stops at
// INT32_MAX, while the error text gives the full 2147483648.
TEST_F(RawFileInflate, TheLargestLengthIsRefusedWithItsTrueSize) {
  TestRawFile raw("huge.txt", "abc");
  raw.Set("huge.txt", static_cast<int32_t>(raw.compressed.size()), INT32_MAX);
  EXPECT_EQ(DB_GetRawFileBufferSize(raw.Get()), INT32_MAX);
  std::vector<char> buffer(16, '?');
  // The claimed size is far beyond the real 16 bytes, so the refusal has to come before anything
  // is written.
  EXPECT_TRUE(QzTest_Unwound([&] { DB_InflateRawFile(raw.Get(), buffer.data(), INT32_MAX); }));
  EXPECT_STREQ(Com_GetErrorMessage(), ERR_LITERAL "rawfile 'huge.txt' exceeded max size for len 2147483648");
  Com_ResetErrorStateForTest();
}

class RawFileByName : public zonetest::ZonesFixture {};

// A missing name returns null, yet the lookup leaves an entry made from the zone's "$default" raw
// file. The asset therefore exists and still counts as missing or default.
TEST_F(RawFileByName, CopiesFromTheLoadedZonesAndLeavesADefaultForAMissingName) {
  WriteZone("code_post_gfx_mp", {{"codescripts/$default", "//default"}, {"default_mp.cfg", "exec x\n"}});
  Load("code_post_gfx_mp", DB_ZONE_CODE);
  std::vector<char> buffer(64);
  EXPECT_STREQ(DB_CopyRawFileByName("default_mp.cfg", buffer.data(), 64), "exec x\n");
  EXPECT_EQ(DB_CopyRawFileByName("missing.cfg", buffer.data(), 64), nullptr);
  EXPECT_TRUE(DB_AssetExists(ASSET_TYPE_RAWFILE, "missing.cfg"));
  EXPECT_TRUE(DB_IsAssetMissingOrDefault(ASSET_TYPE_RAWFILE, "missing.cfg"));
}

// No zone is loaded here, so there is no default to build an entry from and the failed lookup
// leaves nothing behind.
TEST_F(RawFileByName, WithoutTheDefaultRawFileAMissingNameIsOnlyMissing) {
  std::vector<char> buffer(64);
  EXPECT_EQ(DB_CopyRawFileByName("missing.cfg", buffer.data(), 64), nullptr);
  EXPECT_FALSE(DB_AssetExists(ASSET_TYPE_RAWFILE, "missing.cfg"));
}

}  // namespace
