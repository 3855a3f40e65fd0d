#pragma once
// The list of game types read from the game type catalogue raw files.
#include <cstdint>

constexpr int32_t GAMETYPE_MAX = 32;

struct GameTypeEntry {
  char name[64];  // lower case
  char displayName[64];
  int32_t teamBased;
};

struct GameTypeList {
  GameTypeEntry entries[GAMETYPE_MAX];
  int32_t count;
};

// The display name of the game type (names compared ignoring case), or null.
const char* G_FindGameType(const char* name);
bool G_IsValidGameType(const char* name);
// Parses the list now when it was made stale.
void G_RefreshGameTypeList();
const GameTypeList* G_GetGameTypeList();
