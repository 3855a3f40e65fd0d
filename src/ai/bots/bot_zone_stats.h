#pragma once
// Per-zone team counters recounted every frame: members, enemies, known and predicted enemies
// and planned paths, with the zone searches scripts ask for.
#include <cstdint>

struct AIState;

constexpr int32_t BOT_NO_ZONE = 255;

struct BotZoneCondition {
  int32_t kind;        // counter index
  int32_t comparison;  // 0 ">", 1 "<", other: always passes
  int32_t value;
};
constexpr int32_t BOT_ZONE_CONDITION_MAX = 4;

void Bot_UpdateZoneStats();
void Bot_SpreadEnemyPrediction(int32_t zone, int32_t block, int32_t other, int32_t budget, int32_t target);
// The nearest zone over zone links from start (hops < 0: unlimited) whose counters of the block
// meet every condition; BOT_NO_ZONE when none.
int32_t Bot_FindZone(int32_t start, int32_t block, int32_t hops, const BotZoneCondition* conditions, int32_t count);
// The counter byte; 0 for a zone, block or kind out of range.
int32_t Bot_GetZoneCounter(int32_t zone, int32_t block, int32_t kind);
// False when the zone is out of range (nothing stored).
bool Bot_SetZoneValue(int32_t zone, uint16_t value);
