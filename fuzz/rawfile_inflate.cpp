// Inflates raw files whose header (compressed length, length) and zlib data come from a zone:
// a damaged one gives an empty text or a drop error, never bytes outside the buffers.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/error.h"
#include "core/scratch.h"
#include "core/threads.h"
#include "database/assets/game_data.h"
#include "database/db_rawfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    Sys_InitMainThread();
    Hunk_ScratchInit();
    return true;
  }();
  (void)ready;
  if (size < 8) return 0;
  int32_t compressedLen, len;
  std::memcpy(&compressedLen, data, 4);
  std::memcpy(&len, data + 4, 4);
  // The loader keeps a compressed length within the bytes it read; lengths are the zone's.
  std::vector<char> bytes(data + 8, data + size);
  if (compressedLen < 0 || static_cast<size_t>(compressedLen) > bytes.size()) compressedLen = static_cast<int32_t>(bytes.size());
  if (len < -1 || len > (1 << 20)) return 0;
  RawFile raw{"fuzz.txt", compressedLen, len, bytes.data()};
  for (int32_t slack : {1, 0, 64}) {
    int32_t bufferSize = (len < 0 ? 0 : len) + slack;
    std::vector<char> out(static_cast<size_t>(bufferSize > 0 ? bufferSize : 1));
    Com_RunWithRecovery([&] { DB_InflateRawFile(&raw, out.data(), bufferSize); });
    Com_ResetErrorStateForTest();
  }
  return 0;
}
