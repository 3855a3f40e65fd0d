// A players' recipe file from storage ("recipes/cmr_save"), any content: its header of slot
// descriptors is parsed (the data blocks' check needs the match-rules definitions of a zone,
// which this harness has not). The CRC is made to agree with the body, so the fuzzer reaches
// the version and the descriptors. Nothing may read outside the file's bytes; the texts read
// stay terminated.
//
// Input: byte 0 bit 0 whether the CRC is made to agree; the rest is the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/dvar.h"
#include "core/strings.h"
#include "fuzz_support.h"
#include "platform/process.h"
#include "ui/match_rules.h"
#include "ui/playlists/recipe_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path home = [] {
    fuzzsupport::StartDvars();
    MatchRules_UseEmptyRecipesForTest(true);
    std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("qz_fuzz_recipe_file_" + std::to_string(Plat_GetProcessId()));
    std::filesystem::create_directories(p);
    Dvar_DefineString("fs_homepath", p.string().c_str(), 0, "");
    // The folder goes with the process.
    std::atexit([] {
      std::error_code error;
      std::filesystem::remove_all(std::filesystem::temp_directory_path(error) /
                                      ("qz_fuzz_recipe_file_" + std::to_string(Plat_GetProcessId())),
                                  error);
    });
    return p;
  }();
  if (size < 1 || size - 1 > RECIPE_FILE_MAX_BYTES) return 0;
  std::vector<uint8_t> file(data + 1, data + size);
  if ((data[0] & 1) && file.size() >= 8) {
    const uint32_t crc = Com_Crc32(file.data() + 4, file.size() - 4);
    for (int32_t i = 0; i < 4; ++i) file[static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
  }
  const char* name = MatchRules_FileName(RECIPE_FILE_SAVE);
  if (MatchRules_WriteFile(name, file.data(), static_cast<uint32_t>(file.size())) != file.size()) return 0;
  static uint8_t buffer[RECIPE_FILE_MAX_BYTES];
  MatchRulesRecipeHeader header;
  const int32_t result = MatchRules_ParseFile(name, &header, buffer, sizeof(buffer), true);
  if (result != 1 && result != -1 && result != -3) abort();
  if (result != 1) return 0;
  for (const MatchRulesRecipeSlot& slot : header.slots) {
    if (slot.dataLength > MATCH_RULES_DATA_SIZE) abort();
    if (!std::memchr(slot.gametype, 0, sizeof(slot.gametype)) || !std::memchr(slot.mlgVersion, 0, sizeof(slot.mlgVersion)) ||
        !std::memchr(slot.recipeName, 0, sizeof(slot.recipeName)))
      abort();
  }
  return 0;
}
