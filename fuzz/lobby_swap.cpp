// The lobby swap buffer filled from members as the lobby reports them (registration, team
// and models of each slot from the input) and read back for any list count.
#include <cstdint>
#include <cstring>

#include "core/lobby_swap.h"
#include "core/threads.h"

namespace {
const uint8_t* s_data;
size_t s_size;
uint8_t At(size_t i) { return i < s_size ? s_data[i] : 0; }
bool Registered(int32_t slot) { return At(1 + 6 * static_cast<size_t>(slot)) & 1; }
int32_t Team(int32_t slot) { return static_cast<int8_t>(At(2 + 6 * static_cast<size_t>(slot))); }
uint16_t Model(size_t at) { return static_cast<uint16_t>(At(at) | At(at + 1) << 8); }
uint16_t Head(int32_t slot) { return Model(3 + 6 * static_cast<size_t>(slot)); }
uint16_t Body(int32_t slot) { return Model(5 + 6 * static_cast<size_t>(slot)); }
const LobbySwapSlotSource kSource = {Registered, Team, Head, Body};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    Sys_InitMainThread();
    Com_SetLobbySwapSlotSourceForTest(&kSource);
    return true;
  }();
  (void)ready;
  s_data = data;
  s_size = size;
  Com_ResetLobbySwapBuffer();
  if (size && (data[0] & 0x80)) Com_FillLobbySwapBuffer();
  uint8_t out[LOBBY_SWAP_LIST_COUNT * sizeof(LobbySwapList) + 16];
  std::memset(out, 0xEE, sizeof(out));
  int32_t lists = size ? static_cast<int8_t>(data[0] << 1) >> 1 : 0;  // -64 .. 63
  Com_ReadLobbySwapBuffer(out, lists);
  for (size_t i = LOBBY_SWAP_LIST_COUNT * sizeof(LobbySwapList); i < sizeof(out); ++i) {
    if (out[i] != 0xEE) __builtin_trap();  // never more than the two lists
  }
  const auto* heads = reinterpret_cast<const LobbySwapList*>(out);
  if (lists >= 1 && (heads->count < 0 || heads->count > 18)) __builtin_trap();
  return 0;
}
