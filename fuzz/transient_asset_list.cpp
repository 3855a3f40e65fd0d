// Feeds arbitrary transient asset lists (the pools, files and asset keys that size the
// transient pools) to their parse. A damaged list must end in a drop error or, past the
// table limits, a fatal one, and never read past its end.
#include <cstdint>

#include "core/error.h"
#include "database/db_transient.h"

namespace {
struct Trapped {};
void Trap(const char*) { throw Trapped{}; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Sys_SetErrorTrap(&Trap), true);
  (void)ready;
  DB_InitTransient();
  int32_t skipExisting = size > 0 ? data[0] & 1 : 0;
  try {
    if (!Com_RunWithRecovery([&] { DB_ParseTransientAssetListData("fuzz.asslist", data, size, skipExisting); })) {
      Com_EndErrorRecovery();
    }
  } catch (const Trapped&) {
  }
  Com_ResetErrorStateForTest();
  for (int32_t i = 0; i < DB_GetTransientFileCount(); ++i) {
    const TransientFile* file = DB_GetTransientFile(i);
    if (DB_FindTransientFile(file->nameHash) < 0) __builtin_trap();
  }
  DB_IsTransientAsset("model", 4);
  DB_IsTransientModelResident("model", 4);
  return 0;
}
