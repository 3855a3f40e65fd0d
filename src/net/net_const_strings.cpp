// Net constant strings: the per-category chains of string lists, their configstring indices,
// the set CRC and the net sound indices.
#include "net/net_const_strings.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "core/error.h"
#include "core/net_dvars.h"
#include "core/strings.h"
#include "database/asset_enum.h"
#include "database/asset_hash.h"
#include "database/asset_pools.h"
#include "database/assets/game_data.h"
#include "net/net_pump.h"
#include "ui/ui_db_services.h"

// Keeps one chain of string lists per category and turns its strings into configstring indices and
// back. Loading starts with the dvar lists, then passes the map's lists in sorted order to
// NCS_AddStringList, which updates the chain, total, CRC and configstring table in s_ncs together.
// Lookups and walks start at the chain's head, the list added last, so indices settle only when
// the last list is in. The table below is indexed by category number: its rows keep the order of
// the enum, and its ranges must not overlap, because a configstring slot records a single
// category.
const NetConstCategoryInfo g_netConstCategories[NCS_CATEGORY_COUNT] = {
    {"mdl", "precache_xmodel", ASSET_TYPE_XMODEL, 1100, 1024},
    {"mat", "precache_material", ASSET_TYPE_MATERIAL, 2727, 350},
    {"rmb", "precache_rumble", ASSET_TYPE_RAWFILE, 1056, 32},
    {"veh", nullptr, ASSET_TYPE_VEHICLE, 2124, 32},
    {"vfx", "precache_fx", ASSET_TYPE_FX, 2412, 256},
    {"loc", nullptr, ASSET_TYPE_LOCALIZE, 541, 511},
    {"snd", "precache_sound", ASSET_TYPE_SOUND, NCS_NO_CONFIGSTRINGS, 0},
    {"snl", nullptr, ASSET_TYPE_SOUND, 2156, 256},
    {"shk", "precache_shock", ASSET_TYPE_RAWFILE, 2668, 16},
    {"mnu", nullptr, ASSET_TYPE_MENU, 2684, 43},
    {"tag", "precache_client_tags", ASSET_TYPE_NETCONSTSTRINGS, 3077, 16},
    {"hic", "precache_headicon", ASSET_TYPE_MATERIAL, 3093, 15},
    {"sic", "precache_statusicon", ASSET_TYPE_MATERIAL, 3268, 8},
    {"nps", "precache_nameplate", ASSET_TYPE_MATERIAL, 3291, 14},
    {"mic", "precache_minimapicon", ASSET_TYPE_MATERIAL, 3276, 15},
    {"sel", "precache_locselmat", ASSET_TYPE_MATERIAL, 1097, 3},
    {"wep", nullptr, ASSET_TYPE_WEAPON, 3108, 160},
    {"hnt", nullptr, ASSET_TYPE_LOCALIZE, 286, 255},
    {"anm", "precache_xanim", ASSET_TYPE_XANIM, 3305, 127},
    {"fxt", "precache_tags", ASSET_TYPE_NETCONSTSTRINGS, NCS_NO_CONFIGSTRINGS, 0},
    {"acl", nullptr, ASSET_TYPE_ANIMCLASS, NCS_NO_CONFIGSTRINGS, 0},
    {"lui", "precache_luistrings", ASSET_TYPE_NETCONSTSTRINGS, NCS_NO_CONFIGSTRINGS, 0},
    {"tklinfo_dvar", nullptr, ASSET_TYPE_COUNT, 11, 128},
    {"network_dvar", nullptr, ASSET_TYPE_COUNT, NCS_NO_CONFIGSTRINGS, 0},
};

namespace {

// One link of a category's chain. The list is borrowed, so it has to outlive the chain; NCS_Clear
// only forgets the pointer.
struct NcsNode {
  const NetConstStrings* list;
  NcsNode* next;
};

struct NcsState {
  NcsNode* heads[NCS_CATEGORY_COUNT];
  int32_t totals[NCS_CATEGORY_COUNT];
  // Pool for the links of all categories together. Nodes are handed out in order and come back
  // only when NCS_Clear resets nodeCount.
  NcsNode nodes[NCS_MAX_LISTS];
  int32_t nodeCount;
  uint8_t categoryOfConfigstring[NCS_CONFIGSTRING_COUNT];
  // Net index by sound pool slot. 0 means none, which cannot clash with a real index because those
  // start at 256.
  uint16_t soundNetIndices[NCS_SOUND_TABLE_SIZE];
  uint32_t crc;
  bool loaded;
};

// A plain zeroed state would mark each configstring as category 0, a model, so the table is filled
// with 255 before the first load.
NcsState s_ncs = [] {
  NcsState state{};
  std::memset(state.categoryOfConfigstring, NCS_NOT_CONST_STRING, sizeof(state.categoryOfConfigstring));
  return state;
}();

bool ValidCategory(int32_t category) { return category >= 0 && category < NCS_CATEGORY_COUNT; }

bool HasRange(int32_t category) { return g_netConstCategories[category].firstConfigstring != NCS_NO_CONFIGSTRINGS; }

// A list's strings as a zone left them; a missing text counts as empty.
const char* StringAt(const NetConstStrings* list, uint32_t i) {
  const char* text = list->strings[i];
  return text ? text : "";
}

// Continues the running CRC over the characters without the terminator. The result depends on the
// order of the strings, and an empty one leaves it as it was.
uint32_t ChainCrc(uint32_t crc, const char* text) {
  return static_cast<uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(text), static_cast<uInt>(std::strlen(text))));
}

// kind < 0: every list.
void ForEachInCategory(int32_t category, int32_t kind, NcsStringCallback callback, void* userData) {
  // The first slot of a range stays unused, so models, with first 1100, start at 1101.
  int32_t index = g_netConstCategories[category].firstConfigstring + 1;
  for (const NcsNode* node = s_ncs.heads[category]; node; node = node->next) {
    const NetConstStrings* list = node->list;
    bool visit = kind < 0 || list->kind == kind;
    // The index also advances through lists of another kind, so a filtered walk reports the same
    // indices as a full one.
    for (uint32_t i = 0; i < list->count; ++i, ++index) {
      if (visit) callback(index, StringAt(list, i), userData);
    }
  }
}

int32_t ListsInChain(int32_t category) {
  int32_t lists = 0;
  for (const NcsNode* node = s_ncs.heads[category]; node; node = node->next) ++lists;
  return lists;
}

// A list meant for one language: "ncs_xxx_" followed by the language code and '_'.
bool IsLanguageSpecific(const char* name, const char* languageCode) {
  // The prefix "ncs_xxx_" takes 8 characters. With the code "en", "ncs_mdl_en_level" matches at
  // offset 8 and has its '_' at offset 10.
  size_t length = std::strlen(name);
  if (length <= 12) return false;
  size_t codeLength = std::strlen(languageCode);
  return I_CompareNoCaseN(name + 8, languageCode, codeLength) == 0 && name[8 + codeLength] == '_';
}

// Gathers the map's lists during the enumeration so that they can be sorted before any is linked.
// The callback has no return value to report an overflow with, hence the flag.
struct Collected {
  const NetConstStrings* lists[NCS_MAX_LISTS];
  int32_t count;
  bool tooMany;
};

void CollectList(XAssetHeader header, void* userData) {
  Collected* collected = static_cast<Collected*>(userData);
  if (!header.netConstStrings) return;
  if (collected->count >= NCS_MAX_LISTS) {
    collected->tooMany = true;
    return;
  }
  collected->lists[collected->count++] = header.netConstStrings;
}

// A drop error: unwinds to the caller's recovery point.
void FailLoad() {
  // Clears first, because the raise does not come back here and half-built chains would stay
  // behind.
  NCS_Clear();
  Com_RaiseError(ERR_DROP, "EXE_TRANSMITERROR");
}

}  // namespace

void NCS_Clear() {
  s_ncs.loaded = false;
  s_ncs.crc = 0;
  s_ncs.nodeCount = 0;
  std::memset(s_ncs.totals, 0, sizeof(s_ncs.totals));
  std::memset(s_ncs.soundNetIndices, 0, sizeof(s_ncs.soundNetIndices));
  std::memset(s_ncs.heads, 0, sizeof(s_ncs.heads));
  std::memset(s_ncs.nodes, 0, sizeof(s_ncs.nodes));
  std::memset(s_ncs.categoryOfConfigstring, NCS_NOT_CONST_STRING, sizeof(s_ncs.categoryOfConfigstring));
}

void NCS_Shutdown() { NCS_Clear(); }

bool NCS_IsLoaded() { return s_ncs.loaded; }

// All refusals come before the first change to s_ncs, so a false return leaves the chains, totals
// and CRC as they were.
bool NCS_AddStringList(const NetConstStrings* list) {
  if (!list) return false;
  if (list->count == 0 || list->category == NCS_CAT_EFFECT_TAG) return true;
  // The record comes from a zone: refuse what cannot be indexed.
  if (!ValidCategory(list->category) || !list->strings) return false;
  int32_t category = list->category;
  int32_t total = s_ncs.totals[category];
  // Summed in 64 bits so that a huge count from a zone cannot wrap round and pass the limits
  // below.
  uint64_t newTotal = static_cast<uint64_t>(total) + list->count;
  if (HasRange(category)) {
    // Also keeps the table writes below inside the category's range. Category 15 has first 1097
    // and capacity 3, so it takes two strings, at 1098 and 1099; 1100 already belongs to the
    // models.
    if (newTotal > static_cast<uint64_t>(g_netConstCategories[category].capacity - 1)) return false;
  } else if (newTotal > 0x7FFFFFFFu) {
    return false;
  }
  // The two dvar lists and up to 128 map lists can ask for more nodes than the pool has.
  if (s_ncs.nodeCount >= NCS_MAX_LISTS) return false;

  NcsNode* node = &s_ncs.nodes[s_ncs.nodeCount++];
  node->list = list;
  // Linking at the head moves the older strings up. If a model list of 3 is followed by one of 2,
  // the newer list gets 1101 and 1102 and the older one shifts to 1103 to 1105.
  node->next = s_ncs.heads[category];
  s_ncs.heads[category] = node;
  s_ncs.totals[category] = static_cast<int32_t>(newTotal);

  int32_t first = g_netConstCategories[category].firstConfigstring;
  // Marks the slots just past the old total, although the new strings themselves sit at the front
  // of the chain. Only the category is stored per slot, so the marked range is right either way.
  for (uint32_t i = 0; i < list->count; ++i) {
    s_ncs.crc = ChainCrc(s_ncs.crc, StringAt(list, i));
    if (HasRange(category))
      s_ncs.categoryOfConfigstring[first + 1 + total + static_cast<int32_t>(i)] = static_cast<uint8_t>(category);
  }
  return true;
}

bool NCS_GetStringByIndex(int32_t category, int32_t index, const char** text) {
  *text = nullptr;
  if (!ValidCategory(category) || index < 0) return false;
  for (const NcsNode* node = s_ncs.heads[category]; node; node = node->next) {
    if (static_cast<uint32_t>(index) < node->list->count) {
      *text = StringAt(node->list, static_cast<uint32_t>(index));
      return true;
    }
    // Makes the index relative to the next list. With lists of 2 and 3 strings, index 4 becomes 2,
    // the last string of the second list. It cannot go negative, as it was at least the count.
    index -= static_cast<int32_t>(node->list->count);
  }
  return false;
}

// Uses the numbering of NCS_GetStringByIndex, from 0 and without the category's first
// configstring. Of duplicates, the one in the list added last wins.
bool NCS_FindStringIndex(int32_t category, const char* text, int32_t* index) {
  if (!ValidCategory(category) || !text) return false;
  int32_t position = 0;
  for (const NcsNode* node = s_ncs.heads[category]; node; node = node->next) {
    for (uint32_t i = 0; i < node->list->count; ++i, ++position) {
      if (std::strcmp(StringAt(node->list, i), text) == 0) {
        *index = position;
        return true;
      }
    }
  }
  return false;
}

bool NCS_FindAnimClassIndex(const char* text, int32_t* index) {
  return NCS_FindStringIndex(NCS_CAT_ANIM_CLASS, text, index);
}

// Unused slots hold 255, which fails the category comparison. The range test has to come first, as
// it guards the table access.
bool NCS_IsConstStringIndex(int32_t configstringIndex) {
  return configstringIndex >= 0 && configstringIndex < NCS_CONFIGSTRING_COUNT &&
         s_ncs.categoryOfConfigstring[configstringIndex] < NCS_CATEGORY_COUNT;
}

const char* NCS_GetConfigStringText(int32_t configstringIndex) {
  if (!NCS_IsConstStringIndex(configstringIndex)) return nullptr;
  int32_t category = s_ncs.categoryOfConfigstring[configstringIndex];
  const char* text = nullptr;
  // Undoes the offset of the walks: model configstring 1104 gives 1104 - 1100 - 1 = 3, the fourth
  // string of the chain.
  NCS_GetStringByIndex(category, configstringIndex - g_netConstCategories[category].firstConfigstring - 1, &text);
  return text;
}

uint32_t NCS_GetCrc() { return s_ncs.crc; }

int32_t NCS_GetCategoryCount(int32_t category) { return ValidCategory(category) ? s_ncs.totals[category] : 0; }

// Has to run again after the sound chain changes, since a new list at the head renumbers the names
// behind it; NCS_LoadLevelConstStrings does not call it.
void NCS_BuildSoundIndexTable() {
  std::memset(s_ncs.soundNetIndices, 0, sizeof(s_ncs.soundNetIndices));
  uint32_t netIndex = NCS_FIRST_SOUND_NET_INDEX;
  for (const NcsNode* node = s_ncs.heads[NCS_CAT_SOUND]; node; node = node->next) {
    // A name without a usable pool slot still uses up its number: the third name gets 258 even if
    // the second was not found. If two names share a slot, the later number stays.
    for (uint32_t i = 0; i < node->list->count; ++i, ++netIndex) {
      // Net indices are 16 bits wide; names past that have none.
      if (netIndex > 0xFFFFu) return;
      uint16_t slot = 0;
      if (DB_GetSoundIndex(StringAt(node->list, i), &slot) && slot < NCS_SOUND_TABLE_SIZE)
        s_ncs.soundNetIndices[slot] = static_cast<uint16_t>(netIndex);
    }
  }
}

bool NCS_GetSoundNetIndex(const char* soundName, uint16_t* netIndex) {
  *netIndex = 0;
  uint16_t slot = 0;
  if (!soundName || !DB_GetSoundIndex(soundName, &slot) || slot >= NCS_SOUND_TABLE_SIZE) return false;
  uint16_t stored = s_ncs.soundNetIndices[slot];
  // Catches the 0 of a sound that is in the pool but in none of the lists.
  if (stored < NCS_FIRST_SOUND_NET_INDEX) return false;
  *netIndex = stored;
  return true;
}

void NCS_ForEachConstString(NcsStringCallback callback, void* userData) {
  for (int32_t category = 0; category < NCS_CATEGORY_COUNT; ++category) {
    // Categories without a range are skipped, because their walk would count up from 3436, past
    // the last configstring.
    if (HasRange(category)) ForEachInCategory(category, -1, callback, userData);
  }
}

void NCS_ForEachVehicleString(NcsStringCallback callback, void* userData) {
  ForEachInCategory(NCS_CAT_VEHICLE, -1, callback, userData);
}
void NCS_ForEachModelKind2(NcsStringCallback callback, void* userData) {
  ForEachInCategory(NCS_CAT_MODEL, 2, callback, userData);
}
void NCS_ForEachShockKind2(NcsStringCallback callback, void* userData) {
  ForEachInCategory(NCS_CAT_SHOCK, 2, callback, userData);
}
void NCS_ForEachWeaponKind2(NcsStringCallback callback, void* userData) {
  ForEachInCategory(NCS_CAT_WEAPON, 2, callback, userData);
}
void NCS_ForEachModelKinds1Then0(NcsStringCallback callback, void* userData) {
  ForEachInCategory(NCS_CAT_MODEL, 1, callback, userData);
  ForEachInCategory(NCS_CAT_MODEL, 0, callback, userData);
}
void NCS_ForEachShockKinds1Then0(NcsStringCallback callback, void* userData) {
  ForEachInCategory(NCS_CAT_SHOCK, 1, callback, userData);
  ForEachInCategory(NCS_CAT_SHOCK, 0, callback, userData);
}
void NCS_ForEachWeaponKinds1Then0(NcsStringCallback callback, void* userData) {
  ForEachInCategory(NCS_CAT_WEAPON, 1, callback, userData);
  ForEachInCategory(NCS_CAT_WEAPON, 0, callback, userData);
}

void NCS_LoadLevelConstStrings() {
  // Also clears what a load that failed part-way left behind (a missing level list), which
  // would otherwise make every later load fail.
  NCS_Clear();

  if (!NetDvar_InitConstGroups()) return FailLoad();
  // Replaces whatever the CRC held after the dvar groups were set up; the map's strings are then
  // chained onto this value.
  s_ncs.crc = NetDvar_GetNamesCrc();
  // An empty dvar list is never linked; nothing else may join the dvar categories.
  const int32_t dvarLists[2] = {ListsInChain(NCS_CAT_CONFIG_DVAR), ListsInChain(NCS_CAT_NETWORK_DVAR)};

  for (int32_t category = 0; category < NCS_ASSET_CATEGORY_COUNT; ++category) {
    char name[64];
    // Gives "ncs_mdl_level" for category 0. Each asset category must have its level list, even if
    // that list is empty.
    Com_FormatInto(name, sizeof(name), "ncs_%s_%s", g_netConstCategories[category].shortName, "level");
    if (!DB_FindAssetHeader(ASSET_TYPE_NETCONSTSTRINGS, name, 0).data) {
      NCS_Clear();
      Com_RaiseError(ERR_DROP,
                     ERR_LITERAL
                     "Missing NetConstStrings asset '%s' for current map. Data version is likely out of sync with "
                     "the game version.",
                     name);
      return;
    }
  }

  Collected collected{};
  DB_EnumXAssets(ASSET_TYPE_NETCONSTSTRINGS, CollectList, &collected, 0);
  if (collected.tooMany) return FailLoad();
  const char* languageCode = Loc_GetLanguageCode();
  // The enumeration order must not matter, since both the indices and the CRC depend on the order
  // of adding. Linking at the head reverses this order within a chain: higher kinds come first
  // there, and lists for the current language come before the others of their kind.
  std::sort(collected.lists, collected.lists + collected.count,
            [languageCode](const NetConstStrings* a, const NetConstStrings* b) {
              if (a->kind != b->kind) return a->kind < b->kind;
              if (a->category != b->category) return a->category < b->category;
              const char* nameA = a->name ? a->name : "";
              const char* nameB = b->name ? b->name : "";
              bool languageA = IsLanguageSpecific(nameA, languageCode);
              bool languageB = IsLanguageSpecific(nameB, languageCode);
              if (languageA != languageB) return languageB;
              return std::strcmp(nameA, nameB) < 0;
            });
  for (int32_t i = 0; i < collected.count; ++i) {
    if (!NCS_AddStringList(collected.lists[i])) return FailLoad();
  }

  // NCS_AddStringList accepts the dvar categories too, so a map list that claims one of them shows
  // up only as a longer chain.
  if (ListsInChain(NCS_CAT_CONFIG_DVAR) != dvarLists[0] || ListsInChain(NCS_CAT_NETWORK_DVAR) != dvarLists[1])
    return FailLoad();
  // Set last, so that NCS_IsLoaded stays false during loading and after a failure.
  s_ncs.loaded = true;
}
