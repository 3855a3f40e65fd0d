#pragma once
// The server's statics, its per-map record and the settings the server parts share.
#include <cstdint>

#include "net/net_address.h"
#include "server/sv_client.h"

struct DvarHandle;

struct Dvar;

constexpr int32_t SV_CHALLENGES = 1024;
constexpr int32_t SV_TEMP_BANS = 16;
constexpr int32_t MAX_CONFIGSTRINGS = 3435;
constexpr int32_t CS_LOWERCASE_FIRST = 1053;
constexpr int32_t MAX_CONFIGSTRING_TEXT = 1015;
constexpr int32_t CS_SERVERINFO = 0;
constexpr int32_t CS_SYSTEMINFO = 1;
constexpr int32_t CS_SERVERID = 3;
constexpr int32_t CS_SESSION_ID = 9;
constexpr int32_t CS_DVAR_KEYS = 11;
constexpr int32_t CS_DVAR_RUN = 128;
constexpr int32_t CS_PLAYERINFO = 267;
constexpr int32_t SV_PROTOCOL_BUILD = 15215;
constexpr int32_t SV_SCRATCH_MESSAGE_SIZE = 131072;

enum ServerRunState : int32_t {
  SS_DEAD = 0,
  SS_LOADING = 1,
  SS_GAME = 2,
};

struct ChallengeEntry {
  NetAddress address;
  int32_t challenge;
  int32_t time;
  int32_t connected;
  char guid[SV_GUID_SIZE];
};

struct TempBan {
  char guid[SV_GUID_SIZE];
  int32_t banTime;  // svs.time of the ban
};

struct ServerStatic {
  int32_t time;
  int32_t clientCount;
  ServerClient clients[SV_MAX_CLIENTS];
  ChallengeEntry challenges[SV_CHALLENGES];
  TempBan tempBans[SV_TEMP_BANS];
  int32_t snapshotFrameCount;  // 16 online, else 8
  int32_t entityRingSize;
  int32_t clientRingSize;
  int32_t agentRingSize;
  int32_t scriptableRingSize;
  int32_t numSnapshotEntities;
  int32_t numSnapshotClients;
  int32_t numSnapshotAgents;
  uint32_t dataChecksum;
  int32_t checksumFeed;
  int32_t snapshotFlagBase;
  int32_t agentLimit;
};

struct ServerLocal {
  int32_t runState;
  int32_t restartTime;
  uint32_t configstrings[MAX_CONFIGSTRINGS];  // script string ids
  uint32_t emptyMarker;
  uint32_t mapChecksum;
  int32_t fastRestart;
};

extern ServerStatic svs;
extern ServerLocal sv;
// Bytes sent to each online-peer client during the current read interval.
extern int32_t svs_sentBytes[SV_MAX_CLIENTS];

// The server id byte: map spawns in the high nibble, fast restarts in the low one.
uint8_t SV_GetServerIdByte();
void SV_SetServerIdByte(uint8_t id);
// The next spawn's id: high nibble + 1, 15 wrapping to 1.
uint8_t SV_NextSpawnServerId(uint8_t id);

bool SV_IsRunning();
bool SV_IsGameActive();
bool SV_IsMigrating();
int32_t SV_ProtocolVersion();
uint32_t SV_PlatformSignature();

int32_t SV_DvarInt(const char* name);
bool SV_DvarBool(const char* name);
// The same reads through a handle, for the settings read per packet or per client and frame.
int32_t SV_DvarInt(DvarHandle* handle);
bool SV_DvarBool(DvarHandle* handle);
const char* SV_DvarString(const char* name);
float SV_DvarFloat(const char* name);

// A draw from the system's random source.
int32_t SV_RandomChallenge();
// A map name the server accepts: [a-z0-9_], 1..63 characters, and its zone exists.
bool SV_IsValidMapName(const char* name);
// Whether the zone of a map exists, the name taken as the map command takes it (a path, an
// extension and capitals are cleaned off).
bool SV_MapExists(const char* name);
// The same for a name used as it is: false unless it is already a plain map name.
bool SV_MapZoneExists(const char* name);

// Frame timing (thread and frame).
void SV_ResetFrameCounters();
void SV_RaiseLoopbackDeadline(int32_t time);
int32_t SV_GetTargetTime();
bool SV_FramesEnabled();
bool SV_IsInFrameWork();
void SV_UpdateClientPings();
bool SV_ShouldPauseFrames();
void SV_AdvanceTargetTime(int32_t msec);
void SV_RunServerFrame();
// The AI's frame steps (perception, bot and agent thinks, the agents' AI frames); on unless a
// harness measures a match without them, where bots and agents then stand still.
void SV_SetAIFramesOn(bool on);
bool SV_AIFramesOn();
void SV_PostGameFrame();
void SV_RecordFrameTime(float ms);
// Writes the frame statistics into the match data record and uploads it.
void SV_UploadMatchPerformance();
void SV_ClearFramesEnabled();
// Tests: the target time, no residual, frames enabled or not.
void SV_SetFrameTimingForTest(bool on, int32_t targetTime);

// Configstrings and userinfo.
void SV_SetConfigstring(int32_t index, const char* text);
void SV_GetConfigstring(int32_t index, char* buffer, int32_t size);
uint32_t SV_GetConfigstringId(int32_t index);
void SV_WriteConfigstrings(NetMsg* msg);
void SV_ClearConfigstrings();
void SV_InitConfigstrings();
void SV_SetInitialConfigstrings();
void SV_GetUserinfo(int32_t clientNum, char* buffer, int32_t size);
void SV_SetUserinfo(int32_t clientNum, const char* text);

// Start-up, spawn and shutdown.
void SV_SpawnMap(const char* mapName, bool keepResources, bool keepClients, int32_t restartKind);
// The spawn's net names: the level's net constant strings, then the string omnvars resolved
// against its UI strings.
void SV_LoadLevelNetNames();
bool SV_CheckCounterWrap();
// On the server thread after each frame's snapshots: finds a snapshot counter about to wrap,
// for the main thread's next check; the spawn's counter reset clears the finding.
void SV_NoteCounterWrap();
void SV_ClearCounterWrap();
// svs.time as another thread than the server thread reads it while frames run.
int32_t SV_ServerTimeForMainThread();
void SV_RestartMapWithReason(const char* reason, const char* detail);
void SV_RequestMatchEnd();
void SV_ReportMatchEnd();
void SV_RegisterMaxClients(int32_t minimum);
void SV_InitClientArray();
void SV_ResizeClientArray();
void SV_SendFinalMessage(const char* reason);
void SV_ShutdownGameModule();
void SV_StartGameModule(bool keepClients);
// The server end request shared with the host.
void SV_SetEndRequest(const char* reason);
bool SV_IsEndRequestPending();
// Drops a request the main-thread frame has not carried out (tests without that frame).
void SV_ClearEndRequest();

// Connectionless commands.
void SV_HandleOutOfBandCommand(const NetAddress* from, NetMsg* msg);
void SV_HandleGetChallenge(const NetAddress* from);
void SV_DirectConnect(const NetAddress* from);
// A client that a host migration restored into a reserved slot comes back on its own slot.
void SV_ReconnectMigratedClient(ServerClient* client, const NetAddress* from, int32_t challenge, const char* guid,
                                const char* userinfo, bool onlineStats);
// A bot slot the history state restored comes back on its slot with a bot address, as a
// reconnecting member would, and takes its host slot again.
void SV_ReadmitRestoredBot(ServerClient* client, const NetAddress* address, const char* userinfo);
// The delta and playback bookkeeping of a slot starts again (no base, nothing sent).
void SV_ClearDeltaState(ServerClient* client);
void SV_SendConnectResponseToClient(ServerClient* client, const NetAddress* to, bool reconnecting);
void SV_WriteGameStateHeader(ServerClient* client, NetMsg* msg);
uint32_t SV_InitialHearMask(int32_t clientNum);
// Whether the slot's client is live and was heard from in the last few seconds over an online
// peer other than the sender's: its slot is not the sender's to take (server thread).
bool SV_IsSlotHeldByAnotherPeer(int32_t clientNum, const NetAddress* from);
// For other threads (the host's introductions), from what the server thread last published:
// the online peer handle of the slot's client (-1: none) and whether it was heard from in the
// last few seconds.
int32_t SV_GetSlotHolder(int32_t clientNum, bool* live);
// The slot's client was released (it left, was dropped, or its map ended): it plays the slot
// no more.
void SV_ReleaseSlotHolder(int32_t clientNum);
void SV_SetSlotHolderForTest(int32_t clientNum, int32_t handleIndex, int32_t heardMs);
// Bans (kept by the server's console commands).
bool SV_IsGuidPermanentlyBanned(const char* guid);
bool SV_IsGuidTemporarilyBanned(const char* guid);

// Time-outs and session membership.
void SV_CheckClientDeadlines();
// Any thread: the request is handed to the server thread's next time-out check.
void SV_SetPendingRemoval(int32_t clientNum, int32_t reason);
void SV_ClearRemovalRequests();
void SV_RemoveClientFromSession(int32_t clientNum, const char* reason, bool closeConnection);
void SV_UpdateClientSessionInfo(ServerClient* client);
void SV_RefreshPlayerInfos();
void SV_SetPlayerInfoConfigstring(int32_t clientNum, const char* xuid, const char* address, const char* natType,
                                  const char* zero, const char* keyId, int32_t localId, int32_t guest);
void SV_UpdateSharedAddressFlags(const NetAddress* address);
// Lobby teams for the game.
bool SV_ClientTeamFromLobby(int32_t clientNum);
int32_t SV_GetClientLobbyTeam(int32_t clientNum);
int32_t SV_GetSlotLobbyTeam(int32_t clientNum);
void SV_AddTeamRoundWin(int32_t team);
