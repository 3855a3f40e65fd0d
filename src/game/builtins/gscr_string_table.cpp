#include "core/string_table.h"
#include "database/asset_hash.h"
#include "game/players/g_string_table.h"
#include "script/scr_builtin.h"

const char* G_StringTableLookup(const char* table, int32_t keyColumn, const char* key, int32_t resultColumn) {
  // A table no zone provides would answer from default contents: the script names a wrong table.
  if (DB_IsAssetMissingOrDefault(ASSET_TYPE_STRINGTABLE, table)) {
    Scr_RaiseError();
    return "";
  }
  const StringTable* found = nullptr;
  StringTable_Lookup(table, &found);
  if (!found) {
    Scr_RaiseError();
    return "";
  }
  return StringTable_LookupCell(found, keyColumn, key, resultColumn);
}
