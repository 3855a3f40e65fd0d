#pragma once
// One entry of a client's ring of sent messages: the player state and client table it
// carried, the runs of the shared snapshot rings it used, and the message's bookkeeping.
#include <cstdint>

#include "game/shared/player_state.h"
#include "server/snapshot_summary.h"

// The first entity of a frame whose entity list is the no-delta baseline.
constexpr int32_t SNAPSHOT_NO_DELTA_FIRST = -10000000;
constexpr uint32_t SNAPSHOT_NO_SCRIPTABLE = 0x7FFFFFFF;

struct ClientSnapshotFrame {
  PlayerState playerState;
  SnapshotSummaryRecord clientTable;
  int32_t omnvarIndex;
  int32_t numEntities;
  int32_t numClients;
  int32_t firstEntity;
  int32_t firstClient;
  int32_t messageSentTime;
  int32_t messageNum;
  int32_t messageAckTime;
  int32_t messageSize;
  int32_t serverTime;
  int32_t archiveTime;
  int32_t noDelta;
  int32_t numAgents;
  int32_t firstAgent;
  int32_t hasScriptables;
  uint32_t scriptableIndex;
};
static_assert(sizeof(ClientSnapshotFrame) == 13456);
