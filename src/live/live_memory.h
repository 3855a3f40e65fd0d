#pragma once
// The online library's memory: one fixed pool that every library allocation comes from.
#include <cstddef>
#include <cstdint>

#include "core/arena.h"

constexpr size_t LIVE_ONLINE_POOL_BYTES = 196608;

// A pool over caller memory; serves the hooks (and tests, over pools of their own).
struct LiveMemoryPool {
  ArenaRegion region;
  Arena arena;
};
void LiveMemoryPool_Init(LiveMemoryPool* pool, void* memory, size_t size);
// A size of 0 is served as 1; an exhausted pool ends the process (out of memory, code 12).
void* LiveMemoryPool_Alloc(LiveMemoryPool* pool, size_t size, size_t alignment);
void LiveMemoryPool_Free(void* block);
// Whether the pool would serve a block of the size now; nothing is kept.
bool LiveMemoryPool_CanHold(LiveMemoryPool* pool, size_t size);
// The same block when the size is unchanged, else a new one with the smaller size copied.
void* LiveMemoryPool_Realloc(LiveMemoryPool* pool, void* block, size_t size, size_t alignment);

// Installs the six library hooks over the process's pool, and the probe that lets the
// library refuse new peers the pool cannot hold; a second call does nothing.
void Live_InstallOnlineMemoryHooks();
