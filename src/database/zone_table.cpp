#include "database/zone_table.h"

XZone g_zones[DB_MAX_ZONES + 1];
uint8_t g_zoneLoadOrder[DB_MAX_ZONES];
int32_t g_zoneCount;

const char* DB_GetZoneName(uint32_t zoneIndex) { return g_zones[zoneIndex].name; }

uint32_t DB_GetZoneFlags(uint32_t zoneIndex) { return g_zones[zoneIndex].flags; }

bool DB_IsZoneTransient(uint32_t zoneIndex) { return (g_zones[zoneIndex].flags & DB_ZONE_TRANSIENT) != 0; }
