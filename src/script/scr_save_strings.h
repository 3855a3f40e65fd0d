#pragma once
// The archive's string index: script strings kept in 16-bit fields travel as indices into a
// table of texts that the archive carries, because string ids are local to one process.
#include <cstdint>

#include "script/scr_string.h"

struct MemFile;

// At most this many strings; the index is 16 bits wide and 0 means none.
constexpr int32_t SCR_SAVE_STRING_MAX = 65535;

// The archive index of a string (registering it for the archive), 0 for none or a full table.
uint16_t Scr_StringToSaveIndex(uint16_t string);
// The string of an archive index, with a reference; 0 for none or an index the table lacks.
ScrStringId Scr_SaveIndexToString(uint16_t index);
int32_t Scr_SaveStringCount();
// Drops the table and the references it holds.
void Scr_ClearSaveStrings();
// Forgets the table without releasing: the string table it points into was reset.
void Scr_ForgetSaveStrings();
// The table as a count and the texts in index order.
void Scr_WriteSaveStrings(MemFile* file);
// Replaces the table by the one in the file; false for a count out of range or a missing text.
bool Scr_ReadSaveStrings(MemFile* file);
