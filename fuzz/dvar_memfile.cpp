// Reads dvar archives (the saved-game segment of dvar names and values) from arbitrary bytes
// over a registry with dvars of every kind: bad archives end in one clear error.
#include <cstdint>
#include <vector>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/memfile.h"
#include "core/threads.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    fuzzsupport::StartDvars();
    Dvar_DefineInt("fz_int", 1, 0, 99, DVAR_SAVED, "");
    Dvar_DefineBool("fz_bool", false, DVAR_SAVED, "");
    Dvar_DefineFloat("fz_float", 0.5f, 0.0f, 1.0f, DVAR_SAVED, "");
    Dvar_DefineString("fz_string", "text", DVAR_SAVED, "");
    static const char* const kNames[] = {"one", "two", "three", nullptr};
    Dvar_DefineEnum("fz_enum", kNames, 0, DVAR_SAVED, "");
    return true;
  }();
  (void)ready;
  if (size == 0) return 0;
  std::vector<uint8_t> archive(data + 1, data + size);
  Com_RunWithRecovery([&] {
    MemFile in{};
    MemFile_InitForReading(&in, archive.size(), archive.data(), data[0] & 1);
    Dvar_LoadFromMemFile(&in);
    MemFile_BeginSegmentRead(&in, -1);
  });
  MemFile_AbortCoding();
  Com_ResetErrorStateForTest();
  return 0;
}
