// Identifier texts: 64-bit and 320-bit hex forms, serialised peer addresses.
#include "net/net_address_ids.h"

#include <cstdio>

#include "live/vl_net.h"

// High half first, zero-padded to 16 digits, so 17 bytes hold the whole text; a smaller size cuts
// it but still terminates it.
void Com_Hex64ToString(uint64_t value, char* buffer, int32_t size) {
  if (size <= 0) return;
  std::snprintf(buffer, static_cast<size_t>(size), "%08x%08x", static_cast<uint32_t>(value >> 32),
                static_cast<uint32_t>(value));
}

// 0x1122334455667788 becomes "5566778811223344"; Com_Hex64FromString would read that back with the
// halves exchanged.
void Com_Hex64ToStringLowFirst(uint64_t value, char* buffer) {
  std::snprintf(buffer, 17, "%08x%08x", static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32));
}

void Com_Hex64FromString(const char* text, uint64_t* out) {
  if (!text || !text[0]) {
    *out = 0;
    return;
  }
  // Both start at 0 because sscanf leaves unmatched values alone. The first eight digits always
  // fill the high half, so "1234" gives 0x0000123400000000.
  unsigned int high = 0;
  unsigned int low = 0;
  std::sscanf(text, "%8x%8x", &high, &low);
  *out = (static_cast<uint64_t>(high) << 32) | low;
}

void Com_Hex320ToString(const uint32_t* words, char* buffer) {
  std::snprintf(buffer, 81, "%08x%08x%08x%08x%08x%08x%08x%08x%08x%08x", words[0], words[1], words[2], words[3],
                words[4], words[5], words[6], words[7], words[8], words[9]);
}

bool NET_SerializeCommonAddr(const NetAddress* address, uint8_t* buffer, int32_t extra) {
  return vlSerializeCommonAddrForNetAdr(address, buffer, 37, extra);
}
