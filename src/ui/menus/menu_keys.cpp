// Menu key handling: binding capture, text editing with overstrike, the pass-through binding,
// the item's own keys by type, key handlers and cursor movement between items.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/strings.h"
#include "core/threads.h"
#include "ui/client/key_bindings.h"
#include "ui/menus/menus.h"

namespace {

// Key codes sit below K_CHAR_FLAG, so a single int32_t carries both kinds of event: a typed 'a'
// (97) arrives as 0x461, while a plain key press arrives without that bit.
enum : int32_t {
  K_UPARROW = 154, K_DOWNARROW = 155, K_LEFTARROW = 156, K_RIGHTARROW = 157, K_SHIFT = 160,
  K_INS = 161, K_DEL = 162, K_PGDN = 163, K_PGUP = 164, K_HOME = 165, K_END = 166,
  K_F11 = 177, K_F12 = 178,
  K_KP_HOME = 182, K_KP_UPARROW = 183, K_KP_PGUP = 184, K_KP_LEFTARROW = 185, K_KP_RIGHTARROW = 187,
  K_KP_END = 188, K_KP_DOWNARROW = 189, K_KP_PGDN = 190, K_KP_ENTER = 191, K_KP_INS = 192, K_KP_DEL = 193,
};
constexpr int32_t K_CHAR_FLAG = 0x400;
constexpr int32_t kTextSize = 1024;

// One capture and one edit exist for the whole UI, not one per local client. Each pointer counts
// only while its flag is set, and the code that ends a capture or an edit clears both together.
itemDef* s_bindItem;
bool s_capturing;
itemDef* s_editItem;
bool s_editing;

// The range '0' to ';' also takes in '9' and ':'. The second character is read only after a '^',
// so a test at the terminator stops there.
bool IsColourCode(const char* at) { return at[0] == '^' && at[1] >= '0' && at[1] <= ';'; }

// Positions move by characters; colour codes are not counted.
int32_t StepForward(const char* text, int32_t at) {
  // The cursor must never rest inside a colour code, so codes are skipped both before and after
  // the step. In "a^1b", a step from 0 reaches 1 and then passes "^1" to land on 3, just before
  // 'b'.
  int32_t length = static_cast<int32_t>(std::strlen(text));
  while (at + 1 < length && IsColourCode(text + at)) at += 2;
  if (at < length) ++at;
  while (at + 1 < length && IsColourCode(text + at)) at += 2;
  // Covers a start position already past the end; the loops themselves cannot run beyond the
  // length.
  return std::min(at, length);
}

// Mirrors StepForward by first skipping the codes that end at the cursor. In "a^1b", a step from 3
// passes back over "^1" to 1 and then over 'a' to 0.
int32_t StepBack(const char* text, int32_t at) {
  while (at >= 2 && IsColourCode(text + at - 2)) at -= 2;
  if (at > 0) --at;
  return at;
}

// Keeps the cursor inside the painted part of the text. Moving left of the window pulls the offset
// to the cursor; moving right pushes it on just far enough. With maxPaintChars 10, plain text and
// the cursor at 15, the walk back ends at 5, so an offset of 0 becomes 5 and an offset of 7 stays.
void AdjustPaintOffset(editFieldDef* edit, const char* text, int32_t cursor) {
  if (cursor < edit->paintOffset) {
    edit->paintOffset = cursor;
  } else if (edit->maxPaintChars > 0) {
    int32_t back = cursor;
    for (int32_t i = 0; i < edit->maxPaintChars && back > 0; ++i) back = StepBack(text, back);
    if (back > edit->paintOffset) edit->paintOffset = back;
  }
}

// A named local variable takes precedence over the dvar. The result is false only when that
// variable does not exist; a dvar without a value reads as empty text. The buffer must hold
// kTextSize bytes, since that size is assumed here.
bool ReadItemText(UiContext* ctx, itemDef* item, char* text) {
  if (item->localVar && item->localVar[0]) {
    MenuLocalVar* var = Menu_FindLocalVar(&ctx->localVars, item->localVar);
    if (!var) return false;
    I_CopyTerminated(text, Menu_LocalVarGetString(var), kTextSize);
    return true;
  }
  const char* value = Dvar_GetStringByName(item->dvar);
  I_CopyTerminated(text, value ? value : "", kTextSize);
  return true;
}

// The buffer is both input and output: after a dvar write it may hold different text, so callers
// must work out cursor positions from it afterwards. Text for a local variable that cannot be
// found is dropped.
void StoreItemText(UiContext* ctx, itemDef* item, char* text) {
  if (item->localVar && item->localVar[0]) {
    if (MenuLocalVar* var = Menu_FindLocalVar(&ctx->localVars, item->localVar)) Menu_LocalVarSetString(var, text);
    return;
  }
  Dvar_SetByNameFromSource(item->dvar, text, DVAR_SOURCE_UISCRIPT);
  // The dvar may not hold exactly what was asked for, so its value is read back and editing goes
  // on from the real text.
  const char* value = Dvar_GetStringByName(item->dvar);
  I_CopyTerminated(text, value ? value : "", kTextSize);
}

// Every edit begun here starts in overstrike mode; the Insert key toggles it from then on.
void StartEditing(UiContext* ctx, itemDef* item) {
  s_editItem = item;
  s_editing = true;
  Key_SetOverstrike(ctx->localClientNum, 1);
}

// Moves the cursor to the next (or previous) item; a text entry reached this way is edited.
void MoveToItem(UiContext* ctx, itemDef* item, bool forward) {
  menuDef* menu = item->parent;
  if (!menu) return;
  itemDef* next = forward ? Menu_SetNextCursorItem(ctx, menu) : Menu_SetPrevCursorItem(ctx, menu);
  // Only the edited item changes. s_editing and the overstrike mode carry over from the edit in
  // progress, which is why StartEditing is not used.
  if (next && Item_IsTextEntry(next)) s_editItem = next;
}

bool ShiftHeld(int32_t lc) { return Key_IsDown(lc, K_SHIFT) != 0; }

// Looks in list order, without wrapping, for the first item that could take the cursor, and lets
// that item alone decide: it must share the current item's row and lie on the asked side. The
// D-pad uses the answer both ways, moving sideways when it is true and up or down when it is
// false.
bool IsRowNeighbour(UiContext* ctx, menuDef* menu, bool right) {
  int32_t lc = ctx->localClientNum;
  MenuData* data = Menu_Data(menu);
  if (!data) return false;
  int32_t cursor = data->cursorItem[lc];
  if (cursor < 0 || cursor >= menu->itemCount) return false;
  itemDef* current = Menu_Item(menu, cursor);
  int32_t step = right ? 1 : -1;
  for (int32_t i = cursor + step; i >= 0 && i < menu->itemCount; i += step) {
    itemDef* other = Menu_Item(menu, i);
    if (!other) continue;
    if (other->window.staticFlags & WINDOW_STATIC_NO_FOCUS) continue;
    if (!(other->window.dynamicFlags[lc] & WINDOW_VISIBLE)) continue;
    // Items hidden or disabled by their dvar test, or by the visibility expression below, are
    // passed over rather than ending the search.
    if ((other->dvarFlags & (ITEM_DVAR_ENABLE | ITEM_DVAR_DISABLE)) && !Item_DvarTest(other, ITEM_DVAR_ENABLE)) continue;
    if ((other->dvarFlags & (ITEM_DVAR_SHOW | ITEM_DVAR_HIDE)) && !Item_DvarTest(other, ITEM_DVAR_SHOW)) continue;
    if (other->visibleExp && !Expr_EvaluateBool(lc, other->visibleExp)) continue;
    // The current item's vertical centre must fall strictly inside the other item. With y 100 and
    // height 20 the centre is 110, so an item spanning 105 to 125 shares the row and one starting
    // at 120 does not.
    float centre = current->window.rect[1] + current->window.rect[3] * 0.5f;
    bool sameRow = centre > other->window.rect[1] && centre < other->window.rect[1] + other->window.rect[3];
    if (!sameRow) return false;
    return right ? other->window.rect[0] > current->window.rect[0] : other->window.rect[0] < current->window.rect[0];
  }
  return false;
}

// Returns the last match in list order should several items carry the focus flag, and null when
// none does.
itemDef* FocusedItem(UiContext* ctx, menuDef* menu) {
  int32_t lc = ctx->localClientNum;
  itemDef* found = nullptr;
  for (int32_t i = 0; i < menu->itemCount; ++i) {
    itemDef* item = Menu_Item(menu, i);
    if (!item) continue;
    uint32_t flags = item->window.dynamicFlags[lc];
    // Comparing with the full mask demands both bits; a plain non-zero test would accept either
    // one.
    if ((flags & (WINDOW_VISIBLE | WINDOW_HAS_FOCUS)) == (WINDOW_VISIBLE | WINDOW_HAS_FOCUS) && Item_IsVisible(lc, item)) {
      found = item;
    }
  }
  return found;
}

MenuEventHandlerSet* FindKeyHandler(ItemKeyHandler* handler, int32_t key) {
  // The guard ends the walk after 256 entries, so a list linked into a loop cannot hang the UI.
  // The first entry for the key wins, and callers take a null action as no handler.
  for (int32_t guard = 0; handler && guard < 256; handler = handler->next, ++guard) {
    if (handler->key == key) return handler->action;
  }
  return nullptr;
}

float ListElementHeight(int32_t lc, itemDef* item, listBoxDef* list) {
  // A height expression overrides the fixed height and is evaluated afresh on each call, so the
  // number of visible rows can change between keys.
  return list->elementHeightExp ? Expr_EvaluateFloat(lc, list->elementHeightExp) : list->elementHeight;
}

// Shifts the window and the selection by the same amount but clamps each on its own. With 20
// elements and 8 rows, start 10 and selection 11, an amount of 8 gives start 12 and selection 19.
void ListScroll(UiContext* ctx, itemDef* item, listBoxDef* list, int32_t amount) {
  int32_t lc = ctx->localClientNum;
  int32_t maxStart = Item_List_MaxStart(lc, item);
  list->startPos[lc] = std::clamp(list->startPos[lc] + amount, 0, maxStart);
  if (!list->notSelectable) {
    // An empty feeder yields 0 here, which keeps the clamp's upper bound from falling below its
    // lower one.
    int32_t last = std::max(UI_FeederCount(lc, item->feeder) - 1, 0);
    item->cursorPos[lc] = std::clamp(item->cursorPos[lc] + amount, 0, last);
    UI_FeederSelection(lc, item->feeder, item->cursorPos[lc]);
  }
}

}  // namespace

itemDef* Menu_GetEditItem() { return s_editing ? s_editItem : nullptr; }
itemDef* Menu_GetBindItem() { return s_capturing ? s_bindItem : nullptr; }

void Menu_EndEditing() {
  s_editing = false;
  s_editItem = nullptr;
}

// The parent check leaves an edit in another menu running.
void Menu_EndEditingOf(const menuDef* menu) {
  if (s_editItem && s_editItem->parent == menu) Menu_EndEditing();
}

// Starts an edit with the cursor behind the last character, whereas the Enter path in
// Menu_HandleKey puts it at 0. A local variable that cannot be found counts as empty text.
void Item_BeginEdit(UiContext* ctx, itemDef* item) {
  editFieldDef* edit = Item_GetEditFieldDef(item);
  if (edit) edit->paintOffset = 0;
  char text[kTextSize];
  if (!ReadItemText(ctx, item, text)) text[0] = 0;
  item->cursorPos[ctx->localClientNum] = static_cast<int32_t>(std::strlen(text));
  StartEditing(ctx, item);
  // The menu's cursor has to follow the edited item, so that Tab and the arrows go on from here.
  if (item->parent && Menu_Data(item->parent)) {
    Menu_Data(item->parent)->cursorItem[ctx->localClientNum] = Menu_ItemIndex(item->parent, item);
  }
}

// True means the key was consumed and the edit continues; false makes Menu_HandleKey end the edit.
// The text is read anew for every key, so only the cursor, the paint offset and the overstrike
// mode persist between calls.
bool Item_TextField_HandleKey(UiContext* ctx, itemDef* item, int32_t key) {
  int32_t lc = ctx->localClientNum;
  editFieldDef* edit = Item_GetEditFieldDef(item);
  bool hasLocal = item->localVar && item->localVar[0];
  if (!edit || (!hasLocal && !item->dvar)) return false;
  char text[kTextSize];
  if (!ReadItemText(ctx, item, text)) return false;
  int32_t length = static_cast<int32_t>(std::strlen(text));
  // A reference, so each change below lands in the item at once.
  int32_t& cursor = item->cursorPos[lc];
  // Over-long text is cut in the local copy only; the stored value changes when a later edit
  // writes it back.
  if (edit->maxChars > 0 && length > edit->maxChars) {
    text[edit->maxChars] = 0;
    length = edit->maxChars;
    cursor = std::min(cursor, length);
  }
  // The value can change between keys, which may leave the stored cursor beyond the new end.
  if (cursor > length || cursor < 0) {
    cursor = length;
    AdjustPaintOffset(edit, text, cursor);
  }

  if (key & K_CHAR_FLAG) {
    int32_t c = key & ~K_CHAR_FLAG;
    if (c == 8) {
      if (cursor > 0) {
        // The count includes the terminator. For "abcd" with the cursor at 2, the three bytes "cd"
        // plus terminator move to index 1, giving "acd" and then cursor 1.
        std::memmove(text + cursor - 1, text + cursor, static_cast<size_t>(length - cursor + 1));
        StoreItemText(ctx, item, text);
        --cursor;
        AdjustPaintOffset(edit, text, cursor);
      }
      return true;
    }
    if (item->type == ITEM_TYPE_VALIDFILEFIELD &&
        !(c == '-' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
      return true;
    }
    // Control characters never enter the text. Backspace was dealt with above as character 8.
    if (c < 32) return true;
    if (c == '@' && item->type != ITEM_TYPE_EMAILFIELD && item->type != ITEM_TYPE_PASSWORDFIELD) return true;
    if (item->type == ITEM_TYPE_NUMERICFIELD && !(c >= '0' && c <= '9')) return false;
    if (item->type == ITEM_TYPE_DECIMALFIELD) {
      const lconv* locale = std::localeconv();
      // The locale's decimal point is what the user may type, but the text always stores '.'.
      // Under a locale that uses ',', a typed ',' is stored as '.'.
      char point = locale && locale->decimal_point && locale->decimal_point[0] ? locale->decimal_point[0] : '.';
      if (!(c >= '0' && c <= '9') && c != point) return false;
      if (c == point) c = '.';
    }
    if (item->type == ITEM_TYPE_UPREDITFIELD && c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c > 255) return true;

    if (!Key_GetOverstrike(lc)) {
      // A field's own maximum narrows the 255 characters a text may hold, never widens it.
      if (length >= 255 || (edit->maxChars > 0 && length >= edit->maxChars)) return true;
      // Opens a gap of one byte and carries the terminator along: inserting 'c' into "abd" at 2
      // moves "d" and the terminator to index 3. The length limit above leaves ample room in the
      // buffer.
      std::memmove(text + cursor + 1, text + cursor, static_cast<size_t>(length - cursor + 1));
      text[cursor] = static_cast<char>(c);
    } else {
      // At the field's maximum the character is not written; with maxCharsGotoNext set, the cursor
      // moves on to the next item instead.
      if (edit->maxChars > 0 && cursor >= edit->maxChars) {
        if (!edit->maxCharsGotoNext) return true;
        MoveToItem(ctx, item, true);
        return true;
      }
      if (cursor >= kTextSize - 1) return true;
      // Overstrike at the end lengthens the text, so the old terminator is about to be overwritten
      // and a new one must follow. The check above ensures that cursor + 1 is still inside the
      // buffer.
      if (cursor == length) text[cursor + 1] = 0;
      text[cursor] = static_cast<char>(c);
    }
    // Storing comes before stepping because it may replace the buffer with the dvar's actual
    // value; StepForward then limits the cursor to that text.
    StoreItemText(ctx, item, text);
    cursor = StepForward(text, cursor);
    AdjustPaintOffset(edit, text, cursor);
    // A field that has just been filled hands over to the next item. With maxChars 4, the fourth
    // plain character puts the cursor at 4 and triggers the move. The next item starts at 0, so
    // overstrike replaces its text from the beginning.
    if (edit->maxChars > 0 && cursor >= edit->maxChars && edit->maxCharsGotoNext && item->parent) {
      itemDef* next = Menu_SetNextCursorItem(ctx, item->parent);
      if (next) {
        next->cursorPos[lc] = 0;
        if (Item_IsTextEntry(next)) s_editItem = next;
      }
    }
    key = c;
  } else {
    switch (key) {
      case K_DEL:
      case K_KP_DEL:
        if (cursor < length) {
          // length - cursor bytes include the terminator: "abcd" with the cursor at 1 moves three
          // bytes and becomes "acd". The cursor stays where it is.
          std::memmove(text + cursor, text + cursor + 1, static_cast<size_t>(length - cursor));
          StoreItemText(ctx, item, text);
        }
        return true;
      case K_RIGHTARROW:
      case K_KP_RIGHTARROW:
        cursor = StepForward(text, cursor);
        AdjustPaintOffset(edit, text, cursor);
        return true;
      case K_LEFTARROW:
      case K_KP_LEFTARROW:
        cursor = StepBack(text, cursor);
        AdjustPaintOffset(edit, text, cursor);
        return true;
      case K_HOME:
      case K_KP_HOME:
        cursor = 0;
        edit->paintOffset = 0;
        return true;
      case K_END:
      case K_KP_END:
        cursor = length;
        AdjustPaintOffset(edit, text, cursor);
        return true;
      case K_INS:
      case K_KP_INS:
        Key_SetOverstrike(lc, Key_GetOverstrike(lc) ? 0 : 1);
        return true;
      default:
        break;
    }
  }

  if ((key == K_TAB && ShiftHeld(lc)) || key == K_UPARROW || key == K_KP_UPARROW) {
    MoveToItem(ctx, item, false);
  } else if ((key == K_TAB && !ShiftHeld(lc)) || key == K_DOWNARROW || key == K_KP_DOWNARROW) {
    MoveToItem(ctx, item, true);
  }
  // The accept handlers run while the edit is still active; the false returned for Enter then
  // makes the caller end it.
  if ((key == K_ENTER || key == K_KP_ENTER) && item->accept) Menu_RunEventHandlers(ctx, item, item->accept);
  return !(key == K_ENTER || key == K_KP_ENTER || key == K_ESCAPE);
}

// Works in two stages: Enter on the item starts the capture, and a later key press is taken as the
// new binding. During the capture s_bindItem decides which command is bound, not the item passed
// in.
bool Item_Bind_HandleKey(UiContext* ctx, itemDef* item, int32_t key, bool down) {
  int32_t lc = ctx->localClientNum;
  if (!s_capturing) {
    if (down && key == K_ENTER) {
      s_capturing = true;
      s_bindItem = item;
      return true;
    }
    return false;
  }
  if (!s_bindItem) return false;
  // Character events are swallowed without ending the capture, so a binding is always made from a
  // key code. The backquote key below is refused in the same way.
  if (key & K_CHAR_FLAG) return true;
  if (key == '`') return true;
  // Escape leaves the existing bindings as they were, so it cannot itself be bound here.
  if (key == K_ESCAPE) {
    s_capturing = false;
    s_bindItem = nullptr;
    return true;
  }
  const char* command = s_bindItem->dvar ? s_bindItem->dvar : "";
  int32_t index = Key_GetBindableCommandIndex(command);
  // The lookup, the clearing and the new binding share one locked section, so other code that
  // takes it never sees the command half rebound.
  Sys_EnterCritSect(CRITSECT_KEY_BINDINGS);
  int32_t keys[2] = {-1, -1};
  int32_t count = Key_FindKeysForCommand(lc, command, keys, false);
  // With one key bound, the new key becomes the second; with two, both are cleared first, so F and
  // G followed by H leaves H alone. Backspace clears and binds nothing. Unused slots stay -1 and
  // are skipped.
  if (key == K_BACKSPACE || count >= 2) {
    for (int32_t k : keys) {
      if (k >= 0 && k < KEY_COUNT) Key_SetBinding(lc, k, 0);
    }
  }
  // Index 0 is the value used above to clear a key, so a command without a positive index is not
  // bound.
  if (key != K_BACKSPACE && key >= 0 && key < KEY_COUNT && index > 0) Key_SetBinding(lc, key, index);
  Sys_LeaveCritSect(CRITSECT_KEY_BINDINGS);
  s_capturing = false;
  s_bindItem = nullptr;
  return true;
}

bool Item_Slider_HandleKey(UiContext* ctx, itemDef* item, int32_t key) {
  int32_t lc = ctx->localClientNum;
  editFieldDef* edit = Item_GetEditFieldDef(item);
  uint32_t flags = item->window.dynamicFlags[lc];
  if (!item->dvar || !edit || (flags & (WINDOW_VISIBLE | WINDOW_HAS_FOCUS)) != (WINDOW_VISIBLE | WINDOW_HAS_FOCUS)) {
    return false;
  }
  float step = edit->stepVal;
  // Without a step of its own the slider divides its range by ui_sliderSteps, or by 10 when that
  // is not a float dvar: a range of 0 to 1 moves by 0.1. A count of 0 gives a step of 0 instead of
  // a division by zero.
  if (step <= 0.0f) {
    const Dvar* steps = Dvar_FindByName("ui_sliderSteps");
    float count = steps && steps->type == DVAR_TYPE_FLOAT ? steps->current.value : 10.0f;
    step = count != 0.0f ? (edit->maxVal - edit->minVal) / count : 0.0f;
  }
  float value = Expr_TextToFloat(Dvar_GetStringByName(item->dvar));
  switch (key) {
    case K_DPAD_LEFT:
    case K_APAD_LEFT:
    case K_LEFTARROW:
    case K_PGUP:
      value -= step;
      break;
    case K_DPAD_RIGHT:
    case K_APAD_RIGHT:
    case K_RIGHTARROW:
    case K_PGDN:
      value += step;
      break;
    default:
      return false;
  }
  // A slider may run backwards, with minVal above maxVal. The clamp needs ordered bounds, while a
  // derived step turns negative, so the right key still moves towards maxVal.
  float low = std::min(edit->minVal, edit->maxVal);
  float high = std::max(edit->minVal, edit->maxVal);
  value = std::clamp(value, low, high);
  char text[64];
  snprintf(text, sizeof(text), "%g", static_cast<double>(value));
  Dvar_SetByNameFromSource(item->dvar, text, DVAR_SOURCE_UISCRIPT);
  return true;
}

bool Item_YesNo_HandleKey(UiContext* ctx, itemDef* item, int32_t key) {
  int32_t lc = ctx->localClientNum;
  uint32_t flags = item->window.dynamicFlags[lc];
  if (!item->dvar || (flags & (WINDOW_VISIBLE | WINDOW_HAS_FOCUS)) != (WINDOW_VISIBLE | WINDOW_HAS_FOCUS)) return false;
  if (key != K_ENTER && key != K_LEFTARROW && key != K_RIGHTARROW && key != K_PGDN && key != K_PGUP) return false;
  char value[25];
  const char* current = Dvar_GetStringByName(item->dvar);
  I_CopyTerminated(value, current ? current : "", sizeof(value));
  char text[16];
  // Each accepted key toggles, whatever its direction: a value that reads as 0 becomes 1 and any
  // other, such as 5, becomes 0.
  snprintf(text, sizeof(text), "%i", Expr_TextToInt(value) == 0 ? 1 : 0);
  Dvar_SetByNameFromSource(item->dvar, text, DVAR_SOURCE_UISCRIPT);
  return true;
}

// Accepts the dvar's value either as an index or as one of the enum's names, ignoring case, and
// falls back to 0 when neither fits or the list is missing.
int32_t Item_DvarEnum_CurrentIndex(itemDef* item) {
  const Dvar* list = Dvar_FindByName(static_cast<const char*>(item->typeData));
  if (!list || list->type != DVAR_TYPE_ENUM || list->domain.enumeration.stringCount <= 0) return 0;
  int32_t count = list->domain.enumeration.stringCount;
  const char* value = item->dvar ? Dvar_GetStringByName(item->dvar) : "";
  if (!value) value = "";
  int32_t asInt = Expr_TextToInt(value);
  // The leading digit check keeps a name that merely converts to 0 from passing as index 0. With 4
  // strings, "2" gives 2, while "7" is out of range and is then compared as a name.
  if (value[0] >= '0' && value[0] <= '9' && asInt >= 0 && asInt < count) return asInt;
  for (int32_t i = 0; i < count; ++i) {
    if (I_CompareNoCase(list->domain.enumeration.strings[i], value) == 0) return i;
  }
  return 0;
}

bool Item_DvarEnum_HandleKey(UiContext* ctx, itemDef* item, int32_t key) {
  int32_t lc = ctx->localClientNum;
  uint32_t flags = item->window.dynamicFlags[lc];
  if ((flags & (WINDOW_VISIBLE | WINDOW_HAS_FOCUS)) != (WINDOW_VISIBLE | WINDOW_HAS_FOCUS)) return false;
  const Dvar* list = item->typeData ? Dvar_FindByName(static_cast<const char*>(item->typeData)) : nullptr;
  int32_t count = list && list->type == DVAR_TYPE_ENUM ? list->domain.enumeration.stringCount : 0;
  int32_t index = Item_DvarEnum_CurrentIndex(item);
  int32_t next;
  if (key == K_ENTER || key == K_RIGHTARROW || key == K_PGDN) {
    next = count > 0 ? (index + 1) % count : 0;
  } else if (key == K_LEFTARROW || key == K_PGUP) {
    // Adding count - 1 steps back without going negative: from 0 of 4 it gives 3.
    next = count > 0 ? (index + count - 1) % count : 0;
  } else {
    return false;
  }
  // A list with a single entry wraps onto itself; the key then counts as unhandled and the dvar is
  // not written. Otherwise the new index is stored, not the name.
  if (next == index || !item->dvar) return false;
  char text[16];
  snprintf(text, sizeof(text), "%i", next);
  Dvar_SetByNameFromSource(item->dvar, text, DVAR_SOURCE_UISCRIPT);
  return true;
}

// Matches the dvar against the strings or the numbers, depending on strDef. A value that matches
// nothing counts as entry 0, so the next forward key selects entry 1 when there are several.
int32_t Item_Multi_CurrentIndex(itemDef* item) {
  multiDef* multi = Item_GetMultiDef(item);
  if (!multi || !item->dvar) return 0;
  const char* value = Dvar_GetStringByName(item->dvar);
  if (!value) value = "";
  int32_t count = std::clamp(multi->count, 0, MULTI_MAX);
  for (int32_t i = 0; i < count; ++i) {
    if (multi->strDef) {
      if (multi->dvarStr[i] && I_CompareNoCase(multi->dvarStr[i], value) == 0) return i;
    } else if (multi->dvarValue[i] == Expr_TextToFloat(value)) {
      return i;
    }
  }
  return 0;
}

bool Item_Multi_HandleKey(UiContext* ctx, itemDef* item, int32_t key) {
  int32_t lc = ctx->localClientNum;
  multiDef* multi = Item_GetMultiDef(item);
  uint32_t flags = item->window.dynamicFlags[lc];
  if (!multi || !item->dvar || (flags & (WINDOW_VISIBLE | WINDOW_HAS_FOCUS)) != (WINDOW_VISIBLE | WINDOW_HAS_FOCUS)) {
    return false;
  }
  int32_t count = std::clamp(multi->count, 0, MULTI_MAX);
  int32_t index = Item_Multi_CurrentIndex(item);
  int32_t next;
  if (key == K_ENTER || key == K_RIGHTARROW || key == K_PGDN) {
    next = count > 0 ? (index + 1) % count : 0;
  } else if (key == K_LEFTARROW || key == K_PGUP) {
    next = count > 0 ? (index + count - 1) % count : 0;
  } else {
    return false;
  }
  // Nothing is written when there is no other entry to move to, and the key stays available to the
  // menu.
  if (next == index || count == 0) return false;
  if (multi->strDef) {
    Dvar_SetByNameFromSource(item->dvar, multi->dvarStr[next] ? multi->dvarStr[next] : "", DVAR_SOURCE_UISCRIPT);
  } else {
    char text[64];
    snprintf(text, sizeof(text), "%g", static_cast<double>(multi->dvarValue[next]));
    Dvar_SetByNameFromSource(item->dvar, text, DVAR_SOURCE_UISCRIPT);
  }
  return true;
}

// Counts whole elements after taking 2 units off the item's size: a height of 102 with elements of
// 20 gives 5, a height of 101 gives 4. For a horizontal list the result is columns. An element
// size of 0 gives 0 rather than a division by zero.
int32_t Item_List_VisibleRows(int32_t lc, itemDef* item) {
  listBoxDef* list = Item_GetListBoxDef(item);
  if (!list) return 0;
  if (item->window.staticFlags & WINDOW_STATIC_HORIZONTAL) {
    float width = std::max(item->window.rect[2] - 2.0f, 0.0f);
    return list->elementWidth > 0.0f ? static_cast<int32_t>(width / list->elementWidth) : 0;
  }
  float height = std::max(item->window.rect[3] - 2.0f, 0.0f);
  float element = ListElementHeight(lc, item, list);
  return element > 0.0f ? static_cast<int32_t>(height / element) : 0;
}

// The largest start that still fills the window: 20 elements in 8 rows give 12. A list that fits
// entirely gives 0 and so cannot scroll.
int32_t Item_List_MaxStart(int32_t lc, itemDef* item) {
  return std::max(UI_FeederCount(lc, item->feeder) - Item_List_VisibleRows(lc, item), 0);
}

// Scrolls just far enough to show the new selection. With 8 rows and start 0, index 8 gives start
// 1; with start 5, index 3 gives start 3. The caller must pass an index already within range.
void Item_List_SetSelection(int32_t lc, itemDef* item, int32_t visibleRows, int32_t index) {
  listBoxDef* list = Item_GetListBoxDef(item);
  item->cursorPos[lc] = index;
  if (list) {
    if (index < list->startPos[lc]) list->startPos[lc] = index;
    if (index - visibleRows >= list->startPos[lc]) list->startPos[lc] = index - visibleRows + 1;
  }
  UI_FeederSelection(lc, item->feeder, index);
}

void Item_List_ScrollToTop(UiContext* ctx, itemDef* item) {
  listBoxDef* list = Item_GetListBoxDef(item);
  if (!list) return;
  int32_t lc = ctx->localClientNum;
  list->startPos[lc] = 0;
  if (!list->notSelectable) {
    item->cursorPos[lc] = 0;
    UI_FeederSelection(lc, item->feeder, 0);
  }
}

void Item_List_ScrollToBottom(UiContext* ctx, itemDef* item) {
  listBoxDef* list = Item_GetListBoxDef(item);
  if (!list) return;
  int32_t lc = ctx->localClientNum;
  if (list->notSelectable) {
    list->startPos[lc] = Item_List_MaxStart(lc, item);
  } else {
    int32_t last = std::max(UI_FeederCount(lc, item->feeder) - 1, 0);
    Item_List_SetSelection(lc, item, Item_List_VisibleRows(lc, item), last);
  }
}

bool Item_List_HandleKey(UiContext* ctx, itemDef* item, int32_t key) {
  int32_t lc = ctx->localClientNum;
  listBoxDef* list = Item_GetListBoxDef(item);
  if (!list || !(item->window.dynamicFlags[lc] & WINDOW_HAS_FOCUS)) return false;
  // The feeder's selection is synchronised first, because the moves below start from cursorPos.
  UI_FeederSyncSelection(lc, item);
  int32_t count = UI_FeederCount(lc, item->feeder);
  int32_t maxStart = Item_List_MaxStart(lc, item);
  int32_t rows = Item_List_VisibleRows(lc, item);
  int32_t last = std::max(count - 1, 0);
  int32_t& selection = item->cursorPos[lc];
  int32_t& first = list->startPos[lc];

  if (item->window.staticFlags & WINDOW_STATIC_HORIZONTAL) {
    int32_t direction = 0;
    if (key == K_DPAD_LEFT || key == K_APAD_LEFT || key == K_LEFTARROW || key == K_KP_LEFTARROW) direction = -1;
    if (key == K_DPAD_RIGHT || key == K_APAD_RIGHT || key == K_RIGHTARROW || key == K_KP_RIGHTARROW) direction = 1;
    if (direction != 0) {
      // Paging applies to the D-pad alone; the stick and the arrow keys always move by one.
      int32_t step = (key == K_DPAD_LEFT || key == K_DPAD_RIGHT) && list->usePaging ? rows : 1;
      if (!list->notSelectable) {
        Item_List_SetSelection(lc, item, rows, std::clamp(selection + direction * step, 0, last));
      } else {
        first = std::clamp(first + direction * step, 0, maxStart);
      }
      return true;
    }
  } else {
    if ((key == K_DPAD_UP || key == K_DPAD_DOWN) && list->usePaging) {
      ListScroll(ctx, item, list, key == K_DPAD_UP ? -rows : rows);
      return true;
    }
    int32_t direction = 0;
    if (key == K_DPAD_UP || key == K_APAD_UP || key == K_UPARROW || key == K_KP_UPARROW) direction = -1;
    if (key == K_DPAD_DOWN || key == K_APAD_DOWN || key == K_DOWNARROW || key == K_KP_DOWNARROW) direction = 1;
    if (direction != 0) {
      if (!list->notSelectable) {
        // Vertical selection wraps, while the horizontal one above is clamped. A negative
        // remainder is possible in C++, hence the added count: up from 0 of 5 gives (-1 + 5) % 5 =
        // 4. The count check avoids a remainder by zero.
        if (count > 0) Item_List_SetSelection(lc, item, rows, ((selection + direction) % count + count) % count);
      } else {
        first = std::clamp(first + direction, 0, maxStart);
      }
      return true;
    }
  }
  switch (key) {
    case K_BUTTON_A:
      // onSelect runs only if the element is enabled, the item has the select flag and the
      // feeder's activation returns 0. The key is consumed in any case.
      if (UI_FeederItemEnabled(lc, item->feeder, selection) && (item->window.dynamicFlags[lc] & WINDOW_LIST_SELECT_ON_A) &&
          UI_FeederItemActivated(lc, item->feeder, selection) == 0) {
        Menu_RunEventHandlers(ctx, item, list->onSelect);
      }
      return true;
    case K_HOME:
    case K_KP_HOME:
      Item_List_ScrollToTop(ctx, item);
      return true;
    case K_END:
    case K_KP_END:
      Item_List_ScrollToBottom(ctx, item);
      return true;
    case K_PGUP:
    case K_KP_PGUP:
      ListScroll(ctx, item, list, -rows);
      return true;
    case K_PGDN:
    case K_KP_PGDN:
      ListScroll(ctx, item, list, rows);
      return true;
    default:
      break;
  }
  // The item's own handlers come last, so one for a key already taken above, such as Home, is not
  // reached from here.
  if (MenuEventHandlerSet* handlers = FindKeyHandler(item->keyHandlers, key)) {
    Menu_RunEventHandlers(ctx, item, handlers);
    return true;
  }
  return false;
}

// Handles key presses only. True also makes Menu_HandleKey run the item's action handlers, so a
// type's handler should return it only for a key it has used. Text entries are not listed because
// they are served through s_editItem.
bool Item_HandleKey(UiContext* ctx, itemDef* item, int32_t key, bool down) {
  if (!down) return false;
  switch (item->type) {
    case ITEM_TYPE_LISTBOX:
      return Item_List_HandleKey(ctx, item, key);
    case ITEM_TYPE_SLIDER:
      return Item_Slider_HandleKey(ctx, item, key);
    case ITEM_TYPE_YESNO:
      return Item_YesNo_HandleKey(ctx, item, key);
    case ITEM_TYPE_MULTI:
      return Item_Multi_HandleKey(ctx, item, key);
    case ITEM_TYPE_DVARENUM:
      return Item_DvarEnum_HandleKey(ctx, item, key);
    case ITEM_TYPE_BIND:
      return Item_Bind_HandleKey(ctx, item, key, down);
    default:
      return false;
  }
}

// The menu's own handlers take precedence over those of its items, and the first item with a match
// ends the search.
bool Menu_HandleKeyHandlers(UiContext* ctx, menuDef* menu, int32_t key) {
  int32_t lc = ctx->localClientNum;
  MenuData* data = Menu_Data(menu);
  if (data) {
    if (MenuEventHandlerSet* handlers = FindKeyHandler(data->keyHandlers, key)) {
      Menu_RunMenuHandlers(ctx, menu, handlers);
      return true;
    }
  }
  for (int32_t i = 0; i < menu->itemCount; ++i) {
    itemDef* item = Menu_Item(menu, i);
    if (!item) continue;
    uint32_t flags = item->window.dynamicFlags[lc];
    // An item that can never take the focus may still own a hot key; all others must be focused.
    // Hidden and disabled items are passed over.
    bool focusedOrPassive = (flags & WINDOW_HAS_FOCUS) || (item->window.staticFlags & WINDOW_STATIC_NO_FOCUS);
    if (!(flags & WINDOW_VISIBLE) || !focusedOrPassive || !Item_IsVisible(lc, item) || Item_IsDisabled(lc, item)) continue;
    if (MenuEventHandlerSet* handlers = FindKeyHandler(item->keyHandlers, key)) {
      Menu_RunMenuHandlers(ctx, menu, handlers);
      return true;
    }
  }
  return false;
}

// Offers a key in a fixed order: binding capture, text edit, pass-through binding, focused item,
// key handlers, then cursor movement. The first stage that takes it ends the call, so moving a
// stage changes which one wins.
void Menu_HandleKey(UiContext* ctx, menuDef* menu, int32_t key, bool down) {
  int32_t lc = ctx->localClientNum;
  MenuData* data = Menu_Data(menu);
  if (!data) return;
  if (data->cursorItem[lc] == -1) Menu_SetNextCursorItem(ctx, menu);
  // Capture comes first so that Escape, Tab and the arrows reach the binding code instead of
  // moving the cursor.
  if (s_capturing && down) {
    if (s_bindItem) Item_Bind_HandleKey(ctx, s_bindItem, key, down);
    return;
  }
  if (s_editing && s_editItem) {
    // While an edit is active every press stops here, even the one that ends it, so Escape closes
    // the edit without also running the menu's onEscape.
    if (down) {
      if (!Item_TextField_HandleKey(ctx, s_editItem, key)) Menu_EndEditing();
      return;
    }
  } else if (down && !(key & K_CHAR_FLAG) && data->allowedBinding && data->allowedBinding[0]) {
    int32_t index = Key_GetBindableCommandIndex(data->allowedBinding);
    if (key >= 0 && key < KEY_COUNT) {
      // An unbound key reads as 0, so it is ruled out before the comparison; otherwise it could
      // match a command whose index is 0.
      int32_t binding = Key_GetBinding(lc, key);
      // The binding's game action is empty here: the key is only consumed.
      if (binding != 0 && binding == index) return;
    }
  }
  itemDef* focused = FocusedItem(ctx, menu);
  // If nothing holds the focus, the cursor is advanced once and the search repeated; focused may
  // still be null after that.
  if (!focused) {
    Menu_SetNextCursorItem(ctx, menu);
    focused = FocusedItem(ctx, menu);
  }
  if (focused && Item_HandleKey(ctx, focused, key, down)) {
    Menu_RunEventHandlers(ctx, focused, focused->action);
    return;
  }
  if (!down) return;
  // The range keeps character events out, since they carry the 0x400 bit, so one key press does
  // not run a handler twice.
  if (key >= 1 && key <= 255 && Menu_HandleKeyHandlers(ctx, menu, key)) return;
  if (key == K_TAB && ShiftHeld(lc)) return;
  switch (key) {
    case K_BUTTON_A:
    case K_ENTER:
    case K_BUTTON_START:
    case K_KP_ENTER:
      if (!focused) return;
      if (Item_IsTextEntry(focused)) {
        // Starting at 0 in overstrike mode lets typing replace the old text from its first
        // character.
        focused->cursorPos[lc] = 0;
        StartEditing(ctx, focused);
      } else if (!Item_IsDisabled(lc, focused)) {
        Menu_RunEventHandlers(ctx, focused, focused->action);
      }
      return;
    case K_BUTTON_B:
    case K_ESCAPE:
      if (!s_capturing) Menu_RunMenuHandlers(ctx, menu, data->onEscape);
      return;
    case K_TAB:
    case K_DOWNARROW:
    case K_RIGHTARROW:
    case K_KP_DOWNARROW:
      Menu_SetNextCursorItem(ctx, menu);
      return;
    case K_UPARROW:
    case K_LEFTARROW:
    case K_KP_UPARROW:
      Menu_SetPrevCursorItem(ctx, menu);
      return;
    case K_DPAD_UP:
    case K_APAD_UP:
      // Up and down follow list order, but are ignored when the adjacent item lies beside the
      // current one on the same row; left and right below move only in that case.
      if (!IsRowNeighbour(ctx, menu, false)) Menu_SetPrevCursorItem(ctx, menu);
      return;
    case K_DPAD_DOWN:
    case K_APAD_DOWN:
      if (!IsRowNeighbour(ctx, menu, true)) Menu_SetNextCursorItem(ctx, menu);
      return;
    case K_DPAD_LEFT:
    case K_APAD_LEFT:
      if (IsRowNeighbour(ctx, menu, false)) Menu_SetPrevCursorItem(ctx, menu);
      return;
    case K_DPAD_RIGHT:
    case K_APAD_RIGHT:
      if (IsRowNeighbour(ctx, menu, true)) Menu_SetNextCursorItem(ctx, menu);
      return;
    case K_F11:
      // Both function keys do nothing unless the developer dvar is non-zero.
      if (Dvar_GetIntByName("developer")) {
        if (const Dvar* debug = Dvar_FindByName("ui_menuDebug")) Dvar_SetBool(debug, !debug->current.enabled);
      }
      return;
    case K_F12:
      if (Dvar_GetIntByName("developer")) Menu_AppendCommand(lc, 0, "screenshot\n");
      return;
    default:
      return;
  }
}
