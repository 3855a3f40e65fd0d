#pragma once
// The table of loaded zones: slots 1 to 80 (slot 0 is never a zone, so that zone index 0 can
// mean "no zone"), and the order in which the loaded zones came in.
#include <cstdint>

#include "database/zone_stream_blocks.h"
#include "platform/fastfile_io.h"

constexpr int32_t DB_MAX_ZONES = 80;
constexpr int32_t DB_ZONE_NAME_SIZE = 64;

enum XZoneFlags : uint32_t {
  DB_ZONE_CODE = 0x1,
  DB_ZONE_UI = 0x2,
  DB_ZONE_MAP = 0x4,
  DB_ZONE_GROUP_8 = 0x8,
  DB_ZONE_GROUP_10 = 0x10,
  DB_ZONE_MAY_BE_MISSING = 0x20,
  DB_ZONE_TRANSIENT = 0x40,
};

struct XZone {
  PlatFileHandle fileHandle;  // open fastfile during the load; none for an in-memory zone
  uint64_t memorySize;        // bytes left in the in-memory source
  const uint8_t* memoryData;  // next byte of the in-memory source
  char name[DB_ZONE_NAME_SIZE];  // empty: free slot
  uint32_t flags;
  uint32_t synced;
  uint32_t unloading;
  uint32_t allocKind;
  ZoneBlockTable memory;
};

extern XZone g_zones[DB_MAX_ZONES + 1];
// Slot numbers, oldest first; g_zoneCount of them are used.
extern uint8_t g_zoneLoadOrder[DB_MAX_ZONES];
extern int32_t g_zoneCount;

const char* DB_GetZoneName(uint32_t zoneIndex);
uint32_t DB_GetZoneFlags(uint32_t zoneIndex);
bool DB_IsZoneTransient(uint32_t zoneIndex);
// The loaded zone of that name (case ignored), or 0.
uint32_t DB_FindLoadedZone(const char* name);
// The first free slot, or 0 when all 80 are taken.
uint32_t DB_FindFreeZoneSlot();
// Takes the slot out of the load order (the slot itself is left as it is).
void DB_RemoveFromLoadOrder(uint32_t zoneIndex);
