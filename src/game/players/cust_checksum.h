#pragma once
// The character customisation tables that the data table checksum folds in.
#include <cstdint>

struct StringTable;

// Fills up to four tables in their fixed order; returns how many are loaded.
int32_t Cust_GetChecksumTables(const StringTable* tables[4]);
