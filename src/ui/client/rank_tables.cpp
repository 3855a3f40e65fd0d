// Rank tables: column 0 the rank number (or "maxrank", whose column 1 is the highest rank),
// column 2 a rank's lowest experience and column 7 the experience of the next rank; the icon
// tables give a rank's icon material per prestige in column prestige + 1.
#include <cstdio>
#include <cstdlib>

#include "core/string_table.h"
#include "database/asset_hash.h"
#include "renderer/scene/r_asset_data.h"
#include "ui/rank.h"

namespace {

// A missing table reads as empty: no default table is made for it.
const StringTable* Table(const char* name) {
  if (!DB_AssetExists(ASSET_TYPE_STRINGTABLE, name)) return nullptr;
  const StringTable* table = nullptr;
  StringTable_Lookup(name, &table);
  return table;
}

const char* Cell(const char* tableName, int32_t rank, int32_t column) {
  const StringTable* table = Table(tableName);
  if (!table) return "";
  // Wide enough for any number, so a rank of four digits finds its own row.
  char text[16];
  std::snprintf(text, sizeof(text), "%i", rank);
  return StringTable_LookupCell(table, 0, text, column);
}

bool Icon(const char* tableName, int32_t rank, int32_t prestige, Material** material) {
  Material* found = R_FindMaterialOrDefault(Cell(tableName, rank, prestige + 1));
  if (R_IsDefaultMaterial(found)) {
    *material = nullptr;
    return true;
  }
  *material = found;
  return false;
}

}  // namespace

int32_t Rank_GetMaxRankXP() {
  const StringTable* table = Table("mp/rankTable.csv");
  if (!table) return 0;
  const char* maxRank = StringTable_LookupCell(table, 0, "maxrank", 1);
  return std::atoi(StringTable_LookupCell(table, 0, maxRank, 7));
}

int32_t Rank_GetRankForXP(int32_t xp) { return Rank_GetRankForXPInTable("mp/rankTable.csv", xp); }
int32_t Rank_GetAlienRankForXP(int32_t xp) { return Rank_GetRankForXPInTable("mp/alien/rankTable.csv", xp); }
int32_t Rank_GetSpRankForXP(int32_t xp) { return Rank_GetRankForXPInTable("sp/rankTable.csv", xp); }

int32_t Rank_GetRankForXPInTable(const char* tableName, int32_t xp) {
  const StringTable* table = Table(tableName);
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

const char* Rank_GetRankCell(int32_t rank, int32_t column) { return Cell("mp/rankTable.csv", rank, column); }
const char* Rank_GetAlienRankCell(int32_t rank, int32_t column) { return Cell("mp/alien/rankTable.csv", rank, column); }

bool Rank_GetRankIcon(int32_t rank, int32_t prestige, Material** material) {
  return Icon("mp/rankIconTable.csv", rank, prestige, material);
}
bool Rank_GetAlienRankIcon(int32_t rank, int32_t prestige, Material** material) {
  return Icon("mp/alien/rankIconTable.csv", rank, prestige, material);
}
