#pragma once
// Writers of the back end's storage files: the aggregate playlist file (format version 1: the
// compressed playlist text and further compressed entries behind a table of 16-bit offsets
// and sizes) and the title files that hold player data (the CRC-32 of the data, then the data
// as one zlib stream; a file of only the 4-byte word carries a reset code).
#include <cstdint>
#include <string>
#include <vector>

namespace storage_files {

using Bytes = std::vector<uint8_t>;

Bytes Deflate(const Bytes& data);
Bytes Deflate(const std::string& text);
// False when an entry does not fit the 16-bit offsets and sizes.
bool Aggregate(const std::string& playlistText, const std::vector<std::string>& entries, Bytes* out);
Bytes TitleFile(const Bytes& data);
Bytes ResetCodeFile(uint32_t code);

}  // namespace storage_files
