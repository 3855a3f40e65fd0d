// String tables: cells by position, rows by value, the cell hash and the contents checksum.
#include "core/string_table.h"

#include <zlib.h>

#include <cstring>

#include "core/error.h"
#include "core/strings.h"
#include "database/asset_hash.h"

// The result is both stored through table and returned, so table must not be null.
const StringTable* StringTable_Lookup(const char* name, const StringTable** table) {
  *table = DB_FindAssetHeader(ASSET_TYPE_STRINGTABLE, name, 1).stringTable;
  return *table;
}

const char* StringTable_GetCell(const StringTable* table, int32_t row, int32_t column) {
  if (row < 0 || row >= table->rowCount || column < 0 || column >= table->columnCount) return "";
  // Cells are stored row by row: with 3 columns, row 2 column 1 is cell 2 * 3 + 1 = 7.
  const char* text = table->cells[row * table->columnCount + column].text;
  return text ? text : "";
}

int32_t StringTable_GetRowCount(const StringTable* table) { return table->rowCount; }

// Searches upwards from the last row, so of several rows with the same value the lowest in the
// table wins.
int32_t StringTable_FindRow(const StringTable* table, int32_t column, const char* value) {
  int32_t hash = StringTable_HashText(value);
  // A table without columns is simply a miss; it has to be tested before the range check, which
  // would raise an error for it.
  if (table->columnCount == 0) return -1;
  // A negative column would read cells of another row, or before the table.
  if (column < 0 || column >= table->columnCount) {
    Com_RaiseError(ERR_DROP, "Unable to compare against column number %i - there are only %i columns", column,
                   table->columnCount);
    return -1;
  }
  for (int32_t row = table->rowCount - 1; row >= 0; --row) {
    const StringTableCell& cell = table->cells[row * table->columnCount + column];
    // The stored hash rejects nearly all rows cheaply, and the text comparison settles collisions.
    // Both fold only 'A'-'Z', so texts that compare equal also hash equal. A cell without text
    // does not match, not even a search for "".
    if (cell.hash == hash && cell.text && I_CompareNoCase(cell.text, value) == 0) return row;
  }
  return -1;
}

// A missing row arrives at StringTable_GetCell as -1 and gives "", so callers cannot tell it from
// an empty cell.
const char* StringTable_LookupCell(const StringTable* table, int32_t searchColumn, const char* value,
                                   int32_t resultColumn) {
  if (!table) return "";
  return StringTable_GetCell(table, StringTable_FindRow(table, searchColumn, value), resultColumn);
}

// Pass the result of one table as the checksum of the next to cover several. The column-by-column
// order is part of the value: walking by rows would give another number for the same table.
uint32_t StringTable_Checksum(const StringTable* table, uint32_t checksum) {
  uLong crc = checksum;
  if (table->name) crc = crc32(crc, reinterpret_cast<const Bytef*>(table->name), static_cast<uInt>(std::strlen(table->name)));
  for (int32_t column = 0; column < table->columnCount; ++column) {
    for (int32_t row = 0; row < table->rowCount; ++row) {
      const char* text = table->cells[row * table->columnCount + column].text;
      if (text) crc = crc32(crc, reinterpret_cast<const Bytef*>(text), static_cast<uInt>(std::strlen(text)));
    }
  }
  return static_cast<uint32_t>(crc);
}
