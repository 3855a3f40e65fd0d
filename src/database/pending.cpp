// Placeholders for asset database parts that are not built yet: the least neutral behaviour.
#include "database/asset_models.h"

// not built yet: the per-type link steps.
void DB_UpdateXModelLodSurfaces(XModel*) {}

#include "database/asset_hash.h"
#include "database/asset_pools.h"
#include "database/db_zone_changes.h"

// not built yet: zones are not loaded and no thread is started, but the pools and the entry
// pool are linked so that lookups and default entries work.
void DB_StartDatabaseThread() {
  DB_InitPools();
  DB_InitEntryPool();
}

// not built yet: zone requests are ignored.
void DB_ChangeZones(const XZoneInfo* zones, int32_t count, int32_t mode) {}

// not built yet
void DB_SyncIfIdle() {}

// not built yet: with no database thread the database is always idle.
void DB_WaitForDatabaseIdle() {}

// not built yet
void DB_ShutdownXAssets() {}

// not built yet
void DB_ResetZoneFileTable() {}

#include "database/db_zone_memory.h"

// not built yet: no transient zone ever loads.
bool DB_IsLoadingTransientZone() { return false; }

// not built yet: unreachable while no transient zone loads.
void* DB_AllocTransientZoneMemory(size_t size, size_t alignment) { return nullptr; }

// not built yet: zones load at the low end.
int32_t DB_GetCurrentZoneAllocKind() { return 0; }

#include "database/db_rawfile.h"

// not built yet: no zone provides a raw file.
char* DB_CopyRawFileByName(const char* name, char* buffer, int32_t bufferSize) { return nullptr; }
