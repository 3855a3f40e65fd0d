#pragma once
// Console variables: the record, its types and flags, and the registry.
#include <cstdint>

enum DvarType : uint8_t {
  DVAR_TYPE_BOOL = 0,
  DVAR_TYPE_FLOAT = 1,
  DVAR_TYPE_FLOAT_2 = 2,
  DVAR_TYPE_FLOAT_3 = 3,
  DVAR_TYPE_FLOAT_4 = 4,
  DVAR_TYPE_INT = 5,
  DVAR_TYPE_ENUM = 6,
  DVAR_TYPE_STRING = 7,
  DVAR_TYPE_COLOR = 8,
  DVAR_TYPE_FLOAT_3_COLOR = 9,
  DVAR_TYPE_COUNT = 10,
};

enum DvarFlags : uint32_t {
  DVAR_ARCHIVE = 0x1,
  DVAR_LATCH = 0x2,
  DVAR_CHEAT = 0x4,
  DVAR_CODEINFO = 0x8,
  DVAR_SCRIPTINFO = 0x10,
  DVAR_FLAG_20 = 0x20,
  DVAR_FLAG_40 = 0x40,
  DVAR_SAVED = 0x80,
  DVAR_EXTERNAL = 0x100,
  DVAR_THREAD_200 = 0x200,
  DVAR_SERVERINFO = 0x400,
  DVAR_WRITEPROTECTED = 0x800,
  DVAR_THREAD_1000 = 0x1000,
  DVAR_READONLY = 0x2000,
  DVAR_FLAG_4000 = 0x4000,
  DVAR_CONFIG = 0x10000,
};

enum DvarSetSource : int32_t {
  DVAR_SOURCE_INTERNAL = 0,
  DVAR_SOURCE_EXTERNAL = 1,
  DVAR_SOURCE_SCRIPT = 2,
  DVAR_SOURCE_UISCRIPT = 3,
  DVAR_SOURCE_SERVERCMD = 4,
};

union DvarValue {
  bool enabled;
  int32_t integer;
  uint32_t unsignedInt;
  float value;
  float vector[4];
  const char* string;
  uint8_t color[4];
};
static_assert(sizeof(DvarValue) == 16, "dvar value layout");

union DvarLimits {
  struct {
    int32_t stringCount;
    const char* const* strings;
  } enumeration;
  struct {
    int32_t min;
    int32_t max;
  } integer;
  struct {
    float min;
    float max;
  } value;
  struct {
    float min;
    float max;
  } vector;
};
static_assert(sizeof(DvarLimits) == 16, "dvar limits layout");

struct Dvar;
using DvarValueCheck = bool (*)(const Dvar* dvar, DvarValue value);

struct Dvar {
  const char* name;
  uint32_t flags;
  uint8_t type;
  uint8_t modified;
  DvarValue current;
  DvarValue latched;
  DvarValue reset;
  DvarLimits domain;
  DvarValueCheck valueCheck;
  Dvar* hashNext;
};

constexpr int32_t DVAR_MAX_COUNT = 4224;
constexpr int32_t DVAR_HASH_SIZE = 1024;

const Dvar* Dvar_Find(const char* name);
const Dvar* Dvar_FindByName(const char* name);
