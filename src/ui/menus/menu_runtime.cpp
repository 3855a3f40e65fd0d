// The menu and item runtime: event handlers and scripts, visibility and enabling, focus and
// cursor movement, closing and activating menus, feeder selection and wrapped text height.
#include <cmath>
#include <cstring>

#include "core/dvar.h"
#include "core/error.h"
#include "core/parse.h"
#include "core/strings.h"
#include "core/threads.h"
#include "renderer/backend/r_services.h"
#include "renderer/backend/r_text.h"
#include "ui/client/key_bindings.h"
#include "ui/menus/menus.h"
#include "ui/ui_localization.h"

namespace {

// Scripts can run handlers that run scripts (execkeypress); a menu that loops that way stops
// at this depth instead of exhausting the stack.
constexpr int32_t kMaxScriptNesting = 8;
// One count for the whole program, raised by Item_RunScript, so nesting through different items
// and menus adds up.
int32_t s_scriptNesting;

bool s_hideInGameState;
bool s_countdownRunning;

// One blank item per nesting level, so a nested run does not wipe the item an outer handler still
// uses. Menu_RunMenuHandlers takes indexes 0 to 8; index 9 is left for a direct Menu_BlankItem
// call at the deepest level.
itemDef s_blankItems[kMaxScriptNesting + 2];
int32_t s_blankDepth;

uint32_t& Flags(windowDef* window, int32_t lc) { return window->dynamicFlags[lc]; }

// Focus goes together with visibility, so a window hidden here does not come back focused when it
// is shown again.
void ClearVisible(windowDef* window, int32_t lc) { window->dynamicFlags[lc] &= ~(WINDOW_VISIBLE | WINDOW_HAS_FOCUS); }

bool VisibleAndFocused(const windowDef* window, int32_t lc) {
  return (window->dynamicFlags[lc] & (WINDOW_VISIBLE | WINDOW_HAS_FOCUS)) == (WINDOW_VISIBLE | WINDOW_HAS_FOCUS);
}

// Ends the parse session on each return path. Space delimiting is set after the session begins, so
// it applies to that session.
struct ParseSessionGuard {
  ParseSessionGuard() {
    Com_BeginParseSession("menu script");
    Com_SetParseSpaceDelimited(true);
  }
  ~ParseSessionGuard() { Com_EndParseSession(); }
};

struct NestingGuard {
  explicit NestingGuard(int32_t* depth) : depth_(depth) { ++*depth_; }
  ~NestingGuard() { --*depth_; }
  int32_t* depth_;
};

// Null for an unknown word, which Item_RunScript then passes over.
const MenuCommand* FindCommand(const char* name) {
  for (const MenuCommand& command : g_menuCommands) {
    if (I_CompareNoCase(command.name, name) == 0) return &command;
  }
  return nullptr;
}

void SetLocalVarFromExpression(UiContext* ctx, uint8_t kind, const SetLocalVarData* data) {
  if (!data || !data->name) return;
  // The variable is created before its expression runs, so a name used for the first time already
  // exists as integer 0 during the evaluation.
  MenuLocalVar* var = Menu_FindOrCreateLocalVar(&ctx->localVars, data->name);
  if (!var) return;
  int32_t lc = ctx->localClientNum;
  // Menu_RunEventHandlers passes kinds 3 to 6 only, so the default branch is kind 6, the string.
  // Kind 3 is stored as integer 0 or 1.
  switch (kind) {
    case 3:
      Menu_LocalVarSetBool(var, Expr_EvaluateBool(lc, data->expression));
      break;
    case 4:
      Menu_LocalVarSetInt(var, Expr_EvaluateInt(lc, data->expression));
      break;
    case 5:
      Menu_LocalVarSetFloat(var, Expr_EvaluateFloat(lc, data->expression));
      break;
    default:
      Menu_LocalVarSetString(var, Expr_EvaluateString(lc, data->expression));
      break;
  }
}

bool ItemVisibleByExpression(int32_t lc, itemDef* item) {
  return !item->visibleExp || Expr_EvaluateBool(lc, item->visibleExp);
}

// Gives the item the focus (no checks): the menu's focus is cleared, focus handlers run for
// items other than text, and the cursor follows unless the item is a text entry.
void TakeFocus(UiContext* ctx, itemDef* item) {
  int32_t lc = ctx->localClientNum;
  menuDef* menu = item->parent;
  // Clearing first runs the old item's leaveFocus handlers before the new item carries the flag.
  if (menu) Menu_ClearFocus(ctx, menu);
  // Set before the onFocus handlers run, so they find this item already focused.
  Flags(&item->window, lc) |= WINDOW_HAS_FOCUS;
  if (item->type != ITEM_TYPE_TEXT) Menu_RunEventHandlers(ctx, item, item->onFocus);
  if (menu && !Item_IsTextEntry(item)) Menu_Data(menu)->cursorItem[lc] = Menu_ItemIndex(menu, item);
}

// Moves the cursor to the next item that can take the focus, wrapping at the ends. With 5 items
// and the cursor on 3, stepping forward tries 4, 0, 1 and 2, then returns item 3. From -1 it makes
// one pass without wrapping. The cursor must hold -1 or a valid index, because arriving back at
// start is what ends a wrapping walk.
itemDef* StepCursor(UiContext* ctx, menuDef* menu, int32_t direction) {
  int32_t lc = ctx->localClientNum;
  MenuData* data = Menu_Data(menu);
  if (!data || menu->itemCount <= 0) return nullptr;
  int32_t start = data->cursorItem[lc];
  int32_t index = start;
  // One past the end, so that the first step back lands on the last item.
  if (direction < 0 && start == -1) index = menu->itemCount;
  for (;;) {
    index += direction;
    if (index >= menu->itemCount) {
      if (start == -1) break;
      index = 0;
    } else if (index < 0) {
      if (start == -1) break;
      index = menu->itemCount - 1;
    }
    // Written before TakeFocus, which leaves the cursor alone for text entries; without this line
    // stepping onto one would not move the cursor.
    data->cursorItem[lc] = index;
    // Full circle: the starting item is returned without a focus check and without running its
    // handlers.
    if (index == start) return Menu_Item(menu, start);
    itemDef* item = Menu_Item(menu, index);
    if (!item || !Item_CanFocus(lc, item)) continue;
    // An item that already has the focus does not get its onFocus handlers again.
    if (!(VisibleAndFocused(&item->window, lc) && Item_IsVisible(lc, item))) TakeFocus(ctx, item);
    return item;
  }
  // Reached only when the walk began at -1 and found nothing, so the cursor goes back to -1.
  data->cursorItem[lc] = start;
  return nullptr;
}

// The name or the group may match. A prefix comparison respects case while a full one ignores it:
// "btn*" matches "btn_ok" but not "Btn_ok". A prefix length of 0, from "*", matches an item that
// has a name or a group.
bool MatchesName(const itemDef* item, const char* name, bool prefix, size_t prefixLength) {
  const char* itemName = item->window.name;
  const char* group = item->window.group;
  if (prefix) {
    return (itemName && std::strncmp(itemName, name, prefixLength) == 0) ||
           (group && std::strncmp(group, name, prefixLength) == 0);
  }
  return (itemName && I_CompareNoCase(itemName, name) == 0) || (group && I_CompareNoCase(group, name) == 0);
}

// Leaves the close to the transition that ends last. At time 1000, with transitions ending at 1200
// and 1500, the second gets closeWhenDone. Those already over are ignored, and if none is still
// running the menu closes at once.
void StartTransitionsForClose(UiContext* ctx, menuDef* menu, MenuData* data) {
  int32_t lc = ctx->localClientNum;
  MenuTransition* latest = nullptr;
  float latestEnd = 0.0f;
  for (MenuTransition& transition : data->transitions[lc]) {
    if (!transition.active) continue;
    float end = static_cast<float>(transition.startTime) + transition.duration * 1000.0f;
    if (end > static_cast<float>(ctx->realTime) && (!latest || end > latestEnd)) {
      latest = &transition;
      latestEnd = end;
    }
  }
  if (latest) {
    latest->closeWhenDone = 1;
  } else {
    Menus_CloseNow(ctx, menu);
  }
}

}  // namespace

// Both states are kept until the next call and read by Menu_IsVisible.
void UI_SetMenuHidingState(bool hideInGameState, bool countdownRunning) {
  s_hideInGameState = hideInGameState;
  s_countdownRunning = countdownRunning;
}

// Supplies an item for handlers that belong to a menu rather than to an item. It is zeroed, so it
// has no name, text or handlers, and its parent leads commands back to the menu. The storage is
// static and is reused by the next call at the same depth.
itemDef* Menu_BlankItem(menuDef* menu) {
  itemDef* item = &s_blankItems[s_blankDepth];
  std::memset(item, 0, sizeof(*item));
  item->parent = menu;
  return item;
}

void Menu_RunMenuHandlers(UiContext* ctx, menuDef* menu, MenuEventHandlerSet* handlers) {
  if (!handlers) return;
  // Keeps s_blankDepth inside s_blankItems; deeper handler sets are skipped.
  if (s_blankDepth >= kMaxScriptNesting + 1) return;
  itemDef* blank = Menu_BlankItem(menu);
  // Raised only after the blank item is taken, so nested runs get the next slot.
  NestingGuard guard(&s_blankDepth);
  Menu_RunEventHandlers(ctx, blank, handlers);
}

// Runs the set in order and recurses into branches. A branch call has its own elseAllowed, so a
// condition nested in an else does not disturb the outer chain.
void Menu_RunEventHandlers(UiContext* ctx, itemDef* item, MenuEventHandlerSet* handlers) {
  if (!handlers || !handlers->handlers) return;
  // True after a condition that failed, until an else uses it up or a later condition holds.
  // Scripts and variable handlers in between leave it alone.
  bool elseAllowed = false;
  for (int32_t i = 0; i < handlers->count; ++i) {
    MenuEventHandler* handler = handlers->handlers[i];
    if (!handler) continue;
    switch (handler->kind) {
      case 0:
        Item_RunScript(ctx, item, static_cast<const char*>(handler->data));
        break;
      case 1: {
        auto* conditional = static_cast<ConditionalScript*>(handler->data);
        if (conditional && Expr_EvaluateBool(ctx->localClientNum, conditional->condition)) {
          Menu_RunEventHandlers(ctx, item, conditional->handlers);
          elseAllowed = false;
        } else {
          elseAllowed = true;
        }
        break;
      }
      case 2:
        if (elseAllowed) {
          Menu_RunEventHandlers(ctx, item, static_cast<MenuEventHandlerSet*>(handler->data));
          // Uses up the failed condition, so a second else behind this one does not run.
          elseAllowed = false;
        }
        break;
      case 3:
      case 4:
      case 5:
      case 6:
        SetLocalVarFromExpression(ctx, handler->kind, static_cast<SetLocalVarData*>(handler->data));
        break;
      default:
        Com_RaiseError(ERR_DROP, "Unexpected event handler type %d", handler->kind);
        break;
    }
  }
}

// Reads the script word by word. Each command handler receives the address of the cursor, so it
// can read its own arguments and leave the cursor where the next command begins.
void Item_RunScript(UiContext* ctx, itemDef* item, const char* script) {
  if (!script || !script[0]) return;
  if (s_scriptNesting >= kMaxScriptNesting) return;
  NestingGuard nesting(&s_scriptNesting);
  ParseSessionGuard session;
  const char* cursor = script;
  char token[1024];
  while (cursor) {
    if (!Menu_ReadToken(&cursor, token, sizeof(token))) break;
    if (std::strcmp(token, ";") == 0) continue;
    // Handled before the table lookup, because UI_RunMenuScript takes the client number and other
    // parameters than a table command.
    if (I_CompareNoCase(token, "uiscript") == 0) {
      UI_RunMenuScript(ctx->localClientNum, &cursor, item);
      continue;
    }
    const MenuCommand* command = FindCommand(token);
    if (command) command->handler(ctx, item, &cursor);
  }
}

// Checks the dvar's value against the words in enableDvar, ignoring case. The show and hide flags
// share one call with the show bit: if "2" is listed and the dvar is "2", an item flagged show
// passes and one flagged hide fails; with "3" the results swap. Enable and disable work the same
// way. An item without a test passes.
bool Item_DvarTest(const itemDef* item, uint8_t bit) {
  if (!item->enableDvar || !item->enableDvar[0] || !item->dvarTest || !item->dvarTest[0]) return true;
  const Dvar* dvar = Dvar_FindByName(item->dvarTest);
  // A dvar that does not exist is compared as empty text.
  const char* value = dvar ? Dvar_CurrentToString(dvar) : "";
  if (!value) value = "";
  const char* cursor = item->enableDvar;
  bool listed = false;
  Com_BeginParseSession("dvar test");
  Com_SetParseSpaceDelimited(true);
  while (cursor) {
    const char* token = Com_ParseAcrossLines(&cursor);
    // Empty words are skipped, so an empty value never counts as listed.
    if (!token[0]) continue;
    if (std::strcmp(token, ";") == 0) continue;
    if (I_CompareNoCase(token, value) == 0) {
      listed = true;
      // Leaves the loop rather than the function, because the parse session still has to be ended.
      break;
    }
  }
  Com_EndParseSession();
  bool has = (item->dvarFlags & bit) != 0;
  return listed ? has : !has;
}

// The window flag, the dvar test and the expression must all allow the item. The expression comes
// last and is evaluated only when the others passed.
bool Item_IsVisible(int32_t lc, itemDef* item) {
  if (!(item->window.dynamicFlags[lc] & WINDOW_VISIBLE)) return false;
  if ((item->dvarFlags & (ITEM_DVAR_SHOW | ITEM_DVAR_HIDE)) && !Item_DvarTest(item, ITEM_DVAR_SHOW)) return false;
  return ItemVisibleByExpression(lc, item);
}

// Goes by the static flag, visibility and the dvar test. disabledExp plays no part here;
// Item_IsDisabled is the method that evaluates it.
bool Item_CanFocus(int32_t lc, itemDef* item) {
  if (item->window.staticFlags & WINDOW_STATIC_NO_FOCUS) return false;
  if (!(item->window.dynamicFlags[lc] & WINDOW_VISIBLE)) return false;
  if ((item->dvarFlags & (ITEM_DVAR_ENABLE | ITEM_DVAR_DISABLE)) && !Item_DvarTest(item, ITEM_DVAR_ENABLE)) return false;
  return Item_IsVisible(lc, item);
}

bool Item_IsDisabled(int32_t lc, itemDef* item) {
  if (item->disabledExp && Expr_EvaluateBool(lc, item->disabledExp)) return true;
  if ((item->dvarFlags & (ITEM_DVAR_ENABLE | ITEM_DVAR_DISABLE)) && !Item_DvarTest(item, ITEM_DVAR_ENABLE)) return true;
  return false;
}

bool Item_IsTextEntry(const itemDef* item) {
  switch (item->type) {
    case 4:
    case 9:
    case 16:
    case 17:
    case 18:
    case 22:
    case 23:
      return true;
    default:
      return false;
  }
}

// Compares pointers, so an item from outside the menu, such as a blank one, gives -1.
int32_t Menu_ItemIndex(const menuDef* menu, const itemDef* item) {
  for (int32_t i = 0; i < menu->itemCount; ++i) {
    if (menu->items[i] == item) return i;
  }
  return -1;
}

bool Item_SetFocus(UiContext* ctx, itemDef* item, float x, float y) {
  int32_t lc = ctx->localClientNum;
  if (!item || !Item_CanFocus(lc, item)) return false;
  // Already focused: reports success without running the focus handlers again.
  if (VisibleAndFocused(&item->window, lc) && Item_IsVisible(lc, item)) return true;
  TakeFocus(ctx, item);
  return true;
}

// Takes the focus from the first item that is flagged both visible and focused, and returns it, or
// null when there is none. The flag is dropped before leaveFocus runs, so those handlers see the
// item without focus.
itemDef* Menu_ClearFocus(UiContext* ctx, menuDef* menu) {
  int32_t lc = ctx->localClientNum;
  for (int32_t i = 0; i < menu->itemCount; ++i) {
    itemDef* item = Menu_Item(menu, i);
    if (!item || !VisibleAndFocused(&item->window, lc)) continue;
    Flags(&item->window, lc) &= ~WINDOW_HAS_FOCUS;
    Menu_RunEventHandlers(ctx, item, item->leaveFocus);
    return item;
  }
  return nullptr;
}

itemDef* Menu_FocusFirstItem(UiContext* ctx, menuDef* menu) {
  int32_t lc = ctx->localClientNum;
  MenuData* data = Menu_Data(menu);
  Menu_ClearFocus(ctx, menu);
  for (int32_t i = 0; i < menu->itemCount; ++i) {
    // Set on each try, since TakeFocus does not move the cursor for text entries. If no item
    // accepts, the cursor ends at 0.
    if (data) data->cursorItem[lc] = i;
    itemDef* item = Menu_Item(menu, i);
    if (item && Item_SetFocus(ctx, item, ctx->cursorX, ctx->cursorY)) return item;
  }
  if (data) data->cursorItem[lc] = 0;
  return nullptr;
}

itemDef* Menu_SetNextCursorItem(UiContext* ctx, menuDef* menu) { return StepCursor(ctx, menu, 1); }
itemDef* Menu_SetPrevCursorItem(UiContext* ctx, menuDef* menu) { return StepCursor(ctx, menu, -1); }

// Repeats onFocus for the item that holds the focus, without changing flags or cursor. Unlike
// TakeFocus it also does so for text items.
void Menu_RunFocusedItemFocusHandlers(UiContext* ctx, menuDef* menu) {
  int32_t lc = ctx->localClientNum;
  for (int32_t i = 0; i < menu->itemCount; ++i) {
    itemDef* item = Menu_Item(menu, i);
    if (item && VisibleAndFocused(&item->window, lc)) {
      Menu_RunEventHandlers(ctx, item, item->onFocus);
      return;
    }
  }
}

// Wants the full name, ignoring case; groups and "*" have no special meaning here.
itemDef* Menu_FindItemByName(menuDef* menu, const char* name) {
  if (!menu || !name) return nullptr;
  for (int32_t i = 0; i < menu->itemCount; ++i) {
    itemDef* item = Menu_Item(menu, i);
    if (item && item->window.name && I_CompareNoCase(item->window.name, name) == 0) return item;
  }
  return nullptr;
}

// Gives the number of items that Menu_GetMatchingItem can return for the same name, so both must
// keep the same matching rules. Text after the first "*" is ignored.
int32_t Menu_CountMatchingItems(menuDef* menu, itemDef* self, const char* name) {
  if (!name) return 0;
  if (std::strcmp(name, "self") == 0) return 1;
  const char* star = std::strchr(name, '*');
  int32_t count = 0;
  for (int32_t i = 0; i < menu->itemCount; ++i) {
    itemDef* item = Menu_Item(menu, i);
    if (item && MatchesName(item, name, star != nullptr, star ? static_cast<size_t>(star - name) : 0)) ++count;
  }
  return count;
}

itemDef* Menu_GetMatchingItem(itemDef* self, menuDef* menu, int32_t n, const char* name) {
  if (!name) return nullptr;
  // Returned for every n, so a caller has to take its limit from Menu_CountMatchingItems, which
  // gives 1 for "self".
  if (std::strcmp(name, "self") == 0 && self) return self;
  const char* star = std::strchr(name, '*');
  int32_t count = 0;
  for (int32_t i = 0; i < menu->itemCount; ++i) {
    itemDef* item = Menu_Item(menu, i);
    if (!item || !MatchesName(item, name, star != nullptr, star ? static_cast<size_t>(star - name) : 0)) continue;
    // n counts from 0: the comparison uses the count before this item is added.
    if (count++ == n) return item;
  }
  return nullptr;
}

menuDef* Menus_FindByName(UiContext* ctx, const char* name) {
  if (!name) return nullptr;
  for (int32_t i = 0; i < ctx->menuCount; ++i) {
    menuDef* menu = ctx->menus[i];
    if (menu && Menu_Name(menu) && I_CompareNoCase(Menu_Name(menu), name) == 0) return menu;
  }
  return nullptr;
}

bool Menus_IsOpen(UiContext* ctx, const menuDef* menu) {
  for (int32_t i = 0; i < ctx->openMenuCount; ++i) {
    if (ctx->menuStack[i] == menu) return true;
  }
  return false;
}

// Depth counts down from the top. With three menus open, depth 0 is menuStack[2], depth 2 is
// menuStack[0] and depth 3 gives null.
menuDef* Menus_GetOpenMenu(UiContext* ctx, int32_t depth) {
  if (depth < 0 || depth >= ctx->openMenuCount) return nullptr;
  return ctx->menuStack[ctx->openMenuCount - 1 - depth];
}

// Searches from the top down and tests only the window flags, not the expression or the hiding
// states of Menu_IsVisible.
menuDef* Menus_GetFocusedMenu(UiContext* ctx) {
  for (int32_t i = ctx->openMenuCount - 1; i >= 0; --i) {
    menuDef* menu = ctx->menuStack[i];
    if (VisibleAndFocused(Menu_Window(menu), ctx->localClientNum)) return menu;
  }
  return nullptr;
}

bool Menu_IsVisible(UiContext* ctx, menuDef* menu) {
  int32_t lc = ctx->localClientNum;
  const char* filter = Dvar_GetStringByName("ui_menuFilter");
  // With a filter set, only the menu of that name stays visible; unnamed menus are hidden too.
  if (filter && filter[0] && (!Menu_Name(menu) || I_CompareNoCase(filter, Menu_Name(menu)) != 0)) return false;
  const windowDef* window = Menu_Window(menu);
  if (!(window->dynamicFlags[lc] & WINDOW_VISIBLE)) return false;
  if ((window->staticFlags & WINDOW_STATIC_HIDE_IN_GAME_STATE) && s_hideInGameState) return false;
  if ((window->staticFlags & WINDOW_STATIC_HIDE_IN_COUNTDOWN) && s_countdownRunning) return false;
  if ((window->staticFlags & WINDOW_STATIC_HIDE_WITH_MENU_KEYS) && Key_HasCatcher(KEYCATCH_MENU)) return false;
  MenuData* data = Menu_Data(menu);
  // A menu without data or without an expression counts as visible.
  return !data || !data->visibleExp || Expr_EvaluateBool(lc, data->visibleExp);
}

// A visible menu with onCloseRequest handlers gets to run them and may stay on the stack until a
// transition ends; otherwise it is closed directly through Menus_CloseNow.
void Menus_Close(UiContext* ctx, menuDef* menu) {
  if (!menu) return;
  int32_t lc = ctx->localClientNum;
  bool mainThread = Sys_OnMainThread();
  // Only the main thread suspends screen updates. The returned value goes back to the resume call,
  // which both branches below must reach.
  int32_t suspended = mainThread ? R_SuspendRemoteScreenUpdates() : 0;
  MenuData* data = Menu_Data(menu);
  if (data && data->onCloseRequest && Menu_IsVisible(ctx, menu)) {
    // Old transitions are cleared first, so only those started by the request handlers can delay
    // the close.
    for (MenuTransition& transition : data->transitions[lc]) {
      transition.active = 0;
      transition.closeWhenDone = 0;
    }
    Menu_RunMenuHandlers(ctx, menu, data->onCloseRequest);
    StartTransitionsForClose(ctx, menu, data);
    // The focus is dropped at once, even if the menu remains on screen for its closing transition.
    Flags(Menu_Window(menu), lc) &= ~WINDOW_HAS_FOCUS;
  } else {
    Menus_CloseNow(ctx, menu);
  }
  if (mainThread) R_ResumeRemoteScreenUpdates(suspended);
}

// Removes the topmost entry for the menu and closes the gap: taking B out of A, B, C leaves A, C
// and a null in the freed place.
bool Menus_RemoveFromStack(UiContext* ctx, menuDef* menu) {
  for (int32_t i = ctx->openMenuCount - 1; i >= 0; --i) {
    if (ctx->menuStack[i] != menu) continue;
    for (int32_t j = i; j + 1 < ctx->openMenuCount; ++j) ctx->menuStack[j] = ctx->menuStack[j + 1];
    --ctx->openMenuCount;
    ctx->menuStack[ctx->openMenuCount] = nullptr;
    return true;
  }
  return false;
}

void Menus_CloseNow(UiContext* ctx, menuDef* menu) {
  if (!menu) return;
  int32_t lc = ctx->localClientNum;
  windowDef* window = Menu_Window(menu);
  // The closing flag stops re-entry: if an onClose handler closes this menu again, the inner call
  // skips to ClearVisible and the outer one finishes the work.
  if (Menus_IsOpen(ctx, menu) && !(window->dynamicFlags[lc] & WINDOW_CLOSING)) {
    window->dynamicFlags[lc] |= WINDOW_CLOSING;
    // Both states are read before the handlers run, because handlers may change the flags.
    bool wasVisible = (window->dynamicFlags[lc] & WINDOW_VISIBLE) != 0;
    bool wasFocused = VisibleAndFocused(window, lc);
    MenuData* data = Menu_Data(menu);
    if (wasVisible && data) Menu_RunMenuHandlers(ctx, menu, data->onClose);
    if (data && data->closeExp) Expr_EvaluateString(lc, data->closeExp);
    window->dynamicFlags[lc] &= ~(WINDOW_CLOSING | WINDOW_HAS_FOCUS);
    Menus_RemoveFromStack(ctx, menu);
    // Follows the removal, so the search for a new focused menu cannot pick the one being closed.
    if (wasFocused) Menus_ActivateTop(ctx);
    Menu_EndEditingOf(menu);
  }
  // Also reached for a menu that is not open or is already closing, which is then simply hidden.
  ClearVisible(window, lc);
}

void Menus_CloseAll(UiContext* ctx) {
  // Walks the loaded menus rather than the stack, because closing changes the stack during the
  // loop.
  for (int32_t i = 0; i < ctx->menuCount; ++i) Menus_Close(ctx, ctx->menus[i]);
}

void Menus_CloseByName(UiContext* ctx, const char* name) { Menus_Close(ctx, Menus_FindByName(ctx, name)); }

// Closes the lowest menu until "main" is at the bottom: A, main, B becomes main, B. It calls
// Menus_CloseNow, so onCloseRequest handlers do not run. If "main" is not open, nothing is closed.
void Menus_CloseDownToMain(UiContext* ctx) {
  menuDef* main = Menus_FindByName(ctx, "main");
  if (!main || !Menus_IsOpen(ctx, main)) return;
  while (ctx->openMenuCount > 0 && ctx->menuStack[0] != main) {
    int32_t before = ctx->openMenuCount;
    Menus_CloseNow(ctx, ctx->menuStack[0]);
    // A menu already marked closing stays on the stack; take it off so the walk ends.
    if (ctx->openMenuCount == before) Menus_RemoveFromStack(ctx, ctx->menuStack[0]);
  }
}

// Takes menus marked as closing off the stack without running their close handlers.
void Menus_RemoveClosing(UiContext* ctx) {
  int32_t lc = ctx->localClientNum;
  bool activate = false;
  // Top down, since a removal shifts only the entries above i, which were already visited.
  for (int32_t i = ctx->openMenuCount - 1; i >= 0; --i) {
    menuDef* menu = ctx->menuStack[i];
    windowDef* window = Menu_Window(menu);
    if (!(window->dynamicFlags[lc] & WINDOW_CLOSING)) continue;
    // Has to be read before the next line clears the focus bit. Activation waits until the loop is
    // over, so no menu still due for removal gets the focus.
    if (VisibleAndFocused(window, lc)) activate = true;
    window->dynamicFlags[lc] &= ~(WINDOW_CLOSING | WINDOW_VISIBLE | WINDOW_HAS_FOCUS);
    Menus_RemoveFromStack(ctx, menu);
    Menu_EndEditingOf(menu);
  }
  if (activate) Menus_ActivateTop(ctx);
}

// Focuses the highest open menu that is visible and may take the focus, then stops. Focus on other
// menus is not cleared here.
void Menus_ActivateTop(UiContext* ctx) {
  int32_t lc = ctx->localClientNum;
  for (int32_t i = ctx->openMenuCount - 1; i >= 0; --i) {
    menuDef* menu = ctx->menuStack[i];
    windowDef* window = Menu_Window(menu);
    if ((window->staticFlags & WINDOW_STATIC_NO_FOCUS) || !Menu_IsVisible(ctx, menu)) continue;
    window->dynamicFlags[lc] |= WINDOW_HAS_FOCUS;
    MenuData* data = Menu_Data(menu);
    // Tickers and scrolling text restart from the current time only when a full-screen menu is
    // activated.
    if (data && data->fullScreen) {
      for (int32_t j = 0; j < menu->itemCount; ++j) {
        itemDef* item = Menu_Item(menu, j);
        if (!item || !item->typeData) continue;
        if (item->type == ITEM_TYPE_NEWS_TICKER) {
          static_cast<newsTickerDef*>(item->typeData)->startTime = ctx->realTime;
        } else if (item->type == ITEM_TYPE_TEXT_SCROLL) {
          static_cast<textScrollDef*>(item->typeData)->startTime = ctx->realTime;
        }
      }
    }
    // The menu's own handlers run before those of its focused item, so they can still change which
    // item that is.
    if (data) Menu_RunMenuHandlers(ctx, menu, data->onRefocus);
    Menu_RunFocusedItemFocusHandlers(ctx, menu);
    return;
  }
}

void Menu_RunEscape(UiContext* ctx, menuDef* menu) {
  if (!menu || !Menu_IsVisible(ctx, menu)) return;
  MenuData* data = Menu_Data(menu);
  if (data) Menu_RunMenuHandlers(ctx, menu, data->onEscape);
}

// Uses the given menu, else the one called menuName, else the focused menu. Each item with this
// feeder gets the selection, and list boxes are scrolled to show it.
void Menus_SetFeederSelection(UiContext* ctx, menuDef* menu, int32_t feeder, int32_t index, const char* menuName) {
  int32_t lc = ctx->localClientNum;
  if (!menu) menu = menuName ? Menus_FindByName(ctx, menuName) : nullptr;
  if (!menu) menu = Menus_GetFocusedMenu(ctx);
  if (!menu) return;
  for (int32_t i = 0; i < menu->itemCount; ++i) {
    itemDef* item = Menu_Item(menu, i);
    if (!item || item->feeder != static_cast<float>(feeder)) continue;
    item->cursorPos[lc] = index;
    // Called for each matching item, even one that is not a list box.
    UI_FeederSelection(lc, item->feeder, index);
    listBoxDef* list = Item_GetListBoxDef(item);
    if (!list) continue;
    int32_t rows = 1;
    if (!(item->window.staticFlags & WINDOW_STATIC_HORIZONTAL)) {
      float height = list->elementHeightExp ? Expr_EvaluateFloat(lc, list->elementHeightExp) : list->elementHeight;
      // Only whole rows count: a window height of 102 and an element height of 18 give 100 / 18 =
      // 5.56, so 5 rows. A height of 0 or less gives 1 and avoids the division.
      rows = height > 0.0f ? static_cast<int32_t>(std::floor((item->window.rect[3] - 2.0f) / height)) : 1;
      if (rows < 1) rows = 1;
    }
    int32_t& first = list->startPos[lc];
    // A selection that is already in view does not scroll the list.
    if (index < first || index >= first + rows) {
      // Puts the selection in the middle. With 5 rows and index 12 the first row is 10. If the
      // feeder has 13 entries, maxStart is 8, so rows 8 to 12 show.
      first = index - (rows - 1) / 2;
      int32_t maxStart = UI_FeederCount(lc, item->feeder) - rows;
      if (first > maxStart) first = maxStart;
      // Comes after the upper limit, because a list shorter than the window makes maxStart
      // negative and must still start at 0.
      if (first < 0) first = 0;
    }
  }
}

// Wraps the text as it would be laid out and multiplies the line count by the scaled font size.
// Empty text gives 0.
float Item_GetWrappedTextHeight(const char* text, float width, const Font* font, float scale, int32_t style) {
  if (!text || !font) return 0.0f;
  float textWidth = static_cast<float>(UI_TextWidth(text, 0, font, scale));
  float wrapWidth = width;
  // Text that fits, a width of 0 or another style needs no balancing. A width of 0 then means the
  // text's own width.
  if (width == 0.0f || textWidth <= width || (style & 3) != 1) {
    if (width == 0.0f) wrapWidth = textWidth;
  } else {
    // Looks for a narrow width that keeps the line count low. A text width of 250 in a width of
    // 100 needs at least 3 lines, so 84, 92 and 100 are tried and the first that wraps into
    // exactly 3 wins. If none does, the full width is used.
    int32_t lines = static_cast<int32_t>(std::ceil(textWidth / width));
    wrapWidth = width;
    for (float candidate = std::ceil(textWidth / static_cast<float>(lines)); candidate <= width; candidate += 8.0f) {
      int32_t count = 0;
      const char* cursor = text;
      // Stops at one line too many, which is enough to reject the candidate.
      while (*cursor && count <= lines) {
        const char* end = R_TextLineWrap(cursor, 1024, candidate, font, scale);
        // If the wrap makes no progress, the loop would otherwise never end.
        if (end <= cursor) break;
        ++count;
        cursor = end;
        while (*cursor == ' ' || *cursor == '\t') ++cursor;
        if (*cursor == '\n') ++cursor;
      }
      if (count == lines) {
        wrapWidth = candidate;
        break;
      }
    }
  }
  // Counts again at the chosen width. The skipping of blanks and of one newline has to match the
  // trial loop above, or a width accepted there could give another count here.
  int32_t lines = 0;
  const char* cursor = text;
  while (*cursor) {
    const char* end = R_TextLineWrap(cursor, 1024, wrapWidth, font, scale);
    if (end <= cursor) break;
    ++lines;
    cursor = end;
    while (*cursor == ' ' || *cursor == '\t') ++cursor;
    if (*cursor == '\n') ++cursor;
  }
  return static_cast<float>(UI_FontScaledSize(font, scale)) * static_cast<float>(lines);
}

namespace {

// Text, slider, yes/no and bind items share the edit field record with the real entry fields, so
// this list is wider than the one in Item_IsTextEntry.
bool IsEditFieldKind(int32_t kind) {
  switch (kind) {
    case 0:
    case 4:
    case 9:
    case 10:
    case 11:
    case 14:
    case 16:
    case 17:
    case 18:
    case 22:
    case 23:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The menu reader lays the type data out by the item's type, so a data kind that disagrees
// with the type (a damaged menu) gets no record rather than one of the wrong size.
editFieldDef* Item_GetEditFieldDef(itemDef* item) {
  // Both kinds must use the edit record but need not be equal: data kind 0 with type 4 is
  // accepted.
  if (!IsEditFieldKind(item->dataType) || !IsEditFieldKind(item->type)) return nullptr;
  return static_cast<editFieldDef*>(item->typeData);
}

// Null for any other item, and also when a list box has no type data, so callers must test the
// result.
listBoxDef* Item_GetListBoxDef(itemDef* item) {
  if (item->dataType != ITEM_TYPE_LISTBOX || item->type != ITEM_TYPE_LISTBOX) return nullptr;
  return static_cast<listBoxDef*>(item->typeData);
}

multiDef* Item_GetMultiDef(itemDef* item) {
  if (item->dataType != ITEM_TYPE_MULTI || item->type != ITEM_TYPE_MULTI) return nullptr;
  return static_cast<multiDef*>(item->typeData);
}
