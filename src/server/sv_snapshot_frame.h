#pragma once
// One entry of a client's ring of sent messages: the player state it carried and the
// message's bookkeeping (size, send time, number, acknowledgement time).
#include <cstdint>

#include "game/shared/player_state.h"

struct ClientSnapshotFrame {
  PlayerState playerState;
  uint8_t snapshotWords[384];
  int32_t messageSize;
  int32_t messageSentTime;
  int32_t messageNum;
  int32_t messageAckTime;
};
static_assert(sizeof(ClientSnapshotFrame) == 13456);
