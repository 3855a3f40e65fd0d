#pragma once
// Filling typed record fields from an info string through a field table.
#include <cstddef>
#include <cstdint>

struct InfoFieldDef {
  const char* name;
  int32_t offset;
  int32_t kind;
  uint32_t hash;  // filled in by the loader
};

enum InfoFieldKind : int32_t {
  IFK_CUSTOM_STRING = 0,
  IFK_STRING_1024 = 1,
  IFK_STRING_64 = 2,
  IFK_STRING_256 = 3,
  IFK_INT = 4,
  IFK_BOOL32 = 5,
  IFK_BOOL8 = 6,
  IFK_FLOAT = 7,
  IFK_MPH_TO_IPS = 8,
  IFK_SECONDS_TO_MS = 9,
  IFK_IGNORED_10 = 10,
  IFK_MODEL = 11,
  IFK_IGNORED_12 = 12,
  IFK_IGNORED_13 = 13,
  IFK_SOUND_ALIAS = 14,
  IFK_TRACER = 15,
};

using InfoFieldCustomParse = bool (*)(uint8_t* record, const char* value, int32_t kind, int32_t offset);
using InfoFieldStringParse = void (*)(void* field, const char* value);

// recordSize is the record's size in bytes: a field that would reach past it is refused (false).
bool Com_SetFieldsFromInfoString(uint8_t* record, size_t recordSize, InfoFieldDef* fields, int32_t fieldCount,
                                 const char* info, int32_t customKindLimit, InfoFieldCustomParse customParse,
                                 InfoFieldStringParse stringParse);
