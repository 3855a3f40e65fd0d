/*
 * Defines the shared load state and tells whether the caller is the database thread, which is
 * false until its start is marked.
 */
#include "database/db_state.h"

#include "core/threads.h"

uint32_t g_loadingZoneIndex;
int32_t g_overrideMode;
std::atomic<bool> g_transientOnlyChange{false};
bool g_modelSurfacesChanged;

namespace {
bool s_databaseStarted;
}

void DB_MarkDatabaseStarted() { s_databaseStarted = true; }

bool DB_IsDatabaseStarted() { return s_databaseStarted; }

bool DB_IsDatabaseThread() { return s_databaseStarted && Sys_OnDatabaseThread(); }
