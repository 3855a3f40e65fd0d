#pragma once
// Header records of scripts, tables and other game data. Only the size and the name's place are
// fixed so far; the remaining bytes are filled in with the record layouts.
#include <cstddef>
#include <cstdint>

// rawfile header.
struct RawFile {
  const char* name;
  uint8_t layoutPending[16];
};
static_assert(sizeof(RawFile) == 24, "rawfile header size");
static_assert(offsetof(RawFile, name) == 0, "rawfile name place");

// scriptfile header.
struct ScriptFile {
  const char* name;
  uint8_t layoutPending[32];
};
static_assert(sizeof(ScriptFile) == 40, "scriptfile header size");
static_assert(offsetof(ScriptFile, name) == 0, "scriptfile name place");

// stringtable header.
struct StringTable {
  const char* name;
  uint8_t layoutPending[16];
};
static_assert(sizeof(StringTable) == 24, "stringtable header size");
static_assert(offsetof(StringTable, name) == 0, "stringtable name place");

// leaderboarddef header.
struct LeaderboardDef {
  const char* name;
  uint8_t layoutPending[32];
};
static_assert(sizeof(LeaderboardDef) == 40, "leaderboarddef header size");
static_assert(offsetof(LeaderboardDef, name) == 0, "leaderboarddef name place");

// structureddatadef header.
struct StructuredDataDefSet {
  const char* name;
  uint8_t layoutPending[16];
};
static_assert(sizeof(StructuredDataDefSet) == 24, "structureddatadef header size");
static_assert(offsetof(StructuredDataDefSet, name) == 0, "structureddatadef name place");

// netconststrings header.
struct NetConstStrings {
  const char* name;
  uint8_t layoutPending[24];
};
static_assert(sizeof(NetConstStrings) == 32, "netconststrings header size");
static_assert(offsetof(NetConstStrings, name) == 0, "netconststrings name place");

// scriptable header.
struct ScriptableDef {
  const char* name;
  uint8_t layoutPending[56];
};
static_assert(sizeof(ScriptableDef) == 64, "scriptable header size");
static_assert(offsetof(ScriptableDef, name) == 0, "scriptable name place");
