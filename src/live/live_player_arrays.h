#pragma once
// Player-data arrays addressed by number or by name, and the small named values packed into
// each stats group's "reserved" byte array. Every failed check is a drop error.
#include <cstdint>

#include "core/structured_data.h"

struct ReservedFieldDef {
  const char* name;
  int32_t index;  // byte index into "reserved"
  int32_t size;   // bytes
};

bool LiveStorage_GetBoolArrayEntry(const StructuredDataBuffer* buffer, const char* array, int32_t index, int32_t kind);
bool LiveStorage_GetBoolArrayEntryByName(const StructuredDataBuffer* buffer, const char* array, const char* entry,
                                         int32_t kind);
void LiveStorage_SetBoolArrayEntry(const StructuredDataBuffer* buffer, const char* array, int32_t index, bool value,
                                   int32_t kind);
void LiveStorage_SetBoolArrayEntryByName(const StructuredDataBuffer* buffer, const char* array, const char* entry,
                                         bool value, int32_t kind);
void LiveStorage_SetIntArrayEntryByName(const StructuredDataBuffer* buffer, const char* array, const char* entry,
                                        int32_t value, int32_t kind);

// The row of that exact name in the group's table, or null (also for a kind without a table).
const ReservedFieldDef* LiveStorage_FindReservedField(const char* name, int32_t kind);
int32_t LiveStorage_GetReservedField(const StructuredDataBuffer* buffer, const char* name, int32_t kind);
// True when a byte changed.
bool LiveStorage_SetReservedField(const StructuredDataBuffer* buffer, const char* name, int32_t value,
                                  StructuredDataChangeMask* mask, int32_t kind);
