// Rank table queries over "mp/rankTable.csv": column 0 the rank number (or "maxrank"), column 1
// of the "maxrank" row the highest rank, column 7 a rank's upper experience bound.
#include "ui/rank.h"

#include <cstdlib>

#include "core/string_table.h"

int32_t Rank_GetMaxRankXP() {
  const StringTable* table = nullptr;
  StringTable_Lookup("mp/rankTable.csv", &table);
  if (!table) return 0;
  const char* maxRank = StringTable_LookupCell(table, 0, "maxrank", 1);
  return std::atoi(StringTable_LookupCell(table, 0, maxRank, 7));
}

int32_t Rank_GetRankForXP(int32_t xp) { return Rank_GetRankForXPInTable("mp/rankTable.csv", xp); }

int32_t Rank_GetRankForXPInTable(const char* tableName, int32_t xp) {
  const StringTable* table = nullptr;
  StringTable_Lookup(tableName, &table);
  if (!table) return 0;
  int32_t lo = StringTable_FindRow(table, 0, "maxrank") + 1;
  int32_t hi = StringTable_GetRowCount(table) - 1;
  int32_t mid = lo + (hi - lo) / 2;
  while (lo < hi) {
    int32_t min = std::atoi(StringTable_GetCell(table, mid, 2));
    int32_t next = std::atoi(StringTable_GetCell(table, mid, 7));
    if (xp < min) {
      hi = mid - 1;
    } else if (xp < next) {
      break;
    } else {
      lo = mid + 1;
    }
    mid = lo + (hi - lo) / 2;
  }
  return std::atoi(StringTable_GetCell(table, mid, 0));
}
