#pragma once
// A string table of the loaded zones, or null when they hold none of that name (a plain
// lookup would fall back to the default asset).
#include "core/string_table.h"
#include "database/asset_hash.h"

inline const StringTable* Live_FindStringTable(const char* name) {
  if (!DB_AssetExists(ASSET_TYPE_STRINGTABLE, name)) return nullptr;
  const StringTable* table = nullptr;
  StringTable_Lookup(name, &table);
  return table;
}
