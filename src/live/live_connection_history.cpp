// The connection history in the player data: which of three device slots this machine uses,
// the bandwidth figures and host failures kept per slot, the quit history, and the XP
// multiplier time left.
#include "live/live_connection_history.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "live/live.h"
#include "live/live_adapters.h"
#include "live/live_data_keys.h"
#include "live/live_stats_layer.h"
#include "live/live_storage.h"
#include "script/scr_string.h"

namespace {

uint8_t s_deviceSlot = LIVE_NO_DEVICE_SLOT;

// Controller 0's player data definition when the content has one that fits the buffer.
const StructuredDataDef* PlayerDataDef() {
  if (!LiveStorage_HasDataDefinitions()) return nullptr;
  const StructuredDataDefSet* set = StructuredData_FindDefSet(LIVE_PLAYER_DATA_DEF);
  if (!set || !set->defCount || !set->defs) return nullptr;
  const StructuredDataDef* def = &set->defs[0];
  return def->size <= LIVE_PLAYER_DATA_SIZE ? def : nullptr;
}

bool IsNumber(const char* text) {
  if (!*text) return false;
  for (const char* p = text; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

// Sums max(0, maximum - played) over the pairs of paths.
int32_t TimeLeft(const char* const (*pairs)[2], int32_t count) {
  int64_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    int32_t maximum = Live_GetPlayerDataNumber(STATS_GROUP_COMMON, pairs[i][0], 0);
    int32_t played = Live_GetPlayerDataNumber(STATS_GROUP_COMMON, pairs[i][1], 0);
    total += std::max<int64_t>(0, static_cast<int64_t>(maximum) - played);
  }
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

bool IsLocalPlayer(const char* playerName) {
  if (!playerName || std::strcmp(playerName, Live_GetLocalPlayerName()) != 0) return false;
  return LiveStorage_FindPlayerData(0) != nullptr;
}

// The device-slot path of one field.
const char* SlotPath(char* out, size_t size, int32_t slot, const char* field) {
  std::snprintf(out, size, "deviceConnectionHistory.%d.%s", slot, field);
  return out;
}

}  // namespace

bool Live_OpenPlayerDataNode(int32_t kind, const char* path, StructuredDataCursor* cursor, uint8_t** data) {
  uint8_t* buffer = LiveStorage_FindPlayerData(0);
  const StructuredDataDef* def = buffer ? PlayerDataDef() : nullptr;
  if (!def) return false;
  StructuredData_BeginPath(def, cursor);
  if (kind != STATS_GROUP_NONE && LiveStorage_UsesStatsGroups()) {
    const char* group = LiveStorage_GetStatsGroupName(kind);
    if (!*group) return false;
    Live_StepByKeyText(cursor, group);
    if (cursor->error || StructuredData_NodeKind(cursor) != SD_NODE_CONTAINER) return false;
  }
  char key[64];
  const char* p = path;
  while (*p) {
    const char* dot = std::strchr(p, '.');
    size_t length = dot ? static_cast<size_t>(dot - p) : std::strlen(p);
    if (length == 0 || length >= sizeof(key)) return false;
    std::memcpy(key, p, length);
    key[length] = 0;
    if (StructuredData_NodeKind(cursor) != SD_NODE_CONTAINER) return false;
    if (IsNumber(key))
      StructuredData_StepByIndex(cursor, std::atoi(key));
    else
      Live_StepByKeyText(cursor, key);
    if (cursor->error) return false;
    p += length;
    if (*p == '.') ++p;
  }
  if (data) *data = buffer;
  return StructuredData_NodeKind(cursor) != SD_NODE_FAILED;
}

bool Live_ReadPlayerDataNumber(const StructuredDataCursor* cursor, const uint8_t* data, int32_t* out) {
  if (StructuredData_NodeKind(cursor) != SD_NODE_LEAF) return false;
  const uint8_t* const* buffer = &data;
  switch (cursor->type->kind) {
    case DATA_INT:
    case DATA_BYTE: *out = StructuredData_ReadInt(cursor, buffer); return true;
    case DATA_SHORT: *out = StructuredData_ReadShort(cursor, buffer); return true;
    case DATA_BOOL: *out = StructuredData_ReadBool(cursor, buffer) ? 1 : 0; return true;
    case DATA_ENUM: {
      const StructuredDataEnumEntry* entry =
          StructuredData_ReadEnumEntry(cursor->def, cursor->type, cursor->offset, buffer);
      *out = entry ? entry->index : 0;
      return true;
    }
    default: return false;
  }
}

bool Live_WritePlayerDataNumber(const StructuredDataCursor* cursor, uint8_t* data, int32_t value) {
  if (StructuredData_NodeKind(cursor) != SD_NODE_LEAF) return false;
  uint8_t* const* buffer = &data;
  int32_t result;
  switch (cursor->type->kind) {
    case DATA_INT:
    case DATA_BYTE: result = StructuredData_WriteInt(cursor, buffer, nullptr, value); break;
    case DATA_SHORT: result = StructuredData_WriteShort(cursor, buffer, nullptr, value); break;
    case DATA_BOOL: result = StructuredData_WriteBool(cursor, buffer, nullptr, value != 0); break;
    default: return false;
  }
  if (result == SD_WRITE_CHANGED) LiveStorage_MarkPlayerDataChanged(0);
  return result == SD_WRITE_CHANGED || result == SD_WRITE_UNCHANGED;
}

int32_t Live_GetPlayerDataNumber(int32_t kind, const char* path, int32_t fallback) {
  LiveStorageDataLock lock;
  StructuredDataCursor cursor;
  uint8_t* data = nullptr;
  int32_t value = fallback;
  if (!Live_OpenPlayerDataNode(kind, path, &cursor, &data) || !Live_ReadPlayerDataNumber(&cursor, data, &value))
    return fallback;
  return value;
}

bool Live_SetPlayerDataNumber(int32_t kind, const char* path, int32_t value) {
  LiveStorageDataLock lock;
  StructuredDataCursor cursor;
  uint8_t* data = nullptr;
  return Live_OpenPlayerDataNode(kind, path, &cursor, &data) && Live_WritePlayerDataNumber(&cursor, data, value);
}

int32_t Live_GetDeviceSlot() {
  if (s_deviceSlot != LIVE_NO_DEVICE_SLOT) return s_deviceSlot;
  uint32_t a = 0, b = 0, reserved = 0;
  uint64_t full = 0, hardware = 0;
  if (!Live_IsNetworkStarted() || !Live_GetAdapterAddress(0, &a, &b, &full, &reserved, &hardware))
    return LIVE_NO_DEVICE_SLOT;
  LiveStorageDataLock lock;
  StructuredDataCursor probe;
  if (!Live_OpenPlayerDataNode(STATS_GROUP_COMMON, "deviceConnectionHistory", &probe, nullptr))
    return LIVE_NO_DEVICE_SLOT;
  const int32_t high = static_cast<int32_t>(static_cast<uint32_t>(hardware >> 32));
  const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(hardware));
  char path[96];
  int32_t found = LIVE_NO_DEVICE_SLOT;
  int32_t leastUsed = 0;
  int32_t leastFrequency = INT32_MAX;
  for (int32_t slot = 0; slot < LIVE_DEVICE_SLOTS; ++slot) {
    // This server never reports a wireless link.
    bool wifi = Live_GetPlayerDataNumber(STATS_GROUP_COMMON, SlotPath(path, sizeof(path), slot, "onWifi"), 1) != 0;
    int32_t slotHigh = Live_GetPlayerDataNumber(STATS_GROUP_COMMON, SlotPath(path, sizeof(path), slot, "device_id_high"), 0);
    int32_t slotLow = Live_GetPlayerDataNumber(STATS_GROUP_COMMON, SlotPath(path, sizeof(path), slot, "device_id_low"), 0);
    if (found == LIVE_NO_DEVICE_SLOT && !wifi && slotHigh == high && slotLow == low) found = slot;
    SlotPath(path, sizeof(path), slot, "deviceUseFrequency");
    int32_t frequency = Live_GetPlayerDataNumber(STATS_GROUP_COMMON, path, 0);
    if (frequency <= leastFrequency) {
      leastFrequency = frequency;
      leastUsed = slot;
    }
    int32_t updated = found == slot ? (frequency >= 253 ? 255 : frequency + 2) : std::max(0, frequency - 1);
    Live_SetPlayerDataNumber(STATS_GROUP_COMMON, path, updated);
  }
  if (found == LIVE_NO_DEVICE_SLOT) {
    Live_ResetDeviceSlot(leastUsed);
    Live_SetPlayerDataNumber(STATS_GROUP_COMMON, SlotPath(path, sizeof(path), leastUsed, "device_id_high"), high);
    Live_SetPlayerDataNumber(STATS_GROUP_COMMON, SlotPath(path, sizeof(path), leastUsed, "device_id_low"), low);
    Live_SetPlayerDataNumber(STATS_GROUP_COMMON, SlotPath(path, sizeof(path), leastUsed, "onWifi"), 0);
    found = leastUsed;
  }
  s_deviceSlot = static_cast<uint8_t>(found);
  return found;
}

void Live_ResetDeviceSlot(int32_t slot) {
  char path[96];
  Live_SetPlayerDataNumber(STATS_GROUP_COMMON, SlotPath(path, sizeof(path), slot, "deviceUseFrequency"), 0);
  Live_SetPlayerDataNumber(STATS_GROUP_COMMON, SlotPath(path, sizeof(path), slot, "bandwidthTestCount"), 0);
}

void Live_ClearHostFailureBit(int32_t bit) {
  if (bit < 0 || bit > 15 || s_deviceSlot == LIVE_NO_DEVICE_SLOT) return;
  char path[96];
  SlotPath(path, sizeof(path), s_deviceSlot, "suckedAsHost");
  LiveStorageDataLock lock;
  int32_t mask = Live_GetPlayerDataNumber(STATS_GROUP_COMMON, path, 0);
  Live_SetPlayerDataNumber(STATS_GROUP_COMMON, path, static_cast<int16_t>(mask & ~(1 << bit)));
}

bool Live_RecordBandwidth(int32_t download, int32_t upload) {
  LiveStorageDataLock lock;
  if (!LiveStorage_FindPlayerData(0)) return false;
  int32_t slot = Live_GetDeviceSlot();
  if (slot == LIVE_NO_DEVICE_SLOT) return false;
  char path[96];
  StructuredDataCursor cursor;
  uint8_t* data = nullptr;
  int32_t count = 0;
  if (!Live_OpenPlayerDataNode(STATS_GROUP_COMMON, SlotPath(path, sizeof(path), slot, "bandwidthTestCount"), &cursor,
                               &data) ||
      !Live_ReadPlayerDataNumber(&cursor, data, &count))
    return false;
  Live_WritePlayerDataNumber(&cursor, data, static_cast<int32_t>(static_cast<uint32_t>(count) + 1u));
  // A count that wrapped below zero would pick a negative entry; keep it in the history.
  int32_t entry = ((count % LIVE_BANDWIDTH_HISTORY) + LIVE_BANDWIDTH_HISTORY) % LIVE_BANDWIDTH_HISTORY;
  char field[48];
  std::snprintf(field, sizeof(field), "bandwidthUp.%d", entry);
  Live_SetPlayerDataNumber(STATS_GROUP_COMMON, SlotPath(path, sizeof(path), slot, field),
                           std::clamp(upload, 0, LIVE_BANDWIDTH_CAP) / LIVE_BANDWIDTH_UNIT);
  std::snprintf(field, sizeof(field), "bandwidthDown.%d", entry);
  Live_SetPlayerDataNumber(STATS_GROUP_COMMON, SlotPath(path, sizeof(path), slot, field),
                           std::clamp(download, 0, LIVE_BANDWIDTH_CAP) / LIVE_BANDWIDTH_UNIT);
  Live_ClearHostFailureBit(entry);
  return true;
}

void Live_RecordQuit(int32_t controller) {
  if (controller != 0) return;
  LiveStorageDataLock lock;
  StructuredDataCursor cursor;
  uint8_t* data = nullptr;
  if (!Live_OpenPlayerDataNode(STATS_GROUP_COMMON, "playerConnectionHistory.migrateableQuits", &cursor, &data)) return;
  if (StructuredData_NodeKind(&cursor) != SD_NODE_LEAF || cursor.type->kind != DATA_INT) return;
  int32_t quits = 0;
  Live_ReadPlayerDataNumber(&cursor, data, &quits);
  Live_WritePlayerDataNumber(&cursor, data, quits | 1);
}

int32_t Live_GetRemainingXpMultiplierTime(const char* playerName) {
  LiveStorageDataLock lock;
  if (!IsLocalPlayer(playerName)) return 0;
  static const char* const kPairs[][2] = {
      {"xpMaxMultiplierTimePlayed.0", "xpMultiplierTimePlayed.0"},
      {"xpMaxMultiplierTimePlayed.1", "xpMultiplierTimePlayed.1"},
      {"xpMaxMultiplierTimePlayed.2", "xpMultiplierTimePlayed.2"},
      {"challengeXPMaxMultiplierTimePlayed.0", "challengeXPMultiplierTimePlayed.0"},
      {"prestigeDoubleXpMaxTimePlayed", "prestigeDoubleXpTimePlayed"},
  };
  return TimeLeft(kPairs, 5);
}

int32_t Live_GetRemainingWeaponXpMultiplierTime(const char* playerName) {
  LiveStorageDataLock lock;
  if (!IsLocalPlayer(playerName)) return 0;
  static const char* const kPairs[][2] = {
      {"weaponXPMaxMultiplierTimePlayed.0", "weaponXPMultiplierTimePlayed.0"},
      {"prestigeDoubleWeaponXpMaxTimePlayed", "prestigeDoubleWeaponXpTimePlayed"},
  };
  return TimeLeft(kPairs, 2);
}

int32_t Live_QueryAdapterInfo(int32_t index) {
  uint32_t a = 0, b = 0, reserved = 0;
  uint64_t full = 0, hardware = 0;
  Live_GetAdapterAddress(index, &a, &b, &full, &reserved, &hardware);
  return 0;
}

void Live_ForgetDeviceSlotForTest() { s_deviceSlot = LIVE_NO_DEVICE_SLOT; }
