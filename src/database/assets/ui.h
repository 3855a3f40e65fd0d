#pragma once
// Header records of menus, localised strings and UI scripts, and the records of the menu trees
// as the zone stream lays them out (most of their bytes are run-time state carried as is).
#include <cstddef>
#include <cstdint>

#include "database/assets/stream_record.h"

struct menuDef;
struct Material;
struct SndAliasList;

// menufile header.
struct MenuList {
  const char* name;
  int32_t menuCount;
  int32_t padding;
  menuDef** menus;
};
static_assert(sizeof(MenuList) == 24, "menufile header size");
static_assert(offsetof(MenuList, name) == 0, "menufile name place");
static_assert(offsetof(MenuList, menuCount) == 8, "menufile count place");
static_assert(offsetof(MenuList, menus) == 16, "menufile menus place");

struct MenuExpression;
struct MenuHandlerSet;

// Data an expression carries besides its entries: expressions, texts in 16-byte records and
// plain texts.
struct DB_STREAM_RECORD MenuSupportingData {
  int32_t expressionCount;
  int32_t padding0;
  MenuExpression** expressions;
  int32_t recordCount;
  int32_t padding1;
  uint8_t** records;  // 16-byte records with a text at +8
  int32_t textCount;
  int32_t padding2;
  const char** texts;
};
static_assert(sizeof(MenuSupportingData) == 48, "menu supporting data size");

// One entry of an expression: an operator, or (when isOperand) an operand of a kind.
enum MenuOperandKind : int32_t {
  MENU_OPERAND_STRING = 2,
  MENU_OPERAND_EXPRESSION = 3,
};
struct DB_STREAM_RECORD MenuExpressionEntry {
  uint8_t value[8];  // a text or an expression for the operand kinds above
  int32_t operandKind;
  int32_t isOperand;
};
static_assert(sizeof(MenuExpressionEntry) == 16, "menu expression entry size");

struct DB_STREAM_RECORD MenuExpression {
  int32_t entryCount;
  int32_t padding;
  MenuExpressionEntry* entries;
  MenuSupportingData* supportingData;
  uint8_t state[88];
};
static_assert(sizeof(MenuExpression) == 112, "menu expression size");

// An event handler: its kind chooses what its first field points at.
enum MenuHandlerKind : uint8_t {
  MENU_HANDLER_SCRIPT = 0,       // a command text
  MENU_HANDLER_CONDITIONAL = 1,  // MenuConditionalHandler
  MENU_HANDLER_SET = 2,          // a nested handler set
  MENU_HANDLER_TEXT_EXPRESSION_FIRST = 3,  // 3 to 6: MenuTextExpression
  MENU_HANDLER_TEXT_EXPRESSION_LAST = 6,
};
struct DB_STREAM_RECORD MenuHandler {
  void* data;
  uint8_t kind;
  uint8_t padding[7];
};
static_assert(sizeof(MenuHandler) == 16, "menu handler size");

struct DB_STREAM_RECORD MenuHandlerSet {
  int32_t handlerCount;
  int32_t padding;
  MenuHandler** handlers;
};
static_assert(sizeof(MenuHandlerSet) == 16, "menu handler set size");

struct DB_STREAM_RECORD MenuConditionalHandler {
  MenuHandlerSet* handlers;
  MenuExpression* condition;
};
static_assert(sizeof(MenuConditionalHandler) == 16, "menu conditional handler size");

struct DB_STREAM_RECORD MenuTextExpression {
  const char* text;
  MenuExpression* expression;
};
static_assert(sizeof(MenuTextExpression) == 16, "menu text expression size");

// A chain of key handlers.
struct DB_STREAM_RECORD MenuKeyHandler {
  int32_t key;
  int32_t padding;
  MenuHandlerSet* action;
  MenuKeyHandler* next;
};
static_assert(sizeof(MenuKeyHandler) == 24, "menu key handler size");

// The window record of a menu or an item.
struct DB_STREAM_RECORD MenuWindow {
  const char* name;
  uint8_t data8[40];
  const char* group;
  uint8_t data56[112];
  Material* background;
};
static_assert(sizeof(MenuWindow) == 176, "menu window size");
static_assert(offsetof(MenuWindow, group) == 48, "menu window group place");
static_assert(offsetof(MenuWindow, background) == 168, "menu window material place");

// Pointer fields of the 288-byte menu data record.
constexpr size_t MENU_DATA_SIZE = 288;
constexpr size_t MENU_DATA_SUPPORTING = 272;
constexpr size_t MENU_DATA_KEY_HANDLERS = 64;

// itemDef: 504 bytes; its type at +196 chooses the type data at +400.
constexpr size_t MENU_ITEM_SIZE = 504;
constexpr size_t MENU_ITEM_TYPE = 196;
constexpr size_t MENU_ITEM_TYPE_DATA = 400;
constexpr size_t MENU_ITEM_FLOAT_EXPRESSION_COUNT = 408;
constexpr size_t MENU_ITEM_FLOAT_EXPRESSIONS = 416;

// menu header.
struct menuDef {
  void* data;                 // the menu data record
  uint8_t window[176];        // the embedded window record; its name pointer comes first
  int32_t itemCount;
  void** items;               // itemDef pointers
};
static_assert(offsetof(menuDef, itemCount) == 184 && offsetof(menuDef, items) == 192, "menu items");
static_assert(sizeof(menuDef) == 200, "menu header size");
static_assert(offsetof(menuDef, window) == 8, "menu name place");

// localize header: the localised text and the key it is found by.
struct LocalizeEntry {
  const char* value;
  const char* name;
};
static_assert(sizeof(LocalizeEntry) == 16, "localize header size");
static_assert(offsetof(LocalizeEntry, name) == 8, "localize name place");

// luafile header: the compiled chunk.
struct LuaFile {
  const char* name;
  int32_t len;
  int32_t padding;
  const uint8_t* buffer;
};
static_assert(sizeof(LuaFile) == 24, "luafile header size");
static_assert(offsetof(LuaFile, name) == 0, "luafile name place");
static_assert(offsetof(LuaFile, len) == 8, "luafile length place");
static_assert(offsetof(LuaFile, buffer) == 16, "luafile buffer place");
