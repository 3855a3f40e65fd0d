/*
 * Keeps pairs of entry pool indices in a fixed table until DB_ApplyDeferredOverrides replays them
 * in queue order and resets the count.
 */
#include "database/asset_copy_info.h"

#include "database/asset_link.h"
#include "database/asset_lock.h"

namespace {
XAssetCopyInfo g_copyInfo[DB_MAX_COPY_INFO];
int32_t g_copyInfoCount;
}  // namespace

void DB_QueueDeferredOverride(XAssetEntry* existing, XAssetEntry* added) {
  if (g_copyInfoCount >= DB_MAX_COPY_INFO) DB_FatalUnderWriteLock("g_copyInfo exceeded");
  g_copyInfo[g_copyInfoCount].existingEntry = DB_EntryIndex(existing);
  g_copyInfo[g_copyInfoCount].addedEntry = DB_EntryIndex(added);
  ++g_copyInfoCount;
}

int32_t DB_GetDeferredOverrideCount() { return g_copyInfoCount; }

void DB_ApplyDeferredOverrides() {
  for (int32_t i = 0; i < g_copyInfoCount; ++i) {
    // The added entry is passed first here, the reverse of the argument order in
    // DB_QueueDeferredOverride.
    DB_OverrideXAssetEntry(DB_EntryAt(g_copyInfo[i].addedEntry), DB_EntryAt(g_copyInfo[i].existingEntry));
  }
  g_copyInfoCount = 0;
}
