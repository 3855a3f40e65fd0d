#pragma once
// Small services other subsystems call: info-string printing, the bandwidth a player count
// needs, the player count the processor allows, and a comparator of 16-bit values.
#include <cstdint>

// Prints each key padded to 20 characters followed by its value, one pair per line.
void Info_Print(const char* info);
int32_t Com_GetRequiredBandwidth(int32_t players);
int32_t Com_GetMaxPlayersForCpuSpeed();
int32_t R_CompareUInt16(const void* a, const void* b);
