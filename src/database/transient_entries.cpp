/*
 * Appends rows to a fixed array and keeps them packed, so a row number or row pointer is good only
 * until the next removal.
 */
#include "database/transient_entries.h"

#include "core/error.h"
#include "database/asset_lock.h"

namespace {
TransientEntryRow s_rows[MAX_TRANSIENT_XASSETS];
int32_t s_rowCount;
}  // namespace

void DB_AddTransientAssetEntry(const XAssetEntry* entry, const char* name, XAssetType type) {
  if (s_rowCount >= MAX_TRANSIENT_XASSETS) {
    DB_FatalUnderWriteLock(ERR_LITERAL "Too many transient assets, consider increasing the buffer (MAX_TRANSIENT_XASSETS = %d)",
                           MAX_TRANSIENT_XASSETS);
  }
  s_rows[s_rowCount].bucket = DB_AssetBucket(type, name);
  s_rows[s_rowCount].zoneIndex = entry->zoneIndex;
  ++s_rowCount;
}

int32_t DB_GetTransientEntryCount() { return s_rowCount; }

const TransientEntryRow* DB_GetTransientEntryRow(int32_t row) { return &s_rows[row]; }

void DB_RemoveTransientEntriesForZone(uint32_t zoneIndex) {
  for (int32_t i = 0; i < s_rowCount;) {
    if (s_rows[i].zoneIndex == zoneIndex) {
      // The index stays put because the row moved in is still unchecked: removing zone 5 from
      // zones 5, 7, 5 overwrites row 0 twice before 7 remains.
      s_rows[i] = s_rows[--s_rowCount];
    } else {
      ++i;
    }
  }
}

void DB_ClearTransientEntryTable() { s_rowCount = 0; }
