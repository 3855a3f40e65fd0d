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
