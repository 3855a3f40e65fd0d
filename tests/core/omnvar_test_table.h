#pragma once
// Test support: a string table built in memory as the build tools leave it (every cell carries
// the hash of its text), entered into the asset database like a zone's asset.
#include <deque>
#include <string>
#include <vector>

#include "core/string_table.h"
#include "database/asset_link.h"
#include "database/asset_lock.h"
#include "database/db_state.h"

struct CsvTestTable {
  std::string name;
  std::deque<std::string> texts;
  std::vector<StringTableCell> cells;
  StringTable table{};

  // Rows shorter than the widest one get empty cells.
  CsvTestTable(const char* tableName, const std::vector<std::vector<std::string>>& rows) : name(tableName) {
    size_t columns = 0;
    for (const auto& row : rows) columns = row.size() > columns ? row.size() : columns;
    for (const auto& row : rows) {
      for (size_t c = 0; c < columns; ++c) {
        const std::string& text = texts.emplace_back(c < row.size() ? row[c] : std::string());
        cells.push_back({text.c_str(), StringTable_HashText(text.c_str()), 0});
      }
    }
    table.name = name.c_str();
    table.columnCount = static_cast<int32_t>(columns);
    table.rowCount = static_cast<int32_t>(rows.size());
    table.cells = cells.empty() ? nullptr : cells.data();
  }
  CsvTestTable(const CsvTestTable&) = delete;
  CsvTestTable& operator=(const CsvTestTable&) = delete;

  void Link(uint32_t zone = 1) {
    XAssetHeader loaded{&table};
    g_loadingZoneIndex = zone;
    DB_LockWrite();
    DB_LinkXAssetEntry(ASSET_TYPE_STRINGTABLE, &loaded);
    DB_UnlockWrite();
  }
};
