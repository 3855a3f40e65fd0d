#pragma once
// The lobby swap buffer: the characters (head and body models) of the registered members, taken
// when the server starts a map, for the server's stream-sync code.
#include <cstdint>

struct LobbySwapEntry {
  uint16_t modelIndex;
  uint8_t axisTeam;
  uint8_t pad;
};

struct LobbySwapList {
  int32_t count;
  LobbySwapEntry entries[18];
};
static_assert(sizeof(LobbySwapList) == 76, "lobby swap list");

constexpr int32_t LOBBY_SWAP_LIST_COUNT = 2;  // the head list, then the body list

void Com_ResetLobbySwapBuffer();
void Com_FillLobbySwapBuffer();
// Copies listCount (1 or 2) lists from the head list on; zeros when nothing was filled.
void Com_ReadLobbySwapBuffer(void* out, int32_t listCount);

// Where the members come from; tests put their own in place (null restores the host's).
struct LobbySwapSlotSource {
  bool (*isRegistered)(int32_t slot);
  int32_t (*team)(int32_t slot);
  uint16_t (*headModel)(int32_t slot);
  uint16_t (*bodyModel)(int32_t slot);
};
void Com_SetLobbySwapSlotSourceForTest(const LobbySwapSlotSource* source);
