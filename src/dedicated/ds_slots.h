#pragma once
// The host's player-slot registry: the 18 players of the current game as the lobby host
// announced them, the game's settings, the team round wins and the pending DataEvent.
#include <cstdint>

#include "net/net_address.h"

struct NetMsg;

constexpr int32_t DS_MAX_PLAYER_SLOTS = 18;
constexpr int32_t DS_MAP_NAME_SIZE = 1024;

enum DSPlayerSlotState : int32_t {
  DSPlayerSlotState_Unregistered = 0,
  DSPlayerSlotState_Registered = 1,
  DSPlayerSlotState_Disconnected = 2,
  DSPlayerSlotState_Connected = 3,
  DSPlayerSlotState_Ingame = 4,
};

struct DSPlayerSlot {
  volatile int32_t state;
  int32_t previousState;
  uint64_t xuid;
  uint8_t privateSessionId[8];
  int32_t privateSlot;  // 0 or 1 from the member record; 2 for a bot the server registered
  int32_t team;         // 0 none, 1 axis, 2 allies
  int32_t natType;
  uint8_t firstSnapshot;
  volatile int32_t score;
  volatile int32_t deaths;
  int32_t customisation[3];  // 13-bit body, 7-bit head, 4-bit third part
};

struct DSPlayerRegistry {
  int32_t playlistNumber;
  int32_t playlistEntry;
  char mapName[DS_MAP_NAME_SIZE];
  int32_t hostClientNum;
  int32_t registeredCount;
  DSPlayerSlot slots[DS_MAX_PLAYER_SLOTS];
  int32_t teamRoundWins[4];
  uint8_t lobbyTeams;
};

struct DSDataEvent {
  uint8_t pending;
  uint8_t changed;
  uint8_t flags[2];
};

const DSPlayerRegistry* DSGame_GetRegistry();

// Reading the lobby's data.
void DSGame_ResetRegistry();
void DSGame_ReadGameBlock(NetMsg* msg);
int32_t DSGame_LoadPlayerData(NetMsg* msg);
void DSGame_RegisterSlot(int32_t slot, int32_t team, uint64_t xuid, int32_t privateSlot, int32_t natType,
                         const uint8_t* privateSessionId, const int32_t* customisation);
void DSGame_JoinSession(int32_t slot, const NetAddress* memberAddress);

// State changes made by the server.
void DSGame_PlayerConnected(int32_t slot);
void DSGame_PlayerJoined(int32_t slot);
void DSGame_PlayerDisconnected(int32_t slot);
void DSGame_MarkFirstSnapshot(int32_t slot);
void DSGame_ClearSlot(int32_t slot);
void DSGame_AcknowledgeSlotState(int32_t slot);
void DSGame_SetSlotResults(int32_t slot, int32_t score, int32_t deaths);
void DSGame_SetHostClientNum(int32_t slot);
void DSGame_SetLobbyTeams(bool on);
void DSGame_AddTeamRoundWins(int32_t team, int32_t n);

// Queries.
const DSPlayerSlot* DSGame_GetSlot(int32_t slot);
int32_t DSGame_GetSlotState(int32_t slot);
const char* DSGame_GetSlotStateName(int32_t slot);
bool DSGame_IsSlotRegistered(int32_t slot);
bool DSGame_IsSlotConnected(int32_t slot);
bool DSGame_IsSlotDisconnected(int32_t slot);
bool DSGame_IsSlotIngame(int32_t slot);
bool DSGame_SlotStateChanged(int32_t slot);
uint64_t DSGame_GetSlotXuid(int32_t slot);
const uint8_t* DSGame_GetSlotXnkid(int32_t slot);
// The slot's member address as a 37-byte platform address; false when it has none.
bool DSGame_GetSlotXnaddr(int32_t slot, uint8_t* out, int32_t size);
bool DSGame_IsSlotPrivate(int32_t slot);
int32_t DSGame_GetSlotTeam(int32_t slot);
int32_t DSGame_GetSlotScore(int32_t slot);
int32_t DSGame_GetSlotDeaths(int32_t slot);
bool DSGame_HasFirstSnapshot(int32_t slot);
bool DSGame_AnySlotConnected();
bool DSGame_AnySlotIngame();
bool DSGame_AnySlotRegisteredOrConnected();
int32_t DSGame_GetHostClientNum();
int32_t DSGame_GetTeamRoundWins(int32_t team);
void DSGame_WriteResults(NetMsg* msg);
// Whether the client takes its team from the lobby: never a test client; else while the
// playlist entry keeps the lobby's teams, the match is not private and the server runs.
bool DSGame_UsesLobbyTeam(int32_t clientNum);
// The first server client in a state above 2 at the address, or -1.
int32_t DSGame_FindClientByAddress(const NetAddress* address);
void DSGame_RequestMemberRemoval(int32_t slot, int32_t reason);
// The character customisation of the slot's member.
uint16_t DSGame_GetSlotHeadModel(int32_t slot);
uint16_t DSGame_GetSlotBodyModel(int32_t slot);

// The pending DataEvent.
void DSGame_LockDataEvent();
void DSGame_UnlockDataEvent();
// Builtins 570 (flag 0) and 571 (flag 1).
void DSGame_SetDataEventFlag(int32_t flag, int32_t value);
DSDataEvent DSGame_GetDataEvent();
void DS_FlushDataEvent();
void DS_SendDataEvent();
void DS_ClearDataEvent();
void DS_RearmDataEventAfterMigration();
