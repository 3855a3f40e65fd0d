#pragma once
// Squad ratings (leaderboard 5002), the opponent search and download, and the squad report.
#include <cstdint>

// Completions of the squad kinds of the leaderboard task set: result 1 done, 2 failed.
void Squad_OnRatingWriteDone(int32_t controller, int32_t result);
void Squad_OnSearchDone(int32_t controller, int32_t result);
void Squad_OnResultReadDone(int32_t controller, int32_t result);
void Squad_OnOwnRowDone(int32_t controller, int32_t result);
