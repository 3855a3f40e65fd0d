#pragma once
// Test peers take their security id and key as hex text on the command line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Exactly n bytes as 2n hex digits; false for any other length or a non-hex pair.
inline bool PeerArg_ParseHex(const char* text, uint8_t* out, size_t n) {
  if (!text || strlen(text) != n * 2) {
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    char pair[3] = {text[2 * i], text[2 * i + 1], 0};
    char* end = nullptr;
    long v = strtol(pair, &end, 16);
    if (!end || *end != 0) {
      return false;
    }
    out[i] = static_cast<uint8_t>(v);
  }
  return true;
}
