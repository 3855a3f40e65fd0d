/*
 * Looks zones up by slot, by name or by free place. An empty name marks a free slot, while lookup
 * by name walks only the load order, so a named slot missing from that list is neither found nor
 * free.
 */
#include "database/zone_table.h"

#include <cstring>

#include "core/strings.h"

XZone g_zones[DB_MAX_ZONES + 1];
uint8_t g_zoneLoadOrder[DB_MAX_ZONES];
int32_t g_zoneCount;

const char* DB_GetZoneName(uint32_t zoneIndex) {
  return zoneIndex <= static_cast<uint32_t>(DB_MAX_ZONES) ? g_zones[zoneIndex].name : "";
}

uint32_t DB_GetZoneFlags(uint32_t zoneIndex) {
  return zoneIndex <= static_cast<uint32_t>(DB_MAX_ZONES) ? g_zones[zoneIndex].flags : 0;
}

bool DB_IsZoneTransient(uint32_t zoneIndex) { return (DB_GetZoneFlags(zoneIndex) & DB_ZONE_TRANSIENT) != 0; }

uint32_t DB_FindLoadedZone(const char* name) {
  for (int32_t i = 0; i < g_zoneCount; ++i) {
    uint32_t slot = g_zoneLoadOrder[i];
    if (I_CompareNoCase(g_zones[slot].name, name) == 0) return slot;
  }
  return 0;
}

uint32_t DB_FindFreeZoneSlot() {
  for (uint32_t slot = 1; slot <= static_cast<uint32_t>(DB_MAX_ZONES); ++slot) {
    if (!g_zones[slot].name[0]) return slot;
  }
  return 0;
}

void DB_RemoveFromLoadOrder(uint32_t zoneIndex) {
  for (int32_t i = 0; i < g_zoneCount; ++i) {
    if (g_zoneLoadOrder[i] != zoneIndex) continue;
    // Closing the gap keeps the order oldest first: removing 5 from 3, 5, 9 moves one byte and
    // leaves 3, 9.
    std::memmove(&g_zoneLoadOrder[i], &g_zoneLoadOrder[i + 1], static_cast<size_t>(g_zoneCount - i - 1));
    --g_zoneCount;
    return;
  }
}
