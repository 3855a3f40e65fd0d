/*
 * Removes the assets of unloaded zones from the hash and later clears out the defaults that took
 * their place. An entry whose zone goes falls back to an earlier version kept aside, else becomes
 * a default under its own name, or is freed when defaults are not kept. Defaults carry zone index
 * 0, which is how the sweep finds them; it keeps only those still marked in use or referenced.
 * When g_transientOnlyChange is set, both steps visit just the buckets listed in the transient
 * table. Callers of the unload and the sweep already hold the writer lock.
 */
#include "database/asset_unload.h"

#include <cstring>

#include "core/error.h"
#include "core/threads.h"
#include "database/asset_hash.h"
#include "database/asset_lock.h"
#include "database/asset_mark.h"
#include "database/db_state.h"
#include "database/transient_entries.h"
#include "renderer/scene/r_asset_data.h"
#include "renderer/scene/r_world.h"
#include "script/scr_string.h"
#include "script/scr_string_users.h"

namespace {

// Two users of the script strings, so that the sweep can park all name holds under the second
// while the first is built up anew.
constexpr uint32_t DB_SCRSTR_USER = 4;
constexpr uint32_t DB_SCRSTR_SWEEP_USER = 8;

void Release(uint32_t type, XAssetHeader header) {
  if (DB_XAssetReleaseFuncs[type]) DB_XAssetReleaseFuncs[type](header);
}

size_t HeaderSize(uint32_t type) { return static_cast<size_t>(DB_GetXAssetTypeSize(static_cast<XAssetType>(type))); }

bool ZoneInList(uint32_t zone, const uint32_t* zones, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (zones[i] == zone) return true;
  return false;
}

// Types that may lose their contents without a default asset to fall back on.
bool MayZeroFill(uint32_t type) {
  switch (type) {
    case ASSET_TYPE_COMPUTESHADER:
    case ASSET_TYPE_HULLSHADER:
    case ASSET_TYPE_DOMAINSHADER:
    case ASSET_TYPE_COLORIZATION:
    case ASSET_TYPE_COLORIZATIONSET:
    case ASSET_TYPE_TONEMAPPING:
    case ASSET_TYPE_MAP_ENTS:
    case ASSET_TYPE_DOPPLERPRESET:
      return true;
    default:
      // Otherwise only types with a single record qualify: ASSET_TYPE_GFX_MAP with a size of 1
      // does, ASSET_TYPE_XMODEL with 2208 does not and needs its default.
      return DB_XAssetPoolSizes[type] == 1;
  }
}

// Runs the in-use marking again for an entry whose contents were replaced, since the new contents
// may refer to other assets. The in-use bit is taken off first, and the remarking bit is set only
// while the pass runs.
void Remark(XAssetEntry* entry) {
  if (!(entry->flags & ASSET_ENTRY_IN_USE)) return;
  entry->flags = static_cast<uint8_t>((entry->flags | ASSET_ENTRY_REMARKING) & ~ASSET_ENTRY_IN_USE);
  DB_RunMarkPass(entry, ASSET_ENTRY_IN_USE, 1);
  entry->flags &= static_cast<uint8_t>(~ASSET_ENTRY_REMARKING);
}

// Brings back the earlier versions kept aside, as long as each one restored also belongs to
// an unloaded zone.
void RestoreEarlierVersions(XAssetEntry* entry, const uint32_t* zones, int32_t count) {
  // The caller has checked that a version is kept aside, so the first round needs no test. If the
  // live version is from zone 7, those aside are from 5 and 3, and zones 7 and 5 are unloaded, the
  // first round restores 5 and the second restores 3, where the loop stops.
  do {
    XAssetEntry* earlier = DB_EntryAt(entry->nextOverride);
    entry->zoneIndex = earlier->zoneIndex;
    entry->nextOverride = earlier->nextOverride;
    if (entry->type == ASSET_TYPE_MATERIAL) Release(entry->type, entry->header);
    XAssetCloneFunc clone = DB_XAssetCloneFuncs[earlier->type];
    if (!clone) {
      Release(entry->type, entry->header);
      std::memcpy(entry->header.data, earlier->header.data, HeaderSize(entry->type));
    } else if (clone(earlier->header, entry->header, DB_CLONE_RESTORE_OVERRIDDEN)) {
      std::memcpy(entry->header.data, earlier->header.data, HeaderSize(entry->type));
    }
    // A whole-record copy replaces the name pointer as well, so the entry's key is refreshed.
    DB_RefreshEntryKey(entry);
    DB_FreeXAssetEntry(earlier);
  } while (entry->nextOverride && ZoneInList(entry->zoneIndex, zones, count));
  if (entry->type == ASSET_TYPE_XMODELSURFS) g_modelSurfacesChanged = true;
  Remark(entry);
}

// Gives the entry the contents of its type's default asset under its own name.
void TurnIntoDefault(XAssetEntry* entry) {
  uint32_t type = entry->type;
  entry->zoneIndex = 0;
  // Fetched before the copy, which overwrites the record's name pointer with the default's; it is
  // put back below.
  const char* name = DB_GetEntryName(entry);
  XAssetHeader base = DB_FindXAssetBaseHeader(static_cast<XAssetType>(type), DB_XAssetDefaultNames[type]);
  if (base.data) {
    XAssetCloneFunc clone = DB_XAssetCloneFuncs[type];
    // When the entry is itself the default asset, source and destination are the same record and
    // the copy is skipped.
    if ((!clone || clone(base, entry->header, DB_CLONE_DEFAULT_ON_UNLOAD)) && base.data != entry->header.data) {
      std::memcpy(entry->header.data, base.data, HeaderSize(type));
    }
  } else if (MayZeroFill(type)) {
    std::memset(entry->header.data, 0, HeaderSize(type));
  } else {
    DB_FatalUnderWriteLock(ERR_LITERAL "Could not load default asset for asset type '%s'", DB_XAssetTypeNames[type]);
  }
  DB_SetXAssetHeaderName(static_cast<XAssetType>(type), entry->header, name);
  DB_RefreshEntryKey(entry);
}

// Returns the link to walk on with.
uint32_t* UnloadEntry(uint32_t* link, const uint32_t* zones, int32_t count, int32_t keepDefaults) {
  // The link is either the bucket's head or the nextHash of the entry before, so an entry can be
  // taken out without knowing which.
  XAssetEntry* entry = DB_EntryAt(*link);
  if (ZoneInList(entry->zoneIndex, zones, count)) {
    if (entry->nextOverride) {
      RestoreEarlierVersions(entry, zones, count);
    } else {
      Release(entry->type, entry->header);
      if (!keepDefaults) {
        *link = entry->nextHash;
        DB_FreeXAssetEntry(entry);
        // The same link now leads to the following entry, so the walk goes on from it. No versions
        // are left behind, because this branch is reached only when none is kept aside.
        return link;
      }
      TurnIntoDefault(entry);
    }
  }
  // Versions kept aside that belong to an unloaded zone go.
  uint32_t* versionLink = &entry->nextOverride;
  // Moves on only past versions that stay. With versions of zones 5, 3 and 2 and zone 3 unloaded,
  // the link in 5 ends up leading to 2.
  while (*versionLink) {
    XAssetEntry* version = DB_EntryAt(*versionLink);
    if (ZoneInList(version->zoneIndex, zones, count)) {
      version->flags &= static_cast<uint8_t>(~ASSET_ENTRY_TRANSIENT);
      Release(version->type, version->header);
      *versionLink = version->nextOverride;
      DB_FreeXAssetEntry(version);
    } else {
      versionLink = &version->nextOverride;
    }
  }
  return &entry->nextHash;
}

void UnloadBucket(uint32_t bucket, const uint32_t* zones, int32_t count, int32_t keepDefaults) {
  uint32_t* link = &g_assetHashTable[bucket];
  while (*link) link = UnloadEntry(link, zones, count, keepDefaults);
}

void SweepBucket(uint32_t bucket, bool clearing) {
  uint32_t* link = &g_assetHashTable[bucket];
  while (*link) {
    XAssetEntry* entry = DB_EntryAt(*link);
    if (entry->zoneIndex != 0) {
      link = &entry->nextHash;
      continue;
    }
    // A full sweep drops the transient bit first, so the marks alone decide. In a transient-only
    // sweep the bit stays, the next step strips the marks along with it, and the entry is freed.
    if (clearing) entry->flags &= static_cast<uint8_t>(~ASSET_ENTRY_TRANSIENT);
    if (entry->flags & ASSET_ENTRY_TRANSIENT) {
      entry->flags &= static_cast<uint8_t>(~(ASSET_ENTRY_TRANSIENT | ASSET_ENTRY_REFERENCED | ASSET_ENTRY_IN_USE));
    }
    if (entry->flags & (ASSET_ENTRY_IN_USE | ASSET_ENTRY_REFERENCED)) {
      // The name's hold moves back to the database's own user.
      ScrStringId id = ScrStr_FromText(DB_GetEntryName(entry), DB_SCRSTR_USER);
      DB_SetXAssetHeaderName(static_cast<XAssetType>(entry->type), entry->header, ScrStr_ToText(id));
      DB_RefreshEntryKey(entry);
      link = &entry->nextHash;
    } else {
      *link = entry->nextHash;
      DB_FreeXAssetEntry(entry);
    }
  }
}

}  // namespace

void DB_UnloadXAssetsForZones(const uint32_t* zones, int32_t count, int32_t keepDefaults) {
  if (g_transientOnlyChange) {
    for (int32_t row = 0; row < DB_GetTransientEntryCount(); ++row) {
      UnloadBucket(DB_GetTransientEntryRow(row)->bucket, zones, count, keepDefaults);
    }
  } else {
    for (int32_t z = 0; z < count; ++z) {
      for (uint32_t bucket = 0; bucket < static_cast<uint32_t>(XASSET_ENTRY_POOL_SIZE); ++bucket) {
        // Zones are handled one at a time over the whole table: a version of the second zone
        // brought back by the first pass is dealt with by the second.
        UnloadBucket(bucket, &zones[z], 1, keepDefaults);
      }
    }
  }
  // Comes last, after the release handlers of the zones' assets have run.
  for (int32_t z = 0; z < count; ++z) R_ReleaseZoneDeviceObjects(zones[z]);
}

void DB_SweepDefaultEntries() {
  if (g_transientOnlyChange) {
    for (int32_t row = 0; row < DB_GetTransientEntryCount(); ++row) SweepBucket(DB_GetTransientEntryRow(row)->bucket, false);
    return;
  }
  // Default entries keep their names alive under the sweep's user while the database's own
  // user is rebuilt by the marks.
  ScrStr_TransferUser(DB_SCRSTR_USER, DB_SCRSTR_SWEEP_USER);
  // Index 0 means the end of a chain, so the entries start at 1. Only the referenced bit is
  // rebuilt here; in-use bits stay as they are.
  for (uint32_t i = 1; i < static_cast<uint32_t>(XASSET_ENTRY_POOL_SIZE); ++i) {
    g_assetEntryPool[i].flags &= static_cast<uint8_t>(~ASSET_ENTRY_REFERENCED);
  }
  for (uint32_t bucket = 0; bucket < static_cast<uint32_t>(XASSET_ENTRY_POOL_SIZE); ++bucket) {
    for (uint32_t i = g_assetHashTable[bucket]; i; i = g_assetEntryPool[i].nextHash) {
      if (g_assetEntryPool[i].zoneIndex != 0) DB_RunMarkPass(&g_assetEntryPool[i], ASSET_ENTRY_REFERENCED, 1);
    }
  }
  // The sweep waits until all marking is done, since an entry in the last bucket may refer to a
  // default in the first.
  for (uint32_t bucket = 0; bucket < static_cast<uint32_t>(XASSET_ENTRY_POOL_SIZE); ++bucket) SweepBucket(bucket, true);
  // Drops the names that no surviving entry took back.
  ScrStr_ReleaseUser(DB_SCRSTR_SWEEP_USER);
}

// Empties the table whatever the zone or marks, without calling the types' release handlers.
void DB_FreeAllXAssetEntries() {
  for (uint32_t bucket = 0; bucket < static_cast<uint32_t>(XASSET_ENTRY_POOL_SIZE); ++bucket) {
    uint32_t next;
    for (uint32_t i = g_assetHashTable[bucket]; i; i = next) {
      // Read before the entry is given back, after which its links can no longer be relied on.
      next = g_assetEntryPool[i].nextHash;
      uint32_t nextVersion;
      for (uint32_t v = g_assetEntryPool[i].nextOverride; v; v = nextVersion) {
        nextVersion = g_assetEntryPool[v].nextOverride;
        DB_FreeXAssetEntry(&g_assetEntryPool[v]);
      }
      DB_FreeXAssetEntry(&g_assetEntryPool[i]);
    }
    g_assetHashTable[bucket] = 0;
  }
}

// Takes the writer lock itself, so the caller must not hold it. The wait comes first, because
// database work needing the lock could not finish while it is held.
void DB_ResetAssetEntryFlags() {
  Sys_WaitForDatabaseIdle();
  DB_LockWrite();
  // Keeps the transient bit and clears all others, the in-use and referenced marks among them.
  for (uint32_t i = 1; i < static_cast<uint32_t>(XASSET_ENTRY_POOL_SIZE); ++i) g_assetEntryPool[i].flags &= ASSET_ENTRY_TRANSIENT;
  DB_UnlockWrite();
}
