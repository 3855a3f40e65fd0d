#pragma once
// String tables: grids of texts compiled from comma-separated files, each cell stored with the
// case-folded hash of its text so rows can be searched by a column value quickly.
#include <cstdint>

#include "database/assets/game_data.h"

// h = h * 31 + c over the text, 'A'-'Z' folded to lower case, signed 32-bit with wrap-around.
// constexpr, so tables of names can be hashed when the program is compiled.
constexpr int32_t StringTable_HashText(const char* text) {
  uint32_t hash = 0;
  for (const char* p = text; *p; ++p) {
    int32_t c = static_cast<signed char>(*p);
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    hash = hash * 31u + static_cast<uint32_t>(c);
  }
  return static_cast<int32_t>(hash);
}
const StringTable* StringTable_Lookup(const char* name, const StringTable** table);
// Never null: "" for a position outside the table or a cell without text.
const char* StringTable_GetCell(const StringTable* table, int32_t row, int32_t column);
int32_t StringTable_GetRowCount(const StringTable* table);
// The last row whose cell in `column` equals value ignoring case, or -1; a column outside the
// table is a drop error.
int32_t StringTable_FindRow(const StringTable* table, int32_t column, const char* value);
const char* StringTable_LookupCell(const StringTable* table, int32_t searchColumn, const char* value,
                                   int32_t resultColumn);
// Chains a CRC-32 over the name and then the cell texts column by column.
uint32_t StringTable_Checksum(const StringTable* table, uint32_t checksum);
