// Tables and raw files that a zone brings and the core reads by name: the omnvar definitions
// ("mp/omnvars.csv"), the script client data ("mp/scriptClientData.csv") and raw files copied
// out by name. The input is text: lines of comma-separated cells for the tables, and after a
// line holding only "%%" the bytes of a raw file (its first 8 bytes the compressed length
// and the length). Byte 0 picks the reader and whether cells carry hashes that do not match
// their text, as a damaged zone may.
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/omnvars.h"
#include "core/scratch.h"
#include "core/script_client_data.h"
#include "core/string_table.h"
#include "database/asset_link.h"
#include "database/assets/game_data.h"
#include "database/db_rawfile.h"
#include "net/delta_player.h"
#include "net/net_const_strings.h"
#include "zone_support.h"

namespace {
struct Table {
  std::string name;
  std::deque<std::string> texts;
  std::vector<StringTableCell> cells;
  StringTable table{};
};

void Parse(const std::string& text, bool badHashes, Table* t) {
  std::vector<std::vector<std::string>> rows;
  size_t start = 0;
  while (start < text.size() && rows.size() < 512) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> row;
    size_t cell = start;
    for (;;) {
      size_t comma = text.find(',', cell);
      if (comma == std::string::npos || comma > end) comma = end;
      row.push_back(text.substr(cell, comma - cell));
      if (comma == end) break;
      cell = comma + 1;
    }
    rows.push_back(row);
    start = end + 1;
  }
  size_t columns = 0;
  for (const auto& r : rows) columns = r.size() > columns ? r.size() : columns;
  for (const auto& r : rows) {
    for (size_t c = 0; c < columns; ++c) {
      const std::string& s = t->texts.emplace_back(c < r.size() ? r[c] : std::string());
      int32_t hash = StringTable_HashText(s.c_str());
      t->cells.push_back({s.c_str(), badHashes ? hash ^ static_cast<int32_t>(s.size() * 7919) : hash, 0});
    }
  }
  t->table.name = t->name.c_str();
  t->table.columnCount = static_cast<int32_t>(columns);
  t->table.rowCount = static_cast<int32_t>(rows.size());
  t->table.cells = t->cells.empty() ? nullptr : t->cells.data();
}

void FreshDvars() {
  Dvar_Shutdown();
  Cmd_Shutdown();
  Cmd_ResetBuffer();
  Cmd_Init();
  Dvar_Init();
  Dvar_AllowCreation();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    fuzzzone::Init();
    Hunk_ScratchInit();
    return true;
  }();
  (void)ready;
  if (size < 1 || size > 65536) return 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string raw;
  size_t split = text.find("\n%%\n");
  if (split != std::string::npos) {
    raw = text.substr(split + 4);
    text.resize(split);
  }
  DB_InitPools();
  DB_InitEntryPool();
  fuzzzone::UseCodeZone();
  FreshDvars();
  NCS_Clear();

  Table table;
  const uint8_t pick = data[0] & 3;
  table.name = pick == 1 ? "mp/scriptClientData.csv" : "mp/omnvars.csv";
  Parse(text, data[0] & 4, &table);
  fuzzzone::LinkAsset(ASSET_TYPE_STRINGTABLE, &table.table);
  RawFile file{"fuzz/raw.cfg", 0, 0, nullptr};
  if (raw.size() >= 8) {
    std::memcpy(&file.compressedLen, raw.data(), 4);
    std::memcpy(&file.len, raw.data() + 4, 4);
    // The loader keeps a compressed length within what it read.
    int32_t room = static_cast<int32_t>(raw.size() - 8);
    if (file.compressedLen < 0 || file.compressedLen > room) file.compressedLen = room;
    file.buffer = raw.data() + 8;
    fuzzzone::LinkAsset(ASSET_TYPE_RAWFILE, &file);
  }
  try {
    switch (pick) {
      case 0: Omnvar_LoadDefinitions(); break;
      case 1: ScriptClientData_Load(); break;
      default: {
        std::vector<char> out(4096);
        Com_RunWithRecovery([&] { DB_CopyRawFileByName("fuzz/raw.cfg", out.data(), static_cast<int32_t>(out.size())); });
        Com_ResetErrorStateForTest();
        if (pick == 3) Omnvar_LoadDefinitions();
        break;
      }
    }
  } catch (const fuzzzone::Trapped&) {
    Com_ResetErrorStateForTest();  // a fatal error: the program would end here
  }
  // Leave the coder no definitions that point into this input's table.
  DB_InitPools();
  DB_InitEntryPool();
  Omnvar_LoadDefinitions();
  Msg_SetPackedOmnvarDefs(nullptr, 0);
  NCS_Clear();
  fuzzzone::Finish();
  return 0;
}
