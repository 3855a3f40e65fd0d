#pragma once
// Module state shared by the hash, the zone loads and the zone changes.
#include <atomic>
#include <cstdint>

// The zone being loaded (set by the database thread for each zone it loads).
extern uint32_t g_loadingZoneIndex;
// 0 or 1; in mode 1 a newly loaded asset overrides an existing one at once.
extern int32_t g_overrideMode;
// A change whose only zones to load, or only zones to free, are transient. Set on the main
// thread, read by lookups and marks on every thread.
extern std::atomic<bool> g_transientOnlyChange;
// An unload restored an xmodelsurfs asset; the model surfaces want a refresh.
extern bool g_modelSurfacesChanged;

// The database thread has been started; until then no thread is the database thread.
void DB_MarkDatabaseStarted();
bool DB_IsDatabaseStarted();
bool DB_IsDatabaseThread();
