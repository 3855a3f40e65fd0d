// The lobby swap buffer.
#include "core/lobby_swap.h"

#include <cstring>

#include "core/print.h"
#include "dedicated/ds_slots.h"
#include "game/players/cust_team.h"

namespace {
// valid is set by a fill that finds a registered slot and cleared by Com_ResetLobbySwapBuffer.
struct LobbySwapBuffer {
  bool valid;
  LobbySwapList lists[LOBBY_SWAP_LIST_COUNT];
};
LobbySwapBuffer s_lobbySwap;

const LobbySwapSlotSource s_hostSource = {DSGame_IsSlotRegistered, DSGame_GetSlotTeam, DSGame_GetSlotHeadModel,
                                          DSGame_GetSlotBodyModel};
const LobbySwapSlotSource* s_source = &s_hostSource;

// The list must have room left, since count is used directly as the index to write.
void Append(LobbySwapList* list, uint16_t model, bool axis) {
  LobbySwapEntry& e = list->entries[list->count++];
  e.modelIndex = model;
  e.axisTeam = axis ? 1 : 0;
  e.pad = 0;
}
}  // namespace

void Com_SetLobbySwapSlotSourceForTest(const LobbySwapSlotSource* source) {
  s_source = source ? source : &s_hostSource;
}

void Com_ResetLobbySwapBuffer() { std::memset(&s_lobbySwap, 0, sizeof(s_lobbySwap)); }

// Each registered slot adds one entry to both lists, so equal indexes mean the same player. Empty
// slots are skipped: if only slots 0 and 3 are registered, they become entries 0 and 1.
void Com_FillLobbySwapBuffer() {
  LobbySwapList* heads = &s_lobbySwap.lists[0];
  LobbySwapList* bodies = &s_lobbySwap.lists[1];
  // Only the counts are reset, so entries past the new count keep old data.
  heads->count = 0;
  bodies->count = 0;
  for (int32_t slot = 0; slot < DS_MAX_PLAYER_SLOTS; ++slot) {
    if (!s_source->isRegistered(slot)) continue;
    bool axis = Cust_IsAxisTeam(s_source->team(slot));
    Append(heads, s_source->headModel(slot), axis);
    Append(bodies, s_source->bodyModel(slot), axis);
  }
  if (heads->count > 0) s_lobbySwap.valid = true;
}

// out must hold listCount lists after clamping. Heads come first, so a count of 1 copies no
// bodies.
void Com_ReadLobbySwapBuffer(void* out, int32_t listCount) {
  // Never more than the two lists there are.
  if (listCount < 0) listCount = 0;
  if (listCount > LOBBY_SWAP_LIST_COUNT) listCount = LOBBY_SWAP_LIST_COUNT;
  size_t size = sizeof(LobbySwapList) * static_cast<size_t>(listCount);
  if (!s_lobbySwap.valid) {
    // Without a valid fill the reader gets zero counts instead of untouched memory.
    std::memset(out, 0, size);
    return;
  }
  Com_PrintToChannel(CON_CHANNEL_SYSTEM,
                     "Com StreamSync: Reading member information from lobby swap buffer. (Buffer %i, Body %i, Head %i)\n",
                     0, s_lobbySwap.lists[1].count, s_lobbySwap.lists[0].count);
  std::memcpy(out, s_lobbySwap.lists, size);
}
