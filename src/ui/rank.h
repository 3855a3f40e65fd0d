#pragma once
// Rank table queries.
#include <cstdint>

struct Material;

// The upper experience bound of the highest rank in "mp/rankTable.csv".
int32_t Rank_GetMaxRankXP();
// The rank whose experience band holds xp (a binary search over the rows after "maxrank").
int32_t Rank_GetRankForXP(int32_t xp);
int32_t Rank_GetAlienRankForXP(int32_t xp);
int32_t Rank_GetSpRankForXP(int32_t xp);
// The same over another table of that layout.
int32_t Rank_GetRankForXPInTable(const char* tableName, int32_t xp);
// A cell of the rank's row ("" when absent).
const char* Rank_GetRankCell(int32_t rank, int32_t column);
const char* Rank_GetAlienRankCell(int32_t rank, int32_t column);
// The rank's icon for the prestige: true with a null material when it names none.
bool Rank_GetRankIcon(int32_t rank, int32_t prestige, Material** material);
bool Rank_GetAlienRankIcon(int32_t rank, int32_t prestige, Material** material);
