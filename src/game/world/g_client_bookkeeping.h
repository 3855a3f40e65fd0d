#pragma once
// Per-frame bookkeeping of players and agents: how game frames moved each of them in the last
// 400 ms, the objectives each client may see, the enemies each client reports seeing, and the
// rank comparator and local ping the client order and the score data use.
#include <cstdint>

struct gentity;

void G_RecordPositionHistory();
void G_UpdatePositionHistoryDeltas();
// The movement the frames gave the actor between `time` and now, as a correction for a shot
// fired at `time`.
void G_GetPositionHistoryOffset(const gentity* actor, int32_t time, float* offset, float* yawOffset);
void G_UpdateClientObjectives();
void G_UpdateEnemySighting();
void G_NotifyEnemySightingChange(int32_t clientNum, uint32_t newMask, uint32_t oldMask);
int32_t G_CompareClientRank(int32_t clientA, int32_t clientB);
int32_t G_GetLocalClientPing(int32_t clientNum);
