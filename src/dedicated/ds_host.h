#pragma once
// The host state machine's record and operations: where the server stands in the cycle of
// acquisition, game and release, advanced once per main-loop frame.
#include <cstdint>

#include "dedicated/ds_host_state.h"
#include "dedicated/ds_migration.h"
#include "dedicated/ds_slots.h"
#include "net/net_address.h"

struct DSHostState {
  DSLState state;
  int32_t endEventPhase;  // 0 until this game's ServerGameEndedEvent went out, then 2
  NetAddress lobbyHost;   // kind 0: none
  NetAddress members[DS_MAX_PLAYER_SLOTS];
  uint32_t challenge;
  int32_t gameStartTime;
  int32_t lastLobbyHostContact;
  int32_t stateEntryTime;
  int32_t sessionCreateDelay;
  DSMigrationState migration;
  int32_t endEventTrackers[DS_MAX_PLAYER_SLOTS];
};

// What the host needs of the world around it; tests replace it (null restores the default).
struct DSHostEnv {
  int32_t (*now)();
  // Whether the sender is an online peer (a secure association through the back end).
  bool (*isOnlinePeer)(const NetAddress* address);
  // Whether the online address handle that the address names reports connected.
  bool (*isConnected)(const NetAddress* address);
  // A finished message to one address: reliable (tracker optional) or a plain packet.
  void (*send)(const NetAddress* to, const uint8_t* bytes, int32_t length, bool reliable, int32_t* tracker);
  void (*quit)();  // ends the process (tests: throws)
  // Whether the server runs a server-side migration; null: the server's own answer.
  bool (*isServerMigrating)();
};
void DS_SetHostEnvForTest(const DSHostEnv* env);
const DSHostEnv* DS_Env();

DSHostState* DS_Host();
const char* DS_StateName(int32_t state);
void DS_SetState(DSLState state);
void DS_ClearHostState();

// Serialises the host record and the send buffer between the main and the server thread.
void DS_LockHost();
void DS_UnlockHost();

// Address tests.
bool DS_IsMemberConnected(int32_t slot);
bool DS_IsOnLobbyHostPeer(const NetAddress* address);
bool DS_IsMemberAddress(int32_t slot, const NetAddress* address);
int32_t DS_CountConnectedMembers();
bool DS_HasConnectedMember();
bool DS_IsAcquired();
bool DS_IsInGame();
bool DS_IsGameRunning();

// The acquire request's values for the core (table checksum seed, patch version and build)
// and the playlists.
void DS_PassAcquireValues(int32_t checksumSeed, int32_t ffotdVersion, int32_t buildNumber, int32_t playlistVersion);
// Whether the server still has an end request to carry out.
bool DS_IsServerEndPending();

// Transitions.
void DS_Acquire(const NetAddress* lobbyHost, uint32_t challenge);
void DS_EnterGameStarting();
void DS_RemoveClient(int32_t slot);
void DS_LobbyHostDisconnected(const char* reason);
void DS_ResetHost(bool sendRelease, const char* reason);
void DS_DeleteSession();
void DS_StartServerSession();
void DS_StartServerSessionDelayed();
void DS_ReturnToLobby();
int32_t DS_GamesSinceAcquisition();
void DS_DumpInfo();
void DS_ClearLobbyAddresses();
void DS_ReleaseTrackers();
// A fresh challenge from the system's random source; false when the source failed.
bool DS_DrawChallenge(uint32_t* out);
// Uniform in [min, max] (the two swapped when min exceeds max).
int32_t DS_DrawSessionCreateDelay(int32_t min, int32_t max);

// The frame steps.
void DS_StepAcquired();
void DS_StepGameStarting();
// The client slots a game started now has: party_maxplayers minus sv_privateClients.
int32_t DS_GameClientSlots();
void DS_WaitForClientConnect();
void DS_StepGameStarted();
void DS_StepGameEnding();
void DS_ReportSlotChanges();
void DS_PlayerDisconnected(int32_t slot);

// set_dcid and set_ds_parklist with the argument text.
void DS_SetDcidCommand(const char* argument);
void DS_SetParklistCommand(const char* argument);

// Shutdown policy.
void DS_CheckShutdownPolicy();
void DS_RequestShutdown();
bool DS_IsShutdownRequested();
bool DS_HasShutdownStarted();
void DS_Shutdown();
bool DS_ShutdownMarkerExists();
// Set by the policy; the host frame ends the process after giving up the host lock.
bool DS_IsQuitPending();
void DS_QuitIfPending();
void DS_StepMigratingServer();
void DS_StepTimedShutdown();
void DS_ResetShutdownForTest();
// The marker's folder in place of the install folder (null restores it).
void DS_SetInstallDirForTest(const char* folder);
