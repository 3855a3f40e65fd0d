#pragma once
// Where the game keeps the live global omnvar values, and its level time.
#include <cstdint>

struct OmnvarEntry;

// The global omnvar values (one entry per global definition), or null before a game runs.
OmnvarEntry* G_GetGlobalOmnvarValues();
int32_t G_GetLevelTime();
