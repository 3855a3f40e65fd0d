#pragma once
// Asset lookup by type and name, with the wait while zones load and the default entries.
#include <cstdint>

#include "database/asset_hash.h"

// DB_FindAssetHeader and DB_FindComMap are declared with the hash (asset_hash.h).
// Under the writer lock: a new entry with the contents of the type's default asset.
XAssetEntry* DB_CreateDefaultAssetEntry(XAssetType type, const char* name);
