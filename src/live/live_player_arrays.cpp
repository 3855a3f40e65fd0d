// Player-data arrays by number or by name, and the reserved fields of the stats groups.
#include "live/live_player_arrays.h"

#include <cstdio>
#include <cstring>

#include "core/error.h"
#include "live/live_data_keys.h"
#include "live/live_storage.h"

namespace {

const ReservedFieldDef kOnlineFields[] = {
    {"prestigeLevel", 0, 4},  {"dlcEggStatus", 4, 4},  {"kdHistoryK0", 8, 1},  {"kdHistoryD0", 9, 1},
    {"kdHistoryK1", 10, 1},   {"kdHistoryD1", 11, 1},  {"kdHistoryK2", 12, 1}, {"kdHistoryD2", 13, 1},
    {"kdHistoryK3", 14, 1},   {"kdHistoryD3", 15, 1},  {"kdHistoryK4", 16, 1}, {"kdHistoryD4", 17, 1},
};

const ReservedFieldDef kPrivateFields[] = {{"", 0, 0}};

const ReservedFieldDef kCoopFields[] = {
    {"intel_episode_1_location_1", 0, 1},  {"intel_episode_1_location_2", 1, 1},
    {"intel_episode_1_location_3", 2, 1},  {"intel_episode_1_location_4", 3, 1},
    {"intel_episode_1_location_5", 4, 1},  {"intel_episode_1_location_6", 5, 1},
    {"intel_episode_1_sequenced_count", 6, 1},
    {"intel_episode_2_location_1", 7, 1},  {"intel_episode_2_location_2", 8, 1},
    {"intel_episode_2_location_3", 9, 1},  {"intel_episode_2_location_4", 10, 1},
    {"intel_episode_2_location_5", 11, 1}, {"intel_episode_2_location_6", 12, 1},
    {"intel_episode_2_sequenced_count", 13, 1},
    {"intel_episode_3_location_1", 14, 1}, {"intel_episode_3_location_2", 15, 1},
    {"intel_episode_3_location_3", 16, 1}, {"intel_episode_3_location_4", 17, 1},
    {"intel_episode_3_location_5", 18, 1}, {"intel_episode_3_location_6", 19, 1},
    {"intel_episode_3_sequenced_count", 20, 1},
    {"intel_episode_4_location_1", 21, 1}, {"intel_episode_4_location_2", 22, 1},
    {"intel_episode_4_location_3", 23, 1}, {"intel_episode_4_location_4", 24, 1},
    {"intel_episode_4_location_5", 25, 1}, {"intel_episode_4_location_6", 26, 1},
    {"intel_episode_4_sequenced_count", 27, 1},
    {"has_seen_discovery_intro", 28, 1},   {"has_seen_discovery_outro", 29, 1},
    {"sarnith_tokens", 30, 4},             {"sarnith_purchase_flags", 34, 4},
};

const ReservedFieldDef kCommonFields[] = {
    {"common_entitlement_xp", 0, 4},
    {"common_clan_wars_xp", 4, 4},
    {"season_pass_upsell_count", 8, 1},
    {"welcome_screen_count", 9, 1},
    {"common_mounted_dlc_bits", 10, 1},
    {"farlink_screen_count", 11, 1},
    {"motd_today_day", 12, 1},
    {"motd_today_month", 13, 1},
    {"sp_upsell_view_time_0", 14, 1},
    {"sp_upsell_action_0", 15, 1},
    {"sp_upsell_open_timestamp_0", 16, 4},
    {"sp_upsell_view_time_1", 20, 1},
    {"sp_upsell_action_1", 21, 1},
    {"sp_upsell_open_timestamp_1", 22, 4},
    {"sp_upsell_recent_updated_record", 26, 1},
    {"mp_upsell_wolfpack_count", 27, 1},
    {"mp_upsell_holiday_count", 28, 1},
    {"mp_dog_type", 29, 1},
    {"common_micro_dlc_bits_last_gen", 30, 4},
    {"common_micro_dlc_bits_next_gen", 34, 4},
    {"common_read_news_article0", 38, 2},
    {"common_read_news_article1", 40, 2},
    {"common_read_news_article2", 42, 2},
    {"common_read_news_article3", 44, 2},
    {"common_read_news_article4", 46, 2},
    {"common_read_news_article5", 48, 2},
    {"common_read_news_article6", 50, 2},
    {"common_read_news_article7", 52, 2},
    {"common_read_news_article8", 54, 2},
    {"common_read_news_article9", 56, 2},
    {"common_read_news_article10", 58, 2},
    {"common_read_news_article11", 60, 2},
    {"common_last_vote_base_counter", 62, 2},
    {"isbad_preview", 63, 1},
};

static_assert(sizeof(kOnlineFields) / sizeof(kOnlineFields[0]) == 12, "online reserved rows");
static_assert(sizeof(kCoopFields) / sizeof(kCoopFields[0]) == 32, "co-operative reserved rows");
static_assert(sizeof(kCommonFields) / sizeof(kCommonFields[0]) == 34, "common reserved rows");

struct FieldTable {
  const ReservedFieldDef* rows;
  int32_t count;
};

FieldTable TableOf(int32_t kind) {
  switch (kind) {
    case 0: return {kOnlineFields, static_cast<int32_t>(sizeof(kOnlineFields) / sizeof(kOnlineFields[0]))};
    case 1: return {kPrivateFields, 1};
    case 2: return {kCoopFields, static_cast<int32_t>(sizeof(kCoopFields) / sizeof(kCoopFields[0]))};
    case 3: return {kCommonFields, static_cast<int32_t>(sizeof(kCommonFields) / sizeof(kCommonFields[0]))};
    default: return {nullptr, 0};
  }
}

const StructuredDataDef* PlayerDataDef() {
  return StructuredData_GetDefChecked(LIVE_PLAYER_DATA_DEF, LIVE_PLAYER_DATA_SIZE);
}

// The group opened and the array key stepped into; drop error unless it is a container.
void OpenArray(StructuredDataCursor* cursor, const char* array, int32_t kind, const char* kindWord) {
  LiveStorage_OpenStatsGroup(PlayerDataDef(), cursor, kind);
  Live_StepByKeyText(cursor, array);
  if (cursor->error || StructuredData_NodeKind(cursor) != SD_NODE_CONTAINER)
    Com_RaiseError(ERR_DROP, "Expected \"%s\" to be an array of %s in playerdata.def", array, kindWord);
}

void StepEntryByIndex(StructuredDataCursor* cursor, const char* array, int32_t index) {
  StructuredData_StepByIndex(cursor, index);
  if (cursor->error)
    Com_RaiseError(ERR_DROP, "Could not look up \"%d\" entry of \"%s\" array in playerdata.def: %s", index, array,
                   LiveStorage_LookupErrorText(cursor->error));
}

void StepEntryByName(StructuredDataCursor* cursor, const char* array, const char* entry) {
  Live_StepByKeyText(cursor, entry);
  if (cursor->error)
    Com_RaiseError(ERR_DROP, "Could not look up \"%s\" entry of \"%s\" array in playerdata.def: %s", entry, array,
                   LiveStorage_LookupErrorText(cursor->error));
}

void RequireBoolLeaf(const StructuredDataCursor* cursor, const char* array) {
  if (StructuredData_NodeKind(cursor) != SD_NODE_LEAF || cursor->type->kind != DATA_BOOL)
    Com_RaiseError(ERR_DROP, "Expected \"%s\" to be an array of bools in playerdata.def", array);
}

bool ReadBool(const StructuredDataCursor* cursor, const StructuredDataBuffer* buffer) {
  if (!buffer || !buffer->data) return false;
  const uint8_t* data = buffer->data;
  return StructuredData_ReadBool(cursor, &data);
}

void WriteBool(const StructuredDataCursor* cursor, const StructuredDataBuffer* buffer, bool value) {
  if (!buffer || !buffer->data) return;
  uint8_t* data = buffer->data;
  StructuredData_SetBool(cursor, &data, value);
}

// The reserved byte of the row, walked from the group; false when the walk fails.
bool WalkReserved(const ReservedFieldDef* row, int32_t kind, StructuredDataCursor* cursor) {
  LiveStorage_OpenStatsGroup(PlayerDataDef(), cursor, kind);
  Live_StepByKeyText(cursor, "reserved");
  if (cursor->error) return false;
  StructuredData_StepByIndex(cursor, row->index);
  if (cursor->error) return false;
  if (StructuredData_NodeKind(cursor) != SD_NODE_LEAF || cursor->type->kind != DATA_BYTE)
    Com_RaiseError(ERR_DROP, "Expected Lookup type to be DATA_BYTE");
  return true;
}

}  // namespace

bool LiveStorage_GetBoolArrayEntry(const StructuredDataBuffer* buffer, const char* array, int32_t index, int32_t kind) {
  LiveStorageDataLock lock;
  StructuredDataCursor cursor;
  OpenArray(&cursor, array, kind, "bools");
  StepEntryByIndex(&cursor, array, index);
  RequireBoolLeaf(&cursor, array);
  return ReadBool(&cursor, buffer);
}

bool LiveStorage_GetBoolArrayEntryByName(const StructuredDataBuffer* buffer, const char* array, const char* entry,
                                         int32_t kind) {
  LiveStorageDataLock lock;
  StructuredDataCursor cursor;
  OpenArray(&cursor, array, kind, "bools");
  StepEntryByName(&cursor, array, entry);
  RequireBoolLeaf(&cursor, array);
  return ReadBool(&cursor, buffer);
}

void LiveStorage_SetBoolArrayEntry(const StructuredDataBuffer* buffer, const char* array, int32_t index, bool value,
                                   int32_t kind) {
  LiveStorageDataLock lock;
  StructuredDataCursor cursor;
  OpenArray(&cursor, array, kind, "bools");
  StepEntryByIndex(&cursor, array, index);
  RequireBoolLeaf(&cursor, array);
  WriteBool(&cursor, buffer, value);
}

void LiveStorage_SetBoolArrayEntryByName(const StructuredDataBuffer* buffer, const char* array, const char* entry,
                                         bool value, int32_t kind) {
  LiveStorageDataLock lock;
  StructuredDataCursor cursor;
  OpenArray(&cursor, array, kind, "bools");
  StepEntryByName(&cursor, array, entry);
  RequireBoolLeaf(&cursor, array);
  WriteBool(&cursor, buffer, value);
}

void LiveStorage_SetIntArrayEntryByName(const StructuredDataBuffer* buffer, const char* array, const char* entry,
                                        int32_t value, int32_t kind) {
  LiveStorageDataLock lock;
  StructuredDataCursor cursor;
  OpenArray(&cursor, array, kind, "ints");
  StepEntryByName(&cursor, array, entry);
  int32_t leafKind = StructuredData_NodeKind(&cursor) == SD_NODE_LEAF ? cursor.type->kind : -1;
  if (leafKind != DATA_INT && leafKind != DATA_BYTE && leafKind != DATA_SHORT)
    Com_RaiseError(ERR_DROP, "Expected \"%s\" to be an array of ints in playerdata.def", array);
  if (!buffer || !buffer->data) return;
  uint8_t* data = buffer->data;
  if (leafKind == DATA_SHORT) {
    StructuredData_SetShort(&cursor, &data, static_cast<int16_t>(value));
  } else {
    StructuredData_SetInt(&cursor, &data, value);
  }
}

const ReservedFieldDef* LiveStorage_FindReservedField(const char* name, int32_t kind) {
  FieldTable table = TableOf(kind);
  if (!name) return nullptr;
  for (int32_t i = 0; i < table.count; ++i)
    if (std::strcmp(table.rows[i].name, name) == 0) return &table.rows[i];
  return nullptr;
}

// A name without a row reads 0 and writes nothing: scripts can pass any name.
int32_t LiveStorage_GetReservedField(const StructuredDataBuffer* buffer, const char* name, int32_t kind) {
  const ReservedFieldDef* row = LiveStorage_FindReservedField(name, kind);
  if (!row || row->size == 0) return 0;
  LiveStorageDataLock lock;
  StructuredDataCursor cursor;
  if (!WalkReserved(row, kind, &cursor) || !buffer || !buffer->data) return 0;
  const uint8_t* data = buffer->data;
  // A four-byte value must lie inside the buffer as a whole.
  if (row->size == 4) {
    if (cursor.offset + 4 > buffer->size) return 0;
    return StructuredData_ReadInt32At(cursor.offset, &data);
  }
  if (cursor.offset >= buffer->size) return 0;
  return StructuredData_ReadByteAt(cursor.offset, &data);
}

bool LiveStorage_SetReservedField(const StructuredDataBuffer* buffer, const char* name, int32_t value,
                                  StructuredDataChangeMask* mask, int32_t kind) {
  const ReservedFieldDef* row = LiveStorage_FindReservedField(name, kind);
  if (!row || row->size == 0) return false;
  if (row->size == 1 && value > 255)
    Com_RaiseError(ERR_DROP, "Supported size for %s is [0, 255], %d is out of range.", row->name, value);
  LiveStorageDataLock lock;
  StructuredDataCursor cursor;
  if (!WalkReserved(row, kind, &cursor) || !buffer || !buffer->data) return false;
  uint8_t* data = buffer->data;
  if (row->size == 4) {
    if (cursor.offset + 4 > buffer->size) return false;
    return StructuredData_WriteInt32At(cursor.offset, &data, mask, value) == SD_WRITE_CHANGED;
  }
  return StructuredData_WriteInt(&cursor, &data, mask, value) == SD_WRITE_CHANGED;
}
