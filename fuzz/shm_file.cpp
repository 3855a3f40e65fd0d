// Feeds arbitrary ".shm" files (shared-memory animation data, which carry no signature) to the
// mapping and to the fix-up of a few animations flagged for shared data. A damaged file must end
// in one clear fatal error without reading outside the mapping.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/error.h"
#include "core/win/program_files.h"
#include "database/db_shm.h"

namespace {
struct Trapped {};
void Trap(const char*) { throw Trapped{}; }

std::filesystem::path s_folder;
struct RemoveFolder {
  ~RemoveFolder() {
    std::error_code ignored;
    if (!s_folder.empty()) std::filesystem::remove_all(s_folder, ignored);
  }
} s_removeFolder;

void Setup() {
  s_folder = std::filesystem::temp_directory_path() / ("qz_fuzz_shm_" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(s_folder);
  std::string prefix = std::filesystem::relative(s_folder, Sys_GetBasePath()).string();
  Sys_SetFastFileFolder(0, prefix.c_str());
  Sys_SetErrorTrap(&Trap);
}

// An animation header: name at 0, counts at 8..16 and 36, flags at 20.
void MakeAnim(uint8_t* h, const char* name, const uint8_t* counts) {
  std::memset(h, 0, 136);
  std::memcpy(h, &name, sizeof(name));
  for (int i = 0; i < 5; ++i) {
    uint16_t c = counts[i] & 7;
    std::memcpy(h + 8 + 2 * i, &c, 2);
  }
  uint32_t c4 = counts[5] & 7;
  std::memcpy(h + 36, &c4, 4);
  h[20] = 0x10;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  {
    std::ofstream out(s_folder / "fz.shm", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  DB_ResetShmMappingsForTest();
  static const char* const kNames[3] = {"anim_a", "anim_b", "anim_c"};
  uint8_t counts[6] = {};
  if (size >= 146) std::memcpy(counts, data + size - 6, 6);
  try {
    DB_SetCurrentShm(DB_OpenShmForZone("fz"));
    for (const char* name : kNames) {
      alignas(8) uint8_t anim[136];
      MakeAnim(anim, name, counts);
      DB_FixupXAnimShmData(reinterpret_cast<XAnim*>(anim));
      // The arrays must lie inside the mapping.
      ShmMapping* m = DB_GetCurrentShm();
      for (size_t offset : {64, 72, 80, 88, 96, 104}) {
        const uint8_t* p;
        std::memcpy(&p, anim + offset, sizeof(p));
        if (p < m->file.base || p > m->file.base + m->file.size) __builtin_trap();
      }
    }
  } catch (const Trapped&) {
  }
  DB_SetCurrentShm(nullptr);
  Com_ResetErrorStateForTest();
  return 0;
}
