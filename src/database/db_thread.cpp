#include "database/db_thread.h"

#include <cstring>

#include "core/error.h"
#include "core/patch_fetch.h"
#include "core/print.h"
#include "core/strings.h"
#include "core/threads.h"
#include "core/win/program_files.h"
#include "core/zone_memory.h"
#include "database/asset_hash.h"
#include "database/asset_pools.h"
#include "database/db_link.h"
#include "database/db_queue.h"
#include "database/db_shm.h"
#include "database/db_state.h"
#include "database/db_transient.h"
#include "database/db_zone_memory.h"
#include "database/db_zones.h"
#include "database/db_zones_tracking.h"
#include "database/fastfile.h"
#include "database/fastfile_verify.h"
#include "database/load/layouts.h"
#include "live/live_storage_zones.h"
#include "platform/atomic.h"
#include "platform/thread.h"
#include "renderer/backend/r_device_handoff.h"

namespace {
// The zone-memory end by the highest set bit of a zone's flags.
constexpr uint8_t kAllocKindByBit[32] = {0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 2, 3, 4, 5, 6, 7,
                                         8, 9, 10, 16, 17, 18, 19, 0, 1, 1, 2, 5, 6, 5, 6, 7};

uint32_t s_currentAllocKind;
volatile int32_t s_loadingZone;
volatile int32_t s_pauseRequest;
volatile int32_t s_paused = 1;  // no load has begun yet
volatile int32_t s_loadingTransientZone;
void* s_playlistBuffer;

constexpr char kSignedMagic[8] = {'Q', 'Z', 'f', 'f', '0', '1', '0', '0'};

[[noreturn]] void Fatal(const char* text) {
  Com_RaiseError(ERR_FATAL, ERR_LITERAL "%s", text);
  Sys_Error("%s", text);
}

// The patch of the day comes from the network: it must be a signed fastfile unless the test
// setting allows a plain one (the fetch checks this too; the load does not rely on it).
bool MayLoadPatchOfTheDay(const uint8_t* data, int32_t size) {
  if (!data || size <= 0) return false;
  if (size >= static_cast<int32_t>(sizeof(kSignedMagic)) && std::memcmp(data, kSignedMagic, sizeof(kSignedMagic)) == 0)
    return true;
  if (Com_IsUnsignedFFotDAllowed()) return true;
  Com_PrintToChannel(CON_CHANNEL_SYSTEM, "Zone 'ffotd_mp' is not a signed fastfile: not loaded\n");
  return false;
}

// A loop of zone loads; returns only by an error.
void ServeQueuedZones() {
  // Outside a zone load the thread counts as paused: a suspend then returns at once.
  Plat_AtomicStore32(&s_paused, 1);
  for (;;) {
    Sys_WaitZonesQueued();
    Sys_ClearZonesQueued();
    DB_LoadQueuedZones();
  }
}

// Called in a handler: a test's trap turns the fatal exit into an exception of its own, which
// must not leave the handler.
void FatalFromStrayException() {
  try {
    Fatal("Unexpected exception on the database thread");
  } catch (...) {
  }
}

// The batch of a zone whose load was abandoned: its waiters must not hang.
void AbandonBatch() {
  Plat_AtomicStore32(&g_zoneQueueCount, 0);
  Plat_AtomicStore32(&s_loadingZone, 0);
  Plat_AtomicStore32(&s_loadingTransientZone, 0);
  Plat_AtomicStore32(&s_paused, 1);
  DB_SetCurrentShm(nullptr);
  DB_SetZonesDone();
  Sys_SetDatabaseIdle(false);
}
}  // namespace

uint32_t DB_GetZoneAllocKindForFlags(uint32_t flags) {
  // Flags 0 have no highest bit: such a zone takes the low end.
  if (!flags) return 0;
  int32_t bit = 31;
  while (!(flags & (1u << bit))) --bit;
  return kAllocKindByBit[bit];
}

uint32_t DB_HashZoneName(const char* name) {
  uint32_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    h *= 16777619u;
    h ^= *p;
  }
  return h;
}

void DB_StartDatabaseThread() {
  DB_InitFastFileCrypto();
  DB_MarkDatabaseStarted();
  DB_InitPools();
  DB_InitEntryPool();
  DB_InstallLinkSteps();
  DB_InstallLayoutMarkWalks();
  if (!Sys_StartDatabaseThread(&DB_DatabaseThreadMain)) Fatal("Failed to create database thread");
}

void DB_DatabaseThreadMain(uint32_t) {
  for (;;) {
    try {
      if (!Com_RunWithRecovery(&ServeQueuedZones)) Sys_Error("%s", Com_GetErrorMessage());
    } catch (...) {
      // Errors unwind only to the recovery point above. Anything else that reaches here is a
      // fault that would leave a half-loaded zone served as if loaded: fatal.
      if (!Sys_TakeTrappedFatalExit()) FatalFromStrayException();
      // Only a test's error trap returns from a fatal exit (by throwing): give up the batch
      // and go on serving so that the test program can continue.
      AbandonBatch();
    }
  }
}

void DB_LoadQueuedZones() {
  int32_t count = Plat_AtomicLoad32(&g_zoneQueueCount);
  if (count == 0) return;
  Plat_AtomicStore32(&g_zoneQueueCount, 0);
  bool transientOnly = g_transientOnlyChange;
  int32_t handled = 0;
  for (int32_t i = 0; i < count; ++i) {
    const XZoneQueueEntry& entry = g_zoneQueue[i];
    if (entry.flags == DB_ZONE_TRANSIENT && !entry.name[0]) {
      ++handled;
      continue;
    }
    DB_TrackZoneBegin(entry.name, entry.flags);
    if (DB_LoadZoneFile(entry.name, entry.flags, entry.mayBeMissing)) ++handled;
    DB_TrackZoneEnd();
  }
  if (!handled) DB_SetZonesDone();
  if (transientOnly) DB_DeferNextSync();
  Sys_SetDatabaseIdle(!transientOnly);
}

int32_t DB_LoadZoneFile(const char* name, uint32_t flags, uint32_t mayBeMissing) {
  (void)mayBeMissing;
  PlatFileHandle file = PLAT_INVALID_FILE;
  const uint8_t* memoryData = nullptr;
  int32_t memorySize = 0;
  if (std::strcmp(name, "ffotd_mp") == 0) {
    memoryData = Com_GetFFotDData(&memorySize);
    if (!MayLoadPatchOfTheDay(memoryData, memorySize)) return 0;
  } else {
    char fileName[DB_ZONE_NAME_SIZE + 8];
    if (DB_BuildZoneFileName(name, fileName, sizeof(fileName))) {
      file = Sys_OpenFastFile(DB_IsLocalizedZoneName(name) ? 1 : 0, fileName);
    }
    if (file == PLAT_INVALID_FILE) {
      // Patch and language copies are optional variants of the zone asked for.
      if (DB_IsPatchZoneName(name) || DB_IsLocalizedZoneName(name) || std::strstr(name, "_load") ||
          std::strstr(name, "_path"))
        return 0;
      Com_PrintToChannel(CON_CHANNEL_SYSTEM, "Could not find zone '%s'\n", name);
      Com_RaiseError(ERR_FATAL, "MENU_CONTENT_NOT_AVAILABLE");
      Sys_Error("MENU_CONTENT_NOT_AVAILABLE");
    }
  }

  uint32_t slot = DB_FindFreeZoneSlot();
  if (!slot || g_zoneCount >= DB_MAX_ZONES) {
    if (file != PLAT_INVALID_FILE) Plat_CloseFile(file);
    Fatal("Max zone count exceeded");
  }
  // Each end of zone memory keeps fewer marks than there are zone slots: refuse the zone
  // before any of it is taken.
  uint32_t markEnd = DB_GetZoneAllocKindForFlags(flags);
  if (!(flags & DB_ZONE_TRANSIENT) && markEnd <= ZONE_END_HIGH &&
      Hunk_GetZoneMarkCount(static_cast<int32_t>(markEnd)) >= ZONE_MEMORY_MAX_MARKS) {
    if (file != PLAT_INVALID_FILE) Plat_CloseFile(file);
    Fatal(va("Zone '%s' cannot be loaded: %i zones already hold the %s end of zone memory", name,
             ZONE_MEMORY_MAX_MARKS, markEnd == ZONE_END_LOW ? "low" : "high"));
  }
  g_loadingZoneIndex = slot;
  XZone& zone = g_zones[slot];
  std::memset(&zone, 0, sizeof(zone));
  g_zoneLoadOrder[g_zoneCount] = static_cast<uint8_t>(slot);
  zone.fileHandle = file;
  zone.memorySize = static_cast<uint64_t>(memorySize);
  zone.memoryData = memoryData;
  I_CopyTerminated(zone.name, name, sizeof(zone.name));
  ++g_zoneCount;
  zone.flags = flags;
  Plat_AtomicStore32(&s_loadingZone, 1);

  if (Plat_AtomicLoad32(&s_pauseRequest)) {
    Plat_AtomicStore32(&s_paused, 1);  // held before the load begins
    while (Plat_AtomicLoad32(&s_pauseRequest)) Plat_Sleep(25);
  }
  Plat_AtomicStore32(&s_paused, 0);

  bool transient = (flags & DB_ZONE_TRANSIENT) != 0;
  if (transient) {
    DB_BeginTransientZone(DB_HashZoneName(zone.name));
    Plat_AtomicStore32(&s_loadingTransientZone, 1);
  } else {
    s_currentAllocKind = DB_GetZoneAllocKindForFlags(flags);
    Hunk_PushZoneMark(zone.name, static_cast<int32_t>(s_currentAllocKind));
  }

  if (!s_playlistBuffer) {
    s_playlistBuffer = Hunk_AllocZoneMemory(DB_PLAYLIST_BUFFER_SIZE, 128, ZONE_MEMORY_PROTECT_READWRITE, ZONE_ALLOC_MAIN_BY_RULE);
  }

  LiveStorage_EnsureServiceObjects();
  DB_SetCurrentShm(DB_OpenShmForZone(zone.name));

  DB_SetZonesDone();
  zone.allocKind = s_currentAllocKind;

  DB_ReadFastFile(&zone, file, &zone.memory);

  if (transient) {
    Plat_AtomicStore32(&s_loadingTransientZone, 0);
    DB_EndTransientZone();
  } else {
    Hunk_EndZoneMark(zone.name, static_cast<int32_t>(s_currentAllocKind));
  }

  DB_SetCurrentShm(nullptr);
  if (file != PLAT_INVALID_FILE) Plat_CloseFile(file);
  zone.fileHandle = PLAT_INVALID_FILE;
  Plat_AtomicStore32(&s_loadingZone, 0);
  Plat_AtomicStore32(&s_paused, 1);
  return 1;
}

void DB_WaitUntilZonesLoaded() {
  if (Sys_AreZoneLoadsSynced()) return;
  R_BeginRemoteScreenUpdate();
  Sys_WaitForDatabaseIdle();
  R_EndRemoteScreenUpdate();
  DB_SyncLoadedZones(0);
}

void DB_SuspendDatabaseThread() {
  Plat_AtomicStore32(&s_pauseRequest, 1);
  // Until the thread says it stopped: between two assets, or outside a load (it then checks
  // the request before its next zone).
  while (!Plat_AtomicLoad32(&s_paused)) Plat_Sleep(0);
}

void DB_ResumeDatabaseThread() {
  Plat_AtomicStore32(&s_pauseRequest, 0);
  Plat_AtomicStore32(&s_paused, Plat_AtomicLoad32(&s_loadingZone) ? 0 : 1);
}

void DB_PauseBetweenAssets() {
  if (!Plat_AtomicLoad32(&s_pauseRequest)) return;
  Plat_AtomicStore32(&s_paused, 1);
  while (Plat_AtomicLoad32(&s_pauseRequest)) Plat_Sleep(25);
}

void DB_WaitForDatabaseIdle() { Sys_WaitForDatabaseIdle(); }

bool DB_FastFileExists(const char* map) {
  char fileName[DB_ZONE_NAME_SIZE + 8];
  if (!DB_BuildZoneFileName(map, fileName, sizeof(fileName))) return false;
  char path[SYS_PATH_SIZE];
  Sys_BuildFastFilePath(path, sizeof(path), DB_IsLocalizedZoneName(map) ? 1 : 0, map, ".ff");
  if (!path[0]) return false;
  PlatFileHandle file = Sys_OpenFileOverlapped(path);
  if (file == PLAT_INVALID_FILE) return false;
  Plat_CloseFile(file);
  return true;
}

bool DB_IsLoadingTransientZone() { return Plat_AtomicLoad32(&s_loadingTransientZone) != 0; }

int32_t DB_GetCurrentZoneAllocKind() { return static_cast<int32_t>(s_currentAllocKind); }

void* DB_GetPlaylistBuffer() { return s_playlistBuffer; }

void DB_DropPlaylistBuffer() { s_playlistBuffer = nullptr; }

bool DB_IsLoadingZone() { return Plat_AtomicLoad32(&s_loadingZone) != 0; }

bool DB_IsDatabasePaused() { return Plat_AtomicLoad32(&s_paused) != 0; }
