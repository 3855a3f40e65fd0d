#pragma once
// Two-ended arena allocator: a fixed region shared by an arena that grows from its start and
// one that grows from its end; the region is full where their frontiers meet. Each arena
// reuses its best-fitting free block, coalesces neighbours on release and pulls its frontier
// back when the block at the frontier is released. No lock: the user serialises every call.
#include <cstddef>
#include <cstdint>

constexpr uint32_t ARENA_BLOCK_HEADER_BYTES = 24;

struct Arena;

struct ArenaRegion {
  uint8_t* start;
  uint8_t* end;
  Arena* up;    // grows from start, or null
  Arena* down;  // grows from end, or null
};

// Block header (24 bytes, 4-byte aligned) in front of every block:
//   0  owner arena while allocated, next free block while free
//   8  size: bytes after the header and the alignment gap
//   16 state mark
//   20 gap between header and payload (also stored just before the payload when not 0)
struct ArenaBlockHeader {
  void* link;
  uint64_t size;
  uint32_t state;
  uint32_t gap;
};
static_assert(sizeof(ArenaBlockHeader) == ARENA_BLOCK_HEADER_BYTES, "arena block header is 24 bytes");

struct Arena {
  ArenaRegion* region;
  int32_t direction;   // 1 upward from the region start, -1 downward from the region end
  uint8_t* frontier;   // upward: first free byte beyond the blocks; downward: lowest block byte
  uint8_t* freeList;   // first free block (its header), ordered by address
  uint64_t usedBlocks;
  uint64_t freeBlocks;
  uint64_t usedBytes;  // headers included
  uint64_t freeBytes;  // headers included
  uint64_t peakUsedBytes;
  uint64_t minHeadroom;  // smallest (distance between the frontiers + this arena's free bytes)
};

void ArenaRegion_Init(ArenaRegion* region, void* start, size_t size);
void Arena_Init(Arena* arena, ArenaRegion* region, int32_t direction);
void* Arena_Alloc(Arena* arena, size_t size, size_t alignment, uint32_t flags);
void Arena_Free(void* payload);
void* Arena_Realloc(Arena* arena, void* payload, size_t size, size_t alignment, uint32_t flags);
