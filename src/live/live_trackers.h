#pragma once
// Trackers: per-player counters reported as leaderboard rows (board 6000 + tracker id), merged
// in a table of 96 pending entries and flushed in batches of at most 24 rows every 20 s.
#include <cstdint>

constexpr int32_t LIVE_TRACKER_ENTRIES = 96;
constexpr int32_t LIVE_TRACKER_BATCH = 24;
constexpr int32_t LIVE_TRACKER_FLUSH_MS = 20000;
constexpr int32_t LIVE_TRACKER_BOARD_BASE = 6000;

struct TrackerEntry {
  int16_t trackerId;  // -1 free
  uint64_t owner;     // 0 free
  int32_t value;
  int32_t mode;  // 1 set, 2 add, 3 maximum, -1 free
};

void Live_InitTrackers();
int32_t Live_GetTrackerMode(int32_t trackerId);
bool Live_UpdateTrackerByName(const char* name, uint64_t owner, int32_t value);
bool Live_UpdateTracker(int32_t trackerId, uint64_t owner, int32_t value);
bool Live_SetTrackerEntry(int32_t index, int32_t trackerId, uint64_t owner, int32_t value);
void Live_FlushTrackers(int32_t controller);
const TrackerEntry* Live_GetTrackerEntry(int32_t index);
bool Live_AreTrackersPending();
// Tests: moves the pending batch's start back by ms.
void Live_AgeTrackerBatchForTest(int32_t ms);
