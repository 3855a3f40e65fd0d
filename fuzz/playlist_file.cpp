// Reads aggregate playlist files from the back end: the header and the entry table are checked
// against the file's size and every entry must inflate to its stream's end within the room
// given; anything else reads as nothing, never bytes outside the file or the destination.
#include <cstdint>
#include <cstring>
#include <vector>

#include "live/live_storage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > LIVE_PLAYLIST_FILE_CAPACITY + 1) return 0;
  // Exactly the file's bytes: a read past them is seen by the sanitizer.
  std::vector<uint8_t> file(data, data + size);
  for (uint32_t room : {0u, 1u, 64u, 4096u}) {
    std::vector<uint8_t> out(room ? room : 1);
    for (int32_t entry = -1; entry < 4; ++entry) {
      uint32_t produced =
          LiveStorage_InflateAggregateEntry(file.data(), static_cast<uint32_t>(file.size()), entry, out.data(), room);
      if (produced > room) __builtin_trap();
    }
  }
  return 0;
}
