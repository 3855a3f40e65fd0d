// Two-ended arena allocator. Headers sit at 4-byte boundaries, so they are read and written
// through copies rather than in place.
#include "core/arena.h"

#include <cstring>
#include <initializer_list>

namespace {
// Cuts blocks from a region shared by an arena growing up and one growing down. Arena_Alloc first
// looks for the tightest fit in the arena's address-ordered free list and only then moves the
// frontier. Arena_Free finds the header from the payload, and Release merges the block with free
// neighbours and may pull the frontier back. A block spans its header, gap and size, and the byte
// counts use the same sum, so allocation and release must be changed together.
constexpr uint32_t kStateAllocated = 0xA110CA7Eu;
constexpr uint32_t kStateFree = 0xF4EEB10Cu;
constexpr uint32_t kStateCarving = 0;

ArenaBlockHeader LoadHeader(const uint8_t* block) {
  ArenaBlockHeader h;
  std::memcpy(&h, block, sizeof(h));
  return h;
}
void StoreHeader(uint8_t* block, const ArenaBlockHeader& h) { std::memcpy(block, &h, sizeof(h)); }
uint8_t* NextFree(const uint8_t* block) { return static_cast<uint8_t*>(LoadHeader(block).link); }
// The link is the header's first field, so writing a pointer at the block's start leaves size,
// state and gap alone.
void SetLink(uint8_t* block, void* link) { std::memcpy(block, &link, sizeof(link)); }
uint64_t BlockSize(const uint8_t* block) { return LoadHeader(block).size; }
uint8_t* BlockEnd(const uint8_t* block) {
  ArenaBlockHeader h = LoadHeader(block);
  return const_cast<uint8_t*>(block) + ARENA_BLOCK_HEADER_BYTES + h.gap + h.size;
}

// Bytes to skip so that the payload is aligned; the mask needs a power of two. A block at 0x1004
// has its payload at 0x101C, so an alignment of 16 gives a gap of 4.
uint32_t GapFor(const uint8_t* block, size_t alignment) {
  uintptr_t payload = reinterpret_cast<uintptr_t>(block) + ARENA_BLOCK_HEADER_BYTES;
  uintptr_t aligned = (payload + alignment - 1) & ~(uintptr_t)(alignment - 1);
  return static_cast<uint32_t>(aligned - payload);
}

// With a gap, its size is repeated in the 4 bytes before the payload. Without one, those bytes are
// the header's own gap field, which holds 0, so HeaderOf reads the same place in both cases.
uint8_t* PayloadOf(uint8_t* block) {
  ArenaBlockHeader h = LoadHeader(block);
  uint8_t* payload = block + ARENA_BLOCK_HEADER_BYTES + h.gap;
  if (h.gap != 0) std::memcpy(payload - 4, &h.gap, 4);
  return payload;
}

uint8_t* HeaderOf(void* payload) {
  uint32_t gap;
  std::memcpy(&gap, static_cast<uint8_t*>(payload) - 4, 4);
  return static_cast<uint8_t*>(payload) - gap - ARENA_BLOCK_HEADER_BYTES;
}

// The far limit a frontier may reach: the other arena's frontier or the region's far end.
uint8_t* UpperLimit(const Arena* arena) {
  return arena->region->down ? arena->region->down->frontier : arena->region->end;
}
uint8_t* LowerLimit(const Arena* arena) {
  return arena->region->up ? arena->region->up->frontier : arena->region->start;
}

bool Carve(Arena* arena, uint64_t n) {
  if (arena->direction > 0) {
    // The frontiers do not cross, so the distance is not negative and the cast keeps its value. A
    // refused carve leaves the frontier unmoved.
    if (n > static_cast<uint64_t>(UpperLimit(arena) - arena->frontier)) return false;
    arena->frontier += n;
  } else {
    if (n > static_cast<uint64_t>(arena->frontier - LowerLimit(arena))) return false;
    arena->frontier -= n;
  }
  return true;
}

void UpdateStatistics(ArenaRegion* region) {
  uint8_t* upFrontier = region->up ? region->up->frontier : region->start;
  uint8_t* downFrontier = region->down ? region->down->frontier : region->end;
  uint64_t distance = static_cast<uint64_t>(downFrontier - upFrontier);
  for (Arena* a : {region->up, region->down}) {
    if (!a) continue;
    // The other arena's free blocks are not counted, since this arena cannot allocate from them.
    uint64_t headroom = distance + a->freeBytes;
    if (headroom < a->minHeadroom) a->minHeadroom = headroom;
    if (a->usedBytes > a->peakUsedBytes) a->peakUsedBytes = a->usedBytes;
  }
}

void Unlink(Arena* arena, uint8_t* block) {
  uint8_t* prev = nullptr;
  for (uint8_t* b = arena->freeList; b; prev = b, b = NextFree(b)) {
    if (b != block) continue;
    if (prev)
      SetLink(prev, NextFree(b));
    else
      arena->freeList = NextFree(b);
    return;
  }
}

// Releases a block that the used counts hold: it joins the free list by address, merges with
// adjacent free neighbours, and a block left at the frontier gives its space back.
void Release(Arena* arena, uint8_t* block) {
  ArenaBlockHeader h = LoadHeader(block);
  // A free block has no gap: 40 bytes behind a gap of 8 become a free size of 48. The 72 bytes
  // then taken off usedBytes, header included, are what the allocation added.
  h.size += h.gap;
  h.gap = 0;
  arena->usedBlocks -= 1;
  arena->usedBytes -= h.size + ARENA_BLOCK_HEADER_BYTES;
  arena->freeBlocks += 1;
  arena->freeBytes += h.size + ARENA_BLOCK_HEADER_BYTES;

  uint8_t* prev = nullptr;
  uint8_t* next = arena->freeList;
  while (next && next < block) {
    prev = next;
    next = NextFree(next);
  }
  // The following block is merged first, so that a merge into prev below takes over the combined
  // size and link. A merge lowers freeBlocks but not freeBytes, which already counts both headers.
  if (next && block + ARENA_BLOCK_HEADER_BYTES + h.size == next) {
    h.size += BlockSize(next) + ARENA_BLOCK_HEADER_BYTES;
    next = NextFree(next);
    arena->freeBlocks -= 1;
  }
  h.link = next;
  h.state = kStateFree;
  StoreHeader(block, h);
  uint8_t* merged = block;
  if (prev) {
    if (BlockEnd(prev) == block) {
      ArenaBlockHeader p = LoadHeader(prev);
      p.size += h.size + ARENA_BLOCK_HEADER_BYTES;
      p.link = next;
      StoreHeader(prev, p);
      arena->freeBlocks -= 1;
      merged = prev;
    } else {
      SetLink(prev, block);
    }
  } else {
    arena->freeList = block;
  }

  ArenaBlockHeader m = LoadHeader(merged);
  uint64_t bytes = m.size + ARENA_BLOCK_HEADER_BYTES;
  if (arena->direction > 0) {
    // An upward arena's last block is the end of the address-ordered list, so it has no link. One
    // check is enough, because adjacent free blocks are already merged.
    if (!m.link && merged + bytes == arena->frontier) {
      Unlink(arena, merged);
      arena->frontier = merged;
      arena->freeBlocks -= 1;
      arena->freeBytes -= bytes;
    }
  } else {
    // Downward, the block at the frontier has the lowest address and is therefore the list's head.
    if (arena->freeList == merged && merged == arena->frontier) {
      arena->freeList = static_cast<uint8_t*>(m.link);
      arena->frontier = merged + bytes;
      arena->freeBlocks -= 1;
      arena->freeBytes -= bytes;
    }
  }
}
}  // namespace

void ArenaRegion_Init(ArenaRegion* region, void* start, size_t size) {
  region->start = static_cast<uint8_t*>(start);
  region->end = region->start + size;
  region->up = nullptr;
  region->down = nullptr;
}

// ArenaRegion_Init must run first, because the arena registers itself in the region and reads the
// other arena's frontier. A direction of 0 counts as downward.
void Arena_Init(Arena* arena, ArenaRegion* region, int32_t direction) {
  std::memset(arena, 0, sizeof(*arena));
  arena->region = region;
  arena->direction = direction > 0 ? 1 : -1;
  if (arena->direction > 0) {
    region->up = arena;
    arena->frontier = region->start;
  } else {
    region->down = arena;
    arena->frontier = region->end;
  }
  uint8_t* upFrontier = region->up ? region->up->frontier : region->start;
  uint8_t* downFrontier = region->down ? region->down->frontier : region->end;
  arena->minHeadroom = static_cast<uint64_t>(downFrontier - upFrontier);
}

void* Arena_Alloc(Arena* arena, size_t size, size_t alignment, uint32_t flags) {
  if (alignment == 0) alignment = 1;
  // Sizes are kept to multiples of 4 so that the next header stays on its boundary: 10 becomes 12.
  // A size that wraps in the rounding is refused.
  uint64_t rounded = (static_cast<uint64_t>(size) + 3) & ~3ull;
  if (rounded < size) return nullptr;

  // Best fit among the free blocks; the first of equal sizes wins.
  uint8_t* best = nullptr;
  uint64_t bestSize = 0;
  for (uint8_t* b = arena->freeList; b; b = NextFree(b)) {
    uint64_t bsize = BlockSize(b);
    // The gap depends on the block's address, so a block that is large enough by size alone can
    // still be passed over.
    if (bsize >= rounded + GapFor(b, alignment) && (!best || bsize < bestSize)) {
      best = b;
      bestSize = bsize;
    }
  }

  uint8_t* block;
  if (best) {
    // Has to happen before the new header is stored, because that replaces the next-free link with
    // the owner arena.
    Unlink(arena, best);
    arena->freeBlocks -= 1;
    arena->freeBytes -= bestSize + ARENA_BLOCK_HEADER_BYTES;
    arena->usedBlocks += 1;
    arena->usedBytes += bestSize + ARENA_BLOCK_HEADER_BYTES;
    block = best;
    ArenaBlockHeader h{arena, bestSize, kStateCarving, GapFor(best, alignment)};
    // Splits only if the rest can hold a header and some bytes. A free size of 100 cut for 40
    // without a gap leaves a rest at offset 64 with size 36; otherwise the caller's block keeps
    // the slack.
    if (bestSize > h.gap + rounded + ARENA_BLOCK_HEADER_BYTES) {
      h.size = rounded;
      StoreHeader(block, h);
      uint8_t* rest = block + ARENA_BLOCK_HEADER_BYTES + h.gap + rounded;
      ArenaBlockHeader r{arena, bestSize - rounded - h.gap - ARENA_BLOCK_HEADER_BYTES, kStateCarving, 0};
      StoreHeader(rest, r);
      arena->usedBlocks += 1;  // the rest is released as a block of its own
      Release(arena, rest);
    } else {
      h.size = bestSize - h.gap;
      StoreHeader(block, h);
    }
  } else {
    uint8_t* saved = arena->frontier;
    ArenaBlockHeader h{arena, rounded, kStateCarving, 0};
    if (arena->direction > 0) {
      block = arena->frontier;
      if (!Carve(arena, rounded + ARENA_BLOCK_HEADER_BYTES)) {
        UpdateStatistics(arena->region);
        return nullptr;
      }
      h.gap = GapFor(block, alignment);
      if (!Carve(arena, h.gap)) {
        arena->frontier = saved;
        UpdateStatistics(arena->region);
        return nullptr;
      }
    } else {
      if (!Carve(arena, rounded + ARENA_BLOCK_HEADER_BYTES)) {
        UpdateStatistics(arena->region);
        return nullptr;
      }
      // A downward block is aligned by moving it lower, so the extra bytes join the size and the
      // gap stays 0. A payload at 0x2018 with alignment 16 moves to 0x2010, and the size grows by
      // 8.
      uintptr_t payload = reinterpret_cast<uintptr_t>(arena->frontier) + ARENA_BLOCK_HEADER_BYTES;
      uint64_t misalignment = payload & (alignment - 1);
      if (misalignment != 0) {
        if (!Carve(arena, misalignment)) {
          arena->frontier = saved;
          UpdateStatistics(arena->region);
          return nullptr;
        }
        h.size += misalignment;
      }
      block = arena->frontier;
    }
    StoreHeader(block, h);
    arena->usedBlocks += 1;
    arena->usedBytes += h.size + h.gap + ARENA_BLOCK_HEADER_BYTES;
  }

  ArenaBlockHeader h = LoadHeader(block);
  h.state = kStateAllocated;
  StoreHeader(block, h);
  UpdateStatistics(arena->region);
  return PayloadOf(block);
}

void Arena_Free(void* payload) {
  if (!payload) return;
  uint8_t* block = HeaderOf(payload);
  // While a block is allocated its link names the owner, so the caller does not pass the arena.
  Arena* arena = static_cast<Arena*>(LoadHeader(block).link);
  Release(arena, block);
  UpdateStatistics(arena->region);
}

void* Arena_Realloc(Arena* arena, void* payload, size_t size, size_t alignment, uint32_t flags) {
  uint64_t oldSize = payload ? LoadHeader(HeaderOf(payload)).size : 0;
  if (size == oldSize) return payload;
  void* fresh = Arena_Alloc(arena, size, alignment, flags);
  // On failure the old block is untouched and still belongs to the caller.
  if (!fresh) return nullptr;
  if (payload) {
    std::memcpy(fresh, payload, size < oldSize ? size : oldSize);
    Arena_Free(payload);
  }
  return fresh;
}
