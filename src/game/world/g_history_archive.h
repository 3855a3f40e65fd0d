#pragma once
// The history state's archive around the game block: the flagged settings, the configstrings
// and name table of the first segment, the glass states, the header checks and the load
// sequence a new host runs at its game start.
#include <cstdint>

#include "core/memfile.h"

constexpr int32_t HISTORY_SEGMENT_CONFIGSTRINGS = 1;
constexpr int32_t HISTORY_SEGMENT_SERVER = 2;
constexpr int32_t HISTORY_SEGMENT_SCRIPT = 3;
constexpr int32_t HISTORY_SEGMENT_END = 4;
constexpr uint32_t HISTORY_DVAR_FLAG = 0x80;
constexpr int32_t HISTORY_CONFIGSTRING_COUNT = 3435;
constexpr int32_t HISTORY_NAME_TABLE_SIZE = 64;

// The settings flagged for the history state; a reader applies only registered ones that carry
// the flag and may be changed, each within its domain. Values are never printed.
void G_WriteHistoryDvars(MemFile* file);
void G_ReadHistoryDvars(MemFile* file);

// The names the server block refers to by 16-bit index (0 none): filled while the first
// segment is written, read back before the second segment is.
void G_ClearHistoryNames();
uint16_t G_HistoryNameIndex(const char* text);
// The text of an index read back, or null for 0 or an index the table does not hold.
const char* G_HistoryNameText(uint16_t index);

void G_WriteHistoryConfigstrings(MemFile* file);
// apply false: the configstrings are read and checked but not set (a server that only takes
// the client slots).
void G_ReadHistoryConfigstrings(MemFile* file, bool apply = true);

void G_WriteGlassState(MemFile* file);
void G_ReadGlassState(MemFile* file);

// The five header checks: each failure is a drop error naming the archive's description.
void G_PreLoadGame(const uint8_t* header);
// First read step at game start: checks the header, restores the flagged settings and the
// configstrings. Returns the old host's level time.
int32_t G_BeginHistoryLoad();
// Whether the scripts the archive was written with are the ones loaded here.
bool G_HistoryScriptsMatch();
// Second read step: releases the level, then reads the server block, the game block, the
// glass states and the script runtime.
void G_LoadHistoryState(const uint8_t* header, bool release);
void G_ReinitAfterHistoryLoad();

// The match data a migrated match carries: the definition names (64 bytes each) and the
// 131,328-byte buffer, owned by the match data builtins.
struct HistoryMatchData {
  char* defName;
  uint8_t* buffer;
  char* clientDefName;
};
HistoryMatchData G_GetHistoryMatchData();
