// Loads arbitrary bytes as a compiled script file: a 16-bit bytecode length, the bytecode,
// then the data section (compressed here, so the fuzzer reaches the walk). The code sits in
// the second zone region and the file in the asset database, as a zone load leaves them.
// Malformed files must end in a clear error, never a crash or a read outside the asset.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/error.h"
#include "core/hunk.h"
#include "core/scratch.h"
#include "core/threads.h"
#include "core/zone_memory.h"
#include "database/asset_link.h"
#include "database/asset_lock.h"
#include "database/asset_pools.h"
#include "database/assets/game_data.h"
#include "database/db_state.h"
#include "script/scr_load.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "script/script.h"

namespace {
constexpr size_t kCodeRoom = 1 << 16;
ScriptFile* s_file;  // the database's copy of the header
uint8_t* s_code;
void Trap(const char* message) { throw std::runtime_error(message); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    Sys_InitMainThread();
    Sys_SetErrorTrap(&Trap);
    Hunk_Init();
    Hunk_ScratchInit();
    Hunk_InitZoneMemory();
    s_code = static_cast<uint8_t*>(Hunk_AllocZoneMemory(kCodeRoom, 1, ZONE_MEMORY_PROTECT_READWRITE, ZONE_ALLOC_SECOND_BY_RULE));
    Sys_CreateDatabaseEvents();
    DB_InitPools();
    DB_InitEntryPool();
    static ScriptFile loaded{};
    loaded.name = "fuzz";
    g_loadingZoneIndex = 1;
    XAssetHeader header{};
    header.scriptfile = &loaded;
    DB_LockWrite();
    DB_LinkXAssetEntry(ASSET_TYPE_SCRIPTFILE, &header);
    DB_UnlockWrite();
    g_loadingZoneIndex = 0;
    s_file = header.scriptfile;
    Scr_AllocProgramHunks();
    return true;
  }();
  (void)ready;
  if (size < 2) return 0;
  size_t codeLength = data[0] | (data[1] << 8);
  if (codeLength > size - 2 || codeLength > kCodeRoom) return 0;
  ScrStr_InitTable();
  Scr_InitVariables();
  Scr_InitSystem();
  Scr_CreateRootObjects();
  std::memset(s_code, 0, kCodeRoom);
  std::memcpy(s_code, data + 2, codeLength);
  const uint8_t* section = data + 2 + codeLength;
  const size_t sectionLength = size - 2 - codeLength;
  std::vector<uint8_t> compressed(compressBound(static_cast<uLong>(sectionLength)) + 1);
  uLongf packed = compressed.size();
  compress(compressed.data(), &packed, section, static_cast<uLong>(sectionLength));
  s_file->compressedLen = static_cast<int32_t>(packed);
  s_file->len = static_cast<int32_t>(sectionLength);
  s_file->bytecodeLen = static_cast<int32_t>(codeLength);
  s_file->buffer = reinterpret_cast<const char*>(compressed.data());
  s_file->bytecode = s_code;
  try {
    Com_RunWithRecovery([] {
      Scr_BeginLoadScripts();
      Scr_LoadScript("fuzz");
    });
  } catch (const std::runtime_error&) {
    // A fatal link error: the real process would end here.
  }
  Com_ResetErrorStateForTest();
  Scr_EndLoadScripts();
  Scr_FreeScripts();
  return 0;
}
