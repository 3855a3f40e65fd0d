#pragma once
// Described layouts of menu files, menus, localised strings and UI scripts (see
// zone_layouts_common.h). Record sizes of the menu trees:
#include <cstddef>

constexpr size_t FFW_MENUFILE_SIZE = 24;
constexpr size_t FFW_MENU_SIZE = 200;
constexpr size_t FFW_MENU_DATA_SIZE = 288;
constexpr size_t FFW_MENU_WINDOW_SIZE = 176;       // embedded: in the menu at +8, in an item at +0
constexpr size_t FFW_MENU_EXPRESSION_SIZE = 112;
constexpr size_t FFW_MENU_EXPRESSION_ENTRY_SIZE = 16;
constexpr size_t FFW_MENU_SUPPORTING_DATA_SIZE = 48;
constexpr size_t FFW_MENU_HANDLER_SET_SIZE = 16;
constexpr size_t FFW_MENU_HANDLER_SIZE = 16;
constexpr size_t FFW_MENU_KEY_HANDLER_SIZE = 24;
constexpr size_t FFW_MENU_ITEM_SIZE = 504;
constexpr size_t FFW_LOCALIZE_SIZE = 16;
constexpr size_t FFW_LUAFILE_SIZE = 24;
// Size of an item's type data at +400 for item type t (0: none, or a string for type 13).
size_t FFW_MenuItemTypeDataSize(int t);
