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

// The playlists: the version the lobby asks for, the entry of the started game, and the game
// type of custom match rules while they are active (null: none are).
void DS_RequestPlaylistVersion(int32_t playlistVersion);
void DS_ApplyPlaylist(int32_t playlist, int32_t entry);
const char* DS_MatchRulesGameType();
