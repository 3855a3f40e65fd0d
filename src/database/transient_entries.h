#pragma once
// The table of hash entries that belong to transient zones: one row per entry, holding the
// entry's bucket and its zone, so that a transient-only change visits only those buckets.
#include <cstdint>

#include "database/asset_hash.h"

constexpr int32_t MAX_TRANSIENT_XASSETS = 6144;

struct TransientEntryRow {
  uint32_t bucket;
  uint32_t zoneIndex;
};

// Under the writer lock; a 6145th row is fatal.
void DB_AddTransientAssetEntry(const XAssetEntry* entry, const char* name, XAssetType type);
int32_t DB_GetTransientEntryCount();
const TransientEntryRow* DB_GetTransientEntryRow(int32_t row);
// Removes a zone's rows, each replaced by the last row.
void DB_RemoveTransientEntriesForZone(uint32_t zoneIndex);
void DB_ClearTransientEntryTable();
