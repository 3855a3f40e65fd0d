// The string and data readers over received bytes split across two buffers: bounded copies,
// always terminated destinations.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/msg.h"

// Mixes string, data and bit reads over a message held in two buffers, then sanitizes the second
// buffer's text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 8192) return 0;
  const int32_t destSize = 1 + data[0] % 80;
  // Ranges from 0 to size - 2, so either part can be empty: size 10 and byte 20 give 20 % 9 = 2,
  // then 6 bytes in rest.
  const size_t split = data[1] % (size - 1);
  std::vector<uint8_t> main(data + 2, data + 2 + split);
  std::vector<uint8_t> rest(data + 2 + split, data + size);
  NetMsg msg{};
  Msg_InitReadOnlySplit(&msg, main.data(), static_cast<int32_t>(main.size()), rest.data(),
                        static_cast<int32_t>(rest.size()));
  Msg_ResetReadPosition(&msg);
  std::vector<char> dest(static_cast<size_t>(destSize));
  uint8_t raw[16];
  for (int32_t round = 0; round < 64 && !msg.overflowed; ++round) {
    // A high nibble of 1 cycles through cases 1, 0, 3, 2; from 4 up, each round reads a string.
    switch ((data[0] >> 4) ^ (round & 3)) {
      case 0: Msg_ReadStringLine(&msg, dest.data(), destSize); break;
      case 1: Msg_ReadData(&msg, raw, 1 + round % 16); break;
      case 2: Msg_ReadBits(&msg, round % 33); break;
      default: Msg_ReadString(&msg, dest.data(), destSize); break;
    }
    if (std::memchr(dest.data(), 0, dest.size()) == nullptr && round > 0) abort();
  }
  char sanitized[64];
  std::vector<char> text(rest.begin(), rest.end());
  // The sanitizer gets no source length, so the text needs its own terminator.
  text.push_back(0);
  Msg_SanitizeString(text.data(), sanitized, static_cast<int32_t>(1 + data[0] % sizeof(sanitized)));
  return 0;
}
