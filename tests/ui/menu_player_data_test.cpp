// The player-data and match-rules functions and their writers over data made in the tests:
// paths of names, indexes and floats, leaves by category, and the writers' syntax errors.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/dvar_test_fixture.h"
#include "live/live_storage.h"
#include "live/live_storage_fixture.h"
#include "menu_builder.h"
#include "recipe_fixture.h"
#include "script/scr_string.h"
#include "ui/client/cl_state.h"
#include "ui/match_rules.h"

namespace {

// Gives the tests live storage and one menu with one item, on which the scripts run. A script
// writes through the storage and an expression reads the value back, so the writers and the
// functions check each other.
class MenuPlayerDataTest : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    Dvar_DefineBool("onlinegame", false, 0, "test");
    Dvar_DefineBool("xblive_privatematch", false, 0, "test");
    assets_ = std::make_unique<LiveStorageAssets>();
    LiveStorage_ResetForTest();
    LiveStorage_Init();
    LiveStorage_InitStatsGroups();
    // Menus are global, so earlier ones are cleared before the menu "m" and its item are built;
    // self has to belong to the current set.
    UI_ClearMenus();
    ctx = UI_GetContext();
    menu = b.Menu("m");
    self = b.Item(menu, "i");
  }
  // Scripts leave local variables in the shared context and a test may change the connection
  // state, so both are undone here. self and menu are not to be used after the menus are cleared.
  void TearDown() override {
    CL_SetConnectionState(0);
    Menu_ClearLocalVars(&ctx->localVars);
    UI_ClearMenus();
    assets_.reset();
    LiveStorage_ResetForTest();
    DvarFixture::TearDown();
  }
  // Marks both player-data records of the first controller as loaded. Until then a read gives 0,
  // which the first test checks before calling this.
  void Load() {
    LiveStorage_GetBlock(0)->playerData[0].loaded = 1;
    LiveStorage_GetBlock(0)->playerDataEx[0].loaded = 1;
  }
  void Run(const char* script) { Item_RunScript(ctx, self, script); }
  // Returns the error text of a script that stops with an error, or an empty string if it runs
  // through. The message is copied before the error state is reset, so the reset cannot touch it.
  std::string Drop(const char* script) {
    if (!QzTest_Unwound([&] { Run(script); })) return "";
    std::string text = Com_GetErrorMessage();
    Com_ResetErrorStateForTest();
    return text;
  }
  // getplayerdata (id 107) of the path, as text.
  std::string Read(std::function<void(ExprAsm&)> path, int32_t id = 107) {
    // The path is what goes between the id and the closing parenthesis. Callers pass 108 for the
    // splitscreen form and 109 for the match rules.
    ExprAsm a;
    a.Op(id);
    path(a);
    a.Op(OP_RIGHTPAREN);
    return Expr_EvaluateString(0, a.Build());
  }

  std::unique_ptr<LiveStorageAssets> assets_;
  UiContext* ctx = nullptr;
  MenuBuilder b;
  menuDef* menu = nullptr;
  itemDef* self = nullptr;
};

TEST_F(MenuPlayerDataTest, WritesAndReadsFollowTheirPaths) {
  auto experience = [](ExprAsm& a) { a.Str("experience"); };
  EXPECT_EQ(Read(experience), "0");  // not loaded yet
  Load();
  Run("setPlayerData ( experience , 1234 )");
  EXPECT_EQ(Read(experience), "1234");
  // One script may hold several commands. A float may start with its point, and an integer may be
  // negative.
  Run("setPlayerData ( ratio , .5 ) setPlayerData ( activeSquadMember , -3 )");
  EXPECT_EQ(Read([](ExprAsm& a) { a.Str("ratio"); }), "0.500000");
  EXPECT_EQ(Read([](ExprAsm& a) { a.Str("activeSquadMember"); }), "-3");
  // The value can come from a local variable, which is looked up as the command runs, so bob is
  // stored and not the word who.
  Run("setLocalVarString who bob setPlayerData ( squadMembers , 2 , name , localvarstring ( who ) )");
  // A float index is truncated: 2.7 reads member 2, the one written above, where rounding would
  // pick member 3.
  EXPECT_EQ(Read([](ExprAsm& a) { a.Str("squadMembers").Op(OP_COMMA).Flt(2.7f).Op(OP_COMMA).Str("name"); }), "bob");
  // A path that ends on a container, or goes on past a leaf, reads 0.
  EXPECT_EQ(Read([](ExprAsm& a) { a.Str("squadMembers"); }), "0");
  EXPECT_EQ(Read([](ExprAsm& a) { a.Str("experience").Op(OP_COMMA).Int(1); }), "0");
  // The splitscreen form skips its first argument.
  EXPECT_EQ(Read([](ExprAsm& a) { a.Int(3).Op(OP_COMMA).Str("experience"); }, 108), "1234");
}

TEST_F(MenuPlayerDataTest, WriterSyntaxErrorsNameTheArgument) {
  Load();
  struct Row {
    const char* script;
    const char* message;
  };
  // Arguments count from 1 and the value counts as the last, so in ( ratio , +5 ) the value is
  // argument 2. A leading plus is refused although .5 is accepted.
  const Row rows[] = {
      {"setPlayerData ( nosuch , 1 )", "SetPlayerData: Error at argument 1: Name is not a property of the current struct\n"},
      {"setPlayerData ( ratio , +5 )", "SetPlayerData: Error at argument 2: expected float, found \"+5\"\n"},
      {"setPlayerData ( experience , x5 )", "SetPlayerData: Error at argument 2: expected int, found \"x5\"\n"},
      {"setPlayerData ( squadMembers 2 )", "SetPlayerData: no comma found after argument 1\n"},
      {"setPlayerData ( experience , 5 ,", "SetPlayerData: no closing paren found\n"},
      {"setPlayerData ( experience , localvarint ( missing ) )",
       "SetPlayerData: Error at argument 2: \"missing\" is not the name of a localvar\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    EXPECT_EQ(Drop(row.script), row.message);
  }
}

TEST_F(MenuPlayerDataTest, InAGameTheWriterOnlyConsumesItsArguments) {
  Load();
  // In state 3 the writer stores nothing but still has to read past its arguments, nested
  // parentheses included, or the next command would start in the wrong place.
  CL_SetConnectionState(3);
  Run("setPlayerData ( squadMembers , ( 2 ) , name , x ) setLocalVarInt after 1");
  EXPECT_EQ(Read([](ExprAsm& a) { a.Str("squadMembers").Op(OP_COMMA).Int(2).Op(OP_COMMA).Str("name"); }), "");
  // The variable exists, so the command behind the skipped one was found and run.
  ASSERT_NE(Menu_FindLocalVar(&ctx->localVars, "after"), nullptr);
}

// Adds the recipe definitions to the player-data set-up. They are a member of the fixture, so the
// linked asset outlives the test body and TearDown.
class MenuMatchRulesDataTest : public MenuPlayerDataTest {
 protected:
  void SetUp() override {
    MenuPlayerDataTest::SetUp();
    SdLinkAsset(ASSET_TYPE_STRUCTUREDDATADEF, &recipes_.set->set);
    MatchRules_ResetForTest();
    MatchRules_UseEmptyRecipesForTest(true);
  }
  void TearDown() override {
    MatchRules_UseEmptyRecipesForTest(false);
    MatchRules_ResetForTest();
    MenuPlayerDataTest::TearDown();
  }
  RecipeDefs recipes_;
};

TEST_F(MenuMatchRulesDataTest, MatchRulesAreWrittenOnlyWhileARecipeIsInUse) {
  auto scoreLimit = [](ExprAsm& a) { a.Str("scoreLimit"); };
  // Before the rules are in use a write is an error, not a silent no-op.
  EXPECT_NE(Drop("setMatchRulesData ( scoreLimit , 90 )").find("called when not using recipe"), std::string::npos);
  Run("setUsingMatchRulesData ( true )");
  ExprAsm inUse;
  inUse.Op(244).Op(OP_RIGHTPAREN);
  EXPECT_EQ(Expr_EvaluateInt(0, inUse.Build()), 1);
  Run("setMatchRulesData ( scoreLimit , 90 ) setMatchRulesData ( commonOption , weaponRestricted , qz9_m4 , 1 )");
  EXPECT_EQ(Read(scoreLimit, 109), "90");
  EXPECT_EQ(Read([](ExprAsm& a) { a.Str("commonOption").Op(OP_COMMA).Str("weaponRestricted").Op(OP_COMMA).Str("qz9_m4"); }, 109),
            "1");
  // Names in an enum path are checked as they are read. The message says SetPlayerData although
  // the command is another one, because both share the argument reader.
  EXPECT_EQ(Drop("setMatchRulesData ( commonOption , weaponRestricted , qz9_none , 1 )"),
            "SetPlayerData: Error at argument 3: String is not an entry of the required enum\n");
  Run("setUsingMatchRulesData ( 0 )");
  EXPECT_EQ(Read(scoreLimit, 109), "0");  // not in use: reads 0
}

}  // namespace

namespace {

// Links small tables that the unlock and challenge functions look up by file name. The tables are
// members, so they stay valid while linked.
class MenuChallengeDataTest : public MenuPlayerDataTest {
 protected:
  void SetUp() override {
    MenuPlayerDataTest::SetUp();
    for (LiveTestTable* t : {&unlocks_, &daily_, &weekly_, &dailyDetails_, &weeklyDetails_, &all_}) {
      SdLinkAsset(ASSET_TYPE_STRINGTABLE, &t->table);
    }
  }
  std::string Call(int32_t id, std::function<void(ExprAsm&)> args) {
    ExprAsm a;
    a.Op(id);
    args(a);
    a.Op(OP_RIGHTPAREN);
    return Expr_EvaluateString(0, a.Build());
  }

  LiveTestTable unlocks_{"mp/unlocktable.csv", {{"ak47", "weapon", "3"}}};
  LiveTestTable daily_{"mp/challenges/challengeTable_Daily.csv", {{"ch_d0"}, {"ch_d1"}}};
  LiveTestTable weekly_{"mp/challenges/challengeTable_Weekly.csv", {{"ch_w0"}, {"ch_w1"}}};
  LiveTestTable dailyDetails_{"mp/dailyChallengesTable.csv", {{"d_ref", "D_NAME", "d desc", "d label"}}};
  // Row w2 holds its targets in columns 7 and 9, with another number after each. Tier 1 therefore
  // reads column 9, two past the first target, and gives "10".
  LiveTestTable weeklyDetails_{"mp/weeklyChallengesTable.csv",
                               {{"w0", "", "", "", "", "", "", "", "", "", ""},
                                {"w1", "", "", "", "", "", "", "", "", "", ""},
                                {"w2", "W_NAME", "w desc", "w label", "", "", "", "5", "50", "10", "100"}}};
  LiveTestTable all_{"mp/allChallengesTable.csv", {{"ch_kills", "K_NAME", "kill things", "kills"}}};
};

TEST_F(MenuChallengeDataTest, ItemUnlocksFollowTheTableAndThePrivateMatch) {
  auto item = [](const char* name) { return [name](ExprAsm& a) { a.Str(name); }; };
  EXPECT_EQ(Call(113, item("ak47")), "0");  // in the table, and no player data to unlock it
  // An item missing from the table counts as unlocked; being listed is what locks it.
  EXPECT_EQ(Call(113, item("no_such_item")), "1");
  // A private match unlocks the listed item although the player data is still not loaded.
  Dvar_SetBoolByName("xblive_privatematch", true);
  EXPECT_EQ(Call(113, item("ak47")), "1");
}

TEST_F(MenuChallengeDataTest, ChallengesReadTheirDetailRows) {
  Load();
  // 320 tells periodic challenges from the others: a reference in the weekly table gives 1, one in
  // the table of all challenges 0.
  EXPECT_EQ(Call(320, [](ExprAsm& a) { a.Str("ch_w1"); }), "1");
  EXPECT_EQ(Call(320, [](ExprAsm& a) { a.Str("ch_kills"); }), "0");
  // The weekly challenge at row 1 takes its detail row from the player data.
  Item_RunScript(ctx, self, "setPlayerData ( weeklyChallengeId , 1 , 2 )");
  auto field = [](const char* reference, const char* name) {
    return [reference, name](ExprAsm& a) { a.Str(reference).Op(OP_COMMA).Str(name); };
  };
  // Two steps lead here: ch_w1 is row 1 of the weekly table, entry 1 of weeklyChallengeId was set
  // to 2, and row 2 of the detail table is w2.
  EXPECT_EQ(Call(321, field("ch_w1", "ref")), "w2");
  EXPECT_EQ(Call(321, field("ch_w1", "LABEL")), "w label");
  EXPECT_EQ(Call(321, [](ExprAsm& a) { a.Str("ch_w1").Op(OP_COMMA).Str("target").Op(OP_COMMA).Int(1); }), "10");
  EXPECT_EQ(Call(321, field("ch_w1", "target")), "");  // a tier is needed
  // A periodic challenge gives a blank marker for this field, while ch_kills below gives its real
  // label.
  EXPECT_EQ(Call(321, field("ch_d0", "label_nonperiodic")), "CHALLENGE_BLANK");
  EXPECT_EQ(Call(321, field("ch_kills", "label_nonperiodic")), "kills");
  EXPECT_EQ(Call(321, field("ch_kills", "desc")), "kill things");
  EXPECT_EQ(Call(321, field("ch_none", "ref")), "");
}

}  // namespace
