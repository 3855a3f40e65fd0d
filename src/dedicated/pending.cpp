// Placeholders for the parts of the dedicated-server host that are not built yet.
#include "dedicated/dedicated.h"

#include "dedicated/ds_host_state.h"

// not built yet
void DS_ReportPlayerLeft(int32_t slot, const char* reason) {}

#include "dedicated/ds_slots.h"

// not built yet: the host keeps no member addresses.
bool DSGame_GetSlotXnaddr(int32_t slot, uint8_t* out, int32_t size) { return false; }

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

// ---- The game's settings and the core's acquire values ----

// not built yet: the values are dropped.
void DS_PassAcquireValues(int32_t checksumSeed, int32_t ffotdVersion, int32_t buildNumber, int32_t playlistVersion) {}
// not built yet: the playlist entry is not applied.
void DS_ApplyPlaylist(int32_t playlist, int32_t entry) {}
// not built yet: the server's end request cannot be seen from here.
bool DS_IsServerEndPending() { return false; }
