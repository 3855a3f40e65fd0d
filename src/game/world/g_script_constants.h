#pragma once
// The game's script string constants, addressed by their fixed positions.
#include <cstdint>

#include "script/scr_string.h"

constexpr int32_t SCR_CONST_COUNT = 739;
// Positions that the shared rules read.
enum ScriptConstant : int32_t {
  SCR_CONST_EMPTY = 0,
  SCR_CONST_ENTITYDELETED = 25,
  SCR_CONST_INVALID_PARENT = 54,
  SCR_CONST_TAG_FLASH = 110,
  SCR_CONST_TAG_FLASH_SILENCED = 111,
  SCR_CONST_J_NECK = 250,
  SCR_CONST_J_SPINE4 = 251,
};

extern ScrStringId g_scriptConstants[SCR_CONST_COUNT];

// The game's held copy of a constant name.
ScrStringId G_ScrConstString(const char* text);
// The text at a position; null outside the table.
const char* G_ScriptConstantText(int32_t position);
