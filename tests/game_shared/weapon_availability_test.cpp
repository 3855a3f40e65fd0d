// Which weapons a client may hold under the match rules: every weapon while no recipe is in
// use; with one, a weapon restricted by name or by its stats-table class is refused, and a
// server without the stats table restricts by name only instead of dropping in the middle of
// a client's message.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/string_table.h"
#include "database/assets/game_data.h"
#include "game/shared/bg_server_services.h"
#include "ui/match_rules.h"
#include "ui/recipe_fixture.h"
#include "weapon_fixture.h"

using namespace weapontest;

namespace {

// Byte offsets of the restriction tables inside commonOption (see recipe_fixture.h).
enum : uint32_t { kAk = 0, kSmgClass = 9 };

// A string table of text cells, entered as a zone would enter it.
struct Table {
  std::string name;
  std::deque<std::string> texts;
  std::vector<StringTableCell> cells;
  StringTable table{};
  Table(const char* tableName, std::vector<std::vector<const char*>> rows) : name(tableName) {
    for (const auto& row : rows)
      for (const char* text : row) cells.push_back({texts.emplace_back(text).c_str(), StringTable_HashText(text), 0});
    table = {name.c_str(), static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()), cells.data()};
  }
};

class WeaponAvailabilityTest : public WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    Load({Weapon("qz9_ak"), Weapon("qz9_smg"), Weapon("qz9_knife")});
    ak_ = static_cast<uint32_t>(Register("qz9_ak"));
    smg_ = static_cast<uint32_t>(Register("qz9_smg"));
    knife_ = static_cast<uint32_t>(Register("qz9_knife"));
    SdLinkAsset(ASSET_TYPE_STRUCTUREDDATADEF, &defs_.set->set);
    MatchRules_UseEmptyRecipesForTest(true);
  }
  void TearDown() override {
    // Back to what the program's environment sets for every test.
    MatchRules_UseEmptyRecipesForTest(true);
    MatchRules_ResetForTest();
    WeaponFixture::TearDown();
  }
  // A recipe in use with exactly these restrictions, or none in use.
  static void Rules(bool inUse, std::vector<uint32_t> restricted = {}) {
    MatchRulesData* rules = MatchRules_GetCurrent();
    ASSERT_NE(rules, nullptr);
    rules->usingRecipe = inUse ? 1 : 0;
    std::memset(rules->data + 112, 0, 64);
    for (uint32_t at : restricted) rules->data[112 + at] = 1;
  }
  RecipeDefs defs_;
  uint32_t ak_ = 0, smg_ = 0, knife_ = 0;
};

TEST_F(WeaponAvailabilityTest, TheRecipeInUseDecidesByNameAndByClass) {
  Table stats("mp/statstable.csv", {{"", "", "weapon_assault", "", "qz9_ak"}, {"", "", "weapon_smg", "", "qz9_smg"}});
  SdLinkAsset(ASSET_TYPE_STRINGTABLE, &stats.table);
  struct Case {
    const char* what;
    bool inUse;
    std::vector<uint32_t> restricted;
    bool ak, smg, knife;
  } cases[] = {
      {"no recipe in use", false, {kAk, kSmgClass}, true, true, true},
      {"nothing restricted", true, {}, true, true, true},
      {"the ak by name", true, {kAk}, false, true, true},
      {"the smg's class", true, {kSmgClass}, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rules(c.inUse, c.restricted);
    EXPECT_EQ(BG_IsWeaponAvailableForClient(0, static_cast<int32_t>(ak_)), c.ak);
    EXPECT_EQ(BG_IsWeaponAvailableForClient(0, static_cast<int32_t>(smg_)), c.smg);
    // A weapon the stats table gives no class, and the empty hand, are never refused.
    EXPECT_EQ(BG_IsWeaponAvailableForClient(0, static_cast<int32_t>(knife_)), c.knife);
    EXPECT_TRUE(BG_IsWeaponAvailableForClient(0, 0));
  }
  // A weapon number past the registry is not judged here.
  Rules(true, {kAk});
  EXPECT_TRUE(BG_IsWeaponAvailableForClient(0, 200));
  // The camouflage and scope bits do not hide a restricted weapon.
  EXPECT_FALSE(BG_IsWeaponAvailableForClient(0, static_cast<int32_t>(Packed(static_cast<int32_t>(ak_), 3, 1))));
}

TEST_F(WeaponAvailabilityTest, WithoutTheStatsTableOnlyNamesAreRestricted) {
  Rules(true, {kAk, kSmgClass});
  EXPECT_FALSE(BG_IsWeaponAvailableForClient(0, static_cast<int32_t>(ak_)));
  EXPECT_TRUE(BG_IsWeaponAvailableForClient(0, static_cast<int32_t>(smg_)));
}

}  // namespace
