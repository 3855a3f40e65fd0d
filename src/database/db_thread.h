#pragma once
// The database thread: it waits for queued zones, loads them in order through the fastfile
// reader and signals when the batch is done. Every error on it ends the program.
#include <cstddef>
#include <cstdint>

constexpr uint32_t DB_PLAYLIST_BUFFER_SIZE = 245760;

void DB_DatabaseThreadMain(uint32_t slot);
void DB_LoadQueuedZones();
// 1 when the zone was loaded, 0 when it was skipped (a missing patch, "_load" or "_path"
// zone, or a patch of the day that may not be used).
int32_t DB_LoadZoneFile(const char* name, uint32_t flags, uint32_t mayBeMissing);

// Waits for the end of the queued loads and syncs them (nothing when they are synced).
void DB_WaitUntilZonesLoaded();
// The pause between two assets (the renderer's device reset).
void DB_SuspendDatabaseThread();
void DB_ResumeDatabaseThread();
// The link step's pause check: while a pause is requested the thread stays here.
void DB_PauseBetweenAssets();
// Whether the map's fastfile can be opened.
bool DB_FastFileExists(const char* map);

// The allocation kind (the zone-memory end) of a zone with these flags.
uint32_t DB_GetZoneAllocKindForFlags(uint32_t flags);
// FNV-1 over the name's bytes (prime 16777619, start 0): the transient hash of a zone.
uint32_t DB_HashZoneName(const char* name);

// The buffer downloaded playlists are inflated into (null until a zone load allocates it).
void* DB_GetPlaylistBuffer();
void DB_DropPlaylistBuffer();

bool DB_IsLoadingZone();
bool DB_IsDatabasePaused();
