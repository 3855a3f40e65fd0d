#pragma once
// Key/value pairs kept in a run of configstrings (the networked configuration keys).
#include <cstdint>

void SV_SetConfigValueForKey(int32_t firstConfigstring, int32_t configstringCount, const char* key,
                             const char* value);
