/*
 * Swaps the loaded zones: unloads those that a request selects, frees their memory, queues the new
 * ones and later syncs the engine with what was loaded. DB_ChangeZones is the centre; the map
 * load, map unload and bot zone functions build requests for it. Work on live assets is bracketed
 * by DB_PrepareForAssetChange and DB_AfterAssetChange, with the table edits under the write lock
 * between them. Loads may go on after a request returns, and DB_SyncLoadedZones settles them once
 * the database thread is idle.
 */
#include "database/db_zones.h"

#include <cstring>

#include "ai/bots/bot_path_data.h"
#include "anim/dobj_asset_change.h"
#include "core/error_recovery.h"
#include "core/patch_fetch.h"
#include "core/strings.h"
#include "core/threads.h"
#include "core/win/console.h"
#include "core/zone_memory.h"
#include "database/asset_copy_info.h"
#include "database/asset_lock.h"
#include "database/asset_models.h"
#include "database/asset_unload.h"
#include "database/db_queue.h"
#include "database/db_state.h"
#include "database/db_thread.h"
#include "database/db_transient.h"
#include "database/db_zones_tracking.h"
#include "database/transient_entries.h"
#include "fx/fx_asset_change.h"
#include "game/players/cc_map_refresh.h"
#include "game/shared/bg_db_services.h"
#include "game/world/g_db_services.h"
#include "live/live_storage_zones.h"
#include "physics/phys_worker_wait.h"
#include "platform/thread.h"
#include "renderer/backend/r_db_services.h"
#include "renderer/backend/r_loading_hooks.h"
#include "renderer/scene/r_world.h"
#include "renderer/backend/r_device_handoff.h"
#include "renderer/backend/r_services.h"
#include "renderer/backend/r_setup.h"
#include "renderer/backend/r_shader_warmup.h"
#include "renderer/scene/r_asset_data.h"
#include "renderer/scene/r_device_sync.h"
#include "ui/ui_db_services.h"

namespace {
// While set, unforced syncs do nothing; a forced sync of outstanding loads clears it.
bool s_deferredSync;
bool s_prepared;

bool HasName(const XZoneInfo& info) { return info.name && info.name[0]; }

// Whether an info frees the loaded zone: its flags meet the freeFlags, and a transient zone
// only when the info names it or names nothing.
bool InfoFreesZone(const XZoneInfo& info, const XZone& zone) {
  if (!(zone.flags & info.freeFlags)) return false;
  if (!(zone.flags & DB_ZONE_TRANSIENT) || !HasName(info)) return true;
  return I_CompareNoCase(info.name, zone.name) == 0;
}

bool AnyInfoFreesZone(const XZoneInfo* infos, int32_t count, const XZone& zone) {
  for (int32_t i = 0; i < count; ++i) {
    if (InfoFreesZone(infos[i], zone)) return true;
  }
  return false;
}

void WaitAndSync() {
  if (Sys_AreZoneLoadsSynced()) return;
  Sys_WaitForDatabaseIdle();
  DB_SyncLoadedZones(0);
}

void DropZoneOwnedState(uint32_t freeMask) {
  if (freeMask & DB_ZONE_UI) {
    DB_DropPlaylistBuffer();
    LiveStorage_ResetForZoneLoad();
  }
  if (freeMask & DB_ZONE_MAP) {
    Bot_FreePathData();
    LiveStorage_ResetForZoneLoad();
  }
}

// Must name the same zones as kBaseZones in db_transient.cpp: a base zone missing here would be
// freed without dropping the transient lists.
bool IsBaseZone(const char* name) {
  for (const char* base : {"common_core_mp", "common_core_dlc_updated_mp", "common_alien_mp", "common_alien_dlc_updated_mp"}) {
    if (std::strcmp(name, base) == 0) return true;
  }
  return false;
}

// Zones must be added group by group, since a group is found by adding up the counts before it.
// The info's name points into the list itself, so the list must outlive its infos. A full list
// ignores further zones.
void AddMapZone(MapZoneList* list, const char* name, uint32_t flags) {
  if (list->count >= static_cast<uint32_t>(DB_MAP_ZONE_LIST_SIZE)) return;
  uint32_t i = list->count++;
  I_CopyTerminated(list->names[i], name, sizeof(list->names[i]));
  list->infos[i].name = list->names[i];
  list->infos[i].allocFlags = flags;
  list->infos[i].freeFlags = 0;
  ++list->groupCounts[list->groupIndex];
}

// The infos of group g of the list.
const XZoneInfo* GroupInfos(const MapZoneList& list, uint32_t g) {
  // With counts 2, 0, 2 group 2 starts at info 2; the empty group 1 has the same start and is told
  // apart by its count.
  uint32_t first = 0;
  for (uint32_t i = 0; i < g; ++i) first += list.groupCounts[i];
  return &list.infos[first];
}
}  // namespace

void DB_DeferNextSync() { s_deferredSync = true; }

bool DB_IsSyncDeferred() { return s_deferredSync; }

// The name is the key to the zone's memory, as a hash for a transient slot or as the mark on the
// zone hunk, so it is cleared after the memory is given back. The zone's assets must be out of the
// hash by then.
void DB_FreeZone(uint32_t zoneIndex) {
  XZone& zone = g_zones[zoneIndex];
  if ((zone.flags & DB_ZONE_MAP) && IsBaseZone(zone.name)) DB_DropTransientListsForZone(zone.name);
  std::memset(&zone.memory, 0, sizeof(zone.memory));
  if (zone.flags & DB_ZONE_TRANSIENT) {
    DB_FreeTransientZone(DB_HashZoneName(zone.name));
  } else {
    Hunk_FreeZoneMark(zone.name, static_cast<int32_t>(zone.allocKind));
  }
  zone.name[0] = 0;
  DB_RemoveFromLoadOrder(zoneIndex);
}

// Settles earlier loads, works out what goes, unloads it, then queues what comes. Mode 5 becomes
// override mode 1, while 2, 3 and 4 become 0 and differ just in waiting, unloading and halting.
// Outside override mode 1 it can return with the loads still running.
void DB_ChangeZones(const XZoneInfo* infos, int32_t count, int32_t mode) {
  if (!Sys_IsDatabaseIdle()) Sys_WaitForDatabaseIdle();
  if (g_transientOnlyChange) DB_SyncLoadedZones(1);
  if (Sys_IsDatabaseHoldingServer() && !s_deferredSync && !Sys_AreZoneLoadsSynced() && Sys_IsDatabaseIdle()) {
    DB_SyncLoadedZones(0);
  }
  bool unloadOnly = mode == 3;
  bool waitStart = mode == 2;
  bool keepServer = mode == 4;
  int32_t overrideMode = (mode == 2 || mode == 3 || mode == 4) ? 0 : mode == 5 ? 1 : mode;

  uint32_t allocMask = 0;
  for (int32_t i = 0; i < count; ++i) allocMask |= infos[i].allocFlags;
  uint32_t selected[DB_MAX_ZONES];
  int32_t selectedCount = 0;
  uint32_t freeMask = 0;
  // This pass settles freeMask, the union of the whole flags of the zones found, not just the bits
  // that matched. A zone with flags A and B selected through A therefore also brings in zones that
  // have B alone.
  for (int32_t i = g_zoneCount - 1; i >= 0; --i) {
    uint32_t slot = g_zoneLoadOrder[i];
    if (!AnyInfoFreesZone(infos, count, g_zones[slot])) continue;
    freeMask |= g_zones[slot].flags;
    selected[selectedCount++] = slot;
  }
  if ((count == 0 || (!allocMask && !freeMask)) && !unloadOnly) return;

  // One mask being exactly the transient flag is enough. It skips the costly prepare and restore
  // steps below, and once zones are queued it stays set until a sync clears it.
  if (allocMask == DB_ZONE_TRANSIENT || freeMask == DB_ZONE_TRANSIENT) g_transientOnlyChange = true;

  if (!keepServer) Com_HaltServerThread();
  if (!Sys_AreZoneLoadsSynced()) {
    R_BeginRemoteScreenUpdate();
    Sys_WaitForDatabaseIdle();
    R_EndRemoteScreenUpdate();
    DB_SyncLoadedZones(0);
  }

  // What goes: every loaded zone that shares a flag with what was selected (a transient zone
  // still only when an info names it or names nothing).
  selectedCount = 0;
  for (int32_t i = g_zoneCount - 1; i >= 0 && freeMask; --i) {
    uint32_t slot = g_zoneLoadOrder[i];
    const XZone& zone = g_zones[slot];
    if (!(zone.flags & freeMask)) continue;
    if ((zone.flags & DB_ZONE_TRANSIENT) && !AnyInfoFreesZone(infos, count, zone)) continue;
    selected[selectedCount++] = slot;
  }

  bool fullUnload = freeMask && !(freeMask & (DB_ZONE_GROUP_8 | DB_ZONE_TRANSIENT));
  if (freeMask) {
    if (fullUnload) R_BeginRemoteScreenUpdate();
    DropZoneOwnedState(freeMask);
    if (fullUnload) R_EndRemoteScreenUpdate();
    // Cleared first, so the test after the unload tells whether this unload changed model
    // surfaces.
    g_modelSurfacesChanged = false;
    if (!g_transientOnlyChange) DB_PrepareForAssetChange(0);
    DB_LockWrite();
    DB_UnloadXAssetsForZones(selected, selectedCount, 1);
    if (freeMask != DB_ZONE_TRANSIENT && g_modelSurfacesChanged) DB_RefreshModelSurfaces();
    DB_UnlockWrite();
    if (!g_transientOnlyChange) DB_AfterAssetChange();
    if (fullUnload) R_BeginRemoteScreenUpdate();
  }
  if (freeMask || unloadOnly) {
    DB_LockWrite();
    DB_SweepDefaultEntries();
    DB_UnlockWrite();
  }
  if (freeMask) {
    for (int32_t i = 0; i < selectedCount; ++i) {
      XZone& zone = g_zones[selected[i]];
      // Marks the zones whose assets were unloaded, for the group loop below. Transient zones are
      // freed right here, their entries removed before the slot that holds their data can be
      // reused.
      zone.unloading = 1;
      if (zone.flags & DB_ZONE_TRANSIENT) {
        DB_RemoveTransientEntriesForZone(selected[i]);
        DB_FreeZone(selected[i]);
      }
    }
    // Only zones whose assets just left the hash are freed (a transient zone that no info
    // named keeps its entries, and so its memory).
    for (uint32_t group : {DB_ZONE_GROUP_10, DB_ZONE_MAP, DB_ZONE_GROUP_8, DB_ZONE_UI}) {
      if (!(freeMask & group)) continue;
      for (int32_t i = g_zoneCount - 1; i >= 0; --i) {
        uint32_t slot = g_zoneLoadOrder[i];
        if ((g_zones[slot].flags & group) && g_zones[slot].unloading) DB_FreeZone(slot);
      }
    }
    if (fullUnload) R_EndRemoteScreenUpdate();
    if (freeMask == DB_ZONE_TRANSIENT) R_CheckMaterialsChanged();
  }

  DB_ClearQueuedZoneFlags(freeMask);
  // Set before the zones are queued, so the database thread does not begin the batch under the
  // previous mode.
  g_overrideMode = overrideMode;

  if (!allocMask) {
    if (!g_transientOnlyChange) WaitAndSync();
    // No load follows whose sync would clear the flag, so it is cleared here.
    g_transientOnlyChange = false;
    return;
  }
  // In override mode 1 the engine is prepared before the thread starts and let go once it is idle,
  // so the whole load runs between the two calls.
  if (overrideMode == 1) DB_PrepareForAssetChange(1);
  DB_QueueZones(infos, count, waitStart ? 1 : 0);
  if (overrideMode == 1) {
    while (!Sys_IsDatabaseIdle()) Plat_Sleep(1);
    DB_AfterAssetChange();
    WaitAndSync();
  }
}

// Applies the overrides that were put off during loading and marks the zones synced. A forced call
// ignores a deferral and also refreshes model surfaces. The screen update depth saved at the start
// goes back at the end, so nested updates carry on.
void DB_SyncLoadedZones(int32_t force) {
  if (Sys_AreZoneLoadsSynced()) return;
  if (!force && s_deferredSync) return;
  if (force) s_deferredSync = false;
  if (DB_GetDeferredOverrideCount() > 0) {
    int32_t depth = R_SuspendRemoteScreenUpdates();
    if (!g_transientOnlyChange) DB_PrepareForAssetChange(1);
    DB_LockWrite();
    DB_ApplyDeferredOverrides();
    if (force) DB_RefreshModelSurfaces();
    DB_UnlockWrite();
    if (force) R_CheckMaterialsChanged();
    if (!g_transientOnlyChange) DB_AfterAssetChange();
    R_ResumeRemoteScreenUpdates(depth);
  } else if (!force) {
    BG_RefreshWeaponAssets();
  }
  g_overrideMode = 0;
  for (int32_t i = 0; i < g_zoneCount; ++i) g_zones[g_zoneLoadOrder[i]].synced = 1;
  Sys_MarkZoneLoadsSynced();
  // Cleared last, because the prepare and restore steps above depend on it.
  g_transientOnlyChange = false;
}

void DB_SyncIfIdle() {
  if (!s_deferredSync && !Sys_AreZoneLoadsSynced() && Sys_IsDatabaseIdle()) DB_SyncLoadedZones(0);
}

// Waits for physics jobs, takes the render device and unbinds what the pipeline may still hold
// from a zone about to change. s_prepared makes repeated calls do nothing until
// DB_AfterAssetChange. The parameter has no effect. The lock is released by the same saved test
// that took it.
void DB_PrepareForAssetChange(int32_t) {
  if (s_prepared) return;
  s_prepared = true;
  Phys_WaitForWorkerJobs();
  R_TakeRenderDeviceOwnership();
  R_SyncDeviceContext();
  R_UnbindVertexBuffersForZoneChange();
  bool device = R_HasDevice();
  if (device) R_AcquireDeviceLock();
  R_FinishDeviceWork();
  R_UnbindVertexShader();
  R_UnbindHullShader();
  R_UnbindDomainShader();
  R_UnbindPixelShader();
  R_UnbindInputLayout();
  if (device) R_ReleaseDeviceLock();
  FX_SyncBeforeZoneChange();
  DObj_PrepareForAssetChange();
  if (!g_transientOnlyChange) FX_PauseEffectsForZoneChange();
}

void DB_AfterAssetChange() {
  s_prepared = false;
  // With no zones left, as after a shutdown, there is nothing to restore from, but the device is
  // still given back.
  if (g_zoneCount > 0) {
    DObj_RestoreAfterAssetChange();
    if (!g_transientOnlyChange) FX_ResumeEffectsAfterZoneChange();
    BG_RefreshWeaponAssets();
    UI_MarkGametypesDirty();
    UI_MarkArenasDirty();
    G_InvalidateGameTypeList();
    UI_MarkMapLoadTableStale();
  }
  if (Sys_OnMainThread()) R_GiveBackRenderDevice();
}

namespace {

void LoadMissingBotZones() {
  if (!BG_ShouldLoadBotData()) return;
  XZoneInfo infos[2];
  int32_t count = 0;
  if (!DB_FindLoadedZone("common_bots_mp")) infos[count++] = {"common_bots_mp", DB_ZONE_MAP, 0};
  if (BG_BotsFireteamMode() && !DB_FindLoadedZone("common_bots_fireteam_mp"))
    infos[count++] = {"common_bots_fireteam_mp", DB_ZONE_MAP, 0};
  if (count == 0) return;
  DB_ChangeZones(infos, count, 0);
  DB_WaitUntilZonesLoaded();
}

}  // namespace

// Group 0 holds the base zones, group 1 the optional ffotd_mp, group 2 the bot, path and map
// zones. For mp_x without extras the counts are 2, 0, 2 and the path zone is mp_x_path. The map
// zone alone is flagged as one that may be missing.
void DB_BuildMapZoneList(MapZoneList* list, const char* mapName) {
  std::memset(list, 0, sizeof(*list));
  CC_ArmMapRefresh();
  if (I_CompareNoCaseN(mapName, "mp_alien_", 9) == 0) {
    AddMapZone(list, "common_alien_mp", DB_ZONE_MAP);
    AddMapZone(list, "common_alien_dlc_updated_mp", DB_ZONE_MAP);
  } else {
    AddMapZone(list, "common_core_mp", DB_ZONE_MAP);
    AddMapZone(list, "common_core_dlc_updated_mp", DB_ZONE_MAP);
  }
  list->groupIndex = 1;
  int32_t ffotdSize = 0;
  Com_GetFFotDData(&ffotdSize);
  if (ffotdSize != 0) AddMapZone(list, "ffotd_mp", DB_ZONE_MAP);
  list->groupIndex = 2;
  if (BG_ShouldLoadBotData()) {
    AddMapZone(list, "common_bots_mp", DB_ZONE_MAP);
    if (BG_BotsFireteamMode()) AddMapZone(list, "common_bots_fireteam_mp", DB_ZONE_MAP);
  }
  char path[DB_ZONE_NAME_SIZE];
  Com_FormatInto(path, sizeof(path), "%s_%s", mapName, "path");
  AddMapZone(list, path, DB_ZONE_MAP);
  AddMapZone(list, mapName, DB_ZONE_MAP | DB_ZONE_MAY_BE_MISSING);
}

void DB_LoadMapZones(const char* mapName, int32_t) {
  DB_WaitUntilZonesLoaded();
  if (DB_FindLoadedZone(mapName)) {
    // The same map again, its zones kept: a game whose bots or agents need the bot data that the
    // last game's rules did not load gets it now.
    LoadMissingBotZones();
    return;
  }
  DB_ResetTransientAssetTable();
  // Freeing the base zones also drops the transient lists, so DB_LoadTransientAssetLists below
  // reads them again for the new map.
  XZoneInfo unload = {nullptr, 0, DB_ZONE_UI | DB_ZONE_MAP | DB_ZONE_TRANSIENT};
  DB_ChangeZones(&unload, 1, 3);
  R_SetShadowMapsSuspended(0);
  // Static, because the infos point at names inside it and the last group may still be loading
  // when this returns.
  static MapZoneList list;
  DB_BuildMapZoneList(&list, mapName);
  DB_BeginLoadTracking(list.infos, static_cast<int32_t>(list.count));
  R_SetShaderWarmUpEnabled(1);
  DB_ChangeZones(GroupInfos(list, 0), static_cast<int32_t>(list.groupCounts[0]), 0);
  // The transient lists are raw files in the base zones, so group 0 must be loaded before they are
  // read.
  DB_WaitUntilZonesLoaded();
  DB_LoadTransientAssetLists();
  if (list.groupCounts[1]) {
    DB_ChangeZones(GroupInfos(list, 1), static_cast<int32_t>(list.groupCounts[1]), 5);
    DB_WaitUntilZonesLoaded();
  }
  DB_ChangeZones(GroupInfos(list, 2), static_cast<int32_t>(list.groupCounts[2]), 2);
  R_TakeRenderDeviceOwnership();
  UI_LoadGametypes();
  UI_LoadMapInfos();
  G_RefreshGameTypeListIfStale();
  UI_ReloadMapLoadTableIfStale();
  CC_RefreshForMap(mapName);
}

void DB_UnloadMapZones() {
  DB_ResetTransientAssetTable();
  XZoneInfo unload = {nullptr, 0, DB_ZONE_MAP | DB_ZONE_TRANSIENT};
  DB_ChangeZones(&unload, 1, 0);
}

void DB_WaitForLoadsAndRenderWork() {
  DB_WaitUntilZonesLoaded();
  R_BeginRemoteScreenUpdate();
  int32_t pending;
  do {
    pending = R_PumpShaderWarmUp();
    Plat_Sleep(1);
    Sys_PumpMessages();
  } while (pending != 0);
  R_EndRemoteScreenUpdate();
  R_ResetShaderWarmUpQueue();
}

void DB_ShutdownXAssets() {
  DB_WaitUntilZonesLoaded();
  DB_PrepareForAssetChange(0);
  uint32_t zones[DB_MAX_ZONES];
  int32_t n = 0;
  // The slot numbers are copied first, since DB_FreeZone takes zones out of the load order.
  for (int32_t i = g_zoneCount - 1; i >= 0; --i) zones[n++] = g_zoneLoadOrder[i];
  DB_LockWrite();
  DB_UnloadXAssetsForZones(zones, n, 0);
  DB_FreeAllXAssetEntries();
  DB_SweepDefaultEntries();
  for (int32_t i = 0; i < n; ++i) DB_FreeZone(zones[i]);
  // Set to 0 before DB_AfterAssetChange, which then skips its restore steps.
  g_zoneCount = 0;
  DB_UnlockWrite();
  DB_AfterAssetChange();
}

void DB_ResetZoneFileTable() { DB_InitTransient(); }

// Resets the bookkeeping alone: it unloads no assets and frees no zone memory. Marking the loads
// synced keeps the next change from trying to settle old ones.
void DB_ResetZonesForTest() {
  s_deferredSync = false;
  s_prepared = false;
  std::memset(g_zones, 0, sizeof(g_zones));
  g_zoneCount = 0;
  DB_DropPlaylistBuffer();
  DB_ClearQueuedZoneFlags(~0u);
  g_transientOnlyChange = false;
  g_overrideMode = 0;
  Sys_MarkZoneLoadsSynced();
}
