#pragma once
// The zero-run group coder of memory files, byte by byte.
//
// A group is a control byte c and its literals: c 0..63 is c + 1 literals; c 64..255 is c >> 6
// (1 to 3) literals followed by (c & 63) + 1 implied zeros. The coder keeps one group open
// across calls and hands out each group when it is finished.
#include <cstdint>

constexpr int32_t MEMFILE_GROUP_MAX_BYTES = 65;  // control byte and 64 literals

struct MemFileGroupCoder {
  uint8_t literals[64];
  int32_t literalCount;
  int32_t zeroCount;
  int32_t trailingZeros;  // zero literals at the end of a group of 4 or more literals
};

void MemFile_CoderReset(MemFileGroupCoder* coder);
// Feeds one byte; when that finishes a group its coded bytes go to out and their count is
// returned (0 when no group was finished).
int32_t MemFile_CoderPut(MemFileGroupCoder* coder, uint8_t b, uint8_t out[MEMFILE_GROUP_MAX_BYTES]);
// Finishes the open group (0 when it holds nothing).
int32_t MemFile_CoderFlush(MemFileGroupCoder* coder, uint8_t out[MEMFILE_GROUP_MAX_BYTES]);
