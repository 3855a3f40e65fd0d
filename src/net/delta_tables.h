#pragma once
// The field tables of the delta-coded records, in wire order (shared with the clients).
#include <cstdint>

#include "net/delta.h"

struct DeltaFieldTable {
  const DeltaField* fields;
  int32_t count;
};

enum DeltaTableRow : int32_t {
  DELTA_ROW_EVENT_ENTITY = 20,  // entity types 20 and above
  DELTA_ROW_CACHED_ENTITY = 21,
  DELTA_ROW_CLIENT_STATE = 22,
  DELTA_ROW_AGENT_STATE = 23,
  DELTA_ROW_PLAYER_STATE = 24,
  DELTA_ROW_PS_SUBRECORD_A = 25,
  DELTA_ROW_PS_SUBRECORD_B = 26,
  DELTA_ROW_COUNT = 28,
};

extern const DeltaFieldTable g_deltaFieldTables[DELTA_ROW_COUNT];

// The table of an entity state of the given type (row min(type, 20); negative types use row 0).
const DeltaFieldTable& Msg_GetEntityFieldTable(int32_t entityType);
