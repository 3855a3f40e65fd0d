#pragma once
// Zone requests and the database thread as start-up, the frame, recovery and the server's
// map spawn use them.
#include <cstdint>

struct XZoneInfo {
  const char* name;    // null or empty: no name
  uint32_t allocFlags; // the flags of the zone to load (0x20: may be missing)
  uint32_t freeFlags;  // the loaded zones with any of these flags are unloaded first
};

// Starts the database thread (once, at start-up).
void DB_StartDatabaseThread();
// Unloads the zones that the infos' freeFlags select, then queues the infos' zones. Modes:
// 0 load without waiting; 1 override mode 1, waiting until the database is idle; 2 wait until
// the thread has begun the batch; 3 unload only; 4 like 0 without halting the server; 5 like 1.
void DB_ChangeZones(const XZoneInfo* zones, int32_t count, int32_t mode);
// The frame's sync: when loads ended and nothing defers it.
void DB_SyncIfIdle();
void DB_WaitForDatabaseIdle();
// Unloads everything (quit).
void DB_ShutdownXAssets();
// Start-up: empties the transient tables.
void DB_ResetZoneFileTable();
// The map's zones (the server's map spawn).
void DB_LoadMapZones(const char* mapName, int32_t spawnFlags);
void DB_UnloadMapZones();
void DB_WaitForLoadsAndRenderWork();
