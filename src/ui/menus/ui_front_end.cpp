// The menu front end: the UI context, loading menus, opening, closing and asking about menus
// by name, the active menu set, the "uiscript" words, list feeders, connection status texts,
// fonts by style, width fitting and the language check.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/startup.h"
#include "core/strings.h"
#include "core/threads.h"
#include "database/asset_hash.h"
#include "renderer/backend/r_device_handoff.h"
#include "renderer/backend/r_text.h"
#include "ui/client/cg_client_state.h"
#include "ui/client/cl_state.h"
#include "ui/client/key_bindings.h"
#include "ui/menus/menus.h"
#include "ui/playlists/arenas.h"
#include "ui/playlists/playlist.h"
#include "ui/ui_localization.h"
#include "ui/ui_menus.h"

namespace {

// Holds the state of the menus in one static UiContext: an array of loaded menus and a stack of
// open ones whose last entry is the top. Menus enter through UI_LoadMenuFile and UI_AddMenu, go
// onto the stack in UI_OpenMenu and are dropped by UI_ClearMenus. UI_SetActiveMenu switches
// between sets of menus and takes or gives up the menu key catcher. Lists in menus are served by
// feeder number from players, playlists and maps, and UI_RunMenuScript turns script words into
// calls. UI_Init must run before fonts are picked by size, because it sets the screen scale and
// the size thresholds.
UiContext s_context;
int32_t s_activeMenu;
uint8_t s_scriptMenuResponse;
bool s_started;
// Indexed by the slots that UI_GetFontSlotForStyle returns, 0 to 8. A slot is null until
// UI_SetFontSlot fills it, and the measuring functions below return 0 for a null font.
const Font* s_fonts[9];
int32_t s_selectedPlayer;

// A compact copy of the connected clients. Row n of a player list is clientNums[n] and names[n];
// only the first count rows are valid, and the row is not the client number.
struct PlayerList {
  int32_t count;
  int32_t refreshTime;
  int32_t clientNums[18];
  char names[18][32];
};
PlayerList s_players;

const Dvar* s_menuDvars[16];

// Rebuilds the player list at most once in 3000 ms of UI time, so a list may ask for its count
// each frame. Built at realTime 10000, it is kept until realTime reaches 13000.
void RefreshPlayers() {
  if (s_context.realTime < s_players.refreshTime) return;
  s_players.refreshTime = s_context.realTime + 3000;
  s_players.count = 0;
  const char* info = CL_GetConfigString(0);
  int32_t slots = 0;
  if (info) {
    // The backslashes on both sides make the search match the whole key, not a part of a longer
    // one. With no config string or no such key, slots stays 0 and the player list comes out
    // empty.
    const char* key = std::strstr(info, "\\sv_maxclients\\");
    if (key) slots = Expr_TextToInt(key + std::strlen("\\sv_maxclients\\"));
  }
  // The arrays of PlayerList have 18 rows, so this bound also keeps the writes below inside them.
  slots = std::clamp(slots, 0, 18);
  for (int32_t client = 0; client < slots; ++client) {
    char text[42];
    if (!CL_GetClientInfoText(0, client, text, sizeof(text))) continue;
    // The row advances only for clients that have info. If clients 0, 2 and 5 answer, they land in
    // rows 0, 1 and 2 with clientNums 0, 2 and 5.
    int32_t n = s_players.count++;
    s_players.clientNums[n] = client;
    I_CopyTerminated(s_players.names[n], text, 32);
    I_StripColorCodes(s_players.names[n]);
  }
}

// A lone ";" counts as no message, just like a missing or empty com_errorMessage.
bool ErrorMessagePending() {
  const char* message = Dvar_GetStringByName("com_errorMessage");
  return message && message[0] && std::strcmp(message, ";") != 0;
}

void SetMenuCatcher() { Key_SetCatchers(Key_GetCatchers() | KEYCATCH_MENU); }

// Giving up the menu catcher also sets cl_paused to 0, so a pause set by the Controls script word
// ends with the menus. A missing cl_paused is left alone.
void ClearMenuCatcher() {
  Key_RemoveCatchers(~KEYCATCH_MENU);
  if (Dvar_FindByName("cl_paused")) Dvar_SetIntByName("cl_paused", 0);
}

// Reads three tokens from the script: setting name, value and menu name. The menu name goes to the
// caller's buffer, and the result says whether to act on it. The display string is compared
// without case: shown "1" against "0" with wantEqual false gives true.
bool OpenMenuOnDvarTest(const char** args, bool wantEqual, char* menu, int32_t size) {
  char dvar[1024];
  char values[1024];
  if (!Menu_ReadToken(args, dvar, sizeof(dvar)) || !Menu_ReadToken(args, values, sizeof(values)) ||
      !Menu_ReadToken(args, menu, size)) {
    return false;
  }
  const Dvar* found = Dvar_FindByName(dvar);
  // An unknown setting gives false for both senses of the test, so the "Not" words do not act on
  // it either.
  if (!found) return false;
  const char* shown = Dvar_GetDisplayStringByName(dvar);
  bool equal = I_CompareNoCase(shown ? shown : "", values) == 0;
  return equal == wantEqual;
}

}  // namespace

UiContext* UI_GetContext() { return &s_context; }
MenuLocalVarTable* UI_GetLocalVariables() { return &s_context.localVars; }
int32_t UI_GetRealTime() { return s_context.realTime; }
int32_t UI_GetActiveMenu() { return s_activeMenu; }
uint8_t UI_GetScriptMenuResponse() { return s_scriptMenuResponse; }
void UI_SetScriptMenuResponse(uint8_t value) { s_scriptMenuResponse = value; }
bool UI_IsStarted() { return s_started; }

// Registers the settings and resets scale and cursor, but loads no menus. s_menuDvars has room for
// 16 settings and 12 are filled, so adding more than four needs a larger array.
void UI_Init() {
  // Settings the menus read that no other code registers; neutral defaults.
  const Dvar** d = s_menuDvars;
  *d++ = Dvar_DefineString("ui_menuFilter", "", 0, "Only the menu of this name is shown");
  *d++ = Dvar_DefineBool("ui_menuDebug", false, 0, "Draw menu debug outlines");
  *d++ = Dvar_DefineFloat("ui_sliderSteps", 10.0f, 1.0f, 1000.0f, 0, "Steps of a slider without its own step");
  *d++ = Dvar_DefineInt("ui_dpadDelay", 300, 0, 5000, 0, "Milliseconds before a held d-pad key repeats");
  *d++ = Dvar_DefineFloat("ui_smallFont", 0.0f, 0.0f, 1.0f, 0, "Largest size drawn with the small font");
  *d++ = Dvar_DefineFloat("ui_bigFont", 0.4f, 0.0f, 1.0f, 0, "Smallest size drawn with the big font");
  *d++ = Dvar_DefineFloat("ui_normalFont", 0.3f, 0.0f, 1.0f, 0, "Smallest size drawn with the normal font");
  *d++ = Dvar_DefineString("ui_selectedFeederMap", "", 0, "The map selected in the map list");
  *d++ = Dvar_DefineInt("ui_currentMap", 0, 0, 1024, 0, "The current map index");
  *d++ = Dvar_DefineInt("ui_currentNetMap", 0, 0, 1024, 0, "The current map index of network games");
  *d++ = Dvar_DefineBool("ui_mapPackChanged", false, 0, "The map pack changed since the map list was shown");
  *d++ = Dvar_DefineBool("ui_hideLocalConnectionStatus", false, 0, "Hide the status of a local connection");
  // UI_GetFontSlotForStyle multiplies the text scale by this value. Left at 0, it would make each
  // size 0 and so pick slot 1 for styles chosen by size.
  s_context.screenScale = 1.0f;
  s_context.cursorX = 0.0f;
  s_context.cursorY = 0.0f;
  s_started = true;
}

// Drops the menus and the local variables. The font slots, the registered settings and the active
// menu kind keep their values.
void UI_Shutdown() {
  UI_ClearMenus();
  Menu_ClearLocalVars(&s_context.localVars);
  s_started = false;
}

// Editing is ended first, while the menu pointers are still in place. The menus themselves are not
// freed here; only the pointers to them are cleared.
void UI_ClearMenus() {
  Menu_EndEditing();
  s_context.menuCount = 0;
  s_context.openMenuCount = 0;
  std::memset(s_context.menus, 0, sizeof(s_context.menus));
  std::memset(s_context.menuStack, 0, sizeof(s_context.menuStack));
}

// Stores the pointer, not a copy, so the menu must outlive its entry in the context. A full table,
// a negative item count, or items counted but absent is refused before anything is written.
bool UI_AddMenu(menuDef* menu) {
  if (!menu || s_context.menuCount >= UI_MAX_LOADED_MENUS) return false;
  if (menu->itemCount < 0 || (menu->itemCount > 0 && !menu->items)) return false;
  for (int32_t i = 0; i < menu->itemCount; ++i) {
    // Handlers reach the menu from an item through parent, as UI_FeederSyncSelection does. Null
    // entries in the item array are allowed and skipped.
    if (itemDef* item = Menu_Item(menu, i)) item->parent = menu;
  }
  // -1 is no valid item index, so local client 0 starts with no item under the cursor.
  if (MenuData* data = Menu_Data(menu)) data->cursorItem[0] = -1;
  s_context.menus[s_context.menuCount++] = menu;
  return true;
}

// Returns how many menus were taken, not how many the list holds. Null entries and menus refused
// by UI_AddMenu are skipped: a list of 5 with one null entry adds at most 4.
int32_t UI_LoadMenuFile(const char* name) {
  XAssetHeader header = DB_FindAssetHeader(ASSET_TYPE_MENUFILE, name, 0);
  const MenuList* list = header.menuList;
  if (!list) return 0;
  int32_t added = 0;
  for (int32_t i = 0; i < list->menuCount; ++i) {
    if (list->menus[i] && UI_AddMenu(list->menus[i])) ++added;
  }
  return added;
}

// Pushes the menu on the stack unless it is already there. An open menu keeps its place in the
// stack, but gets its flags set and its open handlers run again.
bool UI_OpenMenu(UiContext* ctx, menuDef* menu) {
  if (!menu) return false;
  int32_t lc = ctx->localClientNum;
  if (!Menus_IsOpen(ctx, menu)) {
    // The full stack is tested before any flag changes, so a refused menu leaves the present top
    // with its focus.
    if (ctx->openMenuCount >= UI_MAX_OPEN_MENUS) return false;
    // The menu below loses the focus to the new top.
    if (menuDef* top = Menus_GetOpenMenu(ctx, 0)) Menu_Window(top)->dynamicFlags[lc] &= ~WINDOW_HAS_FOCUS;
    ctx->menuStack[ctx->openMenuCount++] = menu;
  }
  Menu_Window(menu)->dynamicFlags[lc] |= WINDOW_VISIBLE | WINDOW_HAS_FOCUS;
  // The handlers run last, so they find the menu already on the stack, visible and focused.
  if (MenuData* data = Menu_Data(menu)) Menu_RunMenuHandlers(ctx, menu, data->onOpen);
  return true;
}

// The server loads no menus; a front end that loads them supplies the opener.
int32_t UI_OpenMenuByName(int32_t lc, const char* name) { return 0; }

void UI_CloseMenuByName(int32_t lc, const char* name) {
  if (s_context.menuCount == 0) return;
  Menus_CloseByName(&s_context, name);
}

// True needs more than a place on the stack: the menu must also pass Menu_IsVisible. A menu that
// is loaded but closed, or open but hidden, gives false.
bool UI_IsMenuOpenByName(int32_t lc, const char* name) {
  if (s_context.menuCount == 0) return false;
  menuDef* menu = Menus_FindByName(&s_context, name);
  return menu && Menus_IsOpen(&s_context, menu) && Menu_IsVisible(&s_context, menu);
}

void UI_RemoveClosingMenus() { Menus_RemoveClosing(&s_context); }

// The top is the last stack entry, so with 3 open menus it is index 2. An empty stack gives null,
// and so does an open count above the loaded count.
const char* UI_GetTopMenuName() {
  if (s_context.openMenuCount <= 0 || s_context.openMenuCount > s_context.menuCount) return nullptr;
  return Menu_Name(s_context.menuStack[s_context.openMenuCount - 1]);
}

// Menus without a name do not count, even when they are visible. The flag is read for the
// context's own local client.
bool UI_IsAnyNamedMenuVisible() {
  for (int32_t i = s_context.openMenuCount - 1; i >= 0; --i) {
    menuDef* menu = s_context.menuStack[i];
    const char* name = Menu_Name(menu);
    if ((Menu_Window(menu)->dynamicFlags[s_context.localClientNum] & WINDOW_VISIBLE) && name && name[0]) return true;
  }
  return false;
}

// Walks the stack from the top and lets the first menu that is both visible and focused decide. If
// that menu has no focused item the result is null, and the menus below are not searched.
itemDef* UI_GetFocusedItem() {
  int32_t lc = s_context.localClientNum;
  for (int32_t i = s_context.openMenuCount - 1; i >= 0; --i) {
    menuDef* menu = s_context.menuStack[i];
    uint32_t flags = Menu_Window(menu)->dynamicFlags[lc];
    // Comparing with both bits, instead of testing for non-zero, is what demands that both be set.
    // A menu with only one of them is passed over.
    if ((flags & (WINDOW_VISIBLE | WINDOW_HAS_FOCUS)) != (WINDOW_VISIBLE | WINDOW_HAS_FOCUS)) continue;
    for (int32_t j = 0; j < menu->itemCount; ++j) {
      itemDef* item = Menu_Item(menu, j);
      if (!item) continue;
      uint32_t itemFlags = item->window.dynamicFlags[lc];
      if ((itemFlags & (WINDOW_VISIBLE | WINDOW_HAS_FOCUS)) == (WINDOW_VISIBLE | WINDOW_HAS_FOCUS) && Item_IsVisible(lc, item)) {
        return item;
      }
    }
    return nullptr;
  }
  return nullptr;
}

// Searches the loaded menus, open or not, in the order they were added. When several menus have an
// item of this name, the earliest loaded menu wins.
itemDef* UI_FindItemInMenus(const char* name) {
  if (!name) return nullptr;
  for (int32_t i = 0; i < s_context.menuCount; ++i) {
    if (itemDef* item = Menu_FindItemByName(s_context.menus[i], name)) return item;
  }
  return nullptr;
}

void UI_GetKeyBindingTextForMenus(int32_t lc, const char* command, char* buffer, int32_t size) {
  UI_GetKeyBindingText(lc, command, buffer, size, true);
}

float UI_GetWrappedTextHeightForWidth(const char* text, float width, const Font* font, float scale, int32_t style) {
  return Item_GetWrappedTextHeight(text, width, font, scale, style);
}

// Switches the set of menus by kind and returns whether the kind is known. With no menus loaded it
// returns false and the recorded kind stays as it was.
bool UI_SetActiveMenu(int32_t lc, int32_t kind) {
  if (s_context.menuCount == 0) return false;
  // Recorded before the switch, so UI_GetActiveMenu reports the requested kind even when the
  // switch does not know it and returns false.
  s_activeMenu = kind;
  UiContext* ctx = &s_context;
  switch (kind) {
    case 0:
      ClearMenuCatcher();
      Menus_CloseAll(ctx);
      return true;
    case 1:
      SetMenuCatcher();
      UI_OpenMenuByName(lc, "main");
      Menus_CloseDownToMain(ctx);
      // The error popup is asked for after the closing step, which would otherwise take it down
      // with the other menus.
      if (ErrorMessagePending()) UI_OpenMenuByName(lc, "error_popmenu");
      // Going to the main menu means leaving a network game, so both mode settings are turned off
      // if they exist.
      if (Dvar_FindByName("onlinegame")) Dvar_SetBoolByName("onlinegame", false);
      if (Dvar_FindByName("systemlink")) Dvar_SetBoolByName("systemlink", false);
      return true;
    case 2:
      SetMenuCatcher();
      Menus_CloseAll(ctx);
      // No client game supplies an in-game menu here.
      UI_OpenMenuByName(lc, "main");
      Menus_CloseDownToMain(ctx);
      return true;
    case 3:
      SetMenuCatcher();
      Menus_CloseAll(ctx);
      UI_OpenMenuByName(lc, "pregame_loaderror_mp");
      return true;
    case 6:
      SetMenuCatcher();
      Menus_CloseAll(ctx);
      UI_OpenMenuByName(lc, "scoreboard");
      if (ErrorMessagePending()) UI_OpenMenuByName(lc, "error_popmenu");
      return true;
    case 8:
      SetMenuCatcher();
      Menus_CloseAll(ctx);
      UI_OpenMenuByName(lc, "ingame_migration");
      return true;
    // Kind 9 only records itself; the open menus and the key catcher stay as they are.
    case 9:
      return true;
    default:
      return false;
  }
}

void UI_KeyEvent(int32_t lc, int32_t key, bool down) {
  // Key events are dropped when no menu is loaded, while a remote screen update is active and on
  // threads other than the main one. The menu state here has no lock of its own.
  if (s_context.menuCount == 0 || R_IsRemoteScreenUpdateActive() || !Sys_OnMainThread()) return;
  if (menuDef* menu = Menus_GetFocusedMenu(&s_context)) {
    Menus_CloseAll(&s_context);
    if (Key_HasCatcher(KEYCATCH_MENU)) Menu_HandleKey(&s_context, menu, key, down);
  }
  // Once no menu has the focus, the menu catcher is given up and the pause lifted. Otherwise keys
  // would still be directed at menus that cannot use them.
  if (!Menus_GetFocusedMenu(&s_context) && Key_HasCatcher(KEYCATCH_MENU)) ClearMenuCatcher();
}

// Null means there is no text for this state. Only states 3 and 4 put the number into their text.
const char* UI_FormatConnectionState(const UiConnectionState* state) {
  switch (state->state) {
    case 3:
      return UI_LocalizeWithIntArg(UI_GetLocalizedOrRawText("EXE_AWAITINGCONNECTION"), state->number);
    case 4:
      return UI_LocalizeWithIntArg(UI_GetLocalizedOrRawText("EXE_AWAITINGCHALLENGE"), state->number);
    case 5:
      return UI_GetLocalizedOrRawText("EXE_AWAITINGGAMESTATE");
    case 6:
    case 7:
      return UI_GetLocalizedOrRawText("EXE_UPLOADINGSTATS");
    case 8:
    case 9:
      return UI_GetLocalizedOrRawText("EXE_AWAITINGHOST");
    default:
      return nullptr;
  }
}

const char* UI_GetConnectionStatusText() {
  ClientConnectionInfo info;
  CL_GetConnectionInfo(&info);
  UiConnectionState state{info.state, info.value, info.serverName};
  bool hide = Dvar_GetBoolByName("ui_hideLocalConnectionStatus");
  // Text is given only when the setting is off and the server name, compared without case, is not
  // "localhost". Either condition failing gives null.
  if (!hide && I_CompareNoCase(info.serverName, "localhost") != 0) return UI_FormatConnectionState(&state);
  return nullptr;
}

void UI_SetFontSlot(int32_t slot, const Font* font) {
  if (slot >= 0 && slot < 9) s_fonts[slot] = font;
}

// Styles 2 to 10 name a slot directly through the table, for example style 4 gives kSlots[2], slot
// 3. Other styles are chosen by size.
int32_t UI_GetFontSlotForStyle(UiContext* ctx, int32_t style, float scale) {
  static const int32_t kSlots[9] = {0, 1, 3, 2, 6, 4, 5, 7, 8};
  if (style >= 2 && style <= 10) return kSlots[style - 2];
  auto threshold = [](const char* name) {
    const Dvar* dvar = Dvar_FindByName(name);
    // A setting that is missing or not a float counts as threshold 0.
    return dvar && dvar->type == DVAR_TYPE_FLOAT ? dvar->current.value : 0.0f;
  };
  float size = scale * ctx->screenScale;
  if (size <= threshold("ui_smallFont")) return 1;
  // The big threshold must be tested before the normal one, since a big size passes both. With the
  // defaults 0.4 and 0.3 and screen scale 1, scale 0.45 gives slot 5, 0.35 gives slot 0 and 0.2
  // gives slot 4.
  if (size >= threshold("ui_bigFont")) return 5;
  if (size >= threshold("ui_normalFont")) return 0;
  return 4;
}

const Font* UI_GetFontForStyle(UiContext* ctx, int32_t style, float scale) {
  return s_fonts[UI_GetFontSlotForStyle(ctx, style, scale)];
}

int32_t UI_TextWidth(const char* text, int32_t length, const Font* font, float scale) {
  if (!text || !font) return 0;
  float width = static_cast<float>(R_TextWidth(text, length, font)) * R_NormalizedTextScale(font, scale);
  // Adding 0.5 before the cast rounds to the nearest pixel: 102 units at a factor of 0.25 are 25.5
  // and become 26, while 101 units are 25.25 and become 25.
  return static_cast<int32_t>(width + 0.5f);
}

int32_t UI_FontScaledSize(const Font* font, float scale) {
  if (!font) return 0;
  float height = static_cast<float>(Com_ReadInt32At8(font)) * R_NormalizedTextScale(font, scale);
  return static_cast<int32_t>(height + 0.5f);
}

// Text that fits is returned as the same pointer; cut text comes back in va's buffer, so a caller
// that keeps it should copy it. Null text gives an empty string.
const char* UI_TruncateToWidth(const char* text, const Font* font, float scale, int32_t width) {
  if (!text || !text[0]) return text ? text : "";
  int32_t textWidth = UI_TextWidth(text, 0, font, scale);
  if (textWidth <= width) return text;
  const char* ellipsis = UI_GetLocalizedOrRawText("MENU_ELLIPSIS");
  int32_t ellipsisWidth = UI_TextWidth(ellipsis, 0, font, scale);
  int32_t length = static_cast<int32_t>(std::strlen(text));
  // A first guess from the average character width, so the search starts close. A text 200 wide
  // with 20 characters, a limit of 100 and an ellipsis 10 wide gives 90 / 200 * 20 = 9 characters.
  int32_t guess = textWidth > 0 ? static_cast<int32_t>(static_cast<float>(width - ellipsisWidth) / static_cast<float>(textWidth) *
                                                       static_cast<float>(length))
                                : 0;
  guess = std::clamp(guess, 0, length);
  int32_t previous = -1;
  const char* candidate = va("%.*s%s", guess, text, ellipsis);
  // Steps one character at a time, longer while the text fits and shorter while it does not. The
  // step limit ends the loop for certain.
  for (int32_t steps = 0; steps <= length + 1; ++steps) {
    candidate = va("%.*s%s", guess, text, ellipsis);
    bool fits = UI_TextWidth(candidate, 0, font, scale) <= width;
    int32_t next = fits ? guess + 1 : guess - 1;
    next = std::clamp(next, 0, length);
    // Going back to the previous length means the edge lies between the two. If 9 fits and 10 does
    // not, the next step would be 9 again, so the candidate is rebuilt with 9. The other test
    // catches a length held at 0 or at the full text.
    if (next == guess || next == previous) {
      if (!fits && guess > 0) candidate = va("%.*s%s", guess - 1, text, ellipsis);
      break;
    }
    previous = guess;
    guess = next;
  }
  return candidate;
}

void UI_VerifyLanguage() {
  const Dvar* language = Dvar_FindByName("ui_language");
  if (!language) return;
  int32_t entry = language->current.integer;
  if (entry < 0 || entry >= LOC_LANGUAGE_COUNT || !Loc_IsLanguageAvailable(entry)) {
    // A value outside the language range starts the search for an available language at 0; a valid
    // but unavailable one starts it at itself.
    Dvar_SetInt(language, Loc_FindAvailableLanguage(entry < 0 || entry >= LOC_LANGUAGE_COUNT ? 0 : entry));
  }
  if (const Dvar* changed = Dvar_FindByName("ui_languagechanged")) {
    Dvar_SetBool(changed, Dvar_GetIntByName("loc_language") != entry);
  }
}

// The feeder number is stored as a float and cut to an integer to choose the source. Feeders 6 and
// 19 share one player list, refreshed here before its count is read. Unknown feeders have no rows.
int32_t UI_FeederCount(int32_t lc, float feeder) {
  int32_t id = static_cast<int32_t>(feeder);
  switch (id) {
    case 6:
    case 19:
      RefreshPlayers();
      return s_players.count;
    case 24:
      return Playlist_GetBrowseEntryCount();
    case 25:
      return Playlist_GetGametypeCount();
    case 35:
      return 1;
    case 1:
      return UI_GetMapListCount();
    default:
      return 0;
  }
}

void UI_FeederSelection(int32_t lc, float feeder, int32_t index) {
  switch (static_cast<int32_t>(feeder)) {
    case 3: {
      // Feeder 3 lists every map of the arena file, not only the base or pack maps.
      int32_t value = index >= 0 && index < UI_GetMapCount() ? index : 0;
      if (Dvar_FindByName("ui_currentMap")) Dvar_SetIntByName("ui_currentMap", value);
      if (Dvar_FindByName("ui_currentNetMap")) Dvar_SetIntByName("ui_currentNetMap", value);
      break;
    }
    case 1:
      if (Dvar_FindByName("ui_selectedFeederMap")) {
        // The map's name is stored, not its row, so UI_FeederSyncSelection can find the same map
        // again after the list has changed.
        const char* name = UI_GetMapListName(index);
        Dvar_SetStringByName("ui_selectedFeederMap", name ? name : "");
      }
      break;
    case 6:
    case 19:
      s_selectedPlayer = index;
      break;
    case 24:
      Playlist_SetBrowseSelection(index);
      break;
    default:
      break;
  }
}

int32_t UI_FeederItemActivated(int32_t lc, float feeder, int32_t index) {
  if (static_cast<int32_t>(feeder) == 3 && Dvar_FindByName("ui_mapname")) {
    // The feeder shows the maps sorted by their translated names.
    if (const MapInfo* map = UI_GetMapInfoBySortedIndex(index)) Dvar_SetStringByName("ui_mapname", map->map);
  }
  return 0;
}

// Only feeder 24 can have disabled rows; rows of other feeders are reported as enabled.
bool UI_FeederItemEnabled(int32_t lc, float feeder, int32_t index) {
  if (static_cast<int32_t>(feeder) == 24) return Playlist_IsBrowseEntrySelectable(lc, index);
  return true;
}

// Answers a word about a list box with a number. False means no list box or an unknown word, and
// then number is left untouched. The text result is set to null on each path.
bool UI_FeederQuery(int32_t lc, itemDef* item, const char* word, float* number, const char** text) {
  *text = nullptr;
  listBoxDef* list = item ? Item_GetListBoxDef(item) : nullptr;
  if (!list || !word) return false;
  if (I_CompareNoCase(word, "count") == 0) {
    *number = static_cast<float>(UI_FeederCount(lc, item->feeder));
  } else if (I_CompareNoCase(word, "selection") == 0) {
    *number = static_cast<float>(item->cursorPos[lc]);
  } else if (I_CompareNoCase(word, "start") == 0) {
    *number = static_cast<float>(list->startPos[lc]);
  } else if (I_CompareNoCase(word, "enabled") == 0) {
    *number = static_cast<int32_t>(item->feeder) == 24 ? (Playlist_IsBrowseEntrySelectable(lc, item->cursorPos[lc]) ? 1.0f : 0.0f)
                                                        : 1.0f;
  } else {
    return false;
  }
  return true;
}

// The opposite direction to UI_FeederSelection: it moves the list's cursor to the selection kept
// in the settings or the playlist state.
void UI_FeederSyncSelection(int32_t lc, itemDef* item) {
  switch (static_cast<int32_t>(item->feeder)) {
    case 3: {
      int32_t current = Dvar_GetIntByName("ui_currentMap");
      if (current < 0 || current >= UI_GetMapCount()) current = 0;
      item->cursorPos[lc] = current;
      // The menu is told as well, so that its feeder 3 shows the same selection as the cursor set
      // here.
      Menus_SetFeederSelection(&s_context, item->parent, 3, current, nullptr);
      break;
    }
    case 24:
      Playlist_UpdateBrowseSelection(0, item->cursorPos);
      break;
    case 1: {
      int32_t count = UI_GetMapListCount();
      if (count <= 0) {
        item->cursorPos[lc] = 0;
        if (Dvar_FindByName("ui_selectedFeederMap")) Dvar_SetStringByName("ui_selectedFeederMap", "");
        break;
      }
      // The flag works once: it is cleared and the cursor goes to the first row, since the old row
      // may belong to another map in the new list.
      if (Dvar_GetBoolByName("ui_mapPackChanged")) {
        Dvar_SetBoolByName("ui_mapPackChanged", false);
        item->cursorPos[lc] = 0;
      } else {
        const char* selected = Dvar_GetStringByName("ui_selectedFeederMap");
        const char* atCursor = UI_GetMapListName(item->cursorPos[lc]);
        // If the stored map is now at row 2 while the cursor is on row 0, the cursor moves to 2.
        // If the map is no longer listed, UI_GetMapListPosition gives 0 and the stored name
        // becomes that of the first row.
        if (selected && atCursor && std::strcmp(atCursor, selected) != 0) {
          item->cursorPos[lc] = UI_GetMapListPosition(selected);
          const char* name = UI_GetMapListName(item->cursorPos[lc]);
          Dvar_SetStringByName("ui_selectedFeederMap", name ? name : "");
        }
      }
      if (item->cursorPos[lc] >= count || item->cursorPos[lc] < 0) item->cursorPos[lc] = 0;
      break;
    }
    default:
      break;
  }
}

// Runs one script word and reads its arguments from the same token stream. Words are compared
// without case. An unknown word does nothing and leaves its arguments unread, and the result is 0
// on each path.
int32_t UI_RunMenuScript(int32_t lc, const char** args, itemDef* item) {
  char word[1024];
  if (!Menu_ReadToken(args, word, sizeof(word))) return 0;
  UiContext* ctx = &s_context;
  auto is = [&](const char* name) { return I_CompareNoCase(word, name) == 0; };
  if (is("clearError")) {
    UI_ClearError(lc);
  } else if (is("Quit")) {
    Com_QuitCommand();
  } else if (is("Controls") || is("Leave")) {
    // Both words end by taking the menu catcher and closing the menus. Controls pauses first,
    // while Leave only appends the disconnect command to the command text.
    if (is("Controls")) {
      if (Dvar_FindByName("cl_paused")) Dvar_SetIntByName("cl_paused", 1);
    } else {
      Cmd_AppendText(lc, "disconnect\n");
    }
    SetMenuCatcher();
    Menus_CloseAll(ctx);
  } else if (is("closeingame")) {
    Key_RemoveCatchers(~KEYCATCH_MENU);
    Key_ReleaseAll(lc);
    if (Dvar_FindByName("cl_paused")) Dvar_SetIntByName("cl_paused", 0);
    Menus_CloseAll(ctx);
  } else if (is("startSingleplayer")) {
    Cmd_QueueCallback(lc, [](int32_t) {});
  } else if (is("getLanguage")) {
    if (Dvar_FindByName("ui_language") && Dvar_FindByName("loc_language")) {
      // ui_language is first set to the language in use, so the check that follows starts from it.
      Dvar_SetIntByName("ui_language", Dvar_GetIntByName("loc_language"));
    }
    UI_VerifyLanguage();
  } else if (is("verifyLanguage")) {
    UI_VerifyLanguage();
  } else if (is("openMenuOnDvar") || is("openMenuOnDvarNot")) {
    char menu[1024];
    if (OpenMenuOnDvarTest(args, is("openMenuOnDvar"), menu, sizeof(menu))) UI_OpenMenuByName(lc, menu);
  } else if (is("closeMenuOnDvar") || is("closeMenuOnDvarNot")) {
    char menu[1024];
    if (OpenMenuOnDvarTest(args, is("closeMenuOnDvar"), menu, sizeof(menu))) Menus_CloseByName(ctx, menu);
  } else if (is("resetvscroll")) {
    char name[1024];
    if (!Menu_ReadToken(args, name, sizeof(name))) return 0;
    for (int32_t i = 0; i < ctx->menuCount; ++i) {
      menuDef* menu = ctx->menus[i];
      for (int32_t j = 0; j < menu->itemCount; ++j) {
        itemDef* candidate = Menu_Item(menu, j);
        if (candidate && candidate->type == ITEM_TYPE_TEXT_SCROLL && candidate->typeData && candidate->window.name &&
            I_CompareNoCase(candidate->window.name, name) == 0) {
          // Setting the start time to now makes the scroll begin again. Only the first matching
          // text scroll item in the loaded menus is restarted, because the function returns here.
          static_cast<textScrollDef*>(candidate->typeData)->startTime = ctx->realTime;
          return 0;
        }
      }
    }
  } else if (is("clearClientMatchData")) {
    UI_ClearClientMatchData();
  } else if (is("clearLoadErrorsSummary")) {
    Menus_CloseAll(ctx);
  } else if (is("OpenLeaderboard") || is("OpenLeaderboardExt")) {
    char board[1024];
    // The board name is read only to take it off the token stream, so it is not mistaken for the
    // next script word.
    Menu_ReadToken(args, board, sizeof(board));
  } else if (is("Playlist")) {
    char action[1024];
    if (!Menu_ReadToken(args, action, sizeof(action))) return 0;
    if (I_CompareNoCase(action, "Close") == 0) {
      Playlist_BrowseBackOrClose(false);
    } else if (I_CompareNoCase(action, "CloseAll") == 0) {
      Playlist_BrowseBackOrClose(true);
    } else if (I_CompareNoCase(action, "Open") == 0) {
      int32_t category;
      if (Menu_ReadInt(args, &category)) Playlist_OpenCategory(category);
    } else if (I_CompareNoCase(action, "DoAction") == 0) {
      Playlist_SelectCurrentEntry(lc);
    }
  } else if (is("UpdateArenas")) {
    // Does work only if the map list was marked stale; otherwise the call returns at once.
    UI_LoadMapInfos();
  } else if (is("simulateKeyPress")) {
    int32_t key;
    if (Menu_ReadInt(args, &key)) {
      // Press and release go out as a pair through UI_KeyEvent, so its conditions for dropping
      // keys hold here too.
      UI_KeyEvent(lc, key, true);
      UI_KeyEvent(lc, key, false);
    }
  }
  return 0;
}
