// The current custom match rules: a recipe laid out by "mp/recipes.def", built from the game
// mode's default recipe and rebuilt when the game mode changes, with the bot and agent
// settings the game rules read.
#include "ui/match_rules.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/dvar.h"
#include "core/error.h"
#include "core/print.h"
#include "core/startup.h"
#include "core/strings.h"
#include "core/structured_data_version.h"
#include "core/threads.h"
#include "database/asset_hash.h"
#include "database/db_rawfile.h"
#include "live/live_recipes.h"
#include "script/scr_string.h"

namespace {

// Holds one shared match rules record and hands it out through MatchRules_GetCurrent, which builds
// it on the first request for a game mode. The build copies a default recipe from a small cache,
// filled from a raw file, then stamps the version and computes the checksum. An online recipe
// takes a similar path through its own cache, into a record the caller supplies. Readers walk the
// structured data layout by key, and code that edits the data must finalize or commit it
// afterwards so that the checksum matches.
constexpr int32_t kSystemChannel = 0x8000 | CON_CHANNEL_SYSTEM;

struct DefaultRecipeCache {
  // Set last by the loader, so a nonzero value means that name, data and size belong together and
  // the data has the current layout.
  int32_t valid;
  char name[30];
  uint8_t data[MATCH_RULES_DATA_SIZE + 1];
  int32_t size;
};

struct OnlineRecipeCache {
  bool valid;
  int32_t index;
  // The size of the current layout, not the length that was received, because an upgrade can
  // change it.
  int32_t size;
  uint8_t data[MATCH_RULES_DATA_SIZE];
};

// Rebuilt in place, so a pointer from MatchRules_GetCurrent stays usable across mode changes but
// its contents do not stay the same.
MatchRulesData s_rules;
DefaultRecipeCache s_defaultCache;
OnlineRecipeCache s_onlineCache;
// The game mode the record was last built for (0: not built); published after the build.
std::atomic<int32_t> s_builtMode{0};
// Held for the whole build and not recursive: code reached from Build must use the record passed
// to it, because a call to MatchRules_GetCurrent there would lock again.
std::mutex s_buildLock;
bool s_emptyRecipesForTest = false;

StructuredDataDefSet* DefSet() { return StructuredData_FindDefSet(MATCH_RULES_DEF_NAME); }

int32_t BufferVersion(const uint8_t* data) {
  // The version is the first four bytes, lowest first: 1, 2, 0, 0 gives 513. Both loaders
  // therefore refuse anything shorter than four bytes.
  return static_cast<int32_t>(static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                              static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24);
}

// Brings a recipe of another version to the current layout; false when it cannot be.
bool UpgradeOrCheck(uint8_t* data, uint32_t length) {
  const StructuredDataDef* def = MatchRules_GetDef();
  if (BufferVersion(data) != def->version) {
    // The upgrade gets the full record size rather than the recipe's length, so the new layout may
    // be larger than the old one. Both callers pass arrays of at least that size.
    StructuredDataBuffer buffer{data, MATCH_RULES_DATA_SIZE};
    return StructuredData_UpgradeBuffer(DefSet(), &buffer) && BufferVersion(data) == def->version;
  }
  // With the same version no conversion is needed, but the length must match the layout exactly.
  return length == def->size;
}

void StepByText(StructuredDataCursor* cursor, const char* key) {
  ScrStringId id = ScrStr_FromText(key, 0);
  StructuredData_StepByScriptKey(cursor, id);
  // The reference taken for the key is needed only during the step and is given back here, also
  // when the step fails.
  ScrStr_ReleaseReference(id);
}

void MatchRules_LoadRecipeFromFF(DefaultRecipeCache* cache, const char* name) {
  // Cleared first, so that each early return below leaves the cache marked as unusable.
  cache->valid = 0;
  char rawName[64];
  std::snprintf(rawName, sizeof(rawName), "mp/recipes/%s.recipe", name);
  if (DB_IsAssetMissingOrDefault(ASSET_TYPE_RAWFILE, rawName)) return;
  const RawFile* rawfile = DB_FindAssetHeader(ASSET_TYPE_RAWFILE, rawName, 0).rawfile;
  if (!rawfile) return;
  int32_t length = DB_GetRawFileLength(rawfile);
  // A recipe larger than the record cannot be one.
  if (length < 4 || length > MATCH_RULES_DATA_SIZE) return;
  // Bytes beyond a shorter recipe must be zero and not left from the previous one, because the
  // later copy takes the full layout size.
  std::memset(cache->data, 0, sizeof(cache->data));
  if (!DB_InflateRawFile(rawfile, reinterpret_cast<char*>(cache->data), static_cast<int32_t>(sizeof(cache->data))))
    return;
  if (!UpgradeOrCheck(cache->data, static_cast<uint32_t>(length))) return;
  I_CopyTerminated(cache->name, name, sizeof(cache->name));
  cache->size = static_cast<int32_t>(MatchRules_GetDef()->size);
  cache->valid = 1;
}

int32_t DvarInt(const char* name) { return Dvar_Find(name) ? Dvar_GetIntByName(name) : 0; }

void Build(int32_t mode) {
  // Must come first, since the loaders write through rules->data and not to the buffer by name.
  s_rules.data = s_rules.buffer;
  // The test path leaves a zeroed record with no recipe loaded and no version stamp written.
  if (s_emptyRecipesForTest)
    std::memset(s_rules.buffer, 0, sizeof(s_rules.buffer));
  else
    InitializeMatchRules(&s_rules);
  s_rules.usingRecipe = 0;
  s_rules.botsFlag = 0;
  MatchRules_ApplyBotDefaults(&s_rules);
  s_rules.maxAgents = 0;
  s_rules.built = 1;
  s_rules.gameMode = mode;
}

}  // namespace

const StructuredDataDef* MatchRules_GetDef() {
  return StructuredData_GetDefChecked(MATCH_RULES_DEF_NAME, MATCH_RULES_DATA_SIZE);
}

void MatchRules_ApplyBotDefaults(MatchRulesData* rules) {
  int32_t connect = DvarInt("bot_AutoConnectDefault");
  int32_t difficulty = DvarInt("bot_DifficultyDefault");
  rules->botConnectType = static_cast<uint8_t>(connect);
  // Levels of 5 and above become 4, so 7 gives 4 while 3 stays 3. Both teams get the same level.
  uint8_t level = static_cast<uint8_t>(difficulty >= 5 ? 4 : difficulty);
  rules->botDifficulty[0] = rules->botDifficulty[1] = level;
  // Only connect type 1 fills the teams, with 9 bots each; other values give 0.
  rules->botTeamSize[0] = rules->botTeamSize[1] = connect == 1 ? 9 : 0;
}

MatchRulesData* MatchRules_GetCurrent() {
  int32_t mode = Com_GetGameMode();
  // The acquire load pairs with the release store after the build, so a thread that sees the mode
  // also sees the finished record.
  if (s_builtMode.load(std::memory_order_acquire) == mode) return &s_rules;
  // The backend thread may use a finished record but does not build one, so callers must handle
  // null.
  if (Sys_OnBackendThread()) return nullptr;
  // The main and the server thread may both ask first; only one builds.
  std::lock_guard<std::mutex> lock(s_buildLock);
  // Checked again under the lock, because another thread may have finished the same build while
  // this one waited.
  if (s_builtMode.load(std::memory_order_relaxed) != mode) {
    // Withdraws the old mode before the record is overwritten, so the unlocked test above cannot
    // match during the build.
    s_builtMode.store(0, std::memory_order_relaxed);
    Build(mode);
    s_builtMode.store(mode, std::memory_order_release);
  }
  return &s_rules;
}

void InitializeMatchRules(MatchRulesData* rules) {
  Com_PrintToChannel(kSystemChannel, "[InitializeMatchRules] Attempting to load war.recipe defaults\n");
  int32_t mode = Com_GetGameMode();
  // Modes other than 2, 3 and 4 have no default recipe and end in the drop error.
  const char* name = mode == 2 ? "war" : mode == 3 ? "aliens" : mode == 4 ? "horde" : nullptr;
  if (!name || !LoadMatchRulesDefaultFromFF(rules, name)) {
    Com_RaiseError(ERR_DROP, "MENU_MATCHRULE_FILELOADERROR");
    return;
  }
  MatchRules_Finalize(rules);
}

bool LoadMatchRulesDefaultFromFF(MatchRulesData* rules, const char* name) {
  // The file is read again only when the name changes or the last load failed. The caller must
  // finalize the record after the copy.
  if (!s_defaultCache.valid || std::strncmp(s_defaultCache.name, name, sizeof(s_defaultCache.name)) != 0)
    MatchRules_LoadRecipeFromFF(&s_defaultCache, name);
  if (!s_defaultCache.valid) return false;
  std::memcpy(rules->data, s_defaultCache.data, static_cast<size_t>(s_defaultCache.size));
  return true;
}

bool MatchRules_LoadDefaultRecipe(MatchRulesData* rules, int32_t index) {
  if (!s_onlineCache.valid || s_onlineCache.index != index) {
    // Invalid while the data is replaced, so a failed download or upgrade is tried again on the
    // next call. The caller's record is untouched on failure.
    s_onlineCache.valid = false;
    std::memset(s_onlineCache.data, 0, sizeof(s_onlineCache.data));
    uint32_t length = LiveStorage_GetRecipe(index, s_onlineCache.data, MATCH_RULES_DATA_SIZE);
    if (length < 4 || length > MATCH_RULES_DATA_SIZE || !UpgradeOrCheck(s_onlineCache.data, length)) return false;
    s_onlineCache.index = index;
    s_onlineCache.size = static_cast<int32_t>(MatchRules_GetDef()->size);
    s_onlineCache.valid = true;
  }
  std::memcpy(rules->data, s_onlineCache.data, static_cast<size_t>(s_onlineCache.size));
  MatchRules_Finalize(rules);
  return true;
}

void MatchRules_Finalize(MatchRulesData* rules) {
  const StructuredDataDef* def = MatchRules_GetDef();
  // The stamp changes the data, so it must precede the checksum, which covers the whole layout.
  StructuredData_StampVersion(def, rules->data);
  rules->checksum = Com_Crc32(rules->data, def->size);
}

void MatchRules_Commit(MatchRulesData* rules) {
  MatchRules_Finalize(rules);
  const char* gametype = MatchRules_GetGametype(rules->data);
  // A local copy, at most 63 characters, gives both settings the same text whatever the first
  // write does.
  char copy[64];
  I_CopyTerminated(copy, gametype, sizeof(copy));
  Dvar_SetStringByName("ui_gametype", copy);
  Dvar_SetStringByName("g_gametype", copy);
}

void MatchRules_SetUsing(bool on) {
  MatchRulesData* rules = MatchRules_GetCurrent();
  if (!rules) return;
  if (!on) {
    // Turning the recipe off clears only this flag; the data and the game type settings stay as
    // they are.
    rules->usingRecipe = 0;
    return;
  }
  if (Dvar_Find("ui_oldmapname") && Dvar_GetStringByName("ui_oldmapname")[0]) {
    char map[64];
    I_CopyTerminated(map, Dvar_GetStringByName("ui_oldmapname"), sizeof(map));
    Dvar_SetStringByName("ui_mapname", map);
    // Emptied after use, so the saved map name is restored once and not again on the next call.
    Dvar_SetStringByName("ui_oldmapname", "");
  }
  rules->usingRecipe = 1;
  MatchRules_Commit(rules);
}

const char* MatchRules_GetGametype(const uint8_t* buffer) { return MatchRules_GetString(buffer, "gametype"); }

const char* MatchRules_GetString(const uint8_t* buffer, const char* key) {
  StructuredDataCursor cursor;
  StructuredData_BeginPath(MatchRules_GetDef(), &cursor);
  StepByText(&cursor, key);
  // Unlike MatchRules_ReadByte, a missing key or a value that is not text raises a drop error
  // here.
  if (cursor.error != SD_ERROR_NONE || StructuredData_NodeKind(&cursor) != SD_NODE_LEAF ||
      StructuredData_ValueCategory(&cursor) != SD_VALUE_TEXT) {
    Com_RaiseError(ERR_DROP, "MENU_MATCHRULES_DATAREADERROR");
    return "";
  }
  return StructuredData_ReadString(&cursor, &buffer);
}

uint8_t MatchRules_ReadByte(const StructuredDataDef* def, const uint8_t* buffer, const char* const* keys,
                            int32_t keyCount) {
  StructuredDataCursor cursor;
  StructuredData_BeginPath(def, &cursor);
  for (int32_t i = 0; i < keyCount && cursor.error == SD_ERROR_NONE; ++i) StepByText(&cursor, keys[i]);
  // An unknown key or a path that stops above a leaf reads as 0, which the restriction checks take
  // as "not restricted".
  if (cursor.error != SD_ERROR_NONE || StructuredData_NodeKind(&cursor) != SD_NODE_LEAF) return 0;
  if (StructuredData_ValueCategory(&cursor) == SD_VALUE_BOOL) return StructuredData_ReadBool(&cursor, &buffer) ? 1 : 0;
  // Only the low eight bits are kept, so 300 would read as 44.
  return static_cast<uint8_t>(StructuredData_ReadInt(&cursor, &buffer));
}

void MatchRules_ResetForTest() {
  std::lock_guard<std::mutex> lock(s_buildLock);
  // Mode 0 means not built, so the next MatchRules_GetCurrent builds again, and with both caches
  // cleared it reads the recipe anew.
  s_builtMode.store(0);
  std::memset(&s_defaultCache, 0, sizeof(s_defaultCache));
  std::memset(&s_onlineCache, 0, sizeof(s_onlineCache));
  s_rules.built = 0;
}

void MatchRules_UseEmptyRecipesForTest(bool on) {
  std::lock_guard<std::mutex> lock(s_buildLock);
  s_emptyRecipesForTest = on;
  // Without this, a record already built for the current mode would stay in use and the new
  // setting would have no effect.
  s_builtMode.store(0);
}
