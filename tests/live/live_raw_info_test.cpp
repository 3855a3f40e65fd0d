// Raw info-string files from rawfile assets linked as a zone load would link them.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "core/scratch.h"
#include "database/asset_hash.h"
#include "database/assets/game_data.h"
#include "database/db_fixture.h"
#include "live/live_raw_info.h"

namespace {

// Compresses texts into rawfile assets of a test zone and loads them back through
// Com_LoadRawInfoString. AddRawFile must run before LoadInfo for the same path, except where a
// missing file is the case under test. LoadInfo returns either the loaded text or the error
// message with a prefix, so good and bad files fit in one table.
class LiveRawInfoTest : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    // A static initializer runs once per process, so the scratch memory is set up by the first
    // test and not again by later ones.
    static bool scratch = (Hunk_ScratchInit(), true);
    (void)scratch;
    AddZone(1, "common_mp", DB_ZONE_CODE);
  }
  // A rawfile asset holding the text, compressed as the zones keep it.
  void AddRawFile(const char* name, const std::string& text) {
    compressed_.emplace_back(compressBound(text.size()));
    std::vector<uint8_t>& bytes = compressed_.back();
    // Holds the room available on entry and the compressed size after the call; that smaller size,
    // not the vector's, is stored as compressedLen.
    uLongf size = bytes.size();
    compress2(bytes.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(), 9);
    XAssetEntry* entry = Load(1, ASSET_TYPE_RAWFILE, name, 0);
    RawFile* raw = entry->header.rawfile;
    raw->compressedLen = static_cast<int32_t>(size);
    raw->len = static_cast<int32_t>(text.size());
    raw->buffer = reinterpret_cast<const char*>(bytes.data());
  }
  std::string LoadInfo(const char* path) {
    std::string out;
    bool ok = Com_RunWithRecovery([&] { out = Com_LoadRawInfoString(path, "penetration", "PENETRATION_FILE", buffer_); });
    if (ok) return out;
    // The message is copied before the reset clears the error state.
    std::string message = std::string("error: ") + Com_GetErrorMessage();
    Com_ResetErrorStateForTest();
    return message;
  }
  // Owns the bytes that the assets' buffer pointers refer to, so they must outlive the loads.
  // Adding another file does not move the earlier ones.
  std::deque<std::vector<uint8_t>> compressed_;
  char buffer_[LIVE_RAW_INFO_BUFFER_SIZE];
};

TEST_F(LiveRawInfoTest, HeaderAndInfoTextAreChecked) {
  AddRawFile("info/good", "PENETRATION_FILE\\small\\1\\large\\4");
  AddRawFile("info/other", "GRAPH_FLOAT_FILE\\a\\1");
  // The quotation marks around the value make the info string invalid, although the header is
  // right.
  AddRawFile("info/quoted", "PENETRATION_FILE\\a\\\"1\"");
  struct Case {
    const char* path;
    std::string result;
  } cases[] = {
      {"info/good", "\\small\\1\\large\\4"},
      {"info/other", "error: File [info/other] is not a penetration file\n"},
      {"info/quoted", "error: File [info/quoted] is not a valid penetration\n"},
      {"info/missing", "error: Could not load penetration file [info/missing]\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadInfo(c.path), c.result) << c.path;
}

// A zone record with a negative length is refused with a drop error, not allocated for.
TEST_F(LiveRawInfoTest, ACorruptLengthIsADropError) {
  AddRawFile("info/corrupt", "PENETRATION_FILE\\a\\1");
  DB_FindAssetHeader(ASSET_TYPE_RAWFILE, "info/corrupt", 1).rawfile->len = -5;
  // Only the start of the result is compared, so the wording of the error is left open.
  EXPECT_EQ(LoadInfo("info/corrupt").rfind("error: ", 0), 0u);
}

TEST_F(LiveRawInfoTest, ALongFileIsCutToTheBuffer) {
  std::string text = "PENETRATION_FILE" + std::string(10000, 'x');
  AddRawFile("info/long", text);
  std::string got = LoadInfo("info/long");
  // One byte goes to the terminator and 16 to the header, which is read into the buffer with the
  // text and then left out of the result.
  EXPECT_EQ(got.size(), LIVE_RAW_INFO_BUFFER_SIZE - 1 - std::string("PENETRATION_FILE").size());
  char copy[64];
  EXPECT_EQ(Com_CopyRawFile("info/absent", copy, sizeof(copy)), nullptr);
}

}  // namespace
