// Loads arbitrary bytes as a compiled script file: a 16-bit bytecode length, the bytecode,
// then the data section (compressed here, so the fuzzer reaches the walk). Malformed files
// must end in a clear error, never a crash or a read outside the asset.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/error.h"
#include "core/threads.h"
#include "database/assets/game_data.h"
#include "script/scr_load.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "script/script.h"

namespace {
ScriptFile s_file;
ScriptFile* Find(const char* name) { return std::strcmp(name, "fuzz") == 0 ? &s_file : nullptr; }
void Trap(const char* message) { throw std::runtime_error(message); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> region(1 << 16);
  static bool ready = [] {
    Sys_InitMainThread();
    Sys_SetErrorTrap(&Trap);
    Scr_AllocProgramHunks();
    return true;
  }();
  (void)ready;
  if (size < 2) return 0;
  size_t codeLength = data[0] | (data[1] << 8);
  if (codeLength > size - 2 || codeLength > region.size()) return 0;
  ScrStr_InitTable();
  Scr_InitVariables();
  Scr_InitSystem();
  Scr_CreateRootObjects();
  std::memcpy(region.data(), data + 2, codeLength);
  Scr_SetProgramRegion(region.data(), static_cast<uint32_t>(region.size()));
  Scr_SetScriptFileFinder(&Find);
  const uint8_t* section = data + 2 + codeLength;
  const size_t sectionLength = size - 2 - codeLength;
  std::vector<uint8_t> compressed(compressBound(static_cast<uLong>(sectionLength)) + 1);
  uLongf packed = compressed.size();
  compress(compressed.data(), &packed, section, static_cast<uLong>(sectionLength));
  s_file = ScriptFile{};
  s_file.name = "fuzz";
  s_file.compressedLen = static_cast<int32_t>(packed);
  s_file.len = static_cast<int32_t>(sectionLength);
  s_file.bytecodeLen = static_cast<int32_t>(codeLength);
  s_file.buffer = reinterpret_cast<const char*>(compressed.data());
  s_file.bytecode = region.data();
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
  Scr_SetScriptFileFinder(nullptr);
  return 0;
}
