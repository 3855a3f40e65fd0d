#pragma once
// Zone memory: one 150 MB reservation split into a 148 MB main region and a 2 MB second
// region, each filled from both ends. Each end keeps a stack of named marks so that a zone's
// memory is given back as a whole when it unloads.
#include <cstddef>
#include <cstdint>

constexpr uint64_t ZONE_MEMORY_TOTAL_BYTES = 0x9600000;   // 150 MB
constexpr uint64_t ZONE_MEMORY_MAIN_BYTES = 0x9400000;    // 148 MB
constexpr uint64_t ZONE_MEMORY_SECOND_BYTES = 0x200000;   // 2 MB
constexpr int32_t ZONE_MEMORY_MAX_MARKS = 32;
constexpr int32_t ZONE_MEMORY_REGION_COUNT = 2;
constexpr uint32_t ZONE_MEMORY_PROTECT_READWRITE = 4;

enum ZoneMemoryEndIndex : int32_t {
  ZONE_END_LOW = 0,   // grows up
  ZONE_END_HIGH = 1,  // grows down
};

enum ZoneAllocKind : int32_t {
  ZONE_ALLOC_MAIN_BY_RULE = 1,
  ZONE_ALLOC_MAIN_LOW = 2,
  ZONE_ALLOC_MAIN_HIGH = 3,
  ZONE_ALLOC_MAIN_LOW_4 = 4,
  ZONE_ALLOC_SECOND_BY_RULE = 5,
};

struct ZoneMemoryMark {
  const char* name;  // compared by address
  uint64_t pos;      // the end's pos when the mark was pushed
};

struct ZoneMemoryEnd {
  const char* openMark;  // the mark opened last and not yet ended
  int32_t markCount;
  uint64_t pos;  // low end: first free byte; high end: last used byte plus one (from base)
  ZoneMemoryMark marks[ZONE_MEMORY_MAX_MARKS];
};

struct ZoneMemoryRegion {
  uint8_t* base;
  ZoneMemoryEnd ends[2];
};

extern ZoneMemoryRegion g_zoneMemoryRegions[ZONE_MEMORY_REGION_COUNT];

void Hunk_InitZoneMemory();
void* Hunk_AllocZoneMemory(size_t size, size_t alignment, uint32_t protection, int32_t kind);
void Hunk_PushZoneMark(const char* name, int32_t end);
void Hunk_EndZoneMark(const char* name, int32_t end);
// Only the newest mark of its end may be freed; freeing an older one is fatal.
void Hunk_FreeZoneMark(const char* name, int32_t end);
// How many marks the end holds (both regions hold the same).
int32_t Hunk_GetZoneMarkCount(int32_t end);
// Whether the size bytes at p lie in memory that a zone holds now (false for a null p).
bool Hunk_IsUsedZoneMemory(const void* p, uint64_t size);
void* Hunk_GetSecondZoneRegion(uint64_t* outSize);
