#pragma once
// The menu runtime: event handlers and scripts, local variables, visibility, focus, closing,
// script commands and their argument readers, key handling, and the front end that opens,
// closes and queries menus by name.
#include <cstdint>

#include "ui/menus/menu_records.h"

struct Font;

// ---- Local variables ----
MenuLocalVar* Menu_FindLocalVar(MenuLocalVarTable* table, const char* name);
MenuLocalVar* Menu_FindOrCreateLocalVar(MenuLocalVarTable* table, const char* name);
uint32_t Menu_LocalVarHomeSlot(const char* name);
bool Menu_LocalVarGetBool(const MenuLocalVar* var);
int32_t Menu_LocalVarGetInt(const MenuLocalVar* var);
float Menu_LocalVarGetFloat(const MenuLocalVar* var);
// "%i" / "%g" for numbers, held in the expression conversion ring.
const char* Menu_LocalVarGetString(const MenuLocalVar* var);
void Menu_LocalVarSetBool(MenuLocalVar* var, bool value);
void Menu_LocalVarSetInt(MenuLocalVar* var, int32_t value);
void Menu_LocalVarSetFloat(MenuLocalVar* var, float value);
void Menu_LocalVarSetString(MenuLocalVar* var, const char* value);
// Releases every name and text of the table.
void Menu_ClearLocalVars(MenuLocalVarTable* table);
// The time stamp the "milliseconds" function reads.
int32_t UI_GetMenuTimeStamp();
void UI_NoteLocalVarChange();

// ---- Runtime ----
void Menu_RunEventHandlers(UiContext* ctx, itemDef* item, MenuEventHandlerSet* handlers);
void Item_RunScript(UiContext* ctx, itemDef* item, const char* script);
// A zeroed item whose parent is the menu, for menu-level handlers.
itemDef* Menu_BlankItem(menuDef* menu);
void Menu_RunMenuHandlers(UiContext* ctx, menuDef* menu, MenuEventHandlerSet* handlers);
bool Item_IsVisible(int32_t lc, itemDef* item);
bool Item_CanFocus(int32_t lc, itemDef* item);
bool Item_IsDisabled(int32_t lc, itemDef* item);
bool Item_DvarTest(const itemDef* item, uint8_t bit);
bool Item_IsTextEntry(const itemDef* item);
bool Item_SetFocus(UiContext* ctx, itemDef* item, float x, float y);
itemDef* Menu_ClearFocus(UiContext* ctx, menuDef* menu);
itemDef* Menu_FocusFirstItem(UiContext* ctx, menuDef* menu);
itemDef* Menu_SetNextCursorItem(UiContext* ctx, menuDef* menu);
itemDef* Menu_SetPrevCursorItem(UiContext* ctx, menuDef* menu);
void Menu_RunFocusedItemFocusHandlers(UiContext* ctx, menuDef* menu);
itemDef* Menu_FindItemByName(menuDef* menu, const char* name);
int32_t Menu_CountMatchingItems(menuDef* menu, itemDef* self, const char* name);
itemDef* Menu_GetMatchingItem(itemDef* self, menuDef* menu, int32_t n, const char* name);
int32_t Menu_ItemIndex(const menuDef* menu, const itemDef* item);
menuDef* Menus_FindByName(UiContext* ctx, const char* name);
bool Menus_IsOpen(UiContext* ctx, const menuDef* menu);
menuDef* Menus_GetOpenMenu(UiContext* ctx, int32_t depth);
menuDef* Menus_GetFocusedMenu(UiContext* ctx);
bool Menu_IsVisible(UiContext* ctx, menuDef* menu);
void Menus_Close(UiContext* ctx, menuDef* menu);
void Menus_CloseNow(UiContext* ctx, menuDef* menu);
void Menus_CloseAll(UiContext* ctx);
void Menus_CloseByName(UiContext* ctx, const char* name);
void Menus_RemoveClosing(UiContext* ctx);
void Menus_CloseDownToMain(UiContext* ctx);
bool Menus_RemoveFromStack(UiContext* ctx, menuDef* menu);
void Menus_ActivateTop(UiContext* ctx);
void Menu_RunEscape(UiContext* ctx, menuDef* menu);
void Menus_SetFeederSelection(UiContext* ctx, menuDef* menu, int32_t feeder, int32_t index, const char* menuName);
float Item_GetWrappedTextHeight(const char* text, float width, const Font* font, float scale, int32_t style);
editFieldDef* Item_GetEditFieldDef(itemDef* item);
listBoxDef* Item_GetListBoxDef(itemDef* item);
multiDef* Item_GetMultiDef(itemDef* item);
// The client-game state that hides menus with the static flags (set by the client remnant).
void UI_SetMenuHidingState(bool hideInGameState, bool countdownRunning);

// ---- Key handling and editing ----
void Menu_HandleKey(UiContext* ctx, menuDef* menu, int32_t key, bool down);
bool Item_HandleKey(UiContext* ctx, itemDef* item, int32_t key, bool down);
bool Menu_HandleKeyHandlers(UiContext* ctx, menuDef* menu, int32_t key);
void Item_BeginEdit(UiContext* ctx, itemDef* item);
bool Item_TextField_HandleKey(UiContext* ctx, itemDef* item, int32_t key);
bool Item_Bind_HandleKey(UiContext* ctx, itemDef* item, int32_t key, bool down);
bool Item_Slider_HandleKey(UiContext* ctx, itemDef* item, int32_t key);
bool Item_YesNo_HandleKey(UiContext* ctx, itemDef* item, int32_t key);
bool Item_Multi_HandleKey(UiContext* ctx, itemDef* item, int32_t key);
bool Item_DvarEnum_HandleKey(UiContext* ctx, itemDef* item, int32_t key);
bool Item_List_HandleKey(UiContext* ctx, itemDef* item, int32_t key);
int32_t Item_List_MaxStart(int32_t lc, itemDef* item);
int32_t Item_List_VisibleRows(int32_t lc, itemDef* item);
void Item_List_SetSelection(int32_t lc, itemDef* item, int32_t visibleRows, int32_t index);
void Item_List_ScrollToTop(UiContext* ctx, itemDef* item);
void Item_List_ScrollToBottom(UiContext* ctx, itemDef* item);
int32_t Item_DvarEnum_CurrentIndex(itemDef* item);
int32_t Item_Multi_CurrentIndex(itemDef* item);
// Editing and binding capture: the item, or null.
itemDef* Menu_GetEditItem();
itemDef* Menu_GetBindItem();
void Menu_EndEditing();
void Menu_EndEditingOf(const menuDef* menu);

// ---- Script commands and argument readers ----
using MenuCommandHandler = void (*)(UiContext* ctx, itemDef* item, const char** args);
struct MenuCommand {
  const char* name;
  MenuCommandHandler handler;
};
constexpr int32_t MENU_COMMAND_COUNT = 89;
extern const MenuCommand g_menuCommands[MENU_COMMAND_COUNT];
void Menu_AppendCommand(int32_t lc, int32_t controller, const char* text);
using MenuDvarCompare = bool (*)(const char* current, const char* value);
using MenuCommandRun = void (*)(int32_t lc, int32_t controller, const char* command);
void Menu_ExecOnDvarValue(int32_t lc, const char** args, MenuDvarCompare compare, MenuCommandRun run);
void Menu_RespondOnDvarValue(UiContext* ctx, itemDef* item, const char** args, MenuDvarCompare compare);
bool Menu_DvarStringEquals(const char* current, const char* value);
bool Menu_DvarIntEquals(const char* current, const char* value);
bool Menu_DvarFloatEquals(const char* current, const char* value);
int32_t UI_ClearError(int32_t lc);
// The index of the menu among the script menus, -1 when none.
int32_t Menu_ScriptMenuIndex(const menuDef* menu);

bool Menu_ReadToken(const char** args, char* buffer, int32_t size);
bool Menu_ReadFloat(const char** args, float* out);
bool Menu_ReadInt(const char** args, int32_t* out);
MenuLocalVar* Menu_ReadLocalVarRef(UiContext* ctx, const char** args, int32_t argumentIndex);
MenuLocalVar* Menu_ReadLocalVarName(UiContext* ctx, const char** args);
void Menu_ReadSlotArgument(UiContext* ctx, const char** args, int32_t* controller, int32_t* slot, const char* command);
bool Menu_ReadResponseValue(UiContext* ctx, const char** args, char* buffer, int32_t size);
bool Script_ParseTableLookup(UiContext* ctx, const char* token, const char** args, int32_t argumentIndex,
                             const char** out);
struct StructuredDataDef;
int32_t Menu_WriteStructuredData(const StructuredDataDef* def, uint8_t* const* buffer, UiContext* ctx,
                                 const char** args, const char* command, bool parenRead, int32_t statsGroupKind);
void Menu_SetPlayerData(UiContext* ctx, const char** args);

// ---- Front end ----
UiContext* UI_GetContext();
MenuLocalVarTable* UI_GetLocalVariables();
int32_t UI_GetRealTime();
// Enters a loaded menu into the context (its items get their parent); false when full.
bool UI_AddMenu(menuDef* menu);
// Loads every menu of a "menufile" asset; the number added.
int32_t UI_LoadMenuFile(const char* name);
// Puts the menu on the open stack, visible and focused, and runs its open handlers.
bool UI_OpenMenu(UiContext* ctx, menuDef* menu);
// Forgets every loaded menu (their assets are the database's).
void UI_ClearMenus();
int32_t UI_OpenMenuByName(int32_t lc, const char* name);
void UI_CloseMenuByName(int32_t lc, const char* name);
bool UI_IsMenuOpenByName(int32_t lc, const char* name);
void UI_RemoveClosingMenus();
const char* UI_GetTopMenuName();
bool UI_IsAnyNamedMenuVisible();
itemDef* UI_GetFocusedItem();
itemDef* UI_FindItemInMenus(const char* name);
void UI_GetKeyBindingTextForMenus(int32_t lc, const char* command, char* buffer, int32_t size);
float UI_GetWrappedTextHeightForWidth(const char* text, float width, const Font* font, float scale, int32_t style);
bool UI_SetActiveMenu(int32_t lc, int32_t kind);
int32_t UI_GetActiveMenu();
uint8_t UI_GetScriptMenuResponse();
void UI_SetScriptMenuResponse(uint8_t value);
void UI_KeyEvent(int32_t lc, int32_t key, bool down);
struct UiConnectionState {
  int32_t state;
  int32_t number;
  const char* serverAddress;
};
const char* UI_GetConnectionStatusText();
const char* UI_FormatConnectionState(const UiConnectionState* state);
const Font* UI_GetFontForStyle(UiContext* ctx, int32_t style, float scale);
int32_t UI_GetFontSlotForStyle(UiContext* ctx, int32_t style, float scale);
void UI_SetFontSlot(int32_t slot, const Font* font);
int32_t UI_TextWidth(const char* text, int32_t length, const Font* font, float scale);
int32_t UI_FontScaledSize(const Font* font, float scale);
const char* UI_TruncateToWidth(const char* text, const Font* font, float scale, int32_t width);
void UI_VerifyLanguage();
int32_t UI_RunMenuScript(int32_t lc, const char** args, itemDef* item);
bool UI_IsStarted();
// Empties the client match data (its definition name and data).
void UI_ClearClientMatchData();
// Registers the menu settings and starts the menu system (only where menus exist).
void UI_Init();
void UI_Shutdown();

// Feeders.
int32_t UI_FeederCount(int32_t lc, float feeder);
void UI_FeederSelection(int32_t lc, float feeder, int32_t index);
int32_t UI_FeederItemActivated(int32_t lc, float feeder, int32_t index);
bool UI_FeederItemEnabled(int32_t lc, float feeder, int32_t index);
bool UI_FeederQuery(int32_t lc, itemDef* item, const char* word, float* number, const char** text);
void UI_FeederSyncSelection(int32_t lc, itemDef* item);
