#pragma once
// The seven memory blocks of a loaded zone and their allocation from the zone stream's header.
#include <cstdint>

constexpr int32_t ZONE_BLOCK_COUNT = 7;

enum ZoneBlockIndex : int32_t {
  ZONE_BLOCK_TEMP = 0,     // asset headers before their link step; rewound when left
  ZONE_BLOCK_1 = 1,
  ZONE_BLOCK_RUNTIME = 2,  // data the stream does not carry: reading there zero-fills
  ZONE_BLOCK_MAIN = 3,     // nested data, the asset list, alias slots
  ZONE_BLOCK_4 = 4,
  ZONE_BLOCK_5 = 5,
  ZONE_BLOCK_SCRIPT = 6,   // compiled script data
};

struct ZoneBlock {
  uint8_t* data;  // null for an empty block
  uint64_t size;
};
static_assert(sizeof(ZoneBlock) == 16, "zone block");

struct ZoneBlockTable {
  ZoneBlock blocks[ZONE_BLOCK_COUNT];
};

// The first 72 bytes of the inflated stream.
struct ZoneStreamHeader {
  uint8_t unused[16];
  uint64_t blockSizes[ZONE_BLOCK_COUNT];
};
static_assert(sizeof(ZoneStreamHeader) == 72, "zone stream header");

// Allocates the blocks of a zone in at most four pieces, one per memory kind; empty blocks keep
// a null address. The table is expected clear. A size that cannot fit is out of zone memory.
void DB_AllocZoneBlocks(const ZoneStreamHeader* header, const char* zoneName, ZoneBlockTable* table);
