// A players' recipe file from storage ("recipes/cmr_save"), whole: after the header of slot
// descriptors, each used slot's data block is checked against the match-rules layout of the
// sample content (a code zone the harness writes from content/recipes, with the core mode's
// default recipe), then loaded into the match rules and read as a game start reads them: its
// texts, its restriction bytes, its checksum. Nothing may read outside the file's bytes or the
// rules' buffer, and every text read stays within its field.
//
// Input: byte 0 bit 0 whether the CRC is made to agree; the rest is the file.
// With QZ_WRITE_RECIPE_SEEDS naming a folder, the harness first saves the default recipe into
// a few slots with the server's own writer and keeps each file there as a seed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/dvar.h"
#include "core/scratch.h"
#include "core/strings.h"
#include "core/structured_data.h"
#include "fastfile_writer/fastfile_container_writer.h"
#include "fastfile_writer/zone_assets_writer.h"
#include "fastfile_writer/zone_structured_data.h"
#include "fuzz_support.h"
#include "recipe_support.h"
#include "platform/process.h"
#include "ui/match_rules.h"
#include "ui/playlists/recipe_files.h"
#include "zone_support.h"

namespace {

std::string ReadSource(const char* relative) {
  std::ifstream in(std::string(QZ_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.empty()) __builtin_trap();
  return text;
}

// The code zone's share that recipes need: the layout and the core mode's default recipe.
std::vector<uint8_t> BuildZone() {
  FFWZone zone;
  FFW_InitZone(&zone);
  std::string error;
  FFWDataDescription* description = nullptr;
  if (!FFW_ParseStructuredDataDescription(ReadSource("content/recipes/recipes.def.txt"), &description, &error))
    __builtin_trap();
  std::vector<uint8_t> recipe;
  if (!FFW_AddStructuredDataDef(&zone, MATCH_RULES_DEF_NAME, *description, &error) ||
      !FFW_BuildStructuredDataBuffer(*description, ReadSource("content/recipes/war.txt"), &recipe, &error) ||
      !FFW_AddRawFile(&zone, "mp/recipes/war.recipe", recipe.data(), recipe.size(), &error))
    __builtin_trap();
  FFW_FreeStructuredDataDescription(description);
  FFWFileOptions options;
  options.sign = false;
  options.compression = FFW_COMPRESSION_STORED;
  std::vector<uint8_t> file;
  if (!FFW_BuildZoneFastFile("code_post_gfx_mp", zone, options, &file, &error)) __builtin_trap();
  return file;
}

std::filesystem::path HomeFolder() {
  return std::filesystem::temp_directory_path() / ("qz_fuzz_recipe_data_" + std::to_string(Plat_GetProcessId()));
}

void WriteSeeds(const char* folder) {
  MatchRulesData* rules = MatchRules_GetCurrent();
  if (!rules) __builtin_trap();
  std::filesystem::create_directories(std::string(folder) + "/recipe_data");
  int32_t n = 0;
  for (int32_t slot : {0, 3, 9}) {
    if (!MatchRules_SaveToFile(rules, RECIPE_FILE_SAVE, slot)) __builtin_trap();
    // The file's place under the home folder is the file system's to choose: find it.
    std::string seed;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(HomeFolder()))
      if (entry.path().filename() == MatchRules_FileName(RECIPE_FILE_SAVE)) {
        std::ifstream in(entry.path(), std::ios::binary);
        seed.assign(1, '\0');
        seed.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
    if (seed.size() < 9) __builtin_trap();
    std::ofstream(std::string(folder) + "/recipe_data/saved_slots_" + std::to_string(++n), std::ios::binary) << seed;
  }
}

bool Terminated(const char* text, size_t capacity) { return std::memchr(text, 0, capacity) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzzsupport::StartDvars();
    fuzzzone::Init();
    Hunk_ScratchInit();  // raw files inflate through it
    static const std::vector<uint8_t> zone = BuildZone();
    if (!fuzzzone::Load(zone.data(), zone.size())) __builtin_trap();
    StructuredDataDefSet* set = StructuredData_FindDefSet(MATCH_RULES_DEF_NAME);
    if (!set) __builtin_trap();
    StructuredData_SortDefSet(set);
    const std::filesystem::path home = HomeFolder();
    std::filesystem::create_directories(home);
    Dvar_DefineString("fs_homepath", home.string().c_str(), 0, "");
    // The folder goes with the process.
    std::atexit([] {
      std::error_code error;
      std::filesystem::remove_all(HomeFolder(), error);
    });
    if (const char* folder = std::getenv("QZ_WRITE_RECIPE_SEEDS")) WriteSeeds(folder);
    return true;
  }();
  (void)ready;
  static uint8_t buffer[RECIPE_FILE_MAX_BYTES];
  MatchRulesRecipeHeader header;
  size_t fileSize = 0;
  if (fuzzrecipe::WriteAndParse(data, size, false, &header, buffer, sizeof(buffer), &fileSize) != 1) return 0;
  const StructuredDataDef* def = MatchRules_GetDef();
  MatchRulesData* rules = MatchRules_GetCurrent();
  if (!def || !rules) abort();
  for (int32_t slot = 0; slot < RECIPE_SLOTS; ++slot) {
    const MatchRulesRecipeSlot& s = header.slots[slot];
    if (s.dataLength == 0) continue;
    if (!s.data || s.data < buffer || s.data + s.dataLength > buffer + fileSize || s.dataLength > MATCH_RULES_DATA_SIZE) abort();
    if (!MatchRules_LoadFromFile(rules, RECIPE_FILE_SAVE, slot)) continue;
    for (const char* key : {"gametype", "recipeName", "mlgVersion"})
      if (!Terminated(MatchRules_GetString(rules->data, key), 32)) abort();
    const char* const restriction[] = {"commonOption", "weaponRestricted", "qz9_ak"};
    (void)MatchRules_ReadByte(def, rules->data, restriction, 3);
    MatchRules_Finalize(rules);
    if (rules->checksum != Com_Crc32(rules->data, def->size)) abort();
  }
  return 0;
}
