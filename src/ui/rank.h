#pragma once
// Rank table queries.
#include <cstdint>

// The upper experience bound of the highest rank in "mp/rankTable.csv".
int32_t Rank_GetMaxRankXP();
