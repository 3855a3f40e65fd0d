#pragma once
// Net constant strings: names agreed with the clients in advance (lists carried by the map's
// netconststrings assets), so that only their configstring indices travel; and the constant
// entity baselines of a map and game type.
#include <cstdint>

#include "database/asset_types.h"

struct NetConstStrings;

enum NetConstCategory : int32_t {
  NCS_CAT_MODEL = 0,
  NCS_CAT_MATERIAL = 1,
  NCS_CAT_RUMBLE = 2,
  NCS_CAT_VEHICLE = 3,
  NCS_CAT_EFFECT = 4,
  NCS_CAT_LOCALIZED = 5,
  NCS_CAT_SOUND = 6,
  NCS_CAT_SOUND_LOOP = 7,
  NCS_CAT_SHOCK = 8,
  NCS_CAT_MENU = 9,
  NCS_CAT_CLIENT_TAG = 10,
  NCS_CAT_HEAD_ICON = 11,
  NCS_CAT_STATUS_ICON = 12,
  NCS_CAT_NAMEPLATE = 13,
  NCS_CAT_MINIMAP_ICON = 14,
  NCS_CAT_LOCSEL_MATERIAL = 15,
  NCS_CAT_WEAPON = 16,
  NCS_CAT_HINT = 17,
  NCS_CAT_ANIM = 18,
  NCS_CAT_EFFECT_TAG = 19,
  NCS_CAT_ANIM_CLASS = 20,
  NCS_CAT_LUI_STRING = 21,
  NCS_CAT_CONFIG_DVAR = 22,   // networked dvars with the configuration-key flag
  NCS_CAT_NETWORK_DVAR = 23,  // every networked dvar
  NCS_CATEGORY_COUNT = 24,
};

// Categories 0..21 come from map assets; 22 and 23 are built from the networked dvars.
constexpr int32_t NCS_ASSET_CATEGORY_COUNT = 22;
// A first index of this value: the category has no configstrings.
constexpr int32_t NCS_NO_CONFIGSTRINGS = 3435;
constexpr int32_t NCS_CONFIGSTRING_COUNT = 3435;
constexpr int32_t NCS_MAX_LISTS = 128;
constexpr int32_t NCS_SOUND_TABLE_SIZE = 16000;
constexpr int32_t NCS_FIRST_SOUND_NET_INDEX = 256;
constexpr uint8_t NCS_NOT_CONST_STRING = 255;

struct NetConstCategoryInfo {
  const char* shortName;        // in asset names: "ncs_<short>_level"
  const char* precacheCommand;  // the script command whose names the category replaces, or null
  XAssetType assetType;         // the asset type of the names (unused for the dvar lists)
  int32_t firstConfigstring;    // NCS_NO_CONFIGSTRINGS: no range
  int32_t capacity;             // the range holds capacity - 1 strings (first itself is unused)
};
extern const NetConstCategoryInfo g_netConstCategories[NCS_CATEGORY_COUNT];

// Builds the sets of the current map; a drop error when the map's lists are missing or do not fit.
void NCS_LoadLevelConstStrings();
// Links one list into its category; false when the category would overflow, the category is
// unknown or no chain node is left. Empty lists and effect-tag lists are ignored (true).
bool NCS_AddStringList(const NetConstStrings* list);
void NCS_Clear();
void NCS_Shutdown();

bool NCS_IsLoaded();
// The index-th string of the category, counting from the list added last; false and null past
// the end.
bool NCS_GetStringByIndex(int32_t category, int32_t index, const char** text);
// The index of the first string equal to text (case-sensitive); false (index unchanged) when absent.
bool NCS_FindStringIndex(int32_t category, const char* text, int32_t* index);
bool NCS_FindAnimClassIndex(const char* text, int32_t* index);
// Null for an index that is no net constant string or lies past the end of its chain.
const char* NCS_GetConfigStringText(int32_t configstringIndex);
bool NCS_IsConstStringIndex(int32_t configstringIndex);
uint32_t NCS_GetCrc();
int32_t NCS_GetCategoryCount(int32_t category);

// Net sound indices (from 256, in the order of the sound category's chain) by sound pool slot.
void NCS_BuildSoundIndexTable();
bool NCS_GetSoundNetIndex(const char* soundName, uint16_t* netIndex);

// Walks over configstring slots: the callback gets each string of the category in chain order
// with its configstring index, which runs on over every list (also over lists a filter skips).
using NcsStringCallback = void (*)(int32_t configstringIndex, const char* text, void* userData);
void NCS_ForEachConstString(NcsStringCallback callback, void* userData);
void NCS_ForEachVehicleString(NcsStringCallback callback, void* userData);
void NCS_ForEachModelKind2(NcsStringCallback callback, void* userData);
void NCS_ForEachShockKind2(NcsStringCallback callback, void* userData);
void NCS_ForEachWeaponKind2(NcsStringCallback callback, void* userData);
// Kind 1 lists in a first pass, kind 0 lists in a second; each pass restarts the index.
void NCS_ForEachModelKinds1Then0(NcsStringCallback callback, void* userData);
void NCS_ForEachShockKinds1Then0(NcsStringCallback callback, void* userData);
void NCS_ForEachWeaponKinds1Then0(NcsStringCallback callback, void* userData);

// ---- Constant baselines ----
constexpr int32_t NCS_BASELINE_SIZE = 264;
constexpr int32_t NCS_MAX_CONST_BASELINES = 300;
constexpr int32_t NCS_BASELINE_BUFFER_SIZE = 79204;

bool NCS_IsBaselineMapAndGameType(const char* mapName, const char* gameType);
// The raw file that holds the baselines of the pair ("horde" reads those of "war").
void NCS_GetConstBaselinesFileName(const char* mapName, const char* gameType, char* buffer, int32_t size);
// A raw file length that holds whole records and fits the buffer.
bool NCS_IsValidConstBaselinesLength(int32_t length);
bool NCS_LoadConstBaselines(const char* mapName, const char* gameType);
void NCS_SetHaveConstBaselines(bool have);
bool NCS_HaveConstBaselines();
int32_t NCS_GetMaxConstBaselines();
int32_t NCS_GetConstBaselineCount();
// Null outside 0 .. count - 1.
const uint8_t* NCS_GetConstBaseline(int32_t index);
