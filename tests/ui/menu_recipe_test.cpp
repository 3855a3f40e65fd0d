// The recipe-slot commands and the saved-recipe metadata function over recipe files written in
// the test's own folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "menu_builder.h"
#include "platform/process.h"
#include "recipe_fixture.h"
#include "script/scr_string.h"
#include "ui/playlists/recipe_files.h"
#include "ui_fixture.h"

namespace {

// Drives the recipe commands through menu scripts and reads their effect back through expressions
// assembled by hand. A test starts with its own empty home folder, reset rules and a war recipe
// whose score limit is 42. Run changes the rules in use or a saved slot, and Metadata and
// ScoreLimit then evaluate functions 110 and 109 to show what the change left behind.
class MenuRecipeTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // The process id and the test name keep test programs that run side by side out of each
    // other's folders.
    home_ = std::filesystem::path(QZ_BINARY_DIR) / "test_data" /
            ("menu_recipes_" + std::to_string(Plat_GetProcessId()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(home_);
    Dvar_DefineString("fs_homepath", home_.string().c_str(), 0, "test");
    MatchRules_ResetForTest();
    MatchRules_ResetFileCacheForTest();
    Add(defs_.set.get());
    AddRawFile("mp/recipes/war.recipe", RecipeDefs::Recipe("war", "Mine", 42));
    UI_ClearMenus();
    ctx = UI_GetContext();
    self = b.Item(b.Menu("m"), "i");
  }
  void TearDown() override {
    Menu_ClearLocalVars(&ctx->localVars);
    MatchRules_ResetForTest();
    std::filesystem::remove_all(home_);
    UiFixture::TearDown();
  }
  void Run(const char* script) { Item_RunScript(ctx, self, script); }
  std::string Metadata(std::function<void(ExprAsm&)> args) {
    ExprAsm a;
    a.Op(110);
    // The callback pushes the arguments and the commas between them; the function and the closing
    // parenthesis are added here.
    args(a);
    a.Op(OP_RIGHTPAREN);
    return Expr_EvaluateString(0, a.Build());
  }
  int32_t ScoreLimit() {
    ExprAsm a;
    a.Op(109).Str("scoreLimit").Op(OP_RIGHTPAREN);
    return Expr_EvaluateInt(0, a.Build());
  }

  std::filesystem::path home_;
  RecipeDefs defs_;
  UiContext* ctx = nullptr;
  MenuBuilder b;
  itemDef* self = nullptr;
};

TEST_F(MenuRecipeTest, SavedSlotsAreCountedNamedAndLoadedBack) {
  auto count = [](ExprAsm& a) { a.Str("save").Op(OP_COMMA).Str("COUNT"); };
  Run("setUsingMatchRulesData ( true )");
  EXPECT_EQ(Metadata(count), "0");  // no file yet
  // The slot argument is itself an expression: the first command stores 4 in slot, and the save in
  // the same script reads it back.
  Run("setLocalVarInt slot 4 saveMatchRulesDataToPlayer ( localvarint ( slot ) )");
  // With the cache dropped, the count has to come from the saved file.
  MatchRules_ResetFileCacheForTest();
  EXPECT_EQ(Metadata(count), "1");
  EXPECT_EQ(Metadata([](ExprAsm& a) { a.Str("save").Op(OP_COMMA).Int(4).Op(OP_COMMA).Str("name"); }), "Mine");
  EXPECT_EQ(Metadata([](ExprAsm& a) { a.Str("save").Op(OP_COMMA).Int(4).Op(OP_COMMA).Str("rawgametype"); }), "war");
  // A slot beyond the files' ten, an unknown file or query: 0.
  EXPECT_EQ(Metadata([](ExprAsm& a) { a.Str("save").Op(OP_COMMA).Int(10).Op(OP_COMMA).Str("name"); }), "0");
  EXPECT_EQ(Metadata([](ExprAsm& a) { a.Str("other").Op(OP_COMMA).Str("count"); }), "0");
  EXPECT_EQ(Metadata([](ExprAsm& a) { a.Str("save").Op(OP_COMMA).Int(4).Op(OP_COMMA).Str("colour"); }), "0");

  // The 7 goes into the rules in use but not into slot 4, so loading that slot brings back the 42
  // saved earlier.
  Run("setMatchRulesData ( scoreLimit , 7 )");
  EXPECT_EQ(ScoreLimit(), 7);
  Run("loadMatchRulesDataFromPlayer ( 4 )");
  EXPECT_EQ(ScoreLimit(), 42);

  // While no recipe is in use the metadata reads 0.
  Run("setUsingMatchRulesData ( false )");
  EXPECT_EQ(Metadata(count), "0");
}

}  // namespace
