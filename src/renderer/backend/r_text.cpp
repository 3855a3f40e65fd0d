// UTF-8 decoding for text measurement.
#include "renderer/backend/r_text.h"

namespace {
constexpr uint32_t kInvalid = 0xFFFFFFFFu;

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }
}  // namespace

uint32_t R_DecodeUtf8Char(const char* text, int32_t* length) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(text);
  *length = 0;
  uint32_t code;
  int32_t size;
  uint32_t low;
  uint32_t high;
  if (b[0] < 0x80) {
    *length = 1;
    return b[0];
  }
  if ((b[0] & 0xE0) == 0xC0) {
    size = 2;
    low = 128;
    high = 2047;
  } else if ((b[0] & 0xF0) == 0xE0) {
    size = 3;
    low = 2048;
    high = 65535;
  } else if ((b[0] & 0xF8) == 0xF0) {
    size = 4;
    low = 65536;
    high = 1114110;
  } else {
    return kInvalid;
  }
  code = b[0] & (0x7Fu >> size);
  // Each byte is checked before the next is read: a zero ends the text and is no continuation.
  for (int32_t i = 1; i < size; ++i) {
    if (!IsContinuation(b[i])) return kInvalid;
    code = code << 6 | (b[i] & 0x3Fu);
  }
  if (code < low || code > high || (code >= 55296 && code <= 57343)) return kInvalid;
  *length = size;
  return code;
}
