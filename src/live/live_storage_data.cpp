// The persistent data block of the server's controller, its stats groups and the reads and
// writes of values by path.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/dvar.h"
#include "core/error.h"
#include "core/print.h"
#include "core/startup.h"
#include "core/threads.h"
#include "database/asset_hash.h"
#include "live/live_storage.h"
#include "live/live_task_helpers.h"
#include "script/scr_string.h"
#include "ui/ui_menus.h"

namespace {

// Keeps the player data in memory and turns key paths into typed reads and writes on it. A
// definition is fetched by name and size, a cursor opens at its root or inside a stats group, the
// keys move it on to a value, and the value's category picks the conversion.
// LiveStorage_InitStatsGroups derives the group names and block masks from the definitions, so it
// has to run before groups are opened. The readers and writers by path share one lock, while the
// plain buffer lookups leave locking to their caller.
PersistentDataBlock s_block;
// Recursive because the accessors nest: LiveStorage_GetControllerInt takes it and then calls
// LiveStorage_GetPersistentInt, which takes it again on the same thread. A plain mutex would
// deadlock there.
std::recursive_mutex s_blockLock;

// Entries 0 to 3 follow the ascending offsets of the root members, not the order in which the
// definition lists them.
char s_groupNames[4][64];
// Bit n stands for the block that starts at byte n * LIVE_STATS_BLOCK_BYTES of the player data.
uint32_t s_groupMasks[4];
// Same layout for the ex data. Entries 2 and 3 stay 0, as the ex definition is accepted only with
// exactly two groups.
uint32_t s_groupExMasks[4];

// A dvar that is not registered reads as false; the lookup runs first so that the value is asked
// only of a name that exists.
bool DvarOn(const char* name) { return Dvar_FindByName(name) && Dvar_GetBoolByName(name); }

// Looked up by name: the registry may be rebuilt (tests) after start-up.
bool GroupsOn() { return DvarOn("useStatsGroups"); }

void TurnGroupsOff() {
  if (Dvar_FindByName("useStatsGroups")) Dvar_SetBoolByName("useStatsGroups", false);
}

// Sets the bits first to lastInclusive: Bits(2, 4) gives 0x1C. An empty range gives 0, and the b <
// 32 test keeps the shift inside the width of the mask.
uint32_t Bits(uint32_t first, uint32_t lastInclusive) {
  uint32_t mask = 0;
  for (uint32_t b = first; b <= lastInclusive && b < 32; ++b) mask |= 1u << b;
  return mask;
}

// The root struct's members sorted by offset; false when the root is not a struct.
bool SortedRootMembers(const StructuredDataDef* def, const StructuredDataMember** out, int32_t* count) {
  if (!def || def->rootType.kind != DATA_STRUCT || def->rootType.index >= static_cast<uint32_t>(def->structCount))
    return false;
  const StructuredDataStruct& root = def->structs[def->rootType.index];
  *count = root.memberCount;
  // With more than eight members nothing is written to `out`, which holds eight pointers, yet the
  // result is still true. Callers must therefore compare `count` with the number they expect
  // before they read `out`.
  if (root.memberCount < 0 || root.memberCount > 8) return true;
  for (int32_t i = 0; i < root.memberCount; ++i) out[i] = &root.members[i];
  // The block ranges are computed from neighbouring offsets, which works only on a list in
  // ascending order.
  std::sort(out, out + root.memberCount,
            [](const StructuredDataMember* a, const StructuredDataMember* b) { return a->offset < b->offset; });
  return true;
}

const char* KeyText(ScrStringId id) {
  const char* text = ScrStr_ToText(id);
  // The text goes straight into %s and strcmp, neither of which may be given null.
  return text ? text : "";
}

void PrintPath(const char* what, const ScrStringId* path, int32_t count, const StructuredDataCursor& cursor,
               const char* reason = nullptr) {
  char line[512];
  size_t used = 0;
  line[0] = 0;
  for (int32_t i = 0; i < count && used + 2 < sizeof(line); ++i) {
    int n = std::snprintf(line + used, sizeof(line) - used, "%s%s", i ? " " : "", KeyText(path[i]));
    if (n < 0) break;
    // snprintf returns the length it wanted, not the length it wrote. With 500 bytes used and a
    // key of 40, the sum is held to 511, the terminator's place, and the loop ends.
    used += std::min(static_cast<size_t>(n), sizeof(line) - used - 1);
  }
  // A failed walk without a cursor error means the keys ran out while the cursor was still on a
  // container.
  if (!reason) reason = cursor.error ? LiveStorage_LookupErrorText(cursor.error) : "the path ends before a value";
  Com_PrintToChannel(LIVE_STORAGE_NOTICE, "%s [%s]: %s\n", what, line, reason);
}

// Opens the group and walks the keys; raises the failed-walk or key-count error with `prefix`.
const StructuredDataDef* OpenAndWalk(const char* defName, uint32_t bufferSize, int32_t kind, const ScrStringId* path,
                                     int32_t count, const char* prefix, StructuredDataCursor* cursor) {
  const StructuredDataDef* def = StructuredData_GetDefChecked(defName, bufferSize);
  // The caller's keys are relative to the group: with groups on, the keys "a b" and a group "g"
  // lead to g, a, b. With groups off, or with STATS_GROUP_NONE, they start at the root.
  LiveStorage_OpenStatsGroup(def, cursor, kind);
  int32_t consumed = 0;
  if (!StructuredData_WalkPath(cursor, path, count, &consumed)) {
    PrintPath(prefix, path, count, *cursor);
    Com_RaiseError(ERR_DROP, "%s: see console\n", prefix);
  }
  // The walk also succeeds when it meets a value early. If "a" is already a value, the path "a b"
  // consumes 1 of 2 keys, and the leftover key must not be ignored.
  if (consumed != count) {
    PrintPath(prefix, path, count, *cursor, "a value is reached before the last key");
    Com_RaiseError(ERR_DROP, "%s: incorrect number of arguments; see console\n", prefix);
  }
  return def;
}

// The active controller's player data, or null (opening the getting-data popup on the main thread).
uint8_t* ControllerData(int32_t controller) {
  uint8_t* data = LiveStorage_FindPlayerData(controller);
  // Menus are opened from the main thread only; other threads just get the null. The open check
  // keeps repeated reads from stacking the popup.
  if (!data && Sys_OnMainThread() && !UI_IsMenuOpenByName(controller, "popup_gettingdata"))
    UI_OpenMenuByName(controller, "popup_gettingdata");
  return data;
}

// One-key path of a key text (released by the holder).
class OneKey {
 public:
  explicit OneKey(const char* text) : m_id(ScrStr_FromText(text, 0)) {}
  ~OneKey() { ScrStr_ReleaseReference(m_id); }
  // A copy would release the same string reference a second time.
  OneKey(const OneKey&) = delete;
  OneKey& operator=(const OneKey&) = delete;
  // Points into this object, so the path is valid only while the holder lives.
  const ScrStringId* path() const { return &m_id; }

 private:
  ScrStringId m_id;
};

}  // namespace

LiveStorageDataLock::LiveStorageDataLock() { s_blockLock.lock(); }
LiveStorageDataLock::~LiveStorageDataLock() { s_blockLock.unlock(); }

// Controller 0 is the only one with a block. The lookups below turn the null for other controllers
// into null, false or a no-op.
PersistentDataBlock* LiveStorage_GetBlock(int32_t controller) { return controller == 0 ? &s_block : nullptr; }

uint32_t LiveStorage_Crc32(const uint8_t* data, uint32_t size) {
  // The inner call with Z_NULL yields zlib's starting value. The result is the common CRC-32: the
  // nine bytes "123456789" give 0xCBF43926.
  return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, size));
}

uint32_t LiveStorage_ReadLE32(const uint8_t* p) {
  // The bytes 78 56 34 12 give 0x12345678 on any host, and `p` needs no alignment. The casts come
  // before the shifts, since a promoted int could be shifted into its sign bit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void LiveStorage_WriteLE32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// ---- Block and buffer access ----

bool LiveStorage_GetPlayerDataBuffer(int32_t controller, StructuredDataBuffer* out) {
  PersistentDataBlock* block = LiveStorage_GetBlock(controller);
  if (!block || !block->playerData[0].loaded) {
    *out = {nullptr, 0};
    return false;
  }
  *out = {block->playerData[0].buffer, LIVE_PLAYER_DATA_SIZE};
  return true;
}

uint8_t* LiveStorage_FindPlayerData(int32_t controller) { return LiveStorage_GetPlayerDataSlot(controller, 0); }

uint8_t* LiveStorage_GetPlayerDataSlot(int32_t controller, int32_t slot) {
  PersistentDataBlock* block = LiveStorage_GetBlock(controller);
  if (!block || slot < 0 || slot > 1 || !block->playerData[slot].loaded) return nullptr;
  return block->playerData[slot].buffer;
}

uint8_t* LiveStorage_FindPlayerDataEx(int32_t controller) {
  PersistentDataBlock* block = LiveStorage_GetBlock(controller);
  return block && block->playerDataEx[0].loaded ? block->playerDataEx[0].buffer : nullptr;
}

bool LiveStorage_IsPlayerDataReady(int32_t controller) {
  return LiveStorage_FindPlayerData(controller) && LiveStorage_FindPlayerDataEx(controller);
}

bool LiveStorage_IsPlayerDataSlotReady(int32_t controller, int32_t slot) {
  if (!LiveStorage_GetPlayerDataSlot(controller, slot)) return false;
  // Slot 0 counts as ready only together with the ex data; slot 1 needs nothing but its own
  // buffer.
  return slot != 0 || LiveStorage_FindPlayerDataEx(controller);
}

int32_t LiveStorage_GetPlayerDataVersion() {
  return StructuredData_GetDefChecked(LIVE_PLAYER_DATA_DEF, LIVE_PLAYER_DATA_SIZE)->version;
}

uint32_t LiveStorage_GetPlayerDataChecksum() {
  return StructuredData_GetDefChecked(LIVE_PLAYER_DATA_DEF, LIVE_PLAYER_DATA_SIZE)->formatChecksum;
}

bool LiveStorage_IsPlayerDataPending(int32_t controller) {
  // Data that is not loaded counts as pending even when no task is running. Once both buffers are
  // there, a running task for either of them still makes the answer true.
  if (!LiveStorage_IsPlayerDataReady(controller)) return true;
  TaskSet* set = LiveStorage_GetTaskSet();
  uint8_t c = static_cast<uint8_t>(controller);
  return TaskManager_IsTaskActiveWithParam(set, LIVE_STORAGE_TASK_PLAYER_DATA, c) ||
         TaskManager_IsTaskActiveWithParam(set, LIVE_STORAGE_TASK_PLAYER_DATA_EX, c);
}

bool LiveStorage_ShowOnlineGettingDataPopup() {
  // True is returned only when this call opened the popup, not when it was open already.
  if (!DvarOn("onlinegame") || !Sys_OnMainThread()) return false;
  if (UI_IsMenuOpenByName(0, "menu_splitscreensignin") || UI_IsMenuOpenByName(0, "popup_gettingdata")) return false;
  UI_OpenMenuByName(0, "popup_gettingdata");
  return true;
}

// The server is never connected to another server as a client.
bool LiveStorage_CanWritePlayerData() { return true; }

void LiveStorage_ClearChangedFlag(int32_t controller) {
  if (PersistentDataBlock* block = LiveStorage_GetBlock(controller)) block->playerData[0].changed = 0;
}

// ---- Stats groups ----

bool LiveStorage_HasDataDefinitions() {
  return DB_AssetExists(ASSET_TYPE_STRUCTUREDDATADEF, LIVE_PLAYER_DATA_DEF) &&
         DB_AssetExists(ASSET_TYPE_STRUCTUREDDATADEF, LIVE_PLAYER_DATA_EX_DEF);
}

void LiveStorage_InitStatsGroups() {
  // The dvar has to exist before the checks below, because TurnGroupsOff does nothing when it
  // cannot find it.
  Dvar_DefineBool("useStatsGroups", true, 0, "If true then StatsGroups are in use for all playerdata.def accessing.");
  std::memset(s_groupNames, 0, sizeof(s_groupNames));
  std::memset(s_groupMasks, 0, sizeof(s_groupMasks));
  std::memset(s_groupExMasks, 0, sizeof(s_groupExMasks));
  const StructuredDataMember* members[8];
  int32_t count = 0;
  // Content without player-data definitions has no groups to find.
  if (!LiveStorage_HasDataDefinitions()) {
    TurnGroupsOff();
    return;
  }
  const StructuredDataDef* def = StructuredData_GetDefChecked(LIVE_PLAYER_DATA_DEF, LIVE_PLAYER_DATA_SIZE);
  // Groups need exactly four root members. The count is tested before `members` is read, which
  // also covers a root with more than eight.
  if (!SortedRootMembers(def, members, &count) || count != 4) {
    TurnGroupsOff();
    return;
  }
  uint32_t blocks[4];
  for (int32_t k = 0; k < 4; ++k) {
    std::snprintf(s_groupNames[k], sizeof(s_groupNames[k]), "%s", KeyText(members[k]->name));
    blocks[k] = members[k]->offset / LIVE_STATS_BLOCK_BYTES;
  }
  // A group runs from its first block to the one before the next group's. Start blocks 0, 3, 5 and
  // 9 give 0x7, 0x18 and 0x1E0. A block shared by two groups goes to the later one. When both
  // start in the same block the earlier gets 0; without that test, starts of 0 and 0 would wrap to
  // 0xFFFFFFFF and set all 32 bits.
  for (int32_t k = 0; k < 3; ++k) s_groupMasks[k] = blocks[k + 1] > blocks[k] ? Bits(blocks[k], blocks[k + 1] - 1) : 0;
  // The last group has no successor, so it takes everything up to the final block.
  s_groupMasks[3] = Bits(blocks[3], LIVE_STATS_BLOCKS - 1);

  const StructuredDataDef* ex = StructuredData_GetDefChecked(LIVE_PLAYER_DATA_EX_DEF, LIVE_PLAYER_DATA_EX_SIZE);
  // The ex data must carry the first two groups under the same names and in the same order,
  // because one kind indexes both mask tables.
  if (!SortedRootMembers(ex, members, &count) || count != 2 ||
      std::strcmp(KeyText(members[0]->name), s_groupNames[0]) != 0 ||
      std::strcmp(KeyText(members[1]->name), s_groupNames[1]) != 0) {
    TurnGroupsOff();
    return;
  }
  uint32_t e0 = members[0]->offset / LIVE_STATS_BLOCK_BYTES;
  uint32_t e1 = members[1]->offset / LIVE_STATS_BLOCK_BYTES;
  s_groupExMasks[0] = e1 > e0 ? Bits(e0, e1 - 1) : 0;
  s_groupExMasks[1] = Bits(e1, LIVE_STATS_EX_BLOCKS - 1);
}

bool LiveStorage_UsesStatsGroups() { return GroupsOn(); }

const char* LiveStorage_GetStatsGroupName(int32_t kind) { return kind >= 0 && kind < 4 ? s_groupNames[kind] : ""; }

uint32_t LiveStorage_GetStatsGroupMask(int32_t kind) { return kind >= 0 && kind < 4 ? s_groupMasks[kind] : 0; }

uint32_t LiveStorage_GetStatsGroupExMask(int32_t kind) { return kind >= 0 && kind < 4 ? s_groupExMasks[kind] : 0; }

StatsGroupKind LiveStorage_GetActiveStatsGroup() {
  // Mode 3 is tested before the dvars and wins over them. The two mask functions below have to
  // choose by the same conditions, or reads and block masks would concern different groups.
  if (Com_GetGameMode() == 3) return STATS_GROUP_COOP;
  if (DvarOn("onlinegame") && !DvarOn("xblive_privatematch")) return STATS_GROUP_ONLINE;
  return STATS_GROUP_PRIVATE;
}

uint32_t LiveStorage_GetActiveStatsMask() {
  if (!GroupsOn()) return LIVE_ALL_STATS_BLOCKS;
  // Group 3 is part of the mask in each mode, next to the group the mode selects.
  if (Com_GetGameMode() == 3) return s_groupMasks[2] | s_groupMasks[3];
  if (DvarOn("onlinegame") && !DvarOn("xblive_privatematch")) return s_groupMasks[0] | s_groupMasks[3];
  return s_groupMasks[1] | s_groupMasks[3];
}

uint32_t LiveStorage_GetActiveLoadoutStatsMask() {
  if (!DvarOn("onlinegame")) return 0;
  // This test comes before the mode test, so with groups off an online game in mode 3 gets 0xFF,
  // and with groups on it gets 0.
  if (!GroupsOn()) return 0xFF;
  if (Com_GetGameMode() == 3) return 0;
  return DvarOn("xblive_privatematch") ? s_groupExMasks[1] : s_groupExMasks[0];
}

bool LiveStorage_IsStatsGroupActive(int32_t kind) {
  // Without a group to tell apart, everything counts as active.
  if (kind == STATS_GROUP_NONE || !GroupsOn()) return true;
  return (LiveStorage_GetStatsGroupMask(kind) & LiveStorage_GetActiveStatsMask()) != 0;
}

void LiveStorage_OpenStatsGroup(const StructuredDataDef* def, StructuredDataCursor* cursor, int32_t kind) {
  StructuredData_BeginPath(def, cursor);
  if (kind == STATS_GROUP_NONE || !GroupsOn()) return;
  const char* name = LiveStorage_GetStatsGroupName(kind);
  ScrStringId key = ScrStr_FromText(name, 0);
  StructuredData_StepByScriptKey(cursor, key);
  // Released before the error check, so that raising the error cannot leave the reference held.
  ScrStr_ReleaseReference(key);
  if (cursor->error) {
    Com_RaiseError(ERR_DROP, "Invalid structure definition, could not find stats group of type %i which is looking for %s\n",
                   kind, name);
  }
  // Further keys are stepped from here, which takes a container; a group that is itself a value
  // could not hold any.
  if (StructuredData_NodeKind(cursor) != SD_NODE_CONTAINER) {
    Com_RaiseError(ERR_DROP, "Invalid structure definition, stats group of type %i named %s has empty data\n", kind,
                   name);
  }
}

// ---- Reads and writes by path ----

const char* LiveStorage_WriteResultText(int32_t result) {
  switch (result) {
    case SD_WRITE_CHANGED: return "Value changed";
    case SD_WRITE_UNCHANGED: return "Value set, no change";
    case SD_WRITE_WRONG_KIND: return "Incorrect data type";
    case SD_WRITE_OUT_OF_RANGE: return "Given int value is too large to fit in a byte";
    case SD_WRITE_TOO_LONG: return "String is too long";
    case SD_WRITE_UNKNOWN_ENUM: return "String is not an entry of the required enum";
    default: return "Unknown result";
  }
}

const char* LiveStorage_LookupErrorText(int32_t cursorError) {
  switch (cursorError) {
    case SD_ERROR_NOT_INDEXED: return "Incorrect data type";
    case SD_ERROR_RANGE: return "Index is outside array bounds";
    case SD_ERROR_NO_MEMBER: return "Name is not a property of the current struct";
    case SD_ERROR_NO_ENUM_ENTRY: return "String is not an entry of the required enum";
    default: return "no error";
  }
}

int32_t LiveStorage_GetPersistentInt(const ScrStringId* path, int32_t count, const StructuredDataBuffer* buffer,
                                     int32_t kind, const char* defName, uint32_t bufferSize) {
  LiveStorageDataLock lock;
  StructuredDataCursor cursor;
  // The path is checked before the buffer is looked at, so a wrong key raises even when there is
  // no data and the answer would be 0.
  OpenAndWalk(defName, bufferSize, kind, path, count, "Error getting persistent data", &cursor);
  const uint8_t* data = buffer ? buffer->data : nullptr;
  // Ints, bools and shorts all come back as int32_t, a bool as 1 or 0. Other categories raise
  // instead of being converted.
  switch (StructuredData_ValueCategory(&cursor)) {
    case SD_VALUE_INT: return data ? StructuredData_ReadInt(&cursor, &data) : 0;
    case SD_VALUE_BOOL: return data && StructuredData_ReadBool(&cursor, &data) ? 1 : 0;
    case SD_VALUE_SHORT: return data ? StructuredData_ReadShort(&cursor, &data) : 0;
    default:
      Com_RaiseError(ERR_DROP, "Error getting persistent data: result type was a string, expected int; see console\n");
      return 0;
  }
}

int32_t LiveStorage_GetPlayerDataInt(const ScrStringId* path, int32_t count, const StructuredDataBuffer* buffer,
                                     int32_t kind) {
  return LiveStorage_GetPersistentInt(path, count, buffer, kind, LIVE_PLAYER_DATA_DEF, LIVE_PLAYER_DATA_SIZE);
}

const char* LiveStorage_GetPersistentString(const ScrStringId* path, int32_t count, const StructuredDataBuffer* buffer,
                                            int32_t kind, const char* defName, uint32_t bufferSize) {
  LiveStorageDataLock lock;
  StructuredDataCursor cursor;
  OpenAndWalk(defName, bufferSize, kind, path, count, "Error getting persistent data", &cursor);
  int32_t category = StructuredData_ValueCategory(&cursor);
  if (category != SD_VALUE_TEXT) {
    Com_RaiseError(ERR_DROP, "Error getting persistent data: result type was a %i, expected string; see console\n",
                   category);
    return "";
  }
  if (!buffer || !buffer->data) return "";
  const uint8_t* data = buffer->data;
  return StructuredData_ReadString(&cursor, &data);
}

int32_t LiveStorage_WriteValueFromText(const StructuredDataCursor* cursor, const StructuredDataBuffer* buffer,
                                       StructuredDataChangeMask* mask, const char* text) {
  uint8_t* data = buffer ? buffer->data : nullptr;
  // The write functions take the address of the data pointer. Without data they get null in its
  // place and still return a result code.
  uint8_t* const* ref = data ? &data : nullptr;
  switch (StructuredData_ValueCategory(cursor)) {
    case SD_VALUE_INT: return StructuredData_WriteInt(cursor, ref, mask, std::atoi(text));
    case SD_VALUE_BOOL: {
      bool value;
      // A leading digit or minus means a number: "2" is true, "0" and "-0" are false. Otherwise
      // only the exact words "true" and "false" count; "True" or an empty text is refused before
      // anything is written.
      if ((text[0] >= '0' && text[0] <= '9') || text[0] == '-') {
        value = std::atoi(text) != 0;
      } else if (std::strcmp(text, "true") == 0) {
        value = true;
      } else if (std::strcmp(text, "false") == 0) {
        value = false;
      } else {
        return SD_WRITE_UNKNOWN_ENUM;
      }
      return StructuredData_WriteBool(cursor, ref, mask, value);
    }
    case SD_VALUE_FLOAT: return StructuredData_WriteFloat(cursor, ref, mask, static_cast<float>(std::atof(text)));
    case SD_VALUE_SHORT: return StructuredData_WriteShort(cursor, ref, mask, std::atoi(text));
    case SD_VALUE_TEXT: return StructuredData_WriteString(cursor, ref, mask, text);
    default: return SD_WRITE_WRONG_KIND;
  }
}

int32_t LiveStorage_SetPersistentFromText(const ScrStringId* path, int32_t count, const char* value,
                                          const StructuredDataBuffer* buffer, StructuredDataChangeMask* mask,
                                          int32_t kind, const char* defName, uint32_t bufferSize) {
  LiveStorageDataLock lock;
  StructuredDataCursor cursor;
  OpenAndWalk(defName, bufferSize, kind, path, count, "Error setting persistent data", &cursor);
  int32_t result = LiveStorage_WriteValueFromText(&cursor, buffer, mask, value);
  // The caller learns whether the stored value really changed: 1 for a change, 0 for writing what
  // was already there. Other results raise.
  if (result == SD_WRITE_CHANGED) return 1;
  if (result == SD_WRITE_UNCHANGED) return 0;
  Com_RaiseError(ERR_DROP, "Error setting persistent data: %s; see console\n", LiveStorage_WriteResultText(result));
  return 0;
}

int32_t LiveStorage_SetPlayerDataInt(const ScrStringId* path, int32_t count, int32_t value,
                                     const StructuredDataBuffer* buffer, StructuredDataChangeMask* mask, int32_t kind) {
  // The longest value, -2147483648, takes 12 bytes with its terminator. Going through text lets
  // one call serve every category: 5 is stored as 5 in an int, as true in a bool and as 5.0 in a
  // float.
  char text[16];
  std::snprintf(text, sizeof(text), "%d", value);
  return LiveStorage_SetPersistentFromText(path, count, text, buffer, mask, kind, LIVE_PLAYER_DATA_DEF,
                                           LIVE_PLAYER_DATA_SIZE);
}

int32_t LiveStorage_SetPersistentData(const ScrStringId* path, int32_t count, int32_t value,
                                      const StructuredDataBuffer* buffer, StructuredDataChangeMask* mask,
                                      const StructuredDataDef* def) {
  LiveStorageDataLock lock;
  StructuredDataCursor cursor;
  // Starts at the root whatever the state of the groups, so the path itself has to name the group.
  // The value is written as an int directly, without the conversion from text that the other
  // setters use.
  StructuredData_BeginPath(def, &cursor);
  int32_t consumed = 0;
  const char* prefix = "Error setting persistent data";
  if (!StructuredData_WalkPath(&cursor, path, count, &consumed)) {
    PrintPath(prefix, path, count, cursor);
    Com_RaiseError(ERR_DROP, "%s: see console\n", prefix);
  }
  if (consumed != count) {
    PrintPath(prefix, path, count, cursor, "a value is reached before the last key");
    Com_RaiseError(ERR_DROP, "%s: incorrect number of arguments; see console\n", prefix);
  }
  uint8_t* data = buffer ? buffer->data : nullptr;
  int32_t result = StructuredData_WriteInt(&cursor, data ? &data : nullptr, mask, value);
  if (result == SD_WRITE_CHANGED) return 1;
  if (result == SD_WRITE_UNCHANGED) return 0;
  Com_RaiseError(ERR_DROP, "Error setting persistent data: %s; see console\n", LiveStorage_WriteResultText(result));
  return 0;
}

int32_t LiveStorage_SetByTextPath(const char* const* keys, int32_t count, const char* value, uint8_t* data,
                                  uint32_t size, int32_t kind, const char* defName) {
  ScrStringId path[SD_MAX_COMMAND_KEYS];
  // `path` has room for SD_MAX_COMMAND_KEYS ids, so keys past that number are left out.
  if (count > SD_MAX_COMMAND_KEYS) count = SD_MAX_COMMAND_KEYS;
  for (int32_t i = 0; i < count; ++i) path[i] = ScrStr_FromText(keys[i], 0);
  StructuredDataBuffer buffer{data, size};
  // The keys go back whatever the write raises.
  struct Release {
    ScrStringId* ids;
    int32_t n;
    ~Release() {
      for (int32_t i = 0; i < n; ++i) ScrStr_ReleaseReference(ids[i]);
    }
  } release{path, count};
  // A null `data` is passed on as a null buffer, and no change mask is kept.
  return LiveStorage_SetPersistentFromText(path, count, value, data ? &buffer : nullptr, nullptr, kind, defName, size);
}

int32_t LiveStorage_GetControllerInt(int32_t controller, const ScrStringId* path, int32_t count, int32_t kind) {
  // Taken before the lookup, so that other holders of the lock cannot change the buffer between
  // finding it and reading it.
  LiveStorageDataLock lock;
  uint8_t* data = ControllerData(controller);
  // Missing data is answered before the path is walked, so a wrong key shows up only once the data
  // is loaded.
  if (!data) return 0;
  StructuredDataBuffer buffer{data, LIVE_PLAYER_DATA_SIZE};
  return LiveStorage_GetPlayerDataInt(path, count, &buffer, kind);
}

int32_t LiveStorage_GetControllerIntByKey(int32_t controller, const char* key, int32_t kind) {
  OneKey one(key);
  return LiveStorage_GetControllerInt(controller, one.path(), 1, kind);
}

const char* LiveStorage_GetControllerString(int32_t controller, const ScrStringId* path, int32_t count, int32_t kind) {
  LiveStorageDataLock lock;
  uint8_t* data = ControllerData(controller);
  if (!data) return "";
  StructuredDataBuffer buffer{data, LIVE_PLAYER_DATA_SIZE};
  return LiveStorage_GetPersistentString(path, count, &buffer, kind, LIVE_PLAYER_DATA_DEF, LIVE_PLAYER_DATA_SIZE);
}

void LiveStorage_SetControllerInt(int32_t controller, const char* key, int32_t value, int32_t kind) {
  LiveStorageDataLock lock;
  // A read has a default to fall back on, but a write would be lost, so missing data raises here
  // and no popup is opened.
  uint8_t* data = LiveStorage_FindPlayerData(controller);
  if (!data) {
    Com_RaiseError(ERR_DROP, "Cannot set data \"%s\" to %i: we don't have stats yet\n", key, value);
    return;
  }
  char text[16];
  std::snprintf(text, sizeof(text), "%d", value);
  OneKey one(key);
  StructuredDataBuffer buffer{data, LIVE_PLAYER_DATA_SIZE};
  LiveStorage_SetPersistentFromText(one.path(), 1, text, &buffer, nullptr, kind, LIVE_PLAYER_DATA_DEF,
                                    LIVE_PLAYER_DATA_SIZE);
}

int32_t LiveStorage_GetLoadoutInt(int32_t controller, const ScrStringId* path, int32_t count, int32_t kind) {
  LiveStorageDataLock lock;
  // Loadout values live in the ex buffer and are looked up with the ex definition and size.
  // Missing data gives 0 without opening the popup.
  uint8_t* data = LiveStorage_FindPlayerDataEx(controller);
  if (!data) return 0;
  StructuredDataBuffer buffer{data, LIVE_PLAYER_DATA_EX_SIZE};
  return LiveStorage_GetPersistentInt(path, count, &buffer, kind, LIVE_PLAYER_DATA_EX_DEF, LIVE_PLAYER_DATA_EX_SIZE);
}

const char* LiveStorage_GetLoadoutString(int32_t controller, const ScrStringId* path, int32_t count, int32_t kind) {
  LiveStorageDataLock lock;
  uint8_t* data = LiveStorage_FindPlayerDataEx(controller);
  if (!data) return "";
  StructuredDataBuffer buffer{data, LIVE_PLAYER_DATA_EX_SIZE};
  return LiveStorage_GetPersistentString(path, count, &buffer, kind, LIVE_PLAYER_DATA_EX_DEF,
                                         LIVE_PLAYER_DATA_EX_SIZE);
}

int16_t LiveStorage_GetActiveSquadMember(int32_t kind, const StructuredDataBuffer* buffer) {
  static const char* const kNames[3] = {"activeSquadMember", "privateMatchActiveSquadMember", "coopActiveSquadMember"};
  if (kind < 0 || kind > 2 || !buffer || !buffer->data) return 0;
  LiveStorageDataLock lock;
  StructuredDataCursor cursor;
  LiveStorage_OpenStatsGroup(StructuredData_GetDefChecked(LIVE_PLAYER_DATA_DEF, LIVE_PLAYER_DATA_SIZE), &cursor, kind);
  OneKey key(kNames[kind]);
  StructuredData_StepByScriptKey(&cursor, *key.path());
  // A definition without this member, or with another type for it, gives 0 instead of an error. A
  // missing group still raises, inside LiveStorage_OpenStatsGroup.
  if (cursor.error || StructuredData_NodeKind(&cursor) != SD_NODE_LEAF ||
      StructuredData_ValueCategory(&cursor) != SD_VALUE_SHORT)
    return 0;
  const uint8_t* data = buffer->data;
  return StructuredData_ReadShort(&cursor, &data);
}

bool LiveStorage_OpenSquadMember(int32_t kind, int32_t index, StructuredDataCursor* cursor) {
  static const char* const kArrays[3] = {"squadMembers", "privateMatchSquadMembers", "coopSquadMembers"};
  if (kind < 0 || kind > 2) return false;
  // On success the cursor stands on the member's struct, ready for further keys: kind 2 with index
  // 3 goes through the group and "coopSquadMembers" to element 3. Only the definition is read, so
  // no lock is taken.
  LiveStorage_OpenStatsGroup(StructuredData_GetDefChecked(LIVE_PLAYER_DATA_DEF, LIVE_PLAYER_DATA_SIZE), cursor, kind);
  OneKey key(kArrays[kind]);
  StructuredData_StepByScriptKey(cursor, *key.path());
  if (cursor->error || StructuredData_NodeKind(cursor) != SD_NODE_CONTAINER) return false;
  StructuredData_StepByIndex(cursor, index);
  // An index outside the array sets the cursor's error and so ends as false.
  return !cursor->error && StructuredData_NodeKind(cursor) == SD_NODE_CONTAINER;
}

// The useStatsGroups dvar keeps its value while the names and masks are wiped, so
// LiveStorage_InitStatsGroups has to run again before a group is opened.
void LiveStorage_ResetDataForTest() {
  std::memset(&s_block, 0, sizeof(s_block));
  std::memset(s_groupNames, 0, sizeof(s_groupNames));
  std::memset(s_groupMasks, 0, sizeof(s_groupMasks));
  std::memset(s_groupExMasks, 0, sizeof(s_groupExMasks));
}
