#pragma once
// The spawn-variable store: the key and value pairs of one block of the level's entity list.
// Keys are canonical name ids; the values share one text buffer.
#include <cstdint>

constexpr int32_t MAX_SPAWN_VARS = 64;
constexpr int32_t MAX_SPAWN_VAR_CHARS = 2048;

struct SpawnVar {
  uint32_t key;
  const char* value;
};

struct SpawnVarStore {
  int32_t count;
  SpawnVar vars[MAX_SPAWN_VARS];
  int32_t textUsed;
  char text[MAX_SPAWN_VAR_CHARS];
};

// The block being spawned.
extern SpawnVarStore g_spawnVars;

// Parses the next block of the entity list into the store; false at the end of the list.
bool G_ParseSpawnVars(SpawnVarStore* store);
// Restarts the parse at the start of the collision map's entity text.
void G_ResetSpawnParse();
