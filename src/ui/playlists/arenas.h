#pragma once
// The maps of the arena file and the game types of the game-type list, rebuilt after zones
// change.
#include <cstdint>

constexpr int32_t UI_MAX_MAPS = 128;
constexpr int32_t UI_MAX_ARENAS = 64;
constexpr int32_t UI_MAX_ARENA_KEYS = 32;
constexpr int32_t UI_MAX_GAMETYPES = 32;
constexpr int32_t UI_ARENA_TEXT_SIZE = 65536;

struct MapInfo {
  char longname[32];
  char map[16];
  char description[32];
  char mapimage[32];
  char arenaKeys[UI_MAX_ARENA_KEYS][16];
  char arenaValues[UI_MAX_ARENA_KEYS][64];
  int32_t arenaKeyCount;
  char camoally[16];
  char camoopforce[16];
  int32_t aliens;
  int32_t mappack;  // -1 when not given
};

struct GametypeInfo {
  char name[12];
  char displayName[32];
  char recipeName[32];
  char third[32];
};

void UI_LoadMapInfos();
void UI_LoadGametypes();
int32_t UI_GetMapCount();
const MapInfo* UI_GetMapInfo(int32_t index);
int32_t UI_GetGametypeCount();
const GametypeInfo* UI_GetGametypeInfo(int32_t index);

bool UI_GetMapCamos(const char* map, const char** ally, const char** opforce);
const char* UI_GetMapArenaValue(const char* key, const char* map);
const char* UI_GetMapLongName(const char* map);
const char* UI_GetMapLongNameLocalized(const char* map);
const char* UI_GetMapImage(const char* map);
const char* UI_GetCurrentMapArenaValue(const char* key);
const char* UI_GetCurrentMapImage();
const char* UI_GetCurrentMapLongName();
const char* UI_GetSelectedMapArenaValue(const char* key);
const MapInfo* UI_GetMapInfoBySortedIndex(int32_t index);
const char* UI_GetGametypeDisplayName(const char* gametype);
const char* UI_GetGametypeRecipeName(const char* gametype);
int32_t UI_GetMapIndex(const char* name);

// The menus' map list: the base maps, or the map-pack maps in pack mode ("ui_mapPackMode").
int32_t UI_GetMapListCount();
int32_t UI_GetMapListIndex(int32_t position);
const char* UI_GetMapListName(int32_t position);
int32_t UI_GetMapListPosition(const char* name);

// The map load table ("mp/mapLoad.csv"), looked up again after zones change; null when no
// zone has it.
const struct StringTable* UI_GetMapLoadTable();
