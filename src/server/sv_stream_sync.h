#pragma once
// Streamed-asset sync: which character parts each client has been told to load and has
// loaded, the wait bits that hold a connecting client back until its peers loaded its head
// and body, and the saved state that a host migration carries.
#include <cstdint>

#include "core/memfile.h"

struct NetMsg;
struct ServerClient;

constexpr int32_t SS_KINDS = 3;
constexpr int32_t SS_LIST_ENTRIES = 18;
constexpr int32_t SS_SYNC_TIMEOUT = 30000;
constexpr int32_t SS_UPDATE_SIZE = 1020;

enum StreamSyncPartState : int32_t {
  SS_PART_LISTED = 0,
  SS_PART_SENT = 1,
  SS_PART_LOADED = 2,
};

struct StreamSyncPart {
  uint16_t id;
  uint8_t alternate;  // kind 2 only
  uint8_t pad0;
  uint8_t isNew;
  uint8_t pad1[3];
  int32_t state;
};
static_assert(sizeof(StreamSyncPart) == 12);

struct StreamSyncPartList {
  int32_t count;
  StreamSyncPart entries[SS_LIST_ENTRIES];
};
static_assert(sizeof(StreamSyncPartList) == 220);

struct StreamSyncRosterEntry {
  int32_t parts[3];  // head, body, arms
};

struct StreamSyncClient {
  StreamSyncPartList lists[SS_KINDS];
  int32_t overflow[SS_KINDS];
  int32_t added[SS_KINDS];
  int32_t active;
};
static_assert(sizeof(StreamSyncClient) == 688);

constexpr int32_t SS_SAVED_TABLES_SIZE = 672;
constexpr int32_t SS_SAVED_CLIENT_SIZE = 688;
constexpr int32_t SS_SAVED_SIZE = 1 + SS_SAVED_TABLES_SIZE + 18 * SS_SAVED_CLIENT_SIZE;

// What the sync reads of the game; tests put their own in place (null restores the game's).
struct StreamSyncGame {
  bool (*tablesLoaded)();
  void (*clientParts)(int32_t clientNum, int32_t parts[3]);  // head, body, arms
  int32_t (*clientTeam)(int32_t clientNum);
  int32_t (*archiveTime)(int32_t clientNum);
  void (*randomSelection)(int32_t parts[3], uint32_t seed);
};
void SV_StreamSync_SetGame(const StreamSyncGame* game);

bool SV_StreamSync_InUse();
void SV_StreamSync_ClientConnect(ServerClient* client, bool reconnecting);
void SV_StreamSync_InitSyncInfo(ServerClient* client);
void SV_StreamSync_ClientSyncDone(ServerClient* client, bool reconnecting);
void SV_StreamSync_ClientChangedTeam(ServerClient* client, int32_t oldTeam);
void SV_StreamSync_SetViewedClients(ServerClient* client, const int32_t* clientNums, int32_t count);
bool SV_StreamSync_IsPartLoaded(const ServerClient* a, const ServerClient* b);
bool SV_StreamSync_IsClientReady(const ServerClient* client);
void SV_StreamSync_ReleaseClient(ServerClient* client);
void SV_StreamSync_Frame();
void SV_StreamSync_MapStart(bool clearAll, bool keep);
void SV_StreamSync_ClearActive();
void SV_StreamSync_WriteConnectInfo(ServerClient* client, NetMsg* msg);
bool SV_StreamSync_WriteWaitBits(ServerClient* client, NetMsg* msg);
int32_t SV_StreamSync_ReadLong(ServerClient* client, NetMsg* msg);
// The in-band command "syncComplete" with its arguments in the current argument level.
void SV_StreamSync_SyncComplete(ServerClient* client, int32_t argc, const char* const* argv);
StreamSyncRosterEntry SV_StreamSync_NextBotParts();
// Rebuilds the bot roster (count 18) from the game's random selections.
void SV_BotUserCmdRoom();
void SV_StreamSync_SaveState(MemFile* file);
// False (and nothing changed) when the state read does not hold together.
bool SV_StreamSync_LoadState(MemFile* file);
bool SV_StreamSync_DefaultPartName(int32_t kind, char* buffer, int32_t length);
// The tables and client records as the process starts with them.
void SV_StreamSync_ResetForTest();

// The two words kept in the client slot.
uint32_t SV_StreamSync_WaitBits(const ServerClient* client);
int32_t SV_StreamSync_Deadline(const ServerClient* client);
const StreamSyncClient* SV_StreamSync_Client(int32_t clientNum);
const StreamSyncPartList* SV_StreamSync_UsedParts(int32_t kind);
