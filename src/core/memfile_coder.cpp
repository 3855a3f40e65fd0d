#include "core/memfile_coder.h"

#include <cstring>

namespace {
constexpr int32_t MAX_LITERALS = 64;
constexpr int32_t MAX_ZEROS = 64;

void StartWith(MemFileGroupCoder* c, uint8_t b) {
  c->literals[0] = b;
  c->literalCount = 1;
  c->zeroCount = 0;
  c->trailingZeros = 0;
}
}  // namespace

void MemFile_CoderReset(MemFileGroupCoder* coder) { std::memset(coder, 0, sizeof(*coder)); }

int32_t MemFile_CoderFlush(MemFileGroupCoder* c, uint8_t out[MEMFILE_GROUP_MAX_BYTES]) {
  int32_t count = c->literalCount;
  if (count == 0) return 0;
  out[0] = c->zeroCount ? static_cast<uint8_t>(count << 6 | (c->zeroCount - 1)) : static_cast<uint8_t>(count - 1);
  std::memcpy(out + 1, c->literals, static_cast<size_t>(count));
  c->literalCount = 0;
  c->zeroCount = 0;
  c->trailingZeros = 0;
  return count + 1;
}

int32_t MemFile_CoderPut(MemFileGroupCoder* c, uint8_t b, uint8_t out[MEMFILE_GROUP_MAX_BYTES]) {
  if (c->literalCount == 0) {
    StartWith(c, b);  // a group's first byte is always a literal
    return 0;
  }
  if (c->zeroCount > 0) {
    // A zero run ends at a non-zero byte or at 64 zeros.
    if (b == 0 && c->zeroCount < MAX_ZEROS) {
      ++c->zeroCount;
      return 0;
    }
    int32_t n = MemFile_CoderFlush(c, out);
    StartWith(c, b);
    return n;
  }
  if (c->literalCount <= 3) {
    if (b == 0)
      c->zeroCount = 1;
    else
      c->literals[c->literalCount++] = b;
    return 0;
  }
  if (c->literalCount == MAX_LITERALS) {
    int32_t n = MemFile_CoderFlush(c, out);
    StartWith(c, b);
    return n;
  }
  if (b != 0) {
    c->literals[c->literalCount++] = b;
    c->trailingZeros = 0;
    return 0;
  }
  if (c->trailingZeros < 2) {
    c->literals[c->literalCount++] = 0;
    ++c->trailingZeros;
    return 0;
  }
  // A third zero in a row: the last non-zero literal and the zeros after it start a new group.
  uint8_t last = c->literals[c->literalCount - 3];
  c->literalCount -= 3;
  int32_t n = MemFile_CoderFlush(c, out);
  StartWith(c, last);
  c->zeroCount = 3;
  return n;
}
