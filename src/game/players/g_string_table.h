#pragma once
// The builtins' string-table lookup, shared with the menu scripts.
#include <cstdint>

// The cell of the result column in the row whose key column holds the key value; "" when
// absent.
const char* G_StringTableLookup(const char* table, int32_t keyColumn, const char* key, int32_t resultColumn);
