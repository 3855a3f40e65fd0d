// Constant baselines: the built-in map and game-type table, the raw file's name and length
// rules, and the load of the records from a raw file built in memory.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/scratch.h"
#include "database/db_fixture.h"
#include "net/net_const_strings.h"

namespace {

// The table is keyed by the pair: a listed map with a game type it isn't listed for is refused
// just like an unknown map. A null map gives false.
TEST(NcsBaselineTable, MapsAndGameTypes) {
  const struct {
    const char* map;
    const char* gameType;
    bool listed;
  } cases[] = {
      {"mp_quarry", "war", true},     {"mp_scrapyard_ns", "sotf_ffa", true}, {"mp_marsh", "horde", true},
      {"mp_quarry", "aliens", false}, {"mp_alien_harbor", "aliens", true},   {"mp_alien_bunker", "war", false},
      {"mp_unknown", "war", false},   {"mp_quarry", "koth", false},          {"", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NCS_IsBaselineMapAndGameType(c.map, c.gameType), c.listed) << c.map << " " << c.gameType;
  EXPECT_FALSE(NCS_IsBaselineMapAndGameType(nullptr, "war"));
  EXPECT_EQ(NCS_GetMaxConstBaselines(), 300);
}

TEST(NcsBaselineTable, FileNamesAndLengths) {
  char name[256];
  NCS_GetConstBaselinesFileName("mp_depot", "dom", name, sizeof(name));
  EXPECT_STREQ(name, "mp/constBaselines/bl_xb3_mp_depot_dom.bin");
  NCS_GetConstBaselinesFileName("mp_depot", "horde", name, sizeof(name));
  // The horde game type shares the war file, so its name ends in war.
  EXPECT_STREQ(name, "mp/constBaselines/bl_xb3_mp_depot_war.bin");

  const struct {
    int32_t length;
    bool valid;
  } lengths[] = {{0, false},   {-264, false}, {264, true},    {265, false},
                 {263, false}, {79200, true}, {79464, false}, {528, true}};
  // A length must be a positive multiple of 264 and hold at most 300 records: 79200 = 300 * 264
  // passes, 79464 = 301 * 264 does not.
  for (const auto& c : lengths) EXPECT_EQ(NCS_IsValidConstBaselinesLength(c.length), c.valid) << c.length;
}

// A rawfile header as the zone stream leaves it: name, compressed length at 8, length at 12,
// zlib bytes at 16.
struct TestRawFile {
  std::string name;
  std::vector<uint8_t> compressed;
  // Stores raw pointers to this object's own name and compressed bytes, so the object must stay in
  // place, and alive, while the header is in use. Alignment to 8 suits those pointers.
  alignas(8) uint8_t header[24]{};

  TestRawFile(const std::string& fileName, const std::vector<uint8_t>& contents) : name(fileName) {
    // compress2 takes the capacity in size and replaces it with the bytes produced, hence the
    // second resize.
    uLongf size = compressBound(static_cast<uLong>(contents.size()));
    compressed.resize(size);
    EXPECT_EQ(compress2(compressed.data(), &size, contents.data(), static_cast<uLong>(contents.size()), 9), Z_OK);
    compressed.resize(size);
    const char* namePointer = name.c_str();
    int32_t compressedLength = static_cast<int32_t>(size);
    int32_t length = static_cast<int32_t>(contents.size());
    const uint8_t* data = compressed.data();
    std::memcpy(header, &namePointer, 8);
    std::memcpy(header + 8, &compressedLength, 4);
    std::memcpy(header + 12, &length, 4);
    std::memcpy(header + 16, &data, 8);
  }
};

std::vector<uint8_t> Records(int32_t count) {
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * NCS_BASELINE_SIZE);
  // The record index is added so that records differ: each byte is 264 * 7 + 1 = 1849, or 57
  // modulo 256, above the same byte one record earlier. Reading the wrong record would show in a
  // comparison.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / NCS_BASELINE_SIZE);
  return bytes;
}

class NcsBaselineTest : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    // The static initializer runs the scratch setup once per process, while the base fixture is
    // set up for each test.
    static bool scratch = [] {
      Hunk_ScratchInit();
      return true;
    }();
    (void)scratch;
    AddZone(1, "mp_quarry", DB_ZONE_CODE);
  }
  // Registers the file as a raw file asset of zone 1, the zone added in SetUp. The loading zone is
  // set before linking, and the link is made under the database write lock.
  void Link(TestRawFile* file) {
    XAssetHeader loaded{file->header};
    g_loadingZoneIndex = 1;
    DB_LockWrite();
    DB_LinkXAssetEntry(ASSET_TYPE_RAWFILE, &loaded);
    DB_UnlockWrite();
  }
  // A deque keeps its elements in place when it grows at the end; a vector could move them and
  // leave the pointers in their headers stale.
  std::deque<TestRawFile> files_;
};

TEST_F(NcsBaselineTest, RecordsLoadFromTheRawFileOfTheMapAndGameType) {
  std::vector<uint8_t> records = Records(3);
  Link(&files_.emplace_back("mp/constBaselines/bl_xb3_mp_quarry_war.bin", records));

  ASSERT_TRUE(NCS_LoadConstBaselines("mp_quarry", "horde"));  // horde reads the war file
  EXPECT_EQ(NCS_GetConstBaselineCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    // Stops the test on null before memcmp would dereference it.
    ASSERT_NE(NCS_GetConstBaseline(i), nullptr);
    EXPECT_EQ(std::memcmp(NCS_GetConstBaseline(i), records.data() + i * NCS_BASELINE_SIZE, NCS_BASELINE_SIZE), 0);
  }
  EXPECT_EQ(NCS_GetConstBaseline(3), nullptr);
  EXPECT_EQ(NCS_GetConstBaseline(-1), nullptr);

  NCS_SetHaveConstBaselines(true);
  EXPECT_TRUE(NCS_HaveConstBaselines());
  NCS_SetHaveConstBaselines(false);
  EXPECT_FALSE(NCS_HaveConstBaselines());
}

TEST_F(NcsBaselineTest, NoBaselinesWithoutAUsableFile) {
  std::vector<uint8_t> partial = Records(1);
  partial.push_back(0);  // 265 bytes
  Link(&files_.emplace_back("mp/constBaselines/bl_xb3_mp_depot_war.bin", partial));
  Link(&files_.emplace_back("mp/constBaselines/bl_xb3_mp_tower_war.bin", Records(301)));
  Link(&files_.emplace_back("mp/constBaselines/bl_xb3_mp_ravine_war.bin", Records(2)));
  // A damaged stream: the inflated bytes fall short of the stated length.
  TestRawFile& damaged = files_.emplace_back("mp/constBaselines/bl_xb3_mp_ruins_war.bin", Records(2));
  // Shrinking a vector doesn't reallocate, so the data pointer in the header stays valid. Only the
  // compressed length is rewritten; the stated length remains 2 * 264 = 528.
  damaged.compressed.resize(damaged.compressed.size() / 2);
  int32_t halfLength = static_cast<int32_t>(damaged.compressed.size());
  std::memcpy(damaged.header + 8, &halfLength, 4);
  Link(&damaged);

  const struct {
    const char* map;
    const char* gameType;
  } cases[] = {
      {"mp_depot", "war"},    // not whole records
      {"mp_tower", "war"},    // more than 300
      {"mp_ravine", "dom"},   // no file for this game type
      {"mp_ruins", "war"},    // damaged
      {"mp_unknown", "war"},  // not in the table, even with a file
  };
  // With a file present for this map, the refusal can only come from the table.
  Link(&files_.emplace_back("mp/constBaselines/bl_xb3_mp_unknown_war.bin", Records(1)));
  for (const auto& c : cases) {
    // A successful load comes before each failing one, so the checks below prove that a failed
    // load also drops the records loaded earlier, instead of leaving another map's baselines in
    // use.
    ASSERT_TRUE(NCS_LoadConstBaselines("mp_ravine", "war"));
    EXPECT_FALSE(NCS_LoadConstBaselines(c.map, c.gameType)) << c.map;
    EXPECT_EQ(NCS_GetConstBaselineCount(), 0) << c.map;
    EXPECT_EQ(NCS_GetConstBaseline(0), nullptr) << c.map;
  }
}

}  // namespace
