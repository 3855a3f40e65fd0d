// Stream layouts of raw files and string tables.
#include "fastfile_writer/zone_assets_writer.h"

#include <zlib.h>

#include <algorithm>
#include <map>

// Compresses the whole input in memory first, because the header in front of it needs the
// compressed length. The body then follows the order of the header's two pointers, the name for
// the one at 0 and the zlib bytes for the one at 16. *pieces is written only on success.
bool FFW_RawFilePieces(const char* name, const void* data, size_t size, FFWPieces* pieces, std::string* error) {
  if (!name) {
    if (error) *error = "rawfile without a name";
    return false;
  }
  // 0x7FFFFFFE is one below the largest signed 32-bit value, so the length and the length plus one
  // both fit in an int32. The compressed size has to meet the same limit, since data that does not
  // compress comes out slightly larger than it went in.
  if (size > 0x7FFFFFFE) {
    if (error) *error = "rawfile too large";
    return false;
  }
  uLongf compressedSize = compressBound(static_cast<uLong>(size));
  std::vector<uint8_t> compressed(compressedSize);
  // compressBound gave the worst case, so the buffer cannot run short. compress2 replaces
  // compressedSize with the bytes really used, and the buffer must be cut to that before it is
  // added.
  if (compress2(compressed.data(), &compressedSize, static_cast<const Bytef*>(data), static_cast<uLong>(size),
                Z_BEST_COMPRESSION) != Z_OK ||
      compressedSize > 0x7FFFFFFE) {
    if (error) *error = "rawfile compression failed";
    return false;
  }
  compressed.resize(compressedSize);

  FFWRecord header = FFW_MakeRecord(FFW_RAWFILE_HEADER_SIZE);
  FFW_SetU64(&header, 0, FFW_PTR_FOLLOWS);
  FFW_SetU32(&header, 8, static_cast<uint32_t>(compressedSize));
  FFW_SetU32(&header, 12, static_cast<uint32_t>(size));
  FFW_SetU64(&header, 16, FFW_PTR_FOLLOWS);
  FFWPieces body;
  FFW_EnterBlock(&body, FFW_BLOCK_MAIN);
  FFW_AddString(&body, name);
  FFW_AddBytes(&body, compressed.data(), compressed.size(), 1);
  FFW_LeaveBlock(&body);
  *pieces = FFW_AssetReferencePieces(ASSET_TYPE_RAWFILE, header, body);
  return true;
}

bool FFW_AddRawFile(FFWZone* zone, const char* name, const void* data, size_t size, std::string* error) {
  FFWPieces pieces;
  if (!FFW_RawFilePieces(name, data, size, &pieces, error)) return false;
  FFW_AddAsset(zone, ASSET_TYPE_RAWFILE, pieces);
  return true;
}

// Computes h * 31 + c over the lower-cased bytes, unsigned so that overflow wraps in a defined
// way. "Ab" and "ab" both give 97 * 31 + 98 = 3105, and an empty text gives 0. Only A to Z are
// folded. Bytes past 127 count as negative on every platform: 0xE9 adds -23.
int32_t FFW_StringTableHash(const char* text) {
  uint32_t h = 0;
  for (const char* p = text; *p; ++p) {
    int32_t c = static_cast<signed char>(*p);
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    h = h * 31u + static_cast<uint32_t>(c);
  }
  return static_cast<int32_t>(h);
}

bool FFW_StringTablePieces(FFWZone* zone, const FFWStringTable& table, FFWPieces* pieces, std::string* error) {
  // Negative counts are refused before the product is formed, because as unsigned values -1 x -1
  // would multiply to 1 and match a table of one cell.
  if (table.columns < 0 || table.rows < 0 ||
      static_cast<uint64_t>(table.columns) * static_cast<uint64_t>(table.rows) != table.cells.size()) {
    if (error) *error = "string table '" + table.name + "': the cell count is not columns x rows";
    return false;
  }
  const size_t count = table.cells.size();
  FFWRecord header = FFW_MakeRecord(FFW_STRINGTABLE_HEADER_SIZE);
  FFW_SetU64(&header, 0, FFW_PTR_FOLLOWS);
  FFW_SetU32(&header, 8, static_cast<uint32_t>(table.columns));
  FFW_SetU32(&header, 12, static_cast<uint32_t>(table.rows));
  FFW_SetU64(&header, 16, count > 0 ? FFW_PTR_FOLLOWS : FFW_PTR_NULL);

  FFWPieces body;
  FFW_EnterBlock(&body, FFW_BLOCK_MAIN);
  FFW_AddString(&body, table.name.c_str());
  if (count > 0) {
    FFWRecord cells = FFW_MakeRecord(count * FFW_STRINGTABLE_CELL_SIZE);
    // Keyed by the exact text, so "A" and "a" are stored separately although their hashes are
    // equal. For the cells x, y, x the first two get labels and inline pointers, and the third
    // becomes a reference to the label of the first.
    std::map<std::string, FFWLabel> firstUse;
    std::vector<FFWLabel> inlineLabels(count, FFW_NO_LABEL);
    for (size_t i = 0; i < count; ++i) {
      const std::string& text = table.cells[i];
      const size_t at = i * FFW_STRINGTABLE_CELL_SIZE;
      auto found = firstUse.find(text);
      if (found != firstUse.end()) {
        FFW_SetReference(&cells, at, found->second);
      } else {
        const FFWLabel label = FFW_NewLabel(zone);
        firstUse.emplace(text, label);
        inlineLabels[i] = label;
        FFW_SetU64(&cells, at, FFW_PTR_FOLLOWS);
      }
      FFW_SetU32(&cells, at + 8, static_cast<uint32_t>(FFW_StringTableHash(text.c_str())));
    }
    FFW_AddRecord(&body, cells, 4);
    // The strings come after the whole cell array, in cell order and only for first uses, which
    // matches the order of the inline pointers set above.
    for (size_t i = 0; i < count; ++i) {
      if (inlineLabels[i] != FFW_NO_LABEL) FFW_AddString(&body, table.cells[i].c_str(), inlineLabels[i]);
    }
  }
  FFW_LeaveBlock(&body);
  *pieces = FFW_AssetReferencePieces(ASSET_TYPE_STRINGTABLE, header, body);
  return true;
}

bool FFW_AddStringTable(FFWZone* zone, const FFWStringTable& table, std::string* error) {
  FFWPieces pieces;
  if (!FFW_StringTablePieces(zone, table, &pieces, error)) return false;
  FFW_AddAsset(zone, ASSET_TYPE_STRINGTABLE, pieces);
  return true;
}

// A one-pass state machine: quoted tells whether commas and line ends are plain text, and
// cellStarted whether the current line holds a cell yet. *table is changed only once the whole
// text has been accepted.
bool FFW_ParseCsv(const std::string& text, const char* name, FFWStringTable* table, std::string* error) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false;
  bool cellStarted = false;
  size_t line = 1;
  auto endRow = [&]() {
    // An empty line adds no row, but a line holding only "" does, with one empty cell. A line "a,"
    // gives two cells, because the comma already starts the next one.
    if (cellStarted || !row.empty()) {
      row.push_back(cell);
      rows.push_back(row);
    }
    row.clear();
    cell.clear();
    cellStarted = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          cell.push_back('"');
          ++i;
        } else {
          quoted = false;
        }
      } else {
        if (c == '\n') ++line;
        cell.push_back(c);
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      cellStarted = true;
    } else if (c == ',') {
      row.push_back(cell);
      cell.clear();
      cellStarted = true;
    } else if (c == '\r') {
      // CRLF line ends
    } else if (c == '\n') {
      endRow();
      ++line;
    } else {
      cell.push_back(c);
      cellStarted = true;
    }
  }
  if (quoted) {
    if (error) *error = std::string("string table '") + name + "': unterminated quote (line " + std::to_string(line) + ")";
    return false;
  }
  // The last line may lack a line end, so its row is closed here; after a final newline this does
  // nothing.
  endRow();
  size_t columns = 0;
  for (const auto& r : rows) columns = std::max(columns, r.size());
  if (columns > 0x7FFFFFFF || rows.size() > 0x7FFFFFFF) {
    if (error) *error = std::string("string table '") + name + "' is too large";
    return false;
  }
  table->name = name;
  table->columns = static_cast<int32_t>(columns);
  table->rows = static_cast<int32_t>(rows.size());
  table->cells.clear();
  for (auto& r : rows) {
    // Padding to the widest row keeps cells.size() equal to columns x rows, which
    // FFW_StringTablePieces insists on. Rows "a,b,c" and "d" become a, b, c, d and two empty
    // cells.
    r.resize(columns);
    for (auto& c : r) table->cells.push_back(std::move(c));
  }
  return true;
}
