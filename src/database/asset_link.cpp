/*
 * Enters loaded assets into the name hash and settles what happens when the name is already taken.
 * DB_LinkXAssetEntry copies the loaded header into a pool entry, then links that entry, drops it,
 * keeps it on the existing entry's override list, overrides at once or queues the override. An
 * override moves contents between headers and leaves the existing entry in its bucket, so header
 * addresses already handed out show the new version. The fatal paths drop the writer lock
 * themselves and count on the caller holding it.
 */
#include "database/asset_link.h"

#include <cstring>

#include "core/strings.h"
#include "database/asset_copy_info.h"
#include "database/asset_lock.h"
#include "database/asset_lookup.h"
#include "database/asset_mark.h"
#include "database/asset_models.h"
#include "database/assets/models.h"
#include "database/db_state.h"
#include "database/transient_entries.h"
#include "database/zone_table.h"

namespace {

void Release(XAssetType type, XAssetHeader header) {
  if (DB_XAssetReleaseFuncs[type]) DB_XAssetReleaseFuncs[type](header);
}

[[noreturn]] void OverrideFatal(const char* name, uint32_t existingZone, uint32_t loadingZone) {
  DB_FatalUnderWriteLock("Attempting to override asset '%s' from zone '%s' with zone '%s'", name,
                         DB_GetZoneName(existingZone), DB_GetZoneName(loadingZone));
}

// Whether a second version of the type from a zone with other flags is kept aside rather than
// overriding the first.
bool KeepsVersionsApart(XAssetType type) {
  // In mode 1 only techsets are kept apart; in other modes everything is, except light defs and
  // impact effects.
  if (g_overrideMode == 1) return type == ASSET_TYPE_TECHSET;
  return type != ASSET_TYPE_LIGHTDEF && type != ASSET_TYPE_IMPACTFX;
}

// Inserts directly behind the owner: pushing B and then C on A gives A, C, B. The version is not
// linked to a bucket here, so a lookup by name returns the owner.
void PushOverride(XAssetEntry* owner, XAssetEntry* version) {
  version->nextOverride = owner->nextOverride;
  owner->nextOverride = DB_EntryIndex(version);
}

// Runs the mark pass again on an entry in use whose contents just changed.
void Remark(XAssetEntry* entry) {
  if (!(entry->flags & ASSET_ENTRY_IN_USE)) return;
  // DB_MarkAssetEntry stops at an entry that already has the mark bit, so IN_USE must be cleared
  // or the new references would not be walked. REMARKING stands in for it, because lookups test
  // the flags after leaving the reader lock.
  entry->flags = static_cast<uint8_t>((entry->flags | ASSET_ENTRY_REMARKING) & ~ASSET_ENTRY_IN_USE);
  DB_RunMarkPass(entry, ASSET_ENTRY_IN_USE, 1);
  entry->flags &= static_cast<uint8_t>(~ASSET_ENTRY_REMARKING);
}

}  // namespace

XAssetEntry* DB_LinkXAssetEntry(XAssetType type, XAssetHeader* loaded) {
  const char* name = DB_GetXAssetHeaderName(type, *loaded);
  if (name[0] == ',') {
    // A reference to an asset of another zone: nothing of the loaded header is kept.
    XAssetEntry* referenced = DB_FindXAssetEntry(type, name + 1);
    if (referenced) {
      loaded->data = nullptr;
      return referenced;
    }
    // The default entry has zone 0, so the real asset can override it later in the same header
    // that the referrer now holds.
    referenced = DB_CreateDefaultAssetEntry(type, name + 1);
    *loaded = referenced->header;
    return referenced;
  }

  XAssetEntry* existing = DB_FindXAssetEntry(type, name);
  bool override = g_overrideMode == 1;
  if (existing) {
    if (g_transientOnlyChange) {
      override = false;
    } else if (existing->zoneIndex == 0) {
      // A default that nobody outside the database thread holds can be replaced at once. One in
      // use has its override queued unless mode 1 is set, but the two sound types do not wait.
      if (!(existing->flags & ASSET_ENTRY_IN_USE) || type == ASSET_TYPE_SOUND || type == ASSET_TYPE_LOADED_SOUND) {
        override = true;
      }
    } else if (DB_XAssetPoolSizes[type] < 2) {
      OverrideFatal(name, existing->zoneIndex, g_loadingZoneIndex);
    }
  }

  XAssetEntry* entry = DB_AllocXAssetEntry(type, g_loadingZoneIndex);
  // The pool may have handed out the very record that was loaded, and memcpy must not be given
  // overlapping memory.
  if (entry->header.data != loaded->data) {
    std::memcpy(entry->header.data, loaded->data, static_cast<size_t>(DB_GetXAssetTypeSize(type)));
  }

  if (!existing) {
    DB_LinkEntryToBucket(entry, DB_AssetBucket(type, name));
    if (entry->flags & ASSET_ENTRY_TRANSIENT) DB_AddTransientAssetEntry(entry, name, type);
    // Only the first surfaces of this name become the default, and only while none are set.
    if (type == ASSET_TYPE_XMODELSURFS && !DB_GetDefaultModelSurfaces() && I_CompareNoCase(name, "fx100") == 0) {
      DB_SetDefaultModelSurfaces(entry->header.modelSurfs->surfs);
      DB_RefreshModelSurfaces();
    }
    *loaded = entry->header;
    return entry;
  }

  if (existing->zoneIndex != 0 && KeepsVersionsApart(type)) {
    // Equal zone flags make the new copy a plain duplicate. Its contents are released before the
    // entry is freed, since freeing also gives the header back to the pool.
    if (DB_GetZoneFlags(existing->zoneIndex) == DB_GetZoneFlags(entry->zoneIndex)) {
      // The first loaded copy wins.
      Release(type, entry->header);
      DB_FreeXAssetEntry(entry);
      loaded->data = nullptr;
      return existing;
    }
    PushOverride(existing, entry);
    *loaded = entry->header;
    return existing;
  }

  // Reached when the existing entry is a default or its type is not kept apart. In mode 1 a
  // material from zone 7 replaces one from zone 3 here; in mode 0 a light def is queued instead.
  if (override) {
    DB_OverrideXAssetEntry(entry, existing);
    *loaded = existing->header;
    return existing;
  }
  DB_QueueDeferredOverride(existing, entry);
  *loaded = entry->header;
  return existing;
}

void DB_OverrideXAssetEntry(XAssetEntry* added, XAssetEntry* existing) {
  XAssetType type = static_cast<XAssetType>(existing->type);
  size_t size = static_cast<size_t>(DB_GetXAssetTypeSize(type));
  if (existing->zoneIndex == 0) {
    existing->zoneIndex = added->zoneIndex;
    added->zoneIndex = 0;
    XAssetCloneFunc clone = DB_XAssetCloneFuncs[type];
    // A clone function that returns zero leaves no plain copy to do; a missing one or a nonzero
    // result asks for the whole record to be copied.
    if ((!clone || clone(added->header, existing->header, DB_CLONE_OVERRIDE)) && added->header.data != existing->header.data) {
      std::memcpy(existing->header.data, added->header.data, size);
    }
    DB_FreeXAssetEntry(added);
  } else {
    if (DB_XAssetPoolSizes[type] < 2) OverrideFatal(DB_GetEntryName(existing), existing->zoneIndex, added->zoneIndex);
    // After the swap the existing header holds the new contents and the added one the old, so the
    // zone numbers are exchanged to follow them: zones 3 and 7 become 7 and 3. What is pushed
    // aside or released below is therefore the old version.
    DB_SwapXAssetHeaders(added, existing);
    uint8_t zone = added->zoneIndex;
    added->zoneIndex = existing->zoneIndex;
    existing->zoneIndex = zone;
    if (DB_GetZoneFlags(added->zoneIndex) != DB_GetZoneFlags(existing->zoneIndex)) {
      PushOverride(existing, added);
    } else {
      Release(type, added->header);
      DB_FreeXAssetEntry(added);
    }
  }
  // The new contents may spell the name in other letters.
  DB_RefreshEntryKey(existing);
  if (DB_IsZoneTransient(existing->zoneIndex)) {
    existing->flags |= ASSET_ENTRY_TRANSIENT;
    DB_AddTransientAssetEntry(existing, DB_GetEntryName(existing), type);
  }
  if (!g_transientOnlyChange) {
    if (type == ASSET_TYPE_XMODELSURFS) DB_RefreshModelSurfaces();
    Remark(existing);
  }
}

void DB_SwapXAssetHeaders(XAssetEntry* a, XAssetEntry* b) {
  XAssetType type = static_cast<XAssetType>(a->type);
  // The type's own swap step runs while both headers still hold their original contents.
  if (DB_XAssetCloneFuncs[type]) DB_XAssetCloneFuncs[type](a->header, b->header, DB_CLONE_SWAP);
  // Holds one whole record, so no type swapped here may have a record larger than 2560 bytes.
  alignas(128) uint8_t buffer[2560];
  size_t sizeA = static_cast<size_t>(DB_GetXAssetTypeSize(type));
  size_t sizeB = static_cast<size_t>(DB_GetXAssetTypeSize(static_cast<XAssetType>(b->type)));
  std::memcpy(buffer, a->header.data, sizeA);
  std::memcpy(a->header.data, b->header.data, sizeB);
  std::memcpy(b->header.data, buffer, sizeA);
  DB_RefreshEntryKey(a);
  DB_RefreshEntryKey(b);
}
