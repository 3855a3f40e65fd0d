// Free-list pools: a pool is used by one owner at a time, so nothing here is locked.
#include "core/freelist_pool.h"

#include "core/error.h"

void Pool_Init(FreeListPool* pool, int16_t* next, void* elements, int32_t elementSize, int32_t count) {
  if (count < 0 || count > POOL_MAX_ELEMENTS) {
    Com_RaiseError(ERR_FATAL, "Pool_Init: %i elements is more than a pool holds (%i)", count, POOL_MAX_ELEMENTS);
    return;
  }
  pool->base = static_cast<uint8_t*>(elements);
  pool->elementSize = elementSize;
  pool->totalBytes = elementSize * count;
  pool->next = next;
  pool->used = 0;
  // An empty pool has no first element to hand out.
  pool->freeHead = count > 0 ? 0 : POOL_LINK_NONE;
  pool->freeTail = count > 0 ? count - 1 : POOL_LINK_NONE;
  for (int32_t i = 0; i + 1 < count; ++i) next[i] = static_cast<int16_t>(i + 1);
  if (count > 0) next[count - 1] = POOL_LINK_NONE;
}

void* Pool_Alloc(FreeListPool* pool) {
  if (pool->freeHead == POOL_LINK_NONE) return nullptr;
  int32_t element = pool->freeHead;
  pool->freeHead = pool->next[element];
  pool->next[element] = POOL_LINK_NONE;
  if (element == pool->freeTail) pool->freeTail = POOL_LINK_NONE;
  ++pool->used;
  return pool->base + static_cast<ptrdiff_t>(element) * pool->elementSize;
}

void Pool_Free(void* address, FreeListPool* pool) {
  auto* p = static_cast<uint8_t*>(address);
  // Addresses outside the element array have no link to read.
  if (!p || p < pool->base || p >= pool->base + pool->totalBytes || pool->elementSize <= 0) return;
  int32_t element = static_cast<int32_t>((p - pool->base) / pool->elementSize);
  // Already free (a second free is ignored): linked to another, or the last free one.
  if (pool->next[element] != POOL_LINK_NONE || element == pool->freeTail) return;
  if (pool->freeHead == POOL_LINK_NONE) pool->freeTail = element;
  pool->next[element] = static_cast<int16_t>(pool->freeHead);
  --pool->used;
  pool->freeHead = element;
}
