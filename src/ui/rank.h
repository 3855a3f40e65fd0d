#pragma once
// Rank table queries.
#include <cstdint>

// The upper experience bound of the highest rank in "mp/rankTable.csv".
int32_t Rank_GetMaxRankXP();
// The rank whose experience band holds xp (a binary search over the rows after "maxrank").
int32_t Rank_GetRankForXP(int32_t xp);
// The same over another table of that layout (the co-operative mode's "mp/alien/rankTable.csv").
int32_t Rank_GetRankForXPInTable(const char* tableName, int32_t xp);
