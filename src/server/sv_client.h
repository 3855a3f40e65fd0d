#pragma once
// The client slots of the server: the record of one slot, its states, and the services
// that other parts of the server and the host use on them.
#include <cstdint>

#include "game/shared/user_cmd.h"
#include "net/netchan.h"
#include "server/sv_snapshot_frame.h"

struct NetMsg;

constexpr int32_t SV_MAX_CLIENTS = 18;
constexpr int32_t SV_RELIABLE_COMMANDS = 128;
constexpr int32_t SV_RELIABLE_COMMAND_SIZE = 1024;
constexpr int32_t SV_QUEUED_USER_CMDS = 8;
constexpr int32_t SV_FRAGMENT_BUFFER_SIZE = 131072;
constexpr int32_t SV_CHANNEL_BUFFER_SIZE = 2048;
constexpr int32_t SV_USERINFO_SIZE = 1024;
constexpr int32_t SV_NAME_SIZE = 32;
constexpr int32_t SV_GUID_SIZE = 21;
constexpr int32_t SV_SNAPSHOT_FRAMES = 16;

enum ClientSlotState : int32_t {
  CS_FREE = 0,
  CS_ZOMBIE = 1,
  CS_RESERVED = 2,
  CS_CONNECTED = 3,
  CS_CLIENTLOADING = 4,
  CS_ACTIVE = 5,
};

enum ClientBotKind : int32_t {
  CLIENT_HUMAN = 0,
  CLIENT_TEST = 1,
  CLIENT_BOT = 2,
};

struct ServerReliableCommand {
  int32_t time;
  int32_t important;
  char text[SV_RELIABLE_COMMAND_SIZE];
};
static_assert(sizeof(ServerReliableCommand) == 1032);

struct ServerClient {
  int32_t state;
  int32_t snapshotInGame;
  int32_t deltaBaseMessage;
  int32_t delayedByRate;
  int32_t baselineAcked;
  int32_t hugeSnapshotSent;
  NetChannel channel;
  uint8_t channelReserved[1592 - sizeof(NetChannel)];
  float archivedOrigin[3];
  int32_t archivedTime;
  int32_t restoreMarker;
  int32_t archivedExtraValue;
  int32_t archivedExtraEntity;
  float archivedExtraOrigin[3];
  int32_t archivedExtraTime;
  int32_t ackedMessages[32];
  int32_t ackedMessageCount;
  int32_t sentMessages[32];
  int32_t sentInPlayback[32];
  int32_t sentCount;
  uint8_t forcedDelta;
  int32_t forcedDeltaMessage;
  int32_t forcedDeltaLimit;
  int32_t wasInPlayback;
  const char* dropReason;
  char userinfo[SV_USERINFO_SIZE];
  int32_t serverCmdSeq;
  int32_t serverCmdAcked;
  int32_t serverCmdSent;
  int32_t messageAcked;
  int32_t gameStateMessage;
  int32_t challenge;
  ServerReliableCommand serverCmds[SV_RELIABLE_COMMANDS];
  uint8_t fragmentBuffer[SV_FRAGMENT_BUFFER_SIZE];
  uint8_t channelBuffer[SV_CHANNEL_BUFFER_SIZE];
  int32_t cmdTimeAllowance;
  int32_t cmdRead;
  int32_t cmdWrite;
  UserCmd lastCmd;
  UserCmd queuedCmds[SV_QUEUED_USER_CMDS];
  int32_t clientCmdSeq;
  char clientCmdText[SV_RELIABLE_COMMAND_SIZE];
  void* entity;
  char name[SV_NAME_SIZE];
  int32_t lastReceiveTime;
  int32_t connectTime;
  int32_t snapshotDueTime;
  int32_t lateFrames;
  int32_t ping;
  int32_t snapshotBackoff;
  int32_t rate;
  uint8_t streamSyncState[8];
  int32_t pendingRemoval;
  char guid[SV_GUID_SIZE];
  uint16_t scriptObject;
  int32_t sharesAddress;
  int32_t botKind;
  int32_t serverId;
  uint8_t onlineStats;
  uint8_t statsBlock[37888];
  uint8_t statsChangedBits[4736];
  uint8_t statsDirty;
  uint32_t statsReceivedChunks;
  uint8_t extStatsBlock[9240];
  uint32_t extStatsReceivedChunks;
  int32_t wantsMatchData;
  int32_t lastMatchDataTime;
  int32_t pingSamples[SV_SNAPSHOT_FRAMES];
  ClientSnapshotFrame frames[SV_SNAPSHOT_FRAMES];
  // The level's streamed entries: the client's current one, and bits over the entries of its
  // run that the client has ready or is loading.
  uint16_t streamEntryIndex;
  uint32_t streamReadyMask;
  uint32_t streamPendingMask;
};

// Slot services.
ServerClient* SV_GetClient(int32_t clientNum);
int32_t SV_ClientNum(const ServerClient* client);
int32_t SV_GetClientCount();

void SV_ReadClientMessage(ServerClient* client, NetMsg* msg);
void SV_RunClientCommand(ServerClient* client, const char* text, bool previousMap);
void SV_ReadUserCmds(ServerClient* client, NetMsg* msg, bool deltaValid);
void SV_RunQueuedUserCmds();
void SV_ExecuteUserCmd(ServerClient* client, const UserCmd* cmd);
void SV_ClientEnterActive(ServerClient* client, const UserCmd* cmd);

void SV_AddReliableCommand(ServerClient* client, bool important, const char* text);
void SV_AddReliableCommandMsg(ServerClient* client, bool important, const NetMsg* msg);
void SV_BroadcastReliableData(ServerClient* client, bool important, const NetMsg* msg);
void SV_QueueServerCommand(ServerClient* client, bool important, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// As SV_QueueServerCommand, formatted into the caller's buffer.
void SV_QueueServerCommandBuffer(ServerClient* client, char* buffer, int32_t size, bool important,
                                 const char* format, ...) __attribute__((format(printf, 5, 6)));
// Whether the duplicate rules find a queued command that the new one replaces; its index.
int32_t SV_FindDuplicateReliable(const ServerClient* client, const char* text, int32_t length);

void SV_DisconnectClient(ServerClient* client, const char* reason, bool notify);
void SV_SetDropReason(ServerClient* client, const char* reason);
void SV_ReleaseClientSlot(ServerClient* client, const char* reason);
// Marks the slot free; a freed slot is nobody's bot any more.
void SV_FreeClientSlot(ServerClient* client);
void SV_ReleaseAllClients();
void SV_ReleaseClientObject(ServerClient* client);
// At the game module's shutdown: the slots' script objects are kept from the collector, then
// each is given a fresh array.
void SV_MarkClientObjects();
void SV_RenewClientObjects();

ServerClient* SV_FindClientByAddress(const NetAddress* address);
bool SV_ClientsShareAddress(const ServerClient* a, const ServerClient* b);
int32_t SV_CountDistinctHosts();
bool SV_HaveEnoughPlayers();
void SV_UpdateClientRate(ServerClient* client);

// The game state and its message (connect path).
void SV_SendClientGameState(ServerClient* client);
// Sends a built client message (header long first) through the client's channel.
void SV_CompressAndSendMessage(ServerClient* client, NetMsg* msg, bool zlibRequest);
// Writes every reliable command the client has not acknowledged.
void SV_WriteReliableCommands(ServerClient* client, NetMsg* msg);
// The overflow rebuild's block: commands in order while each still leaves room below limit.
void SV_WriteReliableCommandsToFit(ServerClient* client, NetMsg* msg, int32_t limit);
