// The menu runtime over menus made with the builder: handler order, local variables,
// visibility and enabling, focus and cursor movement, closing, activating and matching.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cmd.h"
#include <cstring>
#include "ui/client/cl_state.h"
#include "ui/client/key_bindings.h"
#include "menu_builder.h"
#include "script/scr_string.h"
#include "ui_fixture.h"
#include "ui/playlists/arenas.h"
#include "ui/ui_db_services.h"
#include "ui/ui_localization.h"

namespace {

// Builds menus in memory, runs their handlers or calls the runtime directly, and checks the
// open-menu stack, focus, dvars, key catchers and the order in which scripts ran. Scripts report
// through exec "record ...", which goes into the command buffer; Flush executes the buffer and
// RecordCommand adds a line to g_ran, so a test has to flush before it reads g_ran. The UI context
// and g_ran are shared by the tests, which is why the fixture clears them around each one. The
// later fixtures build on the first and add the front end and a set of maps.
std::vector<std::string> g_ran;
// Linking hands over the address of this record, so it has static storage and outlives the fixture
// objects.
CmdRecord g_recordCommand;

void RecordCommand() {
  std::string line;
  // Starts at 1 to leave out the command name and joins the rest with single spaces: "record leave
  // a" is kept as "leave a".
  for (int32_t i = 1; i < Cmd_Argc(); ++i) line += (i > 1 ? " " : "") + std::string(Cmd_Argv(i));
  g_ran.push_back(line);
}

class MenuRuntimeTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // Local variables hold their names as script strings, so the string table is set up before a
    // test creates one.
    ScrStr_InitTable();
    Loc_RegisterDvars();
    UI_ClearMenus();
    ctx = UI_GetContext();
    Menu_ClearLocalVars(&ctx->localVars);
    g_ran.clear();
    Cmd_LinkCommand("record", RecordCommand, &g_recordCommand);
  }
  void TearDown() override {
    Menu_ClearLocalVars(&ctx->localVars);
    UI_ClearMenus();
    // Tests that start the menu system leave it stopped for the next one.
    UI_Shutdown();
    UiFixture::TearDown();
  }
  // Runs what the menus appended to the command buffer.
  void Flush() { Cmd_ExecuteBuffer(0, 0); }

  UiContext* ctx = nullptr;
  MenuBuilder b;
};

TEST_F(MenuRuntimeTest, HandlersRunInOrderWithElseBranches) {
  menuDef* menu = b.Menu("m");
  ExprAsm no;
  no.Int(0);
  ExprAsm yes;
  yes.Int(1);
  // Type 2 is an else branch. The first condition is 0, so then1 is skipped; the plain script runs
  // and does not disturb that result; else1 runs and uses it up, which leaves else2 out. The
  // second condition is 1, so then2 runs and else3 does not.
  MenuEventHandlerSet* set = b.Set({
      b.Conditional(b.Scripts({"exec \"record then1\""}), no.Build()),
      b.Handler(0, const_cast<char*>(b.Keep("exec \"record script\""))),
      b.Handler(2, b.Scripts({"exec \"record else1\""})),
      b.Handler(2, b.Scripts({"exec \"record else2\""})),
      b.Conditional(b.Scripts({"exec \"record then2\""}), yes.Build()),
      b.Handler(2, b.Scripts({"exec \"record else3\""})),
  });
  Menu_RunMenuHandlers(ctx, menu, set);
  Flush();
  EXPECT_EQ(g_ran, (std::vector<std::string>{"script", "else1", "then2"}));
}

TEST_F(MenuRuntimeTest, SetLocalVarHandlersAndAScriptLineEnd) {
  menuDef* menu = b.Menu("m");
  ExprAsm value;
  value.Flt(2.5f);
  SetLocalVarData asFloat{"speed", value.Build()};
  SetLocalVarData asInt{"count", value.Build()};
  // Type 5 stores the value as a float and type 4 as an int, so the same 2.5 gives speed 2.5 and
  // count 2. Type 0 takes script text, here with a line end in the middle.
  MenuEventHandlerSet* set = b.Set({b.Handler(5, &asFloat), b.Handler(4, &asInt),
                                    b.Handler(0, const_cast<char*>(b.Keep("setLocalVarString name hello\nexec \"record no\"")))});
  Menu_RunMenuHandlers(ctx, menu, set);
  Flush();
  EXPECT_FLOAT_EQ(Menu_LocalVarGetFloat(Menu_FindLocalVar(&ctx->localVars, "speed")), 2.5f);
  EXPECT_EQ(Menu_LocalVarGetInt(Menu_FindLocalVar(&ctx->localVars, "count")), 2);
  EXPECT_STREQ(Menu_LocalVarGetString(Menu_FindLocalVar(&ctx->localVars, "name")), "hello");
  EXPECT_TRUE(g_ran.empty());  // the text after the line end is not run

  // No handler has type 9, so running the set raises a drop error, whose text DropMessage returns.
  MenuEventHandlerSet* bad = b.Set({b.Handler(9, nullptr)});
  std::string message = DropMessage([&] { Menu_RunMenuHandlers(ctx, menu, bad); });
  EXPECT_EQ(message, "Unexpected event handler type 9");
}

TEST_F(MenuRuntimeTest, LocalVariablesConvertAndAFullTableReusesTheHomeSlot) {
  MenuLocalVarTable* table = &ctx->localVars;
  MenuLocalVar* v = Menu_FindOrCreateLocalVar(table, "v");
  // Read as an int, a string gives its leading digits, here 7 from "7x".
  Menu_LocalVarSetString(v, "7x");
  EXPECT_EQ(Menu_LocalVarGetInt(v), 7);
  EXPECT_TRUE(Menu_LocalVarGetBool(v));
  // The float replaces the string, and reading it as text formats the number.
  Menu_LocalVarSetFloat(v, 0.25f);
  EXPECT_STREQ(Menu_LocalVarGetString(v), "0.25");
  EXPECT_EQ(Menu_FindLocalVar(table, "V"), nullptr);  // names compare exactly

  // Together with v these names fill every slot. Reading them all back afterwards shows that names
  // sharing a home slot did not overwrite one another.
  for (int32_t i = 0; i < UI_LOCAL_VAR_SLOTS - 1; ++i) {
    Menu_LocalVarSetInt(Menu_FindOrCreateLocalVar(table, ("n" + std::to_string(i)).c_str()), i);
  }
  for (int32_t i = 0; i < UI_LOCAL_VAR_SLOTS - 1; ++i) {
    ASSERT_EQ(Menu_LocalVarGetInt(Menu_FindLocalVar(table, ("n" + std::to_string(i)).c_str())), i);
  }
  const char* extra = "extra";
  uint32_t home = Menu_LocalVarHomeSlot(extra);
  // The name has to be read before the new variable is created, because creation takes over this
  // slot and its old name is lost.
  std::string displaced = ScrStr_ToText(table->vars[home].name);
  MenuLocalVar* created = Menu_FindOrCreateLocalVar(table, extra);
  EXPECT_EQ(created, &table->vars[home]);
  // The reused slot starts again from 0, and the variable that lived there can no longer be found.
  EXPECT_EQ(Menu_LocalVarGetInt(created), 0);
  EXPECT_EQ(Menu_FindLocalVar(table, displaced.c_str()), nullptr);
}

TEST_F(MenuRuntimeTest, VisibilityAndEnableFollowTheDvarTests) {
  Dvar_DefineString("ui_mode", "b", 0, "");
  menuDef* menu = b.Menu("m");
  itemDef* item = b.Item(menu, "i");
  item->dvarTest = "ui_mode";
  // The list is split at the semicolon and compared ignoring case, so "B" matches the dvar's "b".
  // The dvar test therefore succeeds in every row, and the flag alone decides the outcome: a match
  // with the hide flag hides the item, and a match with the disable flag leaves it visible but
  // unable to take focus.
  item->enableDvar = "a ; B";
  struct Row {
    uint8_t flags;
    bool visible;
    bool canFocus;
    bool disabled;
  };
  const Row rows[] = {
      {ITEM_DVAR_SHOW, true, true, false},
      {ITEM_DVAR_HIDE, false, false, false},
      {ITEM_DVAR_ENABLE, true, true, false},
      {ITEM_DVAR_DISABLE, true, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.flags);
    item->dvarFlags = row.flags;
    EXPECT_EQ(Item_IsVisible(0, item), row.visible);
    EXPECT_EQ(Item_CanFocus(0, item), row.canFocus);
    EXPECT_EQ(Item_IsDisabled(0, item), row.disabled);
  }
  // With no dvar flags left, the constant 0 expression is what hides the item.
  item->dvarFlags = 0;
  ExprAsm hidden;
  hidden.Int(0);
  item->visibleExp = hidden.Build();
  EXPECT_FALSE(Item_IsVisible(0, item));
  item->visibleExp = nullptr;
  // The expression is gone again, so it is the static flag that refuses the focus.
  item->window.staticFlags = WINDOW_STATIC_NO_FOCUS;
  EXPECT_FALSE(Item_CanFocus(0, item));
}

TEST_F(MenuRuntimeTest, CursorMovesPastUnfocusableItemsAndWraps) {
  menuDef* menu = b.Menu("m");
  itemDef* a = b.Item(menu, "a", ITEM_TYPE_YESNO);
  itemDef* hidden = b.Item(menu, "hidden", ITEM_TYPE_YESNO);
  itemDef* c = b.Item(menu, "c", ITEM_TYPE_YESNO);
  // Without its dynamic flags this item cannot take the focus, so moves in either direction go
  // between indices 0 and 2.
  hidden->window.dynamicFlags[0] = 0;
  c->onFocus = b.Scripts({"exec \"record focus c\""});
  a->leaveFocus = b.Scripts({"exec \"record leave a\""});
  MenuData* data = Menu_Data(menu);
  data->cursorItem[0] = 0;
  // The cursor and the focus flag are set by hand so that the first move has an item to leave; its
  // leaveFocus script must run before the onFocus script of c.
  a->window.dynamicFlags[0] |= WINDOW_HAS_FOCUS;

  EXPECT_EQ(Menu_SetNextCursorItem(ctx, menu), c);
  EXPECT_EQ(data->cursorItem[0], 2);
  Flush();
  EXPECT_EQ(g_ran, (std::vector<std::string>{"leave a", "focus c"}));
  EXPECT_EQ(Menu_SetNextCursorItem(ctx, menu), a);  // wraps past the end
  EXPECT_EQ(Menu_SetPrevCursorItem(ctx, menu), c);  // wraps below 0

  // Now no item can take the focus: the search has to end after going round, return null and leave
  // the cursor at -1.
  for (itemDef* item : {a, c}) item->window.dynamicFlags[0] = 0;
  data->cursorItem[0] = -1;
  EXPECT_EQ(Menu_SetNextCursorItem(ctx, menu), nullptr);
  EXPECT_EQ(data->cursorItem[0], -1);
}

TEST_F(MenuRuntimeTest, StarPatternsMatchCaseSensitivePrefixesOfNamesAndGroups) {
  menuDef* menu = b.Menu("m");
  b.Item(menu, "button1");
  b.Item(menu, "buttonOK");
  b.Item(menu, "Button2");
  itemDef* grouped = b.Item(menu, "other");
  grouped->window.group = "buttons_extra";
  // The three are button1, buttonOK and the item whose group is buttons_extra. Button2 is left out
  // for its capital B, so index 2, counted from 0, is the grouped item.
  EXPECT_EQ(Menu_CountMatchingItems(menu, nullptr, "button*"), 3);
  EXPECT_EQ(Menu_GetMatchingItem(nullptr, menu, 2, "button*"), grouped);
  EXPECT_EQ(Menu_CountMatchingItems(menu, nullptr, "BUTTON1"), 1);  // plain names ignore case
  // "self" stands for the item passed in and is not looked up as a name.
  EXPECT_EQ(Menu_GetMatchingItem(grouped, menu, 0, "self"), grouped);
}

TEST_F(MenuRuntimeTest, ClosingRunsHandlersAndActivatesTheNewTop) {
  menuDef* below = b.Menu("below");
  menuDef* top = b.Menu("top");
  UI_AddMenu(below);
  UI_AddMenu(top);
  Menu_Data(below)->onRefocus = b.Scripts({"exec \"record refocus below\""});
  Menu_Data(top)->onCloseRequest = b.Scripts({"exec \"record close requested\""});
  Menu_Data(top)->onClose = b.Scripts({"exec \"record closed top\""});
  // The menu opened last is on top and holds the focus, so closing it hands the focus back to
  // below and runs that menu's onRefocus.
  UI_OpenMenu(ctx, below);
  UI_OpenMenu(ctx, top);
  EXPECT_EQ(Menus_GetFocusedMenu(ctx), top);
  EXPECT_TRUE(UI_IsMenuOpenByName(0, "TOP"));

  // No transition runs, so the close happens at once.
  Menus_Close(ctx, top);
  Flush();
  EXPECT_EQ(g_ran, (std::vector<std::string>{"close requested", "closed top", "refocus below"}));
  EXPECT_FALSE(Menus_IsOpen(ctx, top));
  EXPECT_EQ(Menus_GetFocusedMenu(ctx), below);
  EXPECT_STREQ(UI_GetTopMenuName(), "below");

  // A transition still running keeps the menu until it ends.
  UI_OpenMenu(ctx, top);
  Menu_Data(top)->onCloseRequest = b.Scripts({"lerp alpha from 1 to 0 over 2"});
  Menus_Close(ctx, top);
  EXPECT_TRUE(Menus_IsOpen(ctx, top));
  // The lerp started by the close request marks its own transition to finish the close later.
  // Menus_CloseNow does not wait for it.
  EXPECT_EQ(Menu_Data(top)->transitions[0][MENU_TRANSITION_ALPHA].closeWhenDone, 1);
  Menus_CloseNow(ctx, top);
  EXPECT_FALSE(Menus_IsOpen(ctx, top));
  UI_CloseMenuByName(0, "below");
  EXPECT_EQ(ctx->openMenuCount, 0);
}

TEST_F(MenuRuntimeTest, CloseDownToMainAndRemoveClosing) {
  menuDef* main = b.Menu("main");
  menuDef* a = b.Menu("a");
  UI_AddMenu(a);
  UI_AddMenu(main);
  // The stack is filled by hand, with a under main. Closing down to main has to take out the lower
  // entry and move main from index 1 to index 0.
  ctx->menuStack[0] = a;
  ctx->menuStack[1] = main;
  ctx->openMenuCount = 2;
  Menus_CloseDownToMain(ctx);
  EXPECT_EQ(ctx->openMenuCount, 1);
  EXPECT_EQ(ctx->menuStack[0], main);

  // A menu marked as closing is taken off the stack and loses its visible flag along with the
  // closing flag.
  Menu_Window(main)->dynamicFlags[0] = WINDOW_VISIBLE | WINDOW_CLOSING;
  UI_RemoveClosingMenus();
  EXPECT_EQ(ctx->openMenuCount, 0);
  EXPECT_EQ(Menu_Window(main)->dynamicFlags[0], 0u);
}

TEST_F(MenuRuntimeTest, FrontEndAnswersWithoutMenus) {
  // SetUp cleared the menus, so the queries answer false, 0 or null, and the key event at the end
  // has no menu to go to.
  EXPECT_FALSE(UI_SetActiveMenu(0, 1));
  EXPECT_FALSE(UI_IsMenuOpenByName(0, "main"));
  EXPECT_EQ(UI_OpenMenuByName(0, "main"), 0);
  EXPECT_EQ(UI_GetTopMenuName(), nullptr);
  EXPECT_EQ(UI_GetFocusedItem(), nullptr);
  UI_KeyEvent(0, 13, true);
}

TEST_F(MenuRuntimeTest, ConnectionStatesFormatTheirTexts) {
  // &&1 is the place of the first argument, which is filled with the 2 from the state below. State
  // 10 has no text and gives null.
  AddLocalize("EXE_AWAITINGCHALLENGE", "Awaiting challenge... &&1");
  UiConnectionState state{4, 2, "1.2.3.4"};
  EXPECT_STREQ(UI_FormatConnectionState(&state), "Awaiting challenge... 2");
  state.state = 10;
  EXPECT_EQ(UI_FormatConnectionState(&state), nullptr);
}

TEST_F(MenuRuntimeTest, FontStylesPickTheirSlots) {
  UI_Init();
  EXPECT_EQ(UI_GetFontSlotForStyle(ctx, 6, 1.0f), 6);
  EXPECT_EQ(UI_GetFontSlotForStyle(ctx, 2, 1.0f), 0);
  // Style 0 chooses by scale: 0.9 gives slot 5, 0.35 slot 0 and 0.2 slot 4. Styles 6 and 2, at
  // scale 1, give slots 6 and 0.
  EXPECT_EQ(UI_GetFontSlotForStyle(ctx, 0, 0.9f), 5);
  EXPECT_EQ(UI_GetFontSlotForStyle(ctx, 0, 0.35f), 0);
  EXPECT_EQ(UI_GetFontSlotForStyle(ctx, 0, 0.2f), 4);
  // Empty text comes back empty even with a null font.
  EXPECT_STREQ(UI_TruncateToWidth("", nullptr, 1.0f, 10), "");
}

}  // namespace

namespace {

// Adds nothing to its base; it groups the front-end tests under their own name and is the base of
// the map feeder fixture.
class MenuFrontEndTest : public MenuRuntimeTest {};

TEST_F(MenuFrontEndTest, ActiveMenuKindsWithMenusLoaded) {
  menuDef* a = b.Menu("a");
  UI_AddMenu(a);
  UI_OpenMenu(ctx, a);
  Key_SetCatchers(KEYCATCH_MENU);
  // Kind 0 closes the open menus and gives up the menu key catcher.
  EXPECT_TRUE(UI_SetActiveMenu(0, 0));
  EXPECT_EQ(ctx->openMenuCount, 0);
  EXPECT_FALSE(Key_HasCatcher(KEYCATCH_MENU));
  EXPECT_EQ(UI_GetActiveMenu(), 0);
  EXPECT_TRUE(UI_SetActiveMenu(0, 9));
  // Kind 4 answers false here and still becomes the active kind, so the return value does not tell
  // whether the kind changed.
  EXPECT_FALSE(UI_SetActiveMenu(0, 4));
  EXPECT_EQ(UI_GetActiveMenu(), 4);
  EXPECT_TRUE(UI_SetActiveMenu(0, 3));
  EXPECT_TRUE(Key_HasCatcher(KEYCATCH_MENU));
  Key_RemoveCatchers(~KEYCATCH_MENU);
}

TEST_F(MenuFrontEndTest, KeyEventsGoToTheFocusedMenuWhileTheMenusHoldTheKeys) {
  menuDef* a = b.Menu("a");
  UI_AddMenu(a);
  UI_OpenMenu(ctx, a);
  Menu_Data(a)->onEscape = b.Scripts({"exec \"record escape\""});
  Key_SetCatchers(KEYCATCH_MENU);
  UI_KeyEvent(0, K_ESCAPE, true);
  Flush();
  EXPECT_EQ(g_ran, (std::vector<std::string>{"escape"}));
  // Every menu was closed first, so no menu holds the focus now: the catcher goes.
  EXPECT_FALSE(Key_HasCatcher(KEYCATCH_MENU));
}

// Key releases reach the menus through the key events once the menu system has started.
TEST_F(MenuFrontEndTest, KeyReleasesReachStartedMenusThatHoldTheKeys) {
  menuDef* a = b.Menu("a");
  UI_AddMenu(a);
  UI_OpenMenu(ctx, a);
  Key_SetCatchers(KEYCATCH_MENU);
  Key_Event(0, 0, 'x', true, 100);
  Key_Event(0, 0, 'x', false, 110);
  EXPECT_TRUE(Menus_IsOpen(ctx, a)) << "menus that have not started take no keys";

  UI_Init();
  Key_Event(0, 0, 'x', true, 200);
  EXPECT_TRUE(Menus_IsOpen(ctx, a)) << "presses do not go to the menus this way";
  // This release is what closes the menu: the check just above shows that neither UI_Init nor the
  // press did.
  Key_Event(0, 0, 'x', false, 210);
  EXPECT_FALSE(Menus_IsOpen(ctx, a));
  EXPECT_FALSE(Key_HasCatcher(KEYCATCH_MENU));
  Key_SetCatchers(0);
}

TEST_F(MenuFrontEndTest, UiScriptWordsActOnMenusAndCommands) {
  Dvar_DefineString("ui_state", "ready", 0, "");
  menuDef* a = b.Menu("a");
  menuDef* other = b.Menu("other");
  itemDef* scroller = b.Item(other, "scroller", ITEM_TYPE_TEXT_SCROLL);
  // The start time begins at 0, so the 1234 checked below must have come from ctx->realTime.
  textScrollDef scroll{0};
  scroller->typeData = &scroll;
  UI_AddMenu(a);
  UI_AddMenu(other);
  UI_OpenMenu(ctx, a);
  itemDef* self = b.Item(a, "self");
  ctx->realTime = 1234;
  Item_RunScript(ctx, self, "uiscript closeMenuOnDvarNot ui_state READY a");
  EXPECT_TRUE(Menus_IsOpen(ctx, a));  // equal ignoring case: the Not form leaves it
  Item_RunScript(ctx, self, "uiscript closeMenuOnDvar ui_state READY a");
  EXPECT_FALSE(Menus_IsOpen(ctx, a));
  // Two uiscript commands follow each other without a semicolon, so resetvscroll must take exactly
  // one name. The item is found ignoring case in a menu that was added but not opened. Leave then
  // queues a disconnect and sets the menu key catcher.
  Item_RunScript(ctx, self, "uiscript resetvscroll SCROLLER uiscript Leave");
  EXPECT_EQ(scroll.startTime, 1234);
  EXPECT_TRUE(Key_HasCatcher(KEYCATCH_MENU));
  Key_RemoveCatchers(~KEYCATCH_MENU);
  EXPECT_EQ(Cmd_GetBufferLength(0), static_cast<int32_t>(std::strlen("disconnect\n")));
  // The buffer is emptied and not flushed, so the queued disconnect does not run in this test or a
  // later one.
  Cmd_ResetBuffer();
}

TEST_F(MenuFrontEndTest, FocusedItemAndItemQueriesByName) {
  menuDef* a = b.Menu("a");
  itemDef* first = b.Item(a, "first", ITEM_TYPE_YESNO);
  itemDef* second = b.Item(a, "second", ITEM_TYPE_YESNO);
  // The fraction shows how function 156 converts the position: it is cut to 12, where rounding
  // would give 13.
  second->window.rect[0] = 12.9f;
  UI_AddMenu(a);
  UI_OpenMenu(ctx, a);
  Item_SetFocus(ctx, second, 0, 0);
  EXPECT_EQ(UI_GetFocusedItem(), second);
  EXPECT_EQ(UI_FindItemInMenus("FIRST"), first);
  ExprAsm name;
  name.Op(151).Op(OP_RIGHTPAREN);
  EXPECT_STREQ(Expr_EvaluateString(0, name.Build()), "second");
  ExprAsm x;
  x.Op(156).Str("second").Op(OP_RIGHTPAREN);
  EXPECT_EQ(Expr_EvaluateInt(0, x.Build()), 12);
  ExprAsm top;
  // The upper-case name shows that this function compares menu names ignoring case.
  top.Op(273).Str("A").Op(OP_RIGHTPAREN);
  EXPECT_EQ(Expr_EvaluateInt(0, top.Build()), 1);
  ExprAsm open;
  open.Op(57).Str("a").Op(OP_RIGHTPAREN);
  EXPECT_EQ(Expr_EvaluateInt(0, open.Build()), 1);
  ExprAsm canFocus;
  canFocus.Op(332).Str("a").Op(OP_COMMA).Str("first").Op(OP_RIGHTPAREN);
  EXPECT_EQ(Expr_EvaluateInt(0, canFocus.Build()), 1);
}

}  // namespace

namespace {

TEST_F(MenuFrontEndTest, ClearingTheErrorDropsTheMenuKeysOnlyWhileConnected) {
  Dvar_DefineString("com_errorMessage", "bad", 0, "");
  Dvar_DefineBool("com_isNotice", true, 0, "");
  Dvar_DefineBool("com_errorRemoveKeyCatcher", true, 0, "");
  struct Row {
    int32_t state;
    bool catcherKept;
  };
  // com_errorRemoveKeyCatcher is set before both rows, so the connection state makes the
  // difference: 0 keeps the catcher and 5 drops it.
  for (Row row : {Row{0, true}, Row{5, false}}) {
    SCOPED_TRACE(row.state);
    CL_SetConnectionState(row.state);
    Key_SetCatchers(KEYCATCH_MENU);
    EXPECT_EQ(UI_ClearError(0), 0);
    EXPECT_STREQ(Dvar_GetStringByName("com_errorMessage"), "");
    EXPECT_FALSE(Dvar_GetBoolByName("com_isNotice"));
    EXPECT_EQ(Key_HasCatcher(KEYCATCH_MENU), row.catcherKept);
  }
  // The connection state lives outside the fixture, so it is put back for the tests that follow.
  CL_SetConnectionState(0);
  Key_RemoveCatchers(~KEYCATCH_MENU);
}

}  // namespace

namespace {

// The arena-file feeder lists every map, sorted by translated name; the menus' map list holds
// only the base maps.
class MapFeederTest : public MenuFrontEndTest {
 protected:
  void SetUp() override {
    MenuFrontEndTest::SetUp();
    UI_Init();
    Dvar_DefineString("ui_mapname", "", 0, "");
    // The file order differs from the name order, so a test can tell them apart. The mappack value
    // 1 keeps mp_alpha out of the base list, which gives 3 maps but 2 list entries.
    AddRawFile("mp/basemaps.arena",
               "{ map mp_zulu longname Zulu mappack 0 }\n"
               "{ map mp_alpha longname Alpha mappack 1 }\n"
               "{ map mp_mike longname Mike mappack 0 }\n");
    // Marking the arenas dirty makes the next query build the lists from this file instead of
    // using ones left from before.
    UI_MarkArenasDirty();
  }
  void TearDown() override {
    // The lists outlive the database the test filled.
    UI_MarkArenasDirty();
    MenuFrontEndTest::TearDown();
  }
};

TEST_F(MapFeederTest, ActivatingAMapTakesItFromTheSortedOrder) {
  ASSERT_EQ(UI_GetMapCount(), 3);
  ASSERT_EQ(UI_GetMapListCount(), 2);
  struct Row {
    int32_t position;
    const char* map;
  };
  for (Row row : {Row{0, "mp_alpha"}, Row{1, "mp_mike"}, Row{2, "mp_zulu"}}) {
    SCOPED_TRACE(row.position);
    // 3.0f selects the map feeder. The position counts in sorted order: 1 gives mp_mike, although
    // that map is third in the file.
    EXPECT_EQ(UI_FeederItemActivated(0, 3.0f, row.position), 0);
    EXPECT_STREQ(Dvar_GetStringByName("ui_mapname"), row.map);
  }
  UI_FeederItemActivated(0, 3.0f, 3);  // beyond the maps: nothing changes
  EXPECT_STREQ(Dvar_GetStringByName("ui_mapname"), "mp_zulu");
}

TEST_F(MapFeederTest, TheCurrentMapIsAnyIndexOfTheMapList) {
  struct Row {
    int32_t index;
    int32_t current;
  };
  // With three maps loaded, 1 and 2 are kept, while 3 and -1 lie outside them and give 0.
  for (Row row : {Row{2, 2}, Row{1, 1}, Row{3, 0}, Row{-1, 0}}) {
    SCOPED_TRACE(row.index);
    UI_FeederSelection(0, 3.0f, row.index);
    EXPECT_EQ(Dvar_GetIntByName("ui_currentMap"), row.current);
    EXPECT_EQ(Dvar_GetIntByName("ui_currentNetMap"), row.current);
  }
  menuDef* menu = b.Menu("maps");
  itemDef* list = b.Item(menu, "list");
  list->feeder = 3.0f;
  UI_AddMenu(menu);
  // The sync goes the other way: the dvar's value is copied to the cursor of the list with feeder
  // 3.
  Dvar_SetIntByName("ui_currentMap", 2);
  UI_FeederSyncSelection(0, list);
  EXPECT_EQ(list->cursorPos[0], 2);
}

}  // namespace
