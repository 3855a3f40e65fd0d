// Placeholders for the parts of the dedicated-server host that are not built yet.
#include "dedicated/dedicated.h"

#include "dedicated/ds_host_state.h"

// not built yet
void DS_ReportPlayerLeft(int32_t slot, const char* reason) {}

#include "dedicated/ds_host.h"
#include "dedicated/ds_pending.h"

// ---- Host migration requests ----

// not built yet: no migration ever runs.
bool DSM_IsMigrationRunning() { return false; }
// not built yet
bool DSM_IsInGameMigrationRunning() { return false; }
// not built yet: a requested server migration counts as over at once.
int32_t DSM_GetPhase() { return 3; }
// not built yet
void DSM_ClearMigration() {}
// not built yet
void DSM_FrameTick() {}
// not built yet: the event is ignored.
void DSM_HandleMigrationStarted(const NetAddress* from, int32_t migrationIndex) {}
// not built yet: the event is ignored.
void DSM_HandleMigrationEnded(const NetAddress* from, int32_t migrationIndex, uint32_t challenge, int32_t newHostSlot) {}
// not built yet: without a migration a lost lobby host resets the host.
void DSM_StartHostMigration() { DS_ResetHost(true, "lobby host disconnection"); }
// not built yet
void DSM_RequestServerMigration() {}
// not built yet: no lobby-side migration has been counted.
int32_t DSM_GetMigrationIndex() { return 0; }

// ---- The game's settings and the core's acquire values ----

// not built yet: the playlists are not fetched, so the version is dropped.
void DS_RequestPlaylistVersion(int32_t playlistVersion) {}
// not built yet: the playlist entry is not applied.
void DS_ApplyPlaylist(int32_t playlist, int32_t entry) {}
// not built yet: no custom match rules are ever active.
const char* DS_MatchRulesGameType() { return nullptr; }
