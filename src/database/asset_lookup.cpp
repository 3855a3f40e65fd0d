/*
 * Turns a type and name into a header, waiting for the database thread when the asset is not there
 * yet and building a default when no zone supplies it. A lookup first searches under the reader
 * lock and takes the writer lock only to mark an entry's first use or to settle a miss. No lock is
 * held during a wait, so the database thread can link assets meanwhile.
 */
#include "database/asset_lookup.h"

#include <cstring>

#include "core/error.h"
#include "core/threads.h"
#include "core/win/console.h"
#include "database/asset_lock.h"
#include "database/asset_mark.h"
#include "database/asset_models.h"
#include "database/asset_pools.h"
#include "database/assets/models.h"
#include "database/db_state.h"
#include "platform/thread.h"
#include "renderer/backend/r_device_handoff.h"
#include "script/scr_string.h"

namespace {

constexpr uint32_t DB_SCRSTR_USER = 4;

enum class WaitResult { Retry, Proceed };

// One round of the wait for the database thread: Retry means search again.
WaitResult WaitForDatabase(bool* firstWait) {
  bool onMain = Sys_OnMainThread();
  if (*firstWait) {
    *firstWait = false;
    // The asset may have been linked between the caller's failed search and this check, so an idle
    // database still earns one more search in the first round.
    if (Sys_IsDatabaseIdle()) return WaitResult::Retry;
    if (onMain) R_GiveBackRenderDevice();
  }
  if (Sys_IsDatabaseIdle()) return WaitResult::Proceed;
  if (onMain) Sys_PumpMessages();
  if (g_transientOnlyChange) return WaitResult::Proceed;
  R_BeginRemoteScreenUpdate();
  Plat_Sleep(1);
  R_EndRemoteScreenUpdate();
  return WaitResult::Retry;
}

XAssetEntry* FindUnderReadLock(XAssetType type, const XAssetLookupName& name) {
  DB_LockRead();
  XAssetEntry* entry = DB_FindPreparedXAssetEntry(type, name);
  DB_UnlockRead();
  return entry;
}

// REMARKING counts too, because an entry being remarked has its IN_USE bit cleared for the
// duration of the pass.
bool IsHandedOut(const XAssetEntry* entry) { return (entry->flags & (ASSET_ENTRY_IN_USE | ASSET_ENTRY_REMARKING)) != 0; }

}  // namespace

XAssetEntry* DB_CreateDefaultAssetEntry(XAssetType type, const char* name) {
  XAssetHeader base = DB_FindXAssetBaseHeader(type, DB_XAssetDefaultNames[type]);
  if (!base.data) {
    if (type == ASSET_TYPE_COL_MAP_MP) {
      DB_FatalUnderWriteLock(
          "Couldn't find the bsp for this map.  Please build the fast file associated with %s and try again.", name);
    }
    DB_FatalUnderWriteLock("Could not load default asset '%s' for asset type '%s'.\nTried to load asset '%s'.",
                           DB_XAssetDefaultNames[type], DB_XAssetTypeNames[type], name);
  }
  // Zone 0 is what tells the link code that this entry may be overridden by a real asset.
  XAssetEntry* entry = DB_AllocXAssetEntry(type, 0);
  if (type == ASSET_TYPE_XMODELSURFS) {
    if (!DB_GetDefaultModelSurfaces()) DB_SetDefaultModelSurfaces(base.modelSurfs->surfs);
  } else if (type == ASSET_TYPE_XMODEL) {
    // Set on the base record before it is copied, so a plain copy carries the flag as well.
    base.model->flags |= XMODEL_FLAG_DEFAULT_SURFACES;
  }
  XAssetCloneFunc clone = DB_XAssetCloneFuncs[type];
  if (!clone || clone(base, entry->header, DB_CLONE_NEW_DEFAULT)) {
    std::memcpy(entry->header.data, base.data, static_cast<size_t>(DB_GetXAssetTypeSize(type)));
  }
  // The bucket comes from the requested name, but the header still carries the default asset's
  // name, and so does the key taken here. The key is taken again once the name is set; without
  // that, lookups would not match the entry.
  DB_LinkEntryToBucket(entry, DB_AssetBucket(type, name));
  // The name must outlive the caller's text: the database holds it as a script string.
  ScrStringId id = ScrStr_FromText(name, DB_SCRSTR_USER);
  DB_SetXAssetHeaderName(type, entry->header, ScrStr_ToText(id));
  DB_RefreshEntryKey(entry);
  return entry;
}

XAssetHeader DB_FindAssetHeader(XAssetType type, const char* name, int32_t allowCreateDefault) {
  // The common case: an asset already handed out, found under the reader lock. The name is
  // hashed once, before the lock is taken.
  XAssetLookupName lookup = DB_PrepareLookupName(type, name);
  XAssetEntry* entry = FindUnderReadLock(type, lookup);
  if (entry && IsHandedOut(entry)) return entry->header;

  bool firstWait = true;
  bool onDatabaseThread = DB_IsDatabaseThread();
  for (;;) {
    if (!entry) {
      if (type == ASSET_TYPE_ADDON_MAP_ENTS) return XAssetHeader{nullptr};
      if (!onDatabaseThread && WaitForDatabase(&firstWait) == WaitResult::Retry) {
        entry = FindUnderReadLock(type, lookup);
        continue;
      }
      DB_LockWrite();
      // The asset may have been linked since the last search. Searching again under the writer
      // lock keeps a second entry of the same name from being created.
      entry = DB_FindPreparedXAssetEntry(type, lookup);
      if (!entry) {
        if (!allowCreateDefault) {
          DB_UnlockWrite();
          return XAssetHeader{nullptr};
        }
        entry = DB_CreateDefaultAssetEntry(type, name);
        // No mark pass runs on a new default, so the bit is set directly for callers outside the
        // database thread.
        if (!onDatabaseThread) entry->flags |= ASSET_ENTRY_IN_USE;
        XAssetHeader header = entry->header;
        DB_UnlockWrite();
        return header;
      }
      DB_UnlockWrite();
    }
    // First use of a found entry outside the database thread: mark it and what it refers to.
    for (;;) {
      if (onDatabaseThread || IsHandedOut(entry)) return entry->header;
      // Read before marking, because the pass refuses zone 0 entries unless told the database is
      // idle. A default found while zones load thus stays unmarked and goes on to the wait below,
      // while an idle database ends the loop whether or not the mark succeeded.
      bool idle = Sys_IsDatabaseIdle();
      DB_LockWrite();
      DB_RunMarkPass(entry, ASSET_ENTRY_IN_USE, idle ? 1 : 0);
      DB_UnlockWrite();
      if (idle || IsHandedOut(entry)) return entry->header;
      // A default entry is not marked while zones load: the real asset may still arrive.
      if (WaitForDatabase(&firstWait) == WaitResult::Retry) break;
    }
    entry = FindUnderReadLock(type, lookup);
  }
}

void DB_WaitForAssetOrIdle(XAssetType type, const char* name) {
  if (DB_IsDatabaseThread()) return;
  bool firstWait = true;
  // Ends when the name is found or a round answers Proceed, which also happens during a
  // transient-only change.
  while (!DB_AssetExists(type, name) && WaitForDatabase(&firstWait) == WaitResult::Retry) {
  }
}

XAssetHeader DB_FindComMap(const char* name) { return DB_FindAssetHeader(ASSET_TYPE_COM_MAP, name, 1); }
