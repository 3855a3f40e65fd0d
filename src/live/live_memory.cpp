// The online memory pool and the library's allocation hooks over it.
#include "live/live_memory.h"

#include <cstddef>
#include <cstring>

#include "core/error.h"
#include "live/live_lock.h"
#include "online/qvCore/qvMemory/qvMemory.h"

namespace {

// What the C library's allocator guarantees: the library builds objects of any type in these
// blocks, and 4-byte alignment would leave 8-byte members misaligned.
constexpr size_t kDefaultAlignment = alignof(std::max_align_t);
constexpr int32_t kOutOfMemoryCode = 12;

alignas(16) uint8_t s_poolMemory[LIVE_ONLINE_POOL_BYTES];
LiveMemoryPool s_pool;
bool s_hooksInstalled = false;

class PoolLock : public LiveCritSectLock {
 public:
  PoolLock() : LiveCritSectLock(LIVE_CRITSECT_ONLINE_MEMORY) {}
};

void* HookAllocate(size_t size) {
  PoolLock lock;
  return LiveMemoryPool_Alloc(&s_pool, size, kDefaultAlignment);
}
void* HookAlignedAllocate(size_t size, size_t alignment) {
  PoolLock lock;
  return LiveMemoryPool_Alloc(&s_pool, size, alignment);
}
void HookDeallocate(void* block) {
  PoolLock lock;
  LiveMemoryPool_Free(block);
}
void* HookReallocate(void* block, size_t size) {
  PoolLock lock;
  return LiveMemoryPool_Realloc(&s_pool, block, size, kDefaultAlignment);
}
void* HookAlignedReallocate(void* block, size_t size, size_t alignment) {
  PoolLock lock;
  return LiveMemoryPool_Realloc(&s_pool, block, size, alignment);
}

bool HookCanAllocate(size_t size) {
  PoolLock lock;
  return LiveMemoryPool_CanHold(&s_pool, size);
}

}  // namespace

void LiveMemoryPool_Init(LiveMemoryPool* pool, void* memory, size_t size) {
  ArenaRegion_Init(&pool->region, memory, size);
  Arena_Init(&pool->arena, &pool->region, 1);
}

void* LiveMemoryPool_Alloc(LiveMemoryPool* pool, size_t size, size_t alignment) {
  void* block = Arena_Alloc(&pool->arena, size ? size : 1, alignment ? alignment : kDefaultAlignment, 0);
  if (!block) Sys_OutOfMemoryError(kOutOfMemoryCode);
  return block;
}

void LiveMemoryPool_Free(void* block) {
  if (block) Arena_Free(block);
}

bool LiveMemoryPool_CanHold(LiveMemoryPool* pool, size_t size) {
  void* block = Arena_Alloc(&pool->arena, size ? size : 1, kDefaultAlignment, 0);
  if (!block) return false;
  Arena_Free(block);
  return true;
}

void* LiveMemoryPool_Realloc(LiveMemoryPool* pool, void* block, size_t size, size_t alignment) {
  if (!block) return LiveMemoryPool_Alloc(pool, size, alignment);
  void* moved = Arena_Realloc(&pool->arena, block, size ? size : 1, alignment ? alignment : kDefaultAlignment, 0);
  if (!moved) Sys_OutOfMemoryError(kOutOfMemoryCode);
  return moved;
}

void Live_InstallOnlineMemoryHooks() {
  PoolLock lock;
  if (s_hooksInstalled) return;
  qvMemory::setAllocate(&HookAllocate);
  qvMemory::setAlignedAllocate(&HookAlignedAllocate);
  qvMemory::setDeallocate(&HookDeallocate);
  qvMemory::setAlignedDeallocate(&HookDeallocate);
  qvMemory::setReallocate(&HookReallocate);
  qvMemory::setAlignedReallocate(&HookAlignedReallocate);
  qvMemory::setCanAllocate(&HookCanAllocate);
  LiveMemoryPool_Init(&s_pool, s_poolMemory, sizeof(s_poolMemory));
  s_hooksInstalled = true;
}
