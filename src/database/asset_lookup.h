#pragma once
// Asset lookup by type and name, with the wait while zones load and the default entries.
#include <cstdint>

#include "database/asset_hash.h"

// DB_FindAssetHeader and DB_FindComMap are declared with the hash (asset_hash.h).
// Under the writer lock: a new entry with the contents of the type's default asset.
XAssetEntry* DB_CreateDefaultAssetEntry(XAssetType type, const char* name);
// Outside the database thread, waits as a lookup's miss does until the asset exists or the
// database is idle (callers that test existence first must not miss a zone still loading).
void DB_WaitForAssetOrIdle(XAssetType type, const char* name);
