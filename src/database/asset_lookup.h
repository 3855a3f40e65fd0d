#pragma once
// Asset lookup by type and name, with the wait while zones load and the default entries.
#include <cstdint>

#include "database/asset_hash.h"

// The lookup of the whole program. Outside the database thread a miss waits until the
// database is idle (the asset may still arrive); with allowCreateDefault a name that no zone
// provides gets a default entry that carries the type's default contents under that name.
XAssetHeader DB_FindAssetHeader(XAssetType type, const char* name, int32_t allowCreateDefault);
// Marks the map's com_map asset in use; a map without one is fatal.
XAssetHeader DB_FindComMap(const char* name);
// Under the writer lock: a new entry with the contents of the type's default asset.
XAssetEntry* DB_CreateDefaultAssetEntry(XAssetType type, const char* name);
