// Decodes title files from the back end (a checksum word, then one zlib stream) into the
// player-data and loadout-data areas: short, oversized and damaged files decode to nothing and
// never write past the area.
#include <cstdint>
#include <cstring>
#include <vector>

#include "live/live_storage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > LIVE_PLAYER_DATA_AREA + 16) return 0;
  std::vector<uint8_t> file(data, data + size);
  for (uint32_t dataSize : {LIVE_PLAYER_DATA_EX_SIZE, LIVE_PLAYER_DATA_SIZE, 16u}) {
    std::vector<uint8_t> area(dataSize + 4);
    uint32_t produced = LiveStorage_DecodeTitleFile(file.data(), static_cast<uint32_t>(file.size()), area.data(), dataSize);
    if (produced > dataSize) __builtin_trap();
    if (produced && std::memcmp(area.data(), file.data(), 4) != 0) __builtin_trap();
  }
  return 0;
}
