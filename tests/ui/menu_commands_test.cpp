// Menu script commands by table (arguments, effect, syntax errors), and key handling and text
// editing by item type.
#include <gtest/gtest.h>

#include <cstring>

#include <functional>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/dvar.h"
#include "menu_builder.h"
#include "script/scr_string.h"
#include "ui/client/cg_client_state.h"
#include "ui/client/key_bindings.h"
#include "ui/match_rules.h"
#include "ui/ui_localization.h"
#include "ui_fixture.h"

namespace {

// The command lines that have run since the last clear, in order.
std::vector<std::string> g_ran;
// Each linked name needs its own record. They are static so that the command list never points
// into a destroyed fixture.
CmdRecord g_records[3];

// Joins the arguments with single spaces, so a whole command compares as one string, such as "cmd
// mr 0 3 2.0000".
void Record() {
  std::string line;
  for (int32_t i = 0; i < Cmd_Argc(); ++i) line += (i ? " " : "") + std::string(Cmd_Argv(i));
  g_ran.push_back(line);
}

// Marks a key event as a typed character: kChar | '5' types a 5 into the edited field, while a
// plain 'x' runs the key handlers for x.
constexpr int32_t kChar = 0x400;
constexpr int32_t kUpArrow = 154, kDownArrow = 155, kLeftArrow = 156, kRightArrow = 157;

class MenuCommandsTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    ScrStr_InitTable();
    Loc_RegisterDvars();
    UI_ClearMenus();
    ctx = UI_GetContext();
    // Local variables and the edited item live outside the fixture. They are cleared here as well
    // as in TearDown, so each test starts without them.
    Menu_ClearLocalVars(&ctx->localVars);
    Menu_EndEditing();
    g_ran.clear();
    // All three names share one function, so a test sees which command reached the buffer and with
    // what arguments, and nothing else happens.
    Cmd_LinkCommand("record", Record, &g_records[0]);
    Cmd_LinkCommand("cmd", Record, &g_records[1]);
    Cmd_LinkCommand("xsignin", Record, &g_records[2]);
    menu = b.Menu("class");
    UI_AddMenu(menu);
    UI_OpenMenu(ctx, menu);
    // The names matter to the scripts: the pattern b* takes in b1 and b2 but not self_item.
    self = b.Item(menu, "self_item");
    b1 = b.Item(menu, "b1");
    b2 = b.Item(menu, "b2");
  }
  void TearDown() override {
    // Editing ends and the menus are removed while the builder still owns the items, because the
    // builder is destroyed only after TearDown.
    Menu_EndEditing();
    Menu_ClearLocalVars(&ctx->localVars);
    UI_ClearMenus();
    UI_SetScriptMenuResponse(0);
    CL_ClearConfigStrings();
    MatchRules_UseEmptyRecipesForTest(false);
    MatchRules_ResetForTest();
    UiFixture::TearDown();
  }
  void Run(const char* script) { Item_RunScript(ctx, self, script); }

 public:
  // Script commands only queue their text, so the buffer has to be executed before the result is
  // read. The list is not cleared here, and a later call returns the earlier lines too. The method
  // is public because the row checks call it through a MenuCommandsTest reference, where protected
  // access from a derived test class would not compile.
  std::vector<std::string> Flushed() {
    Cmd_ExecuteBuffer(0, 0);
    return g_ran;
  }

  UiContext* ctx = nullptr;
  MenuBuilder b;
  menuDef* menu = nullptr;
  itemDef* self = nullptr;
  itemDef* b1 = nullptr;
  itemDef* b2 = nullptr;
};

TEST_F(MenuCommandsTest, CommandsChangeItemsVariablesAndDvars) {
  // The float row compares this 0.5 with 0.500001 and still runs its command, so the comparison
  // allows a small difference. The int row asks for 1 and must not run.
  Dvar_DefineFloat("ui_f", 0.5f, 0.0f, 1.0f, 0, "");
  Dvar_DefineString("ui_s", "", 0, "");
  Dvar_DefineString("ui_e", "full", 0, "");
  struct Row {
    const char* script;
    std::function<void(MenuCommandsTest&)> check;
  };
  // The scripts show how arguments end. Commands may follow each other without a semicolon, and
  // exec takes a single token: "exec record one" queues just record, so a command with arguments
  // needs quotes.
  const Row rows[] = {
      {"setcolor backcolor 1 0.5 - 0.25",
       [](MenuCommandsTest& t) {
         // The minus and the 0.25 are separate tokens in the script and are read together as one
         // negative number.
         EXPECT_FLOAT_EQ(t.self->window.backColor[2], -0.25f);
         EXPECT_FLOAT_EQ(t.self->window.backColor[3], 9.0f);  // three numbers: alpha untouched
         EXPECT_TRUE(t.self->window.dynamicFlags[0] & WINDOW_BACKCOLOR_SET);
       }},
      {"setitemcolor b1 forecolor 1 1 1", [](MenuCommandsTest& t) { EXPECT_FLOAT_EQ(t.b1->window.foreColor[0], 9.0f); }},
      {"setitemcolor b* forecolor 1 0 0 1",
       [](MenuCommandsTest& t) {
         // The pattern reaches both items. All four numbers are given this time; with three, as in
         // the row before, setitemcolor leaves the colour at 9.
         EXPECT_FLOAT_EQ(t.b1->window.foreColor[0], 1.0f);
         EXPECT_FLOAT_EQ(t.b2->window.foreColor[1], 0.0f);
         EXPECT_TRUE(t.b2->window.dynamicFlags[0] & WINDOW_FORECOLOR_SET);
       }},
      {"hide b1 ; show b2",
       [](MenuCommandsTest& t) {
         EXPECT_FALSE(t.b1->window.dynamicFlags[0] & WINDOW_VISIBLE);
         EXPECT_TRUE(t.b2->window.dynamicFlags[0] & WINDOW_VISIBLE);
       }},
      {"setLocalVarInt n 5 setLocalVarBool f",
       [](MenuCommandsTest& t) {
         EXPECT_EQ(Menu_LocalVarGetInt(Menu_FindLocalVar(&t.ctx->localVars, "n")), 5);
         ASSERT_NE(Menu_FindLocalVar(&t.ctx->localVars, "f"), nullptr);  // created, left at 0
         EXPECT_FALSE(Menu_LocalVarGetBool(Menu_FindLocalVar(&t.ctx->localVars, "f")));
       }},
      {"setLocalVarString name hello setdvar ui_s localvarstring ( name )",
       [](MenuCommandsTest& t) { EXPECT_STREQ(Dvar_GetStringByName("ui_s"), "hello"); }},
      {"setdvar ui_e \"\" setLocalVarInt after 1",
       [](MenuCommandsTest& t) {
         EXPECT_STREQ(Dvar_GetStringByName("ui_e"), "") << "an empty quoted value is a value";
         EXPECT_EQ(Menu_LocalVarGetInt(Menu_FindLocalVar(&t.ctx->localVars, "after")), 1) << "the script goes on";
       }},
      {"execOnDvarFloatValue ui_f 0.500001 \"record float\" execOnDvarIntValue ui_f 1 \"record int\"",
       [](MenuCommandsTest& t) { EXPECT_EQ(t.Flushed(), (std::vector<std::string>{"record float"})); }},
      {"exec record one", [](MenuCommandsTest& t) { EXPECT_EQ(t.Flushed(), (std::vector<std::string>{"record"})); }},
      {"close self", [](MenuCommandsTest& t) { EXPECT_FALSE(Menus_IsOpen(t.ctx, t.menu)); }},
      {"fadeout b1",
       [](MenuCommandsTest& t) {
         // The item stays visible while it fades out. The mask also includes the fade-in flag, to
         // show that it is not set.
         EXPECT_EQ(t.b1->window.dynamicFlags[0] & (WINDOW_FADING_OUT | WINDOW_FADING_IN | WINDOW_VISIBLE),
                   WINDOW_FADING_OUT | WINDOW_VISIBLE);
       }},
      {"lerp x to 5 bogus from 1 over 0.5",
       [](MenuCommandsTest& t) {
         // The words after the axis may come in any order, and one that is not known, here bogus,
         // is skipped without ending the command.
         const MenuTransition& x = Menu_Data(t.menu)->transitions[0][MENU_TRANSITION_X];
         EXPECT_EQ(x.active, 1);
         EXPECT_FLOAT_EQ(x.from, 1.0f);
         EXPECT_FLOAT_EQ(x.to, 5.0f);
         EXPECT_FLOAT_EQ(x.duration, 0.5f);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    g_ran.clear();
    for (itemDef* item : {self, b1, b2}) {
      // 9 is a value that no row writes, so a component still at 9 was not touched.
      for (float& c : item->window.backColor) c = 9.0f;
      for (float& c : item->window.foreColor) c = 9.0f;
      item->window.dynamicFlags[0] = WINDOW_VISIBLE;
    }
    // The row with "close self" closes the menu, so it is opened again for the row that follows.
    UI_OpenMenu(ctx, menu);
    Run(row.script);
    row.check(*this);
  }
}

TEST_F(MenuCommandsTest, SyntaxErrorsRaiseTheirDropErrors) {
  struct Row {
    const char* script;
    const char* message;
  };
  // The slot rows use 10 and -1, so an index beyond either end of the range is refused. In the
  // other rows the script stops at a missing or unusable argument, or because the command is not
  // allowed in the current state.
  const Row rows[] = {
      {"setUsingMatchRulesData ( maybe )", "SetUsingMatchRules: parameter not recognized as bool\n"},
      {"setUsingMatchRulesData true )", "SetUsingMatchRules: no opening parenthesis found\n"},
      {"cyclebotsdifficulty )", "CycleBotsDifficulty: no opening parenthesis found\n"},
      {"setCardIcon 3", "SetCardIcon: no opening parenthesis found\n"},
      {"setCardTitleNew ( 1 2 )", "SetCardTitleNew: no comma found after title index\n"},
      {"loadMatchRulesDataFromPlayer ( 10 )", "Slot index is not within bounds."},
      {"saveMatchRulesDataToPlayer ( -1 )", "Slot index is not within bounds."},
      {"loadMatchRulesDataFromHistory 3", "LoadMatchRulesFromHistory: no opening parenthesis found\n"},
      {"setPlayerData x", "SetPlayerData: no opening parenthesi found\n"},
      {"setGameMode", "SetGameMode: Must specify game mode\n"},
      {"setMatchRulesData ( a , 1 )", "SetMatchRulesData called when not using recipe!"},
      {"playMenuVideo ( intro , -1 , 0 )", "playVideoMenu: negative start offset is not allowed\n"},
      {"purchasePrestigeTitle (", "PurchasePrestigeTitle: unable to parse arg1 (string)\n"},
      {"resetStatsConfirm", "MENU_RESETCUSTOMCLASSES"},
  };
  // No recipe file is added in this test. Without the empty recipes, a row that builds the match
  // rules would drop with the file load error and not with its own message.
  MatchRules_UseEmptyRecipesForTest(true);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    std::string message = DropMessage([&] { Run(row.script); });
    // The expected text only has to occur in the message, so text around it does not matter.
    EXPECT_NE(message.find(row.message), std::string::npos) << message;
  }
  // This case stands apart from the table because it needs an item prepared: one with a dvar focus
  // flag but no dvarTest, which the builder leaves empty.
  b1->dvarFlags = ITEM_DVAR_FOCUS;
  std::string message = DropMessage([&] { Run("setfocusbydvar x"); });
  EXPECT_NE(message.find("Script_SetFocusByDvar: Item's dvarTest field is empty."), std::string::npos) << message;
}

TEST_F(MenuCommandsTest, ScriptMenuResponsesAreOneTokenWithoutSeparators) {
  // Makes "class" entry 3 of the menu names that start at 2684. That entry number, not the name,
  // is what the response below sends.
  CL_SetConfigString(2684 + 3, "class");
  Run("scriptmenuresponse ignored");
  EXPECT_TRUE(Flushed().empty());  // the front end takes no responses yet

  UI_SetScriptMenuResponse(1);
  g_ran.clear();
  // The semicolon, the backslash with its quote and the newline are all removed. Left in, a
  // semicolon or newline would end the command and the rest would run as commands of its own; now
  // quit and record are just letters in one argument.
  Run("scriptmenuresponse \"a;quit\\\"x\nrecord\"");
  EXPECT_EQ(Flushed(), (std::vector<std::string>{"cmd mr 0 3 aquitxrecord"}));

  g_ran.clear();
  Run("setLocalVarFloat v 2 scriptmenuresponse localvarfloat ( v )");
  // A float variable is sent as text with four decimals, so 2 becomes 2.0000.
  EXPECT_EQ(Flushed(), (std::vector<std::string>{"cmd mr 0 3 2.0000"}));
}

TEST_F(MenuCommandsTest, ResolveErrorRunsOnlyAllowedCommands) {
  Dvar_DefineString("com_errorResolveCommand", "", 0, "");
  struct Row {
    const char* command;
    bool runs;
  };
  // An allowed command may end with one semicolon. Anything more, be it a second command or an
  // argument, makes the whole text refused.
  const Row rows[] = {{"xsignin;", true}, {"xsignin;record", false}, {"record", false}, {"xsignin \"x\"", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    g_ran.clear();
    Dvar_SetStringByName("com_errorResolveCommand", row.command);
    Run("resolveError");
    // A refused text must run nothing at all, not even the allowed xsignin in front of record.
    EXPECT_EQ(!Flushed().empty(), row.runs);
    // The dvar is emptied whether the command ran or not, so a second resolveError cannot repeat
    // it.
    EXPECT_STREQ(Dvar_GetStringByName("com_errorResolveCommand"), "");
  }
}

TEST_F(MenuCommandsTest, TextFieldsEditByType) {
  Dvar_DefineString("ui_text", "", 0, "");
  itemDef* digits = b.Item(menu, "digits", ITEM_TYPE_NUMERICFIELD);
  digits->dvar = "ui_text";
  b.EditField(digits);
  Item_BeginEdit(ctx, digits);
  // With overstrike off, a typed character is inserted at the cursor and does not replace the one
  // there. The traces in these tests depend on that.
  Key_SetOverstrike(0, 0);
  Menu_HandleKey(ctx, menu, kChar | '5', true);
  EXPECT_STREQ(Dvar_GetStringByName("ui_text"), "5");
  EXPECT_EQ(Menu_GetEditItem(), digits);
  Menu_HandleKey(ctx, menu, kChar | 'a', true);
  EXPECT_EQ(Menu_GetEditItem(), nullptr);  // a letter ends the edit of a digits field
  EXPECT_STREQ(Dvar_GetStringByName("ui_text"), "5");

  // Upper-casing, backspace and the cursor keys; a huge painted width from a damaged menu
  // only bounds the paint offset.
  itemDef* upper = b.Item(menu, "upper", ITEM_TYPE_UPREDITFIELD);
  upper->dvar = "ui_text";
  b.EditField(upper)->maxPaintChars = INT32_MAX;
  Item_BeginEdit(ctx, upper);
  Key_SetOverstrike(0, 0);
  // From "5" with the cursor at the end: a gives 5A, b gives 5AB, left moves before the B, c gives
  // 5ACB, right moves past the B, and backspace (8) removes it, leaving 5AC.
  for (int32_t key : {kChar | 'a', kChar | 'b', kLeftArrow, kChar | 'c', kRightArrow, kChar | 8}) {
    Menu_HandleKey(ctx, menu, key, true);
  }
  EXPECT_STREQ(Dvar_GetStringByName("ui_text"), "5AC");
}

// Inserting stops at 255 characters, or earlier at the field's own maximum.
TEST_F(MenuCommandsTest, InsertingStopsAtTheTextLimit) {
  struct Case {
    int32_t maxChars;
    size_t startLength;
    size_t endLength;
  };
  // A maxChars of 0 sets no limit of its own, and 300 cannot raise the general one, so both stop
  // at 255. With 10, a text of 9 takes the x and a text of 10 does not.
  const Case cases[] = {{0, 254, 255}, {0, 255, 255}, {300, 255, 255}, {10, 9, 10}, {10, 10, 10}};
  for (const Case& c : cases) {
    Dvar_DefineString("ui_long", std::string(c.startLength, 'a').c_str(), 0, "");
    // From the second case on the dvar already exists, so the starting text is set outright and
    // does not depend on what a repeated definition does.
    Dvar_SetStringByName("ui_long", std::string(c.startLength, 'a').c_str());
    itemDef* field = b.Item(menu, "long", ITEM_TYPE_EDITFIELD);
    field->dvar = "ui_long";
    b.EditField(field)->maxChars = c.maxChars;
    Item_BeginEdit(ctx, field);
    Key_SetOverstrike(0, 0);
    Menu_HandleKey(ctx, menu, kChar | 'x', true);
    EXPECT_EQ(std::strlen(Dvar_GetStringByName("ui_long")), c.endLength) << c.maxChars << " " << c.startLength;
    // Each case adds a new field over the same dvar, so the edit of this one must end before the
    // next begins.
    Menu_EndEditing();
  }
}

TEST_F(MenuCommandsTest, AFullFieldMovesTheEditToTheNextTextEntry) {
  Dvar_DefineString("ui_a", "", 0, "");
  Dvar_DefineString("ui_b", "", 0, "");
  itemDef* first = b.Item(menu, "first", ITEM_TYPE_EDITFIELD);
  first->dvar = "ui_a";
  editFieldDef* edit = b.EditField(first);
  edit->maxChars = 3;
  edit->maxCharsGotoNext = 1;
  itemDef* second = b.Item(menu, "second", ITEM_TYPE_EDITFIELD);
  second->dvar = "ui_b";
  b.EditField(second);
  Item_SetFocus(ctx, first, 0, 0);
  Item_BeginEdit(ctx, first);
  // The first three characters fill the field of 3. The d has no room there and is typed into the
  // second field, so it is not lost when the edit moves.
  for (char c : std::string("abcd")) Menu_HandleKey(ctx, menu, kChar | c, true);
  EXPECT_STREQ(Dvar_GetStringByName("ui_a"), "abc");
  EXPECT_EQ(Menu_GetEditItem(), second);
  EXPECT_STREQ(Dvar_GetStringByName("ui_b"), "d");
}

TEST_F(MenuCommandsTest, AKeyHandlerThatPressesItsOwnKeyStops) {
  // Each press runs the handler, which presses the key again: the nesting is bounded.
  ItemKeyHandler handler{'k', 0, b.Scripts({"exec \"record press\" execkeypress 107"}), nullptr};
  // The 107 in the script is the character code of k, which is how the handler presses its own
  // key.
  Menu_Data(menu)->keyHandlers = &handler;
  Menu_HandleKey(ctx, menu, 'k', true);
  std::vector<std::string> ran = Flushed();
  // At least two lines prove that the nested press really ran. The upper bound leaves the exact
  // depth open.
  EXPECT_GE(ran.size(), 2u);
  EXPECT_LE(ran.size(), 16u);
}

TEST_F(MenuCommandsTest, TypeDataOfAnotherKindIsNotRead) {
  // A text item whose data kind claims a list: its 32-byte record is not read as a list's.
  itemDef* item = b.Item(menu, "odd", ITEM_TYPE_TEXT);
  // Now type says text and dataType says list, so neither reader may hand out the record.
  item->dataType = ITEM_TYPE_LISTBOX;
  b.EditField(item);
  EXPECT_EQ(Item_GetListBoxDef(item), nullptr);
  EXPECT_EQ(Item_GetEditFieldDef(item), nullptr);
  // The opposite mismatch: the type alone is not enough for the list reader when dataType names
  // another kind.
  item->type = ITEM_TYPE_LISTBOX;
  item->dataType = ITEM_TYPE_EDITFIELD;
  EXPECT_EQ(Item_GetListBoxDef(item), nullptr);
  // Without a list record the key is left unhandled, so typeData is never used as a list.
  EXPECT_FALSE(Item_HandleKey(ctx, item, kDownArrow, true));
}

TEST_F(MenuCommandsTest, ChoiceItemsStepTheirDvars) {
  Dvar_DefineString("ui_yes", "2", 0, "");
  itemDef* yesNo = b.Item(menu, "yesno", ITEM_TYPE_YESNO);
  yesNo->dvar = "ui_yes";
  yesNo->window.dynamicFlags[0] |= WINDOW_HAS_FOCUS;
  // The focus flag and the menu's cursor must name the same item for Menu_HandleKey to pass the
  // key on to it.
  Menu_Data(menu)->cursorItem[0] = Menu_ItemIndex(menu, yesNo);
  yesNo->action = b.Scripts({"exec \"record changed\""});
  Menu_HandleKey(ctx, menu, K_ENTER, true);
  // Any value other than 0 counts as yes, so the 2 turns to 0 and the next press gives 1. The
  // action script runs after each change.
  EXPECT_STREQ(Dvar_GetStringByName("ui_yes"), "0");
  Menu_HandleKey(ctx, menu, K_ENTER, true);
  EXPECT_STREQ(Dvar_GetStringByName("ui_yes"), "1");
  EXPECT_EQ(Flushed(), (std::vector<std::string>{"record changed", "record changed"}));
  // The focus is taken away by hand because the items that follow get their focus flag directly
  // too.
  yesNo->window.dynamicFlags[0] &= ~WINDOW_HAS_FOCUS;

  static const char* const kModes[] = {"low", "mid", "high", nullptr};
  Dvar_DefineEnum("ui_modes", kModes, 0, 0, "");
  Dvar_DefineString("ui_mode", "HIGH", 0, "");
  itemDef* choice = b.Item(menu, "choice", ITEM_TYPE_DVARENUM);
  choice->dvar = "ui_mode";
  // For this item type typeData is the name of the enum dvar that lists the choices, not an edit
  // record.
  choice->typeData = const_cast<char*>("ui_modes");
  choice->window.dynamicFlags[0] |= WINDOW_HAS_FOCUS;
  // The current value is matched by name without regard to case: HIGH is found as high, at index
  // 2.
  EXPECT_EQ(Item_DvarEnum_CurrentIndex(choice), 2);
  EXPECT_TRUE(Item_HandleKey(ctx, choice, kRightArrow, true));
  // A step stores the index as text, not the name. It also wraps around: right from 2 goes to 0,
  // and left from 0 goes back to 2.
  EXPECT_STREQ(Dvar_GetStringByName("ui_mode"), "0");
  EXPECT_TRUE(Item_HandleKey(ctx, choice, kLeftArrow, true));
  EXPECT_STREQ(Dvar_GetStringByName("ui_mode"), "2");

  Dvar_DefineFloat("ui_volume", 0.95f, 0.0f, 1.0f, 0, "");
  itemDef* slider = b.Item(menu, "slider", ITEM_TYPE_SLIDER);
  slider->dvar = "ui_volume";
  editFieldDef* range = b.EditField(slider);
  range->minVal = 0.0f;
  range->maxVal = 1.0f;
  range->stepVal = 0.1f;
  slider->window.dynamicFlags[0] |= WINDOW_HAS_FOCUS;
  // 0.95 plus the step of 0.1 would be 1.05, which is above maxVal.
  EXPECT_TRUE(Item_HandleKey(ctx, slider, kRightArrow, true));
  EXPECT_STREQ(Dvar_GetStringByName("ui_volume"), "1");  // kept within the range
  // A slider has no use for the up arrow and reports it as unhandled.
  EXPECT_FALSE(Item_HandleKey(ctx, slider, kUpArrow, true));
}

TEST_F(MenuCommandsTest, BindingCaptureBindsTheNextKey) {
  itemDef* bind = b.Item(menu, "bind", ITEM_TYPE_BIND);
  bind->dvar = "+melee";
  bind->window.dynamicFlags[0] |= WINDOW_HAS_FOCUS;
  int32_t attack = Key_GetBindableCommandIndex("+attack");
  int32_t melee = Key_GetBindableCommandIndex("+melee");
  // Both keys start on the same command, so the checks below show that a capture replaces the
  // command of the pressed key alone.
  Key_SetBinding(0, 'f', attack);
  Key_SetBinding(0, 'g', attack);
  // Enter only starts the capture. The next key sent to the menu is taken as the key to bind, and
  // that ends it.
  EXPECT_TRUE(Item_HandleKey(ctx, bind, K_ENTER, true));
  EXPECT_EQ(Menu_GetBindItem(), bind);
  Menu_HandleKey(ctx, menu, 'f', true);
  EXPECT_EQ(Menu_GetBindItem(), nullptr);
  EXPECT_EQ(Key_GetBinding(0, 'f'), melee);
  EXPECT_EQ(Key_GetBinding(0, 'g'), attack);  // the other key keeps its command
  // Bindings are not part of what TearDown resets, so they are cleared here.
  Key_ClearAllBindings();
}

TEST_F(MenuCommandsTest, KeysMoveTheCursorAndRunKeyHandlers) {
  // The two items become a type that can take the focus, and self is excluded by its static flag,
  // so the cursor can move only between b1 and b2.
  b1->type = ITEM_TYPE_YESNO;
  b2->type = ITEM_TYPE_YESNO;
  self->window.staticFlags = WINDOW_STATIC_NO_FOCUS;
  // -1 means that no item is under the cursor yet. From there one press down ends on b2, and one
  // press up goes back to b1.
  Menu_Data(menu)->cursorItem[0] = -1;
  Menu_HandleKey(ctx, menu, kDownArrow, true);  // the first press finds the first item
  EXPECT_EQ(UI_GetFocusedItem(), b2);
  Menu_HandleKey(ctx, menu, kUpArrow, true);
  EXPECT_EQ(UI_GetFocusedItem(), b1);

  ItemKeyHandler handler{'x', 0, b.Scripts({"exec \"record key x\""}), nullptr};
  self->keyHandlers = &handler;  // an item that never takes the focus still has its keys
  Menu_HandleKey(ctx, menu, 'x', true);
  Menu_Data(menu)->onEscape = b.Scripts({"exec \"record escape\""});
  Menu_HandleKey(ctx, menu, K_ESCAPE, true);
  // Both scripts only queued their commands, so one flush returns them in the order of the key
  // presses.
  EXPECT_EQ(Flushed(), (std::vector<std::string>{"record key x", "record escape"}));
}

}  // namespace
