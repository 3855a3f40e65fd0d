// Reads arbitrary bytes as the server's part of a host-migration archive: the first byte
// splits the rest into the stream-sync segment and the client-slot segment; a valid script
// segment follows, and the header's size and Adler-32 are made to match so that the
// fuzzer reaches the checks of every count. Damaged archives are refused or end in a clear
// error, never in a write outside a table.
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
#include "server/sv_migration.h"

namespace {
void Trap(const char* message) { throw std::runtime_error(message); }

void PutI32(uint8_t* p, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    Sys_InitMainThread();
    Sys_SetErrorTrap(&Trap);
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  const size_t rest = size - 1;
  const size_t split = rest * data[0] / 255;
  ScrStr_InitTable();
  Scr_InitVariables();
  Scr_InitSystem();
  Scr_CreateRootObjects();
  std::vector<uint8_t> body(2 * size + 65536);
  MemFile out;
  MemFile_InitForWriting(&out, body.size(), body.data(), false, false);
  if (split) MemFile_WriteData(&out, static_cast<int32_t>(split), data + 1);
  MemFile_StartSegment(&out, 1);
  if (rest > split) MemFile_WriteData(&out, static_cast<int32_t>(rest - split), data + 1 + split);
  MemFile_StartSegment(&out, 2);
  Scr_ArchiveNumberAll(true);
  Scr_ArchiveFinishNumbering(true);
  Scr_WriteArchive(&out, true);
  MemFile_StartSegment(&out, 3);
  const uint8_t end = 0;
  MemFile_WriteData(&out, 1, &end);
  MemFile_StartSegment(&out, -1);
  if (out.error) __builtin_trap();  // the buffer is large enough for any input
  uint8_t header[MIGRATION_HEADER_SIZE] = {};
  const int32_t length = static_cast<int32_t>(out.size);
  PutI32(header, 41);
  PutI32(header + 4, static_cast<uint32_t>(length));
  PutI32(header + 8, SV_Adler32(body.data(), length));
  try {
    Com_RunWithRecovery([&] { SV_ReadMigrationArchive(header, body.data(), length); });
  } catch (const std::runtime_error&) {
  }
  MemFile_AbortCoding();
  Com_ResetErrorStateForTest();
  return 0;
}
