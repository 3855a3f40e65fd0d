// Stream readers of raw files, script files, string tables, leaderboard definitions,
// structured-data definitions, net constant strings and scriptables.
#include <cstring>

#include "database/assets/game_data.h"
#include "database/fastfile.h"
#include "database/load/load2_layouts.h"
#include "database/load/load_walk.h"

using namespace dbload;

void Load_RawFileHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(RawFile));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, offsetof(RawFile, name));
  InlineArray(h + offsetof(RawFile, buffer), 1, S32(h, offsetof(RawFile, compressedLen)), 1);
  DB_StreamLeaveBlock();
}

void Load_StringTableHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(StringTable));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, offsetof(StringTable, name));
  // The lookups index cells by row and column: a negative dimension is a damaged stream even
  // when the other one is 0.
  int64_t columns = S32(h, offsetof(StringTable, columnCount));
  int64_t rows = S32(h, offsetof(StringTable, rowCount));
  if (columns < 0 || rows < 0) DB_FastFileReadError();
  int64_t count = columns * rows;
  uint8_t* cells = InlineArray(h + offsetof(StringTable, cells), 4, count, sizeof(StringTableCell));
  EachRecord(cells, count, sizeof(StringTableCell),
             [](uint8_t* cell) { String(cell, offsetof(StringTableCell, text)); });
  DB_StreamLeaveBlock();
}
