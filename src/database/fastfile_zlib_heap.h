#pragma once
// zlib's allocations from a caller's fixed work buffer instead of the heap: inflate takes its
// state and window once and gives them back in reverse order, so a stack of blocks suffices.
#include <cstdint>

#include <zlib.h>

constexpr int32_t ZLIB_FIXED_HEAP_MAX_BLOCKS = 128;

// Laid over the start of the work buffer; the data area follows it.
struct ZlibFixedHeap {
  uint32_t count;                                // live allocations
  uint32_t offsets[ZLIB_FIXED_HEAP_MAX_BLOCKS];  // offsets[k]: where allocation k starts
  uint32_t capacity;                             // bytes of the data area
  uint8_t* data;
};

// The buffer must stay alive while the stream uses it; it is zeroed here.
void Zlib_UseFixedBuffer(z_stream* stream, void* buffer, int32_t size);
void Zlib_ClearAllocator(z_stream* stream);
// Without a heap: zero-filled process heap memory. With one: the next block of the stack, or
// null when the data area or the block table is full.
void* Zlib_FixedAlloc(void* heap, uInt items, uInt size);
void Zlib_FixedFree(void* heap, void* address);
