#pragma once
// Taking the entries of unloaded zones out of the hash, the sweep of default entries and the
// reset of the entry flags.
#include <cstdint>

// Under the writer lock. With keepDefaults an entry of an unloaded zone that has no earlier
// version to fall back on becomes a default entry in place (its header keeps its address).
void DB_UnloadXAssetsForZones(const uint32_t* zones, int32_t count, int32_t keepDefaults);
// Under the writer lock, after zones were unloaded: frees the default entries that nothing
// uses or refers to any more.
void DB_SweepDefaultEntries();
// Under the writer lock: frees every entry and empties every bucket.
void DB_FreeAllXAssetEntries();
// Waits for the database to be idle, then clears every entry flag except the transient one.
void DB_ResetAssetEntryFlags();
