/*
 * Lays typed records over the bytes of loaded menus and defines the context the menu runtime works
 * on. Menu_Window, Menu_Data and Menu_Item cast the asset's untyped storage to these records, and
 * from there control reaches event handler sets, expressions and per-type item data. Run-time
 * state such as flags, cursor positions and transitions is written into the same records, so it
 * lives inside the asset. UiContext holds the loaded menus, the stack of open ones and the local
 * variables. The static asserts tie sizes and offsets to the asset's layout, and a changed field
 * must keep them true.
 */
#pragma once
// The menu records as the runtime reads them. Menus arrive as "menu" assets (menuDef, whose
// stream layout the asset database owns); the window, menu data and item records below overlay
// the raw bytes of that layout, so every size here is fixed by the zone format.
#include <cstddef>
#include <cstdint>

#include "database/assets/ui.h"
#include "ui/menus/expr.h"

struct Material;

// Sizes arrays inside the overlaid records, so it is part of the layout: a value of 2 would push
// the fields behind dynamicFlags out of place and fail the window size assert.
constexpr int32_t UI_LOCAL_CLIENTS = 1;
constexpr int32_t UI_MAX_LOADED_MENUS = 640;
constexpr int32_t UI_MAX_OPEN_MENUS = 16;
constexpr int32_t UI_LOCAL_VAR_SLOTS = 512;

// Static window flags.
constexpr uint32_t WINDOW_STATIC_NO_FOCUS = 0x100000;
constexpr uint32_t WINDOW_STATIC_HORIZONTAL = 0x200000;
// This flag and the next only permit hiding; the menu disappears while the matching state passed
// to UI_SetMenuHidingState is on.
constexpr uint32_t WINDOW_STATIC_HIDE_IN_COUNTDOWN = 0x10000000;
constexpr uint32_t WINDOW_STATIC_HIDE_IN_GAME_STATE = 0x20000000;
constexpr uint32_t WINDOW_STATIC_HIDE_WITH_MENU_KEYS = 0x40000000;
// Dynamic window flags (per local client).
constexpr uint32_t WINDOW_HAS_FOCUS = 0x2;
// Focus counts only together with this bit: the runtime's focus test wants both set.
constexpr uint32_t WINDOW_VISIBLE = 0x4;
constexpr uint32_t WINDOW_FADING_OUT = 0x10;
constexpr uint32_t WINDOW_FADING_IN = 0x20;
// Set while Menus_CloseNow runs the close handlers, so that a nested close of the same menu does
// not start over.
constexpr uint32_t WINDOW_CLOSING = 0x80;
constexpr uint32_t WINDOW_LIST_SELECT_ON_A = 0x2000;
constexpr uint32_t WINDOW_BACKCOLOR_SET = 0x8000;
constexpr uint32_t WINDOW_FORECOLOR_SET = 0x10000;

// 176 bytes: in a menu at +8, at the start of every item.
struct windowDef {
  const char* name;
  float rect[4];        // x, y, width, height
  float rectClient[4];
  uint8_t reserved40[8];
  const char* group;
  int32_t style;
  int32_t border;
  int32_t ownerDraw;
  int32_t ownerDrawFlags;
  float borderSize;
  uint32_t staticFlags;
  // Changed at run time, unlike staticFlags, though both sit in the asset's bytes.
  uint32_t dynamicFlags[UI_LOCAL_CLIENTS];
  int32_t nextTime;
  float foreColor[4];
  float backColor[4];
  float borderColor[4];
  float outlineColor[4];
  float disableColor[4];
  Material* background;
};
// The records are reached through casts, which the compiler does not check, so a shifted field
// would read wrong bytes without these asserts.
static_assert(sizeof(windowDef) == sizeof(MenuWindow), "window record size");
static_assert(offsetof(windowDef, group) == offsetof(MenuWindow, group), "window group place");
static_assert(offsetof(windowDef, dynamicFlags) == 80, "window run-time state place");
static_assert(offsetof(windowDef, background) == offsetof(MenuWindow, background), "window material place");

struct MenuEventHandlerSet;

struct MenuEventHandler {
  // The kind decides the type: 0 is script text, 1 a ConditionalScript, 2 the MenuEventHandlerSet
  // of an else branch, and 3 to 6 a SetLocalVarData.
  void* data;
  uint8_t kind;
  uint8_t padding[7];
};
static_assert(sizeof(MenuEventHandler) == sizeof(MenuHandler), "handler size");

struct MenuEventHandlerSet {
  int32_t count;
  int32_t padding;
  MenuEventHandler** handlers;
};
static_assert(sizeof(MenuEventHandlerSet) == sizeof(MenuHandlerSet), "handler set size");

struct ConditionalScript {
  MenuEventHandlerSet* handlers;
  ExprStatement* condition;
};
// Carries no result type; the handler's kind picks bool, int, float or string evaluation. A null
// name makes the handler do nothing.
struct SetLocalVarData {
  const char* name;
  ExprStatement* expression;
};

struct ItemKeyHandler {
  int32_t key;
  int32_t padding;
  MenuEventHandlerSet* action;
  ItemKeyHandler* next;
};
static_assert(sizeof(ItemKeyHandler) == sizeof(MenuKeyHandler), "key handler size");

enum MenuTransitionKind : int32_t { MENU_TRANSITION_SCALE, MENU_TRANSITION_ALPHA, MENU_TRANSITION_X, MENU_TRANSITION_Y };

struct MenuTransition {
  int32_t active;
  // Milliseconds on the clock of UiContext::realTime, while duration is in seconds: a start of
  // 5000 with a duration of 0.25 ends at 5250.
  int32_t startTime;
  float from;
  float to;
  float duration;  // seconds
  // Set on the transition that ends last when a close request leaves some running.
  int32_t closeWhenDone;
};
static_assert(sizeof(MenuTransition) == 24, "transition size");

// 288 bytes.
struct MenuData {
  int32_t fullScreen;
  uint8_t reserved4[20];
  MenuEventHandlerSet* onOpen;
  MenuEventHandlerSet* onCloseRequest;  // a close is asked for
  MenuEventHandlerSet* onClose;         // the menu leaves the open stack while visible
  MenuEventHandlerSet* onEscape;
  // Run by Menus_ActivateTop for the menu that receives the focus.
  MenuEventHandlerSet* onRefocus;
  ItemKeyHandler* keyHandlers;
  ExprStatement* visibleExp;
  const char* allowedBinding;
  const char* soundName;
  uint8_t reserved96[16];
  ExprStatement* rectXExp;
  ExprStatement* rectYExp;
  ExprStatement* rectWExp;
  ExprStatement* rectHExp;
  ExprStatement* openSoundExp;
  ExprStatement* closeExp;
  ExprStatement* reserved160Exp;
  // Index of the item under the cursor; -1 means none, and stepping then starts from either end of
  // the item list.
  int32_t cursorItem[UI_LOCAL_CLIENTS];
  int32_t padding172;
  MenuTransition transitions[UI_LOCAL_CLIENTS][4];
  ExprSupportingData* supportingData;
  uint8_t reserved280[8];
};
static_assert(sizeof(MenuData) == MENU_DATA_SIZE, "menu data size");
static_assert(offsetof(MenuData, keyHandlers) == MENU_DATA_KEY_HANDLERS, "menu key handlers place");
static_assert(offsetof(MenuData, supportingData) == MENU_DATA_SUPPORTING, "menu supporting data place");
static_assert(offsetof(MenuData, cursorItem) == 168, "menu run-time state place");

// Type data records.
struct editFieldDef {
  float minVal;
  float maxVal;
  float stepVal;
  float range;
  int32_t maxChars;
  int32_t maxCharsGotoNext;
  int32_t maxPaintChars;
  int32_t paintOffset;
};
static_assert(sizeof(editFieldDef) == 32, "edit field size");

struct listBoxDef {
  // First row shown. Menus_SetFeederSelection moves it when the selected row falls outside the
  // visible range.
  int32_t startPos[UI_LOCAL_CLIENTS];
  int32_t endPos[UI_LOCAL_CLIENTS];
  float elementWidth;
  float elementHeight;
  uint8_t reserved16[388];
  int32_t notSelectable;
  int32_t noScrollBars;
  int32_t usePaging;
  MenuEventHandlerSet* onSelect;
  float selectBorder[4];
  float disableColor[4];
  Material* selectIcon;
  // When present, its result replaces elementHeight in the row count.
  ExprStatement* elementHeightExp;
};
static_assert(sizeof(listBoxDef) == 472, "list data size");
static_assert(offsetof(listBoxDef, onSelect) == 416 && offsetof(listBoxDef, elementHeightExp) == 464, "list places");

constexpr int32_t MULTI_MAX = 32;
struct multiDef {
  const char* dvarList[MULTI_MAX];
  const char* dvarStr[MULTI_MAX];
  float dvarValue[MULTI_MAX];
  int32_t count;
  int32_t strDef;
};
static_assert(sizeof(multiDef) == 648, "multi data size");

struct newsTickerDef {
  int32_t startTime;
  int32_t speed;
  int32_t spacing;
};
struct textScrollDef {
  int32_t startTime;
};

// The values come from the asset data and must not be renumbered; Item_IsTextEntry and
// IsEditFieldKind also test them as plain numbers.
enum ItemType : int32_t {
  ITEM_TYPE_TEXT = 0,
  ITEM_TYPE_EDITFIELD = 4,
  ITEM_TYPE_LISTBOX = 6,
  ITEM_TYPE_OWNERDRAW = 8,
  ITEM_TYPE_NUMERICFIELD = 9,
  ITEM_TYPE_SLIDER = 10,
  ITEM_TYPE_YESNO = 11,
  ITEM_TYPE_MULTI = 12,
  ITEM_TYPE_DVARENUM = 13,
  ITEM_TYPE_BIND = 14,
  ITEM_TYPE_VALIDFILEFIELD = 16,
  ITEM_TYPE_DECIMALFIELD = 17,
  ITEM_TYPE_UPREDITFIELD = 18,
  ITEM_TYPE_NEWS_TICKER = 20,
  ITEM_TYPE_TEXT_SCROLL = 21,
  ITEM_TYPE_EMAILFIELD = 22,
  ITEM_TYPE_PASSWORDFIELD = 23,
};

// Dvar test flags.
constexpr uint8_t ITEM_DVAR_ENABLE = 0x1;
constexpr uint8_t ITEM_DVAR_DISABLE = 0x2;
constexpr uint8_t ITEM_DVAR_SHOW = 0x4;
constexpr uint8_t ITEM_DVAR_HIDE = 0x8;
constexpr uint8_t ITEM_DVAR_FOCUS = 0x10;

// 504 bytes.
struct itemDef {
  windowDef window;
  float textRect[4];
  int32_t reserved192;
  int32_t type;
  // Has to agree with type before the Item_Get...Def accessors hand out typeData.
  int32_t dataType;
  int32_t alignment;
  menuDef* parent;
  int32_t textAlignMode;
  float textAlignX;
  float textAlignY;
  float textScale;
  int32_t textStyle;
  int32_t fontEnum;
  const char* text;
  int32_t gameMsgWindowMode;
  int32_t textSavegameInfo;
  uint8_t reserved256[8];
  MenuEventHandlerSet* mouseEnterText;
  MenuEventHandlerSet* mouseExitText;
  MenuEventHandlerSet* mouseEnter;
  MenuEventHandlerSet* mouseExit;
  MenuEventHandlerSet* action;
  MenuEventHandlerSet* accept;
  MenuEventHandlerSet* onFocus;
  MenuEventHandlerSet* hasFocus;
  MenuEventHandlerSet* leaveFocus;
  const char* dvar;
  const char* dvarTest;
  ItemKeyHandler* keyHandlers;
  const char* enableDvar;  // the dvar test values
  const char* localVar;
  uint8_t dvarFlags;
  uint8_t padding377[7];
  void* focusSound;
  // Stored as a float, so an integer feeder number is converted before it is compared.
  float feeder;
  int32_t cursorPos[UI_LOCAL_CLIENTS];
  // Its record type depends on the item's type, and it may be null.
  void* typeData;
  int32_t floatExpressionCount;
  int32_t padding412;
  void* floatExpressions;
  ExprStatement* visibleExp;
  ExprStatement* disabledExp;
  ExprStatement* textExp;
  ExprStatement* materialExp;
  uint8_t reserved456[40];
  ExprStatement* textAlignYExp;
};
static_assert(sizeof(itemDef) == MENU_ITEM_SIZE, "item size");
static_assert(offsetof(itemDef, type) == MENU_ITEM_TYPE, "item type place");
static_assert(offsetof(itemDef, typeData) == MENU_ITEM_TYPE_DATA, "item type data place");
static_assert(offsetof(itemDef, floatExpressionCount) == MENU_ITEM_FLOAT_EXPRESSION_COUNT, "item expressions");
static_assert(offsetof(itemDef, text) == 240 && offsetof(itemDef, mouseEnterText) == 264, "item text places");
static_assert(offsetof(itemDef, leaveFocus) == 328 && offsetof(itemDef, dvar) == 336, "item handler places");
static_assert(offsetof(itemDef, keyHandlers) == 352 && offsetof(itemDef, localVar) == 368, "item key places");
static_assert(offsetof(itemDef, focusSound) == 384 && offsetof(itemDef, visibleExp) == 424, "item sound place");
static_assert(offsetof(itemDef, textAlignYExp) == 496, "item last expression place");

// Accessors of the asset's menu header.
inline windowDef* Menu_Window(menuDef* menu) { return reinterpret_cast<windowDef*>(menu->window); }
inline const windowDef* Menu_Window(const menuDef* menu) { return reinterpret_cast<const windowDef*>(menu->window); }
// Gives writable data even from a const menu, because run-time state is kept there. Callers test
// the result for null.
inline MenuData* Menu_Data(const menuDef* menu) { return static_cast<MenuData*>(menu->data); }
// The index is not checked and must lie in 0 to itemCount - 1. The entry itself may be null.
inline itemDef* Menu_Item(const menuDef* menu, int32_t index) { return static_cast<itemDef*>(menu->items[index]); }
inline const char* Menu_Name(const menuDef* menu) { return Menu_Window(menu)->name; }

// Integer is 0 so that a zeroed slot reads as integer 0.
enum MenuLocalVarKind : uint32_t { UILOCALVAR_INT = 0, UILOCALVAR_FLOAT = 1, UILOCALVAR_STRING = 2 };

struct MenuLocalVar {
  uint32_t kind;
  uint32_t name;  // script string; 0: empty slot
  union {
    int32_t integer;
    float value;
    uint32_t string;  // script string
  } u;
};

struct MenuLocalVarTable {
  MenuLocalVar vars[UI_LOCAL_VAR_SLOTS];
};

struct UiContext {
  int32_t localClientNum;
  int32_t realTime;
  float cursorX;
  float cursorY;
  menuDef* menus[UI_MAX_LOADED_MENUS];
  int32_t menuCount;
  // Entry 0 is the bottom and openMenuCount - 1 the top; entries are kept without gaps.
  menuDef* menuStack[UI_MAX_OPEN_MENUS];
  int32_t openMenuCount;
  MenuLocalVarTable localVars;
  float screenScale;  // the context's scale of font sizes
};
