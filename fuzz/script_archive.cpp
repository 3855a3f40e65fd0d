// Reads arbitrary bytes as a script variable archive. The first byte picks the mode: bit 0
// full or partial, bit 1 a compressed memory file, bit 2 the rest taken as the memory file's
// coded bytes as they are (damaged coding) instead of being coded into a segment first.
// Damaged archives end in a clear error, never a crash or a read past the data.
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/error.h"
#include "core/memfile.h"
#include "core/threads.h"
#include "script/scr_archive.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "script/script.h"

namespace {
void Trap(const char* message) { throw std::runtime_error(message); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    Sys_InitMainThread();
    Sys_SetErrorTrap(&Trap);
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  const bool full = data[0] & 1;
  const bool compressed = data[0] & 2;
  const bool asCoded = data[0] & 4;
  const uint8_t* body = data + 1;
  const size_t length = size - 1;
  ScrStr_InitTable();
  Scr_InitVariables();
  Scr_InitSystem();
  Scr_CreateRootObjects();
  std::vector<uint8_t> buffer;
  if (asCoded) {
    buffer.assign(body, body + length);
  } else {
    buffer.resize(2 * length + 1024);
    MemFile out;
    MemFile_InitForWriting(&out, buffer.size(), buffer.data(), false, compressed);
    MemFile_WriteData(&out, static_cast<int32_t>(length), body);
    MemFile_StartSegment(&out, -1);
    buffer.resize(out.size);
  }
  try {
    Com_RunWithRecovery([&] {
      MemFile in;
      MemFile_InitForReading(&in, buffer.size(), buffer.data(), compressed);
      if (Scr_ReadArchive(&in, full)) Scr_ArchiveReleaseObjects();
    });
  } catch (const std::runtime_error&) {
  }
  MemFile_AbortCoding();
  Com_ResetErrorStateForTest();
  return 0;
}
