#pragma once
// The "dspre" lobby messages between the lobby host, the members' consoles and this host:
// the framing, the 21 ids, the readers of what the host receives and the writers of what it
// sends, and the handlers of the received ones.
#include <cstdint>

#include "net/net_address.h"

struct NetMsg;

enum LobbyMessageId : int32_t {
  LOBBY_ACQUIRE_SERVER_REQUEST = 0,
  LOBBY_RELEASE_SERVER_REQUEST = 1,
  LOBBY_START_SERVER_GAME_REQUEST = 2,
  LOBBY_HOST_KEEP_ALIVE = 3,
  LOBBY_CLIENT_KEEP_ALIVE = 4,
  LOBBY_MEMBER_INTRO_REQUEST = 5,
  LOBBY_ACQUIRE_SERVER_RESPONSE = 6,
  LOBBY_KEEP_ALIVE_RESPONSE = 7,
  LOBBY_MEMBER_INTRO_RESPONSE = 8,
  LOBBY_SERVER_RELEASED_EVENT = 9,
  LOBBY_MEMBER_INTRO_EVENT = 10,
  LOBBY_MEMBER_CONNECTED_EVENT = 11,
  LOBBY_MEMBER_JOINED_EVENT = 12,
  LOBBY_MEMBER_LEFT_EVENT = 13,
  LOBBY_SERVER_GAME_STARTED_EVENT = 14,
  LOBBY_SERVER_GAME_ENDED_EVENT = 15,
  LOBBY_MIGRATION_STARTED_EVENT = 16,
  LOBBY_MIGRATION_ENDED_EVENT = 17,
  LOBBY_HOST_DISCONNECTED_EVENT = 18,
  LOBBY_FIRST_SNAPSHOT_EVENT = 19,
  LOBBY_DATA_EVENT = 20,
  LOBBY_MESSAGE_COUNT = 21,
};

constexpr int32_t LOBBY_SEND_BUFFER_SIZE = 1152;
constexpr int32_t LOBBY_MEMBER_LEFT_TEXT_SIZE = 33;  // at most 32 bytes and the terminator
constexpr int32_t LOBBY_MAX_RECORDS = 2;              // intro records and first-snapshot slots

// The id's name as the log prints it; "" for an id outside 0..20.
const char* DSMsg_GetName(int32_t id);

// Starts a message in the buffer: "dspre" with its terminator and the 5-bit id.
void DSMsg_Begin(NetMsg* msg, uint8_t* buffer, int32_t size, int32_t id);

// ---- What the host reads (positioned after the id). Each reader checks every field and
// returns false for a message it must not act on; list readers stop at a slot above 17. ----
struct LobbyAcquireRequest {
  int32_t ffotdVersion;
  int32_t checksumSeed;
  int32_t playlistVersion;
  int32_t buildNumber;
  int32_t migrationIndex;
};
bool DSMsg_ReadAcquireRequest(NetMsg* msg, LobbyAcquireRequest* out);

struct LobbyIntroRequest {
  uint32_t challenge;
  int32_t count;
  int32_t slots[LOBBY_MAX_RECORDS];
  uint64_t xuids[LOBBY_MAX_RECORDS];
};
bool DSMsg_ReadIntroRequest(NetMsg* msg, LobbyIntroRequest* out);

struct LobbySlotList {
  int32_t count;
  int32_t slots[LOBBY_MAX_RECORDS];
};
void DSMsg_ReadSlotList(NetMsg* msg, LobbySlotList* out);

struct LobbyMemberLeft {
  int32_t slot;
  int32_t reason;
  char text[LOBBY_MEMBER_LEFT_TEXT_SIZE];
};
// False when the slot is missing or above 17 (the text is read in any case).
bool DSMsg_ReadMemberLeft(NetMsg* msg, LobbyMemberLeft* out);

struct LobbyMigrationEnded {
  int32_t migrationIndex;
  uint32_t challenge;
  int32_t newHostSlot;
};
// False when the message ends early (missing fields read as -1); the slot is not checked.
bool DSMsg_ReadMigrationEnded(NetMsg* msg, LobbyMigrationEnded* out);
int32_t DSMsg_ReadMigrationIndex(NetMsg* msg);

// The member left reason's name; "" for 5..7.
const char* DSMsg_MemberLeftReasonName(int32_t reason);

// ---- Sender checks: each writes its own warning and returns false ----
// The stored lobby host's kind, IPv4 bytes and port.
bool DS_EnsureFromLobbyHost(const NetAddress* from, const char* label);
bool DS_EnsureValidChallenge(const NetAddress* from, uint32_t value, const char* label);
// One of the 18 member addresses, connected or not.
bool DS_EnsureFromAllowedClientAddr(const NetAddress* from, const char* label);

// ---- Entry ----
// False when the token is not "dspre"; else the message is handled (or ignored) and true.
bool DSMsg_HandleMessage(const char* token, const NetAddress* from, NetMsg* msg);

// ---- Writers (the host's send buffer) ----
void DSMsg_SendAcquireResponse(const NetAddress* to, bool refused, uint32_t challenge);
void DSMsg_SendKeepAliveResponse(const NetAddress* to);
void DSMsg_SendIntroResponse(const NetAddress* to);
void DSMsg_SendServerReleased(const NetAddress* to);
void DSMsg_SendIntroEvent(int32_t slot, uint64_t xuid);
void DSMsg_SendSlotEvent(int32_t id, int32_t slot);  // MemberConnected, MemberJoined (registered members)
void DSMsg_SendMemberLeft(int32_t slot);
void DSMsg_SendGameStarted(int32_t onlySlot);  // -1: every registered member
void DSMsg_SendGameEnded();
void DSMsg_SendToGroup(int32_t id, int32_t group);  // a message without fields

// Member groups of DS_SendToMembers.
constexpr int32_t LOBBY_GROUP_HOST_CONSOLE = 1;
constexpr int32_t LOBBY_GROUP_OTHER_CONSOLES = 2;
constexpr int32_t LOBBY_GROUP_ALL = 3;
