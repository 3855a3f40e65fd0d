// Recipe files: written and read back, older versions read and rewritten as version 4,
// damaged files refused, a slot saved among others, slot queries, and a save that does not
// fit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/strings.h"
#include "platform/process.h"
#include "recipe_fixture.h"
#include "ui/playlists/recipe_files.h"
#include "ui_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The low byte goes first, whatever the byte order of the machine.
void Put16(Bytes* b, uint16_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The field has exactly size bytes: "war" in 10 becomes 3 letters and 7 zeros. Text of size bytes
// or more would be cut and have no closing zero.
void PutText(Bytes* b, const char* text, size_t size) {
  std::string t(text);
  t.resize(size, '\0');
  b->insert(b->end(), t.begin(), t.end());
}

// A file of the given version: each listed slot holds one recipe; the CRC is filled in.
Bytes File(uint32_t version, const std::vector<std::pair<int32_t, std::string>>& slots) {
  // The first four bytes are held free for the CRC, which can only be computed once everything
  // after them is in place.
  Bytes b(4, 0);
  Put32(&b, version);
  for (int32_t slot = 0; slot < RECIPE_SLOTS; ++slot) {
    const std::string* data = nullptr;
    for (auto& s : slots)
      if (s.first == slot) data = &s.second;
    // An empty slot is only a zero length of 2 bytes, with no further header fields. A used slot
    // takes 36 bytes in version 2, 40 in version 3 and 60 in version 4.
    if (!data) {
      Put16(&b, 0);
      continue;
    }
    Put16(&b, static_cast<uint16_t>(data->size()));
    Put32(&b, 1700000000u + static_cast<uint32_t>(slot));
    // A fixed filler, not computed from the data, so a test can recognise it in the parsed header.
    if (version >= 3) Put32(&b, 0x1234u);
    // The header says "war" and "slotN" whatever the recipe holds, so a test can tell header text
    // from text taken out of the recipe.
    PutText(&b, "war", 10);
    if (version >= 4) PutText(&b, "", 20);
    PutText(&b, ("slot" + std::to_string(slot)).c_str(), 20);
  }
  // The data follows after all the headers, in slot order even if the list is not. A caller must
  // list a slot once only: a repeated slot would get one header but two blocks of data.
  for (int32_t slot = 0; slot < RECIPE_SLOTS; ++slot)
    for (auto& s : slots)
      if (s.first == slot) b.insert(b.end(), s.second.begin(), s.second.end());
  // The CRC covers the version and everything after it, but not its own four bytes.
  uint32_t crc = Com_Crc32(b.data() + 4, b.size() - 4);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(crc >> (8 * i));
  return b;
}

class RecipeFiles : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // A folder of this process and test alone: ctest runs these tests side by side.
    home_ = std::filesystem::path(QZ_BINARY_DIR) / "test_data" /
            ("recipe_files_" + std::to_string(Plat_GetProcessId()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home_);
    // Files are written and read below this path, so the settings must point to the test's folder
    // before the first save.
    Dvar_DefineString("fs_homepath", home_.string().c_str(), 0, "test");
    MatchRules_ResetForTest();
    MatchRules_ResetFileCacheForTest();
    Add(defs_.set.get());
    // This is the recipe a test finds as the current one when it has loaded nothing itself; the
    // slot queries expect its name "Mine".
    AddRawFile("mp/recipes/war.recipe", RecipeDefs::Recipe("war", "Mine", 42));
  }
  void TearDown() override {
    // The seeds are copied out of the folder, so this has to run before the folder is removed.
    KeepSeeds();
    MatchRules_ResetForTest();
    std::filesystem::remove_all(home_);
    UiFixture::TearDown();
  }
  // With QZ_WRITE_SV_SEEDS naming a folder, the recipe files a test leaves are kept there as
  // seeds of the recipe_file fuzz harness (a zero selector byte: the CRC as written).
  void KeepSeeds() const {
    const char* folder = std::getenv("QZ_WRITE_SV_SEEDS");
    if (!folder) return;
    // With an error code a missing folder gives an empty loop instead of an exception; one test
    // removes the folder itself.
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_, error)) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file() || (name != "cmr_save" && name != "cmr_history")) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::string seed(1, '\0');
      seed.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      // FNV-1a over the content gives the file name, so equal files left by different tests end up
      // as one seed.
      uint32_t hash = 2166136261u;
      for (char b : seed) hash = (hash ^ static_cast<uint8_t>(b)) * 16777619u;
      char file[64];
      std::snprintf(file, sizeof(file), "/recipe_%08x", hash);
      std::filesystem::create_directories(std::string(folder) + "/recipe_file");
      std::ofstream(std::string(folder) + "/recipe_file" + file, std::ios::binary) << seed;
    }
  }
  // A failed ASSERT leaves only this function; the calling test goes on.
  static void Write(int32_t kind, const Bytes& bytes) {
    ASSERT_EQ(MatchRules_WriteFile(MatchRules_FileName(kind), bytes.data(), static_cast<uint32_t>(bytes.size())),
              bytes.size());
  }
  static int32_t Parse(int32_t kind, MatchRulesRecipeHeader* header, bool headersOnly = false) {
    // The data pointers in the header are used after this function returns, so the buffer must
    // outlive the call. The next Parse overwrites it, and pointers from an earlier header then no
    // longer show their old data.
    static uint8_t buffer[RECIPE_FILE_MAX_BYTES];
    return MatchRules_ParseFile(MatchRules_FileName(kind), header, buffer, sizeof(buffer), headersOnly);
  }
  std::filesystem::path home_;
  // Owns the definition set that SetUp registers by raw pointer, so it must live until TearDown is
  // done.
  RecipeDefs defs_;
};

TEST_F(RecipeFiles, OlderVersionsAreReadAndASaveRewritesThemAsVersionFour) {
  for (uint32_t version : {2u, 3u, 4u}) {
    SCOPED_TRACE(version);
    // The version of the file and the layout of a recipe are independent: slot 1 holds the current
    // layout and slot 6 the older one in all three file versions.
    Write(RECIPE_FILE_SAVE, File(version, {{1, RecipeDefs::Recipe("dom", "D", 7)}, {6, RecipeDefs::OldRecipe("sd", 9)}}));
    MatchRulesRecipeHeader header;
    ASSERT_EQ(Parse(RECIPE_FILE_SAVE, &header), 1);
    EXPECT_EQ(header.version, version);
    EXPECT_EQ(header.slots[1].dataLength, MATCH_RULES_DATA_SIZE);
    EXPECT_STREQ(header.slots[1].recipeName, "slot1");
    // Version 2 has no such field, so the parser reports 0.
    EXPECT_EQ(header.slots[1].dataCrc, version >= 3 ? 0x1234u : 0u);
    // Loading a slot of an older layout upgrades it.
    MatchRulesData* rules = MatchRules_GetCurrent();
    ASSERT_TRUE(MatchRules_LoadFromFile(rules, RECIPE_FILE_SAVE, 6));
    // "sd" comes from the recipe; the slot's header says "war".
    EXPECT_STREQ(MatchRules_GetGametype(rules->data), "sd");
    EXPECT_FALSE(MatchRules_LoadFromFile(rules, RECIPE_FILE_SAVE, 2));  // empty
  }
  MatchRulesData* rules = MatchRules_GetCurrent();
  ASSERT_TRUE(MatchRules_LoadFromFile(rules, RECIPE_FILE_SAVE, 1));
  // Finalize comes before the save, and the checksum in rules is compared with the saved slot's
  // header below.
  MatchRules_Finalize(rules);
  ASSERT_TRUE(MatchRules_SaveToFile(rules, RECIPE_FILE_SAVE, 3));
  MatchRulesRecipeHeader header;
  ASSERT_EQ(Parse(RECIPE_FILE_SAVE, &header), 1);
  EXPECT_EQ(header.version, 4u);
  // A save takes the header's game type and name from the recipe, here "dom" and "D".
  EXPECT_STREQ(header.slots[3].gametype, "dom");
  EXPECT_STREQ(header.slots[3].recipeName, "D");
  EXPECT_EQ(header.slots[3].dataCrc, rules->checksum);
  // The other slots keep their data, in slot order around the new one.
  ASSERT_NE(header.slots[1].data, nullptr);
  EXPECT_LT(header.slots[1].data, header.slots[3].data);
  EXPECT_LT(header.slots[3].data, header.slots[6].data);
  // The game type starts at byte 8 in both layouts, so this reads slot 6 whichever one it is in.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.slots[6].data) + 8), "sd");
}

TEST_F(RecipeFiles, DamagedFilesAreRefused) {
  Bytes good = File(4, {{0, RecipeDefs::Recipe("war")}});
  Bytes flipped = good;
  // Byte 20 is the third letter of slot 0's game type, so "war" becomes "was". The CRC is left as
  // it was, and the mismatch gives -3.
  flipped[20] ^= 1;
  Bytes version5 = File(5, {});
  Bytes shortHeader = File(4, {{0, RecipeDefs::Recipe("war")}});
  // Keeps the CRC and version (8 bytes) and half of the 60-byte slot header.
  shortHeader.resize(8 + 30);
  // The CRC is made to match the shortened bytes again, so the refusal must come from the length
  // check (-1) and not from the CRC (-3).
  uint32_t crc = Com_Crc32(shortHeader.data() + 4, shortHeader.size() - 4);
  for (int i = 0; i < 4; ++i) shortHeader[i] = static_cast<uint8_t>(crc >> (8 * i));
  Bytes oversized = File(4, {{0, RecipeDefs::Recipe("war") + std::string(10, 'x')}});
  Bytes cutData = good;
  // One missing byte of the last recipe is enough to refuse the whole file.
  cutData.resize(good.size() - 1);
  crc = Com_Crc32(cutData.data() + 4, cutData.size() - 4);
  for (int i = 0; i < 4; ++i) cutData[i] = static_cast<uint8_t>(crc >> (8 * i));
  struct Case {
    const char* what;
    Bytes bytes;
    int32_t result;
  } cases[] = {
      {"a flipped byte", flipped, -3},    {"version 5", version5, -1},     {"a cut slot header", shortHeader, -1},
      {"an oversized slot", oversized, -1}, {"cut data", cutData, -1},
      {"a good file", good, 1},
  };
  // Each case overwrites the same file. The good one comes last, so earlier refusals must not
  // affect it.
  for (const Case& c : cases) {
    Write(RECIPE_FILE_HISTORY, c.bytes);
    MatchRulesRecipeHeader header;
    EXPECT_EQ(Parse(RECIPE_FILE_HISTORY, &header), c.result) << c.what;
  }
  std::filesystem::remove_all(home_);
  MatchRulesRecipeHeader header;
  // A file that does not exist gives the same -1 as a malformed one.
  EXPECT_EQ(Parse(RECIPE_FILE_HISTORY, &header), -1);
}

TEST_F(RecipeFiles, ASlotOfAnUnknownLayoutFailsAloneAndASaveKeepsIt) {
  std::string unknown = RecipeDefs::Recipe("war", "Later");
  // The version stands in the first four bytes; the registered definitions are 1 and 2.
  RecipeDefs::Put32(&unknown, 0, 9);  // a definition version this program lacks
  // 3000 of the 3072 bytes: shorter than the layout needs, but stored with a matching length, so
  // the file itself is valid.
  std::string cut = RecipeDefs::Recipe("dom").substr(0, 3000);
  Write(RECIPE_FILE_SAVE, File(4, {{0, unknown}, {2, cut}, {5, RecipeDefs::Recipe("sd", "S", 5)}}));
  MatchRulesData* rules = MatchRules_GetCurrent();
  EXPECT_FALSE(MatchRules_LoadFromFile(rules, RECIPE_FILE_SAVE, 0));
  EXPECT_FALSE(MatchRules_LoadFromFile(rules, RECIPE_FILE_SAVE, 2));
  ASSERT_TRUE(MatchRules_LoadFromFile(rules, RECIPE_FILE_SAVE, 5));
  EXPECT_STREQ(MatchRules_GetGametype(rules->data), "sd");
  MatchRules_Finalize(rules);
  // Slot 3 lies between the two unreadable slots and slot 5, so their data has to be copied around
  // the new one. The comparisons below require the same bytes, not a converted recipe.
  ASSERT_TRUE(MatchRules_SaveToFile(rules, RECIPE_FILE_SAVE, 3));
  MatchRulesRecipeHeader header;
  ASSERT_EQ(Parse(RECIPE_FILE_SAVE, &header), 1);
  ASSERT_EQ(header.slots[0].dataLength, unknown.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.slots[0].data), unknown.size()), unknown);
  ASSERT_EQ(header.slots[2].dataLength, cut.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.slots[2].data), cut.size()), cut);
  EXPECT_STREQ(header.slots[3].gametype, "sd");
  // The old header is kept too: the recipe's own name is "S".
  EXPECT_STREQ(header.slots[5].recipeName, "slot5");
}

TEST_F(RecipeFiles, SlotQueriesCountAndNameTheSlots) {
  MatchRulesSlotInfo info;
  EXPECT_FALSE(MatchRules_GetFileSlotInfo(RECIPE_FILE_SAVE, 0, RECIPE_QUERY_SLOT_COUNT, &info));  // no file
  MatchRules_ResetFileCacheForTest();
  MatchRulesData* rules = MatchRules_GetCurrent();
  ASSERT_TRUE(MatchRules_SaveToFile(rules, RECIPE_FILE_SAVE, 4));
  ASSERT_TRUE(MatchRules_GetFileSlotInfo(RECIPE_FILE_SAVE, 0, RECIPE_QUERY_SLOT_COUNT, &info));
  // Only used slots count. Slot 0, which the query names, is empty and has no influence.
  EXPECT_EQ(info.integer, 1);
  ASSERT_TRUE(MatchRules_GetFileSlotInfo(RECIPE_FILE_SAVE, 4, RECIPE_QUERY_NAME, &info));
  EXPECT_STREQ(info.text, "Mine");
  ASSERT_TRUE(MatchRules_GetFileSlotInfo(RECIPE_FILE_SAVE, 4, RECIPE_QUERY_RAW_GAMETYPE, &info));
  EXPECT_STREQ(info.text, "war");
  // An empty slot is a successful query with empty text; only the missing file above makes the
  // query fail.
  ASSERT_TRUE(MatchRules_GetFileSlotInfo(RECIPE_FILE_SAVE, 2, RECIPE_QUERY_NAME, &info));
  EXPECT_STREQ(info.text, "");
  EXPECT_EQ(MatchRules_FileKindFromName("HISTORY"), RECIPE_FILE_HISTORY);
  EXPECT_EQ(MatchRules_FileKindFromName("other"), RECIPE_FILE_NONE);
  EXPECT_EQ(MatchRules_SlotQueryFromName("rawGameType"), RECIPE_QUERY_RAW_GAMETYPE);
  EXPECT_EQ(MatchRules_SlotQueryFromName(nullptr), RECIPE_QUERY_NONE);
}

TEST_F(RecipeFiles, ASaveThatDoesNotFitFailsAndKeepsTheOldFile) {
  // Nine used slots and their data leave no room for a tenth.
  std::vector<std::pair<int32_t, std::string>> slots;
  for (int32_t s = 0; s < 9; ++s) slots.push_back({s, RecipeDefs::Recipe("war")});
  Bytes full = File(4, slots);
  Write(RECIPE_FILE_SAVE, full);
  MatchRulesData* rules = MatchRules_GetCurrent();
  // Slot 8 has a recipe of the same size already, so the file does not grow.
  EXPECT_TRUE(MatchRules_SaveToFile(rules, RECIPE_FILE_SAVE, 8));  // replaces a used slot
  // Slot 9 would grow from 2 to 60 header bytes and add 3072 bytes of data, 3130 in all.
  EXPECT_FALSE(MatchRules_SaveToFile(rules, RECIPE_FILE_SAVE, 9));
  MatchRulesRecipeHeader header;
  ASSERT_EQ(Parse(RECIPE_FILE_SAVE, &header), 1);
  // The file still parses, with slot 9 empty and slot 8 in place, so the failed save did not leave
  // a partly written file.
  EXPECT_EQ(header.slots[9].dataLength, 0);
  EXPECT_EQ(header.slots[8].dataLength, MATCH_RULES_DATA_SIZE);
}

}  // namespace
