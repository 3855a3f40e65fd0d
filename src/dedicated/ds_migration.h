#pragma once
// Host migration as the dedicated host follows it: the lobby-host migration (the lobby's
// leading console changes and the host re-points the lobby host and the voice masks) and the
// phase of a server migration asked for by a shutdown during a game.
#include <cstdint>

#include "net/net_address.h"

struct NetMsg;

struct DSMigrationState {
  uint8_t migrating;  // a lobby-host migration runs
  uint8_t inGame;     // it started while the host was in game
  uint8_t pad[2];
  int32_t migrationIndex;  // 0..3: what the lobby's next migration message must carry
  int32_t waitTicks;       // host frames counted while the server migration is requested
  int32_t phase;           // server migration: 0 none, 1 requested, 2 running, 3 over
};
static_assert(sizeof(DSMigrationState) == 16, "migration record layout");

constexpr int32_t DSM_PHASE_NONE = 0;
constexpr int32_t DSM_PHASE_REQUESTED = 1;
constexpr int32_t DSM_PHASE_RUNNING = 2;
constexpr int32_t DSM_PHASE_OVER = 3;

// Everybody, as an 18-bit voice mask.
constexpr uint32_t DSM_ALL_SLOTS_MASK = 0x3FFFF;

void DSM_StartHostMigration();
// Makes the slot's member (at the address) the lobby host and links the voice masks to it.
void DSM_MigrateHost(int32_t newHostSlot, const NetAddress* newLobbyHost);
bool DSM_IsMigrating();
bool DSM_IsInGameMigration();
int32_t DSM_GetMigrationIndex();
void DSM_SetMigrationIndex(int32_t index);

// The server migration of a shutdown during a game.
void DSM_RequestServerMigration();
void DSM_TickPhase();
void DSM_EndPhase();
bool DSM_IsPhaseOver();
int32_t DSM_GetPhase();
void DSM_Reset();

// The lobby's migration events; the message is positioned after the id.
void DSM_HandleMigrationStarted(const NetAddress* from, NetMsg* msg);
void DSM_HandleMigrationEnded(const NetAddress* from, NetMsg* msg);

// Voice masks of a player slot: the client's own copy while it is on the server, and the
// session member slot's.
void DSGame_AddLinkMask(int32_t slot, uint32_t mask);
void DSGame_UnlinkOldHost(int32_t oldHostSlot);
