/*
 * Supplies byte-order conversion through a table of function pointers, where the big forms reverse
 * the bytes and the little forms return the value unchanged.
 */
#include "core/swap.h"

#include <cstring>

namespace {
int16_t SwapShort(int16_t v) { return static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(v))); }
int16_t SameShort(int16_t v) { return v; }
int32_t SwapLong(int32_t v) { return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(v))); }
int32_t SameLong(int32_t v) { return v; }
int64_t SwapLong64(int64_t v) { return static_cast<int64_t>(__builtin_bswap64(static_cast<uint64_t>(v))); }
int64_t SameLong64(int64_t v) { return v; }
// The bytes are swapped as an integer, and memcpy moves the bits without converting the number.
float SwapFloat(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  bits = __builtin_bswap32(bits);
  std::memcpy(&f, &bits, 4);
  return f;
}
float SameFloat(float f) { return f; }
}  // namespace

// Filled statically as well, so the hooks can be called before Swap_Init.
SwapHooks g_swap = {SwapShort, SameShort, SwapLong, SameLong, SwapLong64, SameLong64, SwapFloat, SameFloat};

void Swap_Init() {
  // The host is little-endian: the little forms pass values through, the big forms swap.
  g_swap = {SwapShort, SameShort, SwapLong, SameLong, SwapLong64, SameLong64, SwapFloat, SameFloat};
}

int64_t Com_LittleLong64(int64_t value) { return g_swap.littleLong64(value); }
