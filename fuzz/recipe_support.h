#pragma once
// Shared by the recipe-file harnesses: an input becomes the players' save file in the home
// folder, which is then parsed as the server parses it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/strings.h"
#include "ui/playlists/recipe_files.h"

namespace fuzzrecipe {

// Input: byte 0 bit 0 whether the CRC is made to agree with the body; the rest is the file.
// The parse's result (1, -1 or -3; any other ends the run), or 0 when the input makes no file.
inline int32_t WriteAndParse(const uint8_t* data, size_t size, bool headersOnly, MatchRulesRecipeHeader* header,
                             uint8_t* buffer, uint32_t capacity, size_t* fileSize) {
  if (size < 1 || size - 1 > RECIPE_FILE_MAX_BYTES) return 0;
  std::vector<uint8_t> file(data + 1, data + size);
  if ((data[0] & 1) && file.size() >= 8) {
    const uint32_t crc = Com_Crc32(file.data() + 4, file.size() - 4);
    for (int32_t i = 0; i < 4; ++i) file[static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
  }
  const char* name = MatchRules_FileName(RECIPE_FILE_SAVE);
  if (MatchRules_WriteFile(name, file.data(), static_cast<uint32_t>(file.size())) != file.size()) return 0;
  *fileSize = file.size();
  const int32_t result = MatchRules_ParseFile(name, header, buffer, capacity, headersOnly);
  if (result != 1 && result != -1 && result != -3) abort();
  return result;
}

}  // namespace fuzzrecipe
