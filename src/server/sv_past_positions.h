#pragma once
// Where clients and agents were at a past server time: a ring of 100 records written once
// per send pass, and the queries of the game against it.
#include <cstdint>

struct PlayerState;
struct ClientState;

constexpr int32_t SV_ARCHIVED_POSITIONS = 100;
constexpr int32_t SV_ARCHIVED_SLOTS = 42;  // 18 client slots, then 24 agent slots

struct ArchivedClientPositions {
  int32_t serverTime;
  uint8_t valid[SV_ARCHIVED_SLOTS];
  float origins[SV_ARCHIVED_SLOTS][3];
  float angles[SV_ARCHIVED_SLOTS][3];
};

void SV_ClearClientPositions();
void SV_ArchiveClientPositions();
// A respawned client's old positions are no longer where it was.
void SV_ClearArchivedClientPositions(int32_t clientNum);
bool SV_IsEntityArchived(int32_t number);
// 1 when any source covers the time; valid[] is cleared by the caller.
int32_t SV_GetClientPositionsAtTime(int32_t time, float (*origins)[3], float (*angles)[3], uint8_t* valid);
// A client's state at a past delay (ms, updated to the delay used); 0 when no source covers
// it. The player state's times are moved to the present. ps, cs and origin may be null.
int32_t SV_GetClientStateAtDelay(int32_t clientNum, int32_t* delay, PlayerState* ps, ClientState* cs, float* origin,
                                 int32_t* viewValue, int32_t* flagsValue);
// What a state shown at another time moves by the time difference: the player state's
// absolute times (the command time first), the five times of each archived HUD element and
// the running counter.
void SV_MovePlayerStateTimes(PlayerState* ps, int32_t delta);
