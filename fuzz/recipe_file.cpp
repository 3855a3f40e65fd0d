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
#include "recipe_support.h"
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
  static uint8_t buffer[RECIPE_FILE_MAX_BYTES];
  MatchRulesRecipeHeader header;
  size_t fileSize = 0;
  if (fuzzrecipe::WriteAndParse(data, size, true, &header, buffer, sizeof(buffer), &fileSize) != 1) return 0;
  for (const MatchRulesRecipeSlot& slot : header.slots) {
    if (slot.dataLength > MATCH_RULES_DATA_SIZE) abort();
    if (!std::memchr(slot.gametype, 0, sizeof(slot.gametype)) || !std::memchr(slot.mlgVersion, 0, sizeof(slot.mlgVersion)) ||
        !std::memchr(slot.recipeName, 0, sizeof(slot.recipeName)))
      abort();
  }
  return 0;
}
