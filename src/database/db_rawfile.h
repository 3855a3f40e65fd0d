#pragma once
// Raw files of the loaded zones.
#include <cstdint>

// Copies the raw file of that name (inflated) into buffer and returns it, or null when no
// loaded zone has it.
char* DB_CopyRawFileByName(const char* name, char* buffer, int32_t bufferSize);
