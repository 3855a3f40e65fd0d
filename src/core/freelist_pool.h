#pragma once
// Fixed-size free-list pool over a caller's element array, with 16-bit links in a caller's
// link array. At most 32,767 elements: 0x7FFF ends the free list and marks an element in use.
#include <cstddef>
#include <cstdint>

constexpr int16_t POOL_LINK_NONE = 0x7FFF;
constexpr int32_t POOL_MAX_ELEMENTS = 0x7FFF;

struct FreeListPool {
  uint8_t* base;
  int32_t elementSize;
  int32_t totalBytes;
  int16_t* next;  // per element: the next free one, or POOL_LINK_NONE when in use (or last free)
  int32_t freeHead;
  int32_t used;
  // The last free element: it carries POOL_LINK_NONE too, and must not be taken for one in use.
  int32_t freeTail;
};

void Pool_Init(FreeListPool* pool, int16_t* next, void* elements, int32_t elementSize, int32_t count);
void* Pool_Alloc(FreeListPool* pool);
void Pool_Free(void* address, FreeListPool* pool);
