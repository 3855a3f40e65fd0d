// Custom match rules: the build from the game mode's default recipe, its rebuild on a change
// of game mode, the bot settings, recipe upgrades, the online recipe set and the readers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/startup.h"
#include "core/strings.h"
#include "live/live_recipes.h"
#include "recipe_fixture.h"
#include "ui_fixture.h"
#include "zlib.h"

namespace {

std::string s_online;  // recipe 7 of the online set while a test sets it

// Returns the number of bytes copied. Zero means no recipe: another index, nothing set, or a
// recipe larger than the buffer, which is refused whole and not cut short.
uint32_t OnlineSet(int32_t index, uint8_t* buffer, uint32_t size) {
  if (index != 7 || s_online.empty() || s_online.size() > size) return 0;
  std::memcpy(buffer, s_online.data(), s_online.size());
  return static_cast<uint32_t>(s_online.size());
}

class MatchRules : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // The match rules record outlives a test, so it is reset on both sides. Otherwise a record
    // built by one test would be returned to the next without a build.
    MatchRules_ResetForTest();
    SelectMode("");
    Add(defs_.set.get());
    LiveStorage_SetRecipeSourceForTest(OnlineSet);
    s_online.clear();
  }
  void TearDown() override {
    LiveStorage_SetRecipeSourceForTest(nullptr);
    SelectMode("");
    MatchRules_ResetForTest();
    UiFixture::TearDown();
  }
  static void SelectMode(const char* line) {
    // The split gets a writable copy in static storage, so pointers into the line stay valid after
    // this function returns. The next call overwrites them.
    static char buffer[COMMAND_LINE_SIZE];
    I_CopyTerminated(buffer, line, sizeof(buffer));
    Com_ResetCommandLineForTest();
    Com_SplitAndFilterCommandLine(buffer);
    Com_SelectGameMode();
  }
  // Copies the four bytes at offset 104 of the raw recipe data, which avoids a misaligned read.
  // The offset must follow the recipe layout if that changes.
  static int32_t ScoreLimit(const MatchRulesData* rules) {
    int32_t value;
    std::memcpy(&value, rules->data + 104, 4);
    return value;
  }
  RecipeDefs defs_;
};

TEST_F(MatchRules, TheGameModesDefaultRecipeIsBuiltOnceAndAgainAfterAModeChange) {
  AddRawFile("mp/recipes/war.recipe", RecipeDefs::Recipe("war", "Team", 75));
  AddRawFile("mp/recipes/aliens.recipe", RecipeDefs::Recipe("aliens", "Aliens"));
  MatchRulesData* rules = MatchRules_GetCurrent();
  ASSERT_NE(rules, nullptr);
  EXPECT_EQ(rules->built, 1);
  EXPECT_EQ(rules->gameMode, 2);
  EXPECT_STREQ(MatchRules_GetGametype(rules->data), "war");
  EXPECT_EQ(ScoreLimit(rules), 75);
  EXPECT_EQ(rules->checksum, Com_Crc32(rules->data, MATCH_RULES_DATA_SIZE));
  // These two values mark the record. They survive the second call in the same mode and are back
  // at zero after the mode change, which tells a kept record from a rebuilt one.
  rules->usingRecipe = 1;
  rules->maxAgents = 4;
  // The same mode: the record as it is.
  EXPECT_EQ(MatchRules_GetCurrent(), rules);
  EXPECT_EQ(rules->maxAgents, 4);
  SelectMode("aliensMode 1");
  // The rebuild happens in place: the pointer is the same, but everything read through it before
  // the mode change is out of date.
  ASSERT_EQ(MatchRules_GetCurrent(), rules);
  EXPECT_EQ(rules->gameMode, 3);
  EXPECT_STREQ(MatchRules_GetGametype(rules->data), "aliens");
  EXPECT_EQ(rules->usingRecipe, 0);
  EXPECT_EQ(rules->maxAgents, 0);
}

TEST_F(MatchRules, TheBotSettingsStartFromTheirDefaults) {
  AddRawFile("mp/recipes/war.recipe", RecipeDefs::Recipe("war"));
  static const char* const kConnect[] = {"off", "fill_open", nullptr};
  static const char* const kDifficulty[] = {"recruit", "regular", "hardened", "veteran", "default", nullptr};
  // Both dvars exist before the first MatchRules_GetCurrent, whose build takes over their indices:
  // 1 is fill_open and 2 is hardened, the latter for both teams.
  Dvar_DefineEnum("bot_AutoConnectDefault", kConnect, 1, 0, "test");
  Dvar_DefineEnum("bot_DifficultyDefault", kDifficulty, 2, 0, "test");
  MatchRulesData* rules = MatchRules_GetCurrent();
  EXPECT_EQ(rules->botConnectType, 1);
  EXPECT_EQ(rules->botDifficulty[0], 2);
  EXPECT_EQ(rules->botDifficulty[1], 2);
  EXPECT_EQ(rules->botTeamSize[0], 9);
  EXPECT_EQ(rules->botTeamSize[1], 9);
  EXPECT_EQ(rules->botsFlag, 0);
}

TEST_F(MatchRules, DefaultRecipesAreUpgradedOrRefused) {
  // The refused cases fail for different reasons: one has the current version but lacks a byte,
  // the other has the full size but a version that is not known. The version string is given its
  // length of 4 because a plain literal would end at its first zero byte.
  struct Case {
    const char* what;
    std::string recipe;
    bool loads;
  } cases[] = {
      {"an older version", RecipeDefs::OldRecipe("dom", 50), true},
      {"the current version", RecipeDefs::Recipe("war", "", 50), true},
      {"the current version, one byte short", RecipeDefs::Recipe("war").substr(0, MATCH_RULES_DATA_SIZE - 1), false},
      {"an unknown version", std::string("\x09\0\0\0", 4) + std::string(MATCH_RULES_DATA_SIZE - 4, '\0'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A record is built once for a mode, so without a fresh fixture the second case would get the
    // first case's record. The last SetUp is paired with the TearDown that the test framework
    // runs.
    TearDown();
    SetUp();
    AddRawFile("mp/recipes/war.recipe", c.recipe);
    // An empty message means that nothing dropped.
    std::string drop = DropMessage([] { MatchRules_GetCurrent(); });
    if (!c.loads) {
      EXPECT_EQ(drop, "MENU_MATCHRULE_FILELOADERROR");
      continue;
    }
    ASSERT_EQ(drop, "");
    EXPECT_EQ(ScoreLimit(MatchRules_GetCurrent()), 50);
    // The older recipe reads as the current version too, so the upgrade is done in the record
    // itself and the score limit of 50 comes through it.
    EXPECT_EQ(StructuredData_ReadBufferVersion(&MatchRules_GetCurrent()->data), RecipeDefs::kVersion);
  }
}

TEST_F(MatchRules, WithoutADefaultRecipeTheBuildDrops) {
  // The failed build must not leave the record marked as built, or the second call would return it
  // without looking for the recipe.
  EXPECT_EQ(DropMessage([] { MatchRules_GetCurrent(); }), "MENU_MATCHRULE_FILELOADERROR");
  // A later call tries again.
  AddRawFile("mp/recipes/war.recipe", RecipeDefs::Recipe("war"));
  EXPECT_EQ(DropMessage([] { MatchRules_GetCurrent(); }), "");
}

TEST_F(MatchRules, OnlineRecipesLoadByIndexAndCommitTheirGameType) {
  AddRawFile("mp/recipes/war.recipe", RecipeDefs::Recipe("war"));
  Dvar_DefineString("ui_gametype", "", 0, "test");
  Dvar_DefineString("g_gametype", "", 0, "test");
  Dvar_DefineString("ui_mapname", "mp_now", 0, "test");
  Dvar_DefineString("ui_oldmapname", "mp_before", 0, "test");
  // Builds the record from the war recipe first. The online recipe then overwrites that same
  // record.
  MatchRulesData* rules = MatchRules_GetCurrent();
  EXPECT_FALSE(MatchRules_LoadDefaultRecipe(rules, 7));  // no set
  s_online = RecipeDefs::OldRecipe("sd", 3);
  // The set is filled now, but it answers index 7 only.
  EXPECT_FALSE(MatchRules_LoadDefaultRecipe(rules, 6));
  ASSERT_TRUE(MatchRules_LoadDefaultRecipe(rules, 7));
  EXPECT_STREQ(MatchRules_GetGametype(rules->data), "sd");
  EXPECT_EQ(ScoreLimit(rules), 3);
  // Turning the recipe on writes its game type to both dvars, puts the old map name back into
  // ui_mapname and empties ui_oldmapname.
  MatchRules_SetUsing(true);
  EXPECT_EQ(rules->usingRecipe, 1);
  EXPECT_STREQ(Dvar_GetStringByName("g_gametype"), "sd");
  EXPECT_STREQ(Dvar_GetStringByName("ui_gametype"), "sd");
  EXPECT_STREQ(Dvar_GetStringByName("ui_mapname"), "mp_before");
  EXPECT_STREQ(Dvar_GetStringByName("ui_oldmapname"), "");
  MatchRules_SetUsing(false);
  EXPECT_EQ(rules->usingRecipe, 0);
}

TEST_F(MatchRules, ReadersTakeLeavesAndDropOnOtherNodes) {
  AddRawFile("mp/recipes/war.recipe", RecipeDefs::Recipe("war", "Name", 0, {1, 40 + 2}));
  MatchRulesData* rules = MatchRules_GetCurrent();
  EXPECT_STREQ(MatchRules_GetString(rules->data, "recipeName"), "Name");
  // The string reader accepts only a string leaf: commonOption has further nodes below it, and
  // scoreLimit is a number.
  EXPECT_EQ(DropMessage([&] { MatchRules_GetString(rules->data, "commonOption"); }), "MENU_MATCHRULES_DATAREADERROR");
  EXPECT_EQ(DropMessage([&] { MatchRules_GetString(rules->data, "scoreLimit"); }), "MENU_MATCHRULES_DATAREADERROR");
  const StructuredDataDef* def = MatchRules_GetDef();
  // Each array is a path from the root down to one leaf, and its number of names is passed along
  // with it.
  const char* m4[] = {"commonOption", "weaponRestricted", "qz9_m4"};
  const char* ak[] = {"commonOption", "weaponRestricted", "qz9_ak"};
  const char* specialist[] = {"commonOption", "killstreakClassRestricted", "streaktype_specialist"};
  const char* unknown[] = {"commonOption", "weaponRestricted", "no_such_weapon"};
  EXPECT_EQ(MatchRules_ReadByte(def, rules->data, m4, 3), 1);
  EXPECT_EQ(MatchRules_ReadByte(def, rules->data, ak, 3), 0);
  EXPECT_EQ(MatchRules_ReadByte(def, rules->data, specialist, 3), 1);
  // A name that is not in the definition reads as 0 without a drop, so the result cannot be told
  // from an option that is off.
  EXPECT_EQ(MatchRules_ReadByte(def, rules->data, unknown, 3), 0);
}

}  // namespace
