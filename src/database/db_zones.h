#pragma once
// Changing the loaded zones: unloading by flag groups, the sync after a load, the hooks of
// other subsystems around an asset change and the zone list of a map.
#include <cstdint>

#include "database/db_zone_changes.h"
#include "database/zone_table.h"

constexpr int32_t DB_MAP_ZONE_LIST_SIZE = 24;

struct MapZoneList {
  XZoneInfo infos[DB_MAP_ZONE_LIST_SIZE];
  char names[DB_MAP_ZONE_LIST_SIZE][DB_ZONE_NAME_SIZE];
  uint32_t count;
  uint32_t groupCounts[3];
  uint32_t groupIndex;
};

void DB_SyncLoadedZones(int32_t force);
// A batch loaded during a transient-only change is synced only by the next change.
void DB_DeferNextSync();
bool DB_IsSyncDeferred();
void DB_PrepareForAssetChange(int32_t flag);
void DB_AfterAssetChange();
void DB_BuildMapZoneList(MapZoneList* list, const char* mapName);
// Gives a zone's slot and memory back (its assets are out of the hash already).
void DB_FreeZone(uint32_t zoneIndex);

// Tests: every loaded zone forgotten (without freeing anything) and the change state reset.
void DB_ResetZonesForTest();
