#pragma once
// Header records of menus, localised strings and UI scripts. Only the size and the name's place are
// fixed so far; the remaining bytes are filled in with the record layouts.
#include <cstddef>
#include <cstdint>

// menufile header.
struct MenuList {
  const char* name;
  uint8_t layoutPending[16];
};
static_assert(sizeof(MenuList) == 24, "menufile header size");
static_assert(offsetof(MenuList, name) == 0, "menufile name place");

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

// localize header.
struct LocalizeEntry {
  uint8_t layoutPending0[8];
  const char* name;
};
static_assert(sizeof(LocalizeEntry) == 16, "localize header size");
static_assert(offsetof(LocalizeEntry, name) == 8, "localize name place");

// luafile header.
struct LuaFile {
  const char* name;
  uint8_t layoutPending[16];
};
static_assert(sizeof(LuaFile) == 24, "luafile header size");
static_assert(offsetof(LuaFile, name) == 0, "luafile name place");
