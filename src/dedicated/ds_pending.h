#pragma once
// What the host calls of work that is not built yet (host migration and the game's settings);
// dedicated/pending.cpp holds the placeholders.
#include <cstdint>

#include "net/net_address.h"

// Host migration requests.
bool DSM_IsMigrationRunning();
bool DSM_IsInGameMigrationRunning();
int32_t DSM_GetPhase();
void DSM_ClearMigration();
void DSM_FrameTick();
void DSM_HandleMigrationStarted(const NetAddress* from, int32_t migrationIndex);
void DSM_HandleMigrationEnded(const NetAddress* from, int32_t migrationIndex, uint32_t challenge, int32_t newHostSlot);
void DSM_StartHostMigration();
void DSM_RequestServerMigration();
// The index of the current lobby-side migration (2 bits on the wire).
int32_t DSM_GetMigrationIndex();

// Values of the acquire request for the core and the playlists, and the game's settings.
void DS_PassAcquireValues(int32_t checksumSeed, int32_t ffotdVersion, int32_t buildNumber, int32_t playlistVersion);
void DS_ApplyPlaylist(int32_t playlist, int32_t entry);
// Whether the server still has a ServerEndRequest to carry out.
bool DS_IsServerEndPending();
