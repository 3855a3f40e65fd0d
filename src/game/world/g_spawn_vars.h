#pragma once
// The spawn-variable store: the key and value pairs of one block of the level's entity list.
// Keys are canonical name ids; the values share one text buffer.
#include <cstdint>

#include "script/scr_string.h"

constexpr int32_t MAX_SPAWN_VARS = 64;
constexpr int32_t MAX_SPAWN_VAR_CHARS = 2048;

struct SpawnVar {
  uint32_t key;
  const char* value;
};

struct SpawnVarStore {
  uint8_t valid;  // 1 while the store holds a block read from the entity list
  int32_t count;
  SpawnVar vars[MAX_SPAWN_VARS];
  int32_t textUsed;
  char text[MAX_SPAWN_VAR_CHARS];
};

// The block being spawned.
extern SpawnVarStore g_spawnVars;

// Parses the next block of the entity list into the store; false at the end of the list.
// A malformed block is a drop error.
bool G_ParseSpawnVars(SpawnVarStore* store);
// Restarts the parse at the start of the collision map's entity text; the add-on entity text,
// when the map has one, follows it once.
void G_ResetSpawnVarParser();
// The same over texts of the caller's (kept by it until the parse ends).
void G_ResetSpawnVarParserOver(const char* text, const char* additionalText);
// The first value of key, else defaultText; true when the key is present.
bool G_SpawnVarLookup(const SpawnVarStore* store, uint32_t key, const char* defaultText, const char** out);

// A script string of the text, for spawn code to keep in entity fields.
ScrStringId G_NewString(const char* text);
