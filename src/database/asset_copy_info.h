#pragma once
// Overrides that wait for the next sync of loaded zones (the existing version was in use).
#include <cstdint>

#include "database/asset_hash.h"

constexpr int32_t DB_MAX_COPY_INFO = 2048;

struct XAssetCopyInfo {
  uint32_t existingEntry;
  uint32_t addedEntry;
};

// Under the writer lock; the 2049th pair is fatal.
void DB_QueueDeferredOverride(XAssetEntry* existing, XAssetEntry* added);
int32_t DB_GetDeferredOverrideCount();
// Under the writer lock: runs every waiting override in order and empties the table.
void DB_ApplyDeferredOverrides();
