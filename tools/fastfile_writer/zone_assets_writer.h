#pragma once
// Stream layouts of the asset types that the writer knows: each builds the pieces of an
// asset reference (header record and what its layout reads after it) ready for
// FFW_AddAsset, or for an asset reference nested in another record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fastfile_writer/zone_stream_writer.h"

constexpr size_t FFW_RAWFILE_HEADER_SIZE = 24;
constexpr size_t FFW_STRINGTABLE_HEADER_SIZE = 24;
constexpr size_t FFW_STRINGTABLE_CELL_SIZE = 16;

// rawfile: name, compressed length, length, zlib data (always inline, no alignment).
bool FFW_RawFilePieces(const char* name, const void* data, size_t size, FFWPieces* pieces, std::string* error);
bool FFW_AddRawFile(FFWZone* zone, const char* name, const void* data, size_t size, std::string* error);

// stringtable: cells row by row (cell (row, column) at row x columns + column).
struct FFWStringTable {
  std::string name;
  int32_t columns;
  int32_t rows;
  std::vector<std::string> cells;
};

// The case-folding cell hash that string tables store with each cell.
int32_t FFW_StringTableHash(const char* text);
// Equal cell texts are written once; later cells refer to the first by a packed reference.
bool FFW_StringTablePieces(FFWZone* zone, const FFWStringTable& table, FFWPieces* pieces, std::string* error);
bool FFW_AddStringTable(FFWZone* zone, const FFWStringTable& table, std::string* error);
// Comma-separated text to a table: one row per non-empty line, cells may be quoted with
// double quotes ("" inside stands for one), short rows are padded with empty cells.
bool FFW_ParseCsv(const std::string& text, const char* name, FFWStringTable* table, std::string* error);
