// Reads arbitrary bytes as the body of a script variable archive (the header's version,
// length and Adler-32 are made to match, so the fuzzer reaches the body's checks). The
// first byte picks full or partial mode. Damaged bodies end in a clear error.
#include <zlib.h>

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
  const uint8_t* body = data + 1;
  const uint32_t length = static_cast<uint32_t>(size - 1);
  ScrStr_InitTable();
  Scr_InitVariables();
  Scr_InitSystem();
  Scr_CreateRootObjects();
  std::vector<uint8_t> buffer(2 * size + 1024);
  MemFile out;
  MemFile_InitForWriting(&out, buffer.size(), buffer.data(), false, false);
  uint32_t header[3] = {SCR_ARCHIVE_VERSION, length, static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), body, length))};
  MemFile_WriteData(&out, sizeof(header), header);
  if (length) MemFile_WriteData(&out, static_cast<int32_t>(length), body);
  MemFile_StartSegment(&out, -1);
  try {
    Com_RunWithRecovery([&] {
      MemFile in;
      MemFile_InitForReading(&in, out.size, buffer.data(), false);
      if (Scr_ReadArchive(&in, full)) Scr_ArchiveReleaseObjects();
    });
  } catch (const std::runtime_error&) {
  }
  MemFile_AbortCoding();
  Com_ResetErrorStateForTest();
  return 0;
}
