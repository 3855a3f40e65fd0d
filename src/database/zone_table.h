#pragma once
// The table of loaded zones: slots 1 to 80 (slot 0 is never a zone, so that zone index 0 can
// mean "no zone").
#include <cstdint>

constexpr int32_t DB_MAX_ZONES = 80;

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
  uint64_t memorySize;
  const uint8_t* memoryData;
  char name[64];  // empty: free slot
  uint32_t flags;
  uint32_t synced;
  uint32_t unloading;
  uint32_t allocKind;
};

extern XZone g_zones[DB_MAX_ZONES + 1];
extern uint8_t g_zoneLoadOrder[DB_MAX_ZONES];
extern int32_t g_zoneCount;

const char* DB_GetZoneName(uint32_t zoneIndex);
uint32_t DB_GetZoneFlags(uint32_t zoneIndex);
bool DB_IsZoneTransient(uint32_t zoneIndex);
