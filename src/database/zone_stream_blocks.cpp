/*
 * Packs the seven blocks into one allocation per memory kind. Each pass over kKindOrder first sums
 * the rounded sizes of the blocks mapped to that kind, then hands out consecutive addresses from
 * the allocation. A kind whose blocks are all empty allocates nothing.
 */
#include "database/zone_stream_blocks.h"

#include "core/error.h"
#include "core/zone_memory.h"

namespace {
struct ZoneMemoryKind {
  uint64_t alignment;
  uint32_t protection;
  int32_t allocKind;
};

constexpr ZoneMemoryKind kKinds[4] = {
    {4096, 4, ZONE_ALLOC_MAIN_BY_RULE},
    {4096, 0x404, ZONE_ALLOC_MAIN_BY_RULE},  // write-combined
    {4096, 4, ZONE_ALLOC_SECOND_BY_RULE},
    {4096, 4, ZONE_ALLOC_MAIN_BY_RULE},
};
// Index into kKinds by block number: blocks 0, 2 and 5 share kind 3, while 3 and 4 share kind 0.
constexpr int32_t kBlockKind[ZONE_BLOCK_COUNT] = {3, 1, 3, 0, 0, 3, 2};
constexpr int32_t kKindOrder[4] = {1, 0, 3, 2};

// Works only for a power-of-two alignment: with 4096, 5000 becomes 8192, while 0 and 4096 stay
// unchanged.
uint64_t RoundUp(uint64_t size, uint64_t alignment) { return (size + alignment - 1) & ~(alignment - 1); }
}  // namespace

void DB_AllocZoneBlocks(const ZoneStreamHeader* header, const char* zoneName, ZoneBlockTable* table) {
  (void)zoneName;
  // No block can be larger than all of zone memory; refusing here also keeps the sums below
  // from wrapping.
  for (uint64_t size : header->blockSizes) {
    if (size > ZONE_MEMORY_TOTAL_BYTES) Sys_OutOfMemoryError(7);
  }
  for (int32_t kind : kKindOrder) {
    const ZoneMemoryKind& k = kKinds[kind];
    uint64_t total = 0;
    for (int32_t b = 0; b < ZONE_BLOCK_COUNT; ++b) {
      if (kBlockKind[b] == kind) total += RoundUp(header->blockSizes[b], k.alignment);
    }
    if (total == 0) continue;
    auto* base = static_cast<uint8_t*>(Hunk_AllocZoneMemory(total, k.alignment, k.protection, k.allocKind));
    for (int32_t b = 0; b < ZONE_BLOCK_COUNT; ++b) {
      uint64_t size = header->blockSizes[b];
      if (kBlockKind[b] != kind || size == 0) continue;
      table->blocks[b].data = base;
      table->blocks[b].size = size;
      base += RoundUp(size, k.alignment);
    }
  }
}
