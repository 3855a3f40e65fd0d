#pragma once
// Archive indices of script strings kept in 16-bit fields.
#include <cstdint>

#include "script/scr_string.h"

// The archive index of a string (registering it for the archive), 0 for none.
uint16_t Scr_StringToSaveIndex(uint16_t string);
// The string of an archive index, with a reference; 0 for none.
ScrStringId Scr_SaveIndexToString(uint16_t index);
