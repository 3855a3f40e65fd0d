// The path walker over script arguments and the typed read and write at its leaf, shared by
// every builtin that reaches a schema-described buffer; and a player's persistent data by path.
#include "game/builtins/gscr_structured_data.h"

#include "database/assets/game_data.h"
#include "game/builtins/gscr_args.h"
#include "game/world/g_entity.h"
#include "live/live_player_arrays.h"
#include "live/live_storage.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"
#include "server/sv_stats.h"

namespace {

// Script arguments spell a path through a schema, one argument per level, and the value at its
// leaf is read from or written to a byte buffer. The walk reports how many arguments it used, and
// the get and set functions start that count at -1 to recognize a failed walk. They then compare
// it with the argument count: a read takes the path alone, a write takes the path plus one value.
// The player functions find the client and its buffer first, and writes also mark the client's
// stats dirty. Where storage has no stats groups, the requested kind is replaced by
// GSCR_STATS_NONE.
int32_t EffectiveKind(int32_t kind) { return LiveStorage_UsesStatsGroups() ? kind : GSCR_STATS_NONE; }

// The calling player's client number, or -1 after a script error.
int32_t SelfClient(uint32_t self) {
  gentity* ent = G_EntityByNumberChecked(self);
  if (!ent) return -1;
  // Entities without a gameClient are refused, so callers only get numbers that belong to a
  // client.
  if (!ent->gameClient) {
    Scr_RaiseError();
    return -1;
  }
  return G_EntityNumber(ent);
}

// False means a script error has already been raised, and the caller only has to return.
bool PlayerBuffer(int32_t client, StructuredDataBuffer* out) {
  out->data = SV_GetClientPlayerData(client);
  out->size = LIVE_PLAYER_DATA_SIZE;
  if (!out->data) Scr_RaiseError();
  return out->data != nullptr;
}

}  // namespace

// Fills cursor and count for the leaf reached. On failure count is left untouched, so callers must
// preset it to a negative value. With a key, then an index, then a leaf, the passes run n = 0, 1,
// 2 and count becomes 2.
void GScr_StructuredDataWalkArgs(const StructuredDataDef* def, const char*, StructuredDataCursor* cursor,
                                 int32_t* count, int32_t kind) {
  if (kind != GSCR_STATS_NONE && LiveStorage_UsesStatsGroups() && !LiveStorage_IsStatsGroupActive(kind)) {
    Scr_RaiseError();
    return;
  }
  // Gives the cursor its starting position; callers pass it in uninitialized, so nothing may read
  // it earlier.
  LiveStorage_OpenStatsGroup(def, cursor, kind);
  for (int32_t n = 0;; ++n) {
    const int32_t node = StructuredData_NodeKind(cursor);
    if (node == SD_NODE_FAILED) {
      Scr_RaiseError();
      return;
    }
    if (node == SD_NODE_LEAF) {
      *count = n;
      return;
    }
    // Indexed arrays take the argument as a number; every other inner node takes it as a key. The
    // result of a step is not tested here, since a failed cursor shows up in the node kind at the
    // top of the next pass.
    if (cursor->type->kind == DATA_INDEXED_ARRAY) {
      const int32_t index = Scr_ArgInt(n);
      StructuredData_StepByIndex(cursor, index);
    } else {
      // A number argument becomes its text, so numbered children can be named by number.
      const ScrStringId key = Scr_ArgStringId(n);
      StructuredData_StepByScriptKey(cursor, key);
    }
  }
}

void GScr_StructuredDataReturnByPath(const StructuredDataDef* def, const StructuredDataBuffer* buffer,
                                     const char* builtin, int32_t kind) {
  StructuredDataCursor cursor;
  int32_t count = -1;
  GScr_StructuredDataWalkArgs(def, builtin, &cursor, &count, EffectiveKind(kind));
  if (count < 0) return;
  // Arguments left over after the leaf are an error, not ignored.
  if (count != Scr_ArgCount()) {
    Scr_RaiseError();
    return;
  }
  // The readers take the address of a data pointer, so they get a local one and buffer->data stays
  // as it was.
  const uint8_t* data = buffer->data;
  switch (StructuredData_ValueCategory(&cursor)) {
    case SD_VALUE_INT: Scr_ReturnInt(StructuredData_ReadInt(&cursor, &data)); break;
    case SD_VALUE_BOOL: Scr_ReturnInt(StructuredData_ReadBool(&cursor, &data) ? 1 : 0); break;
    case SD_VALUE_FLOAT: Scr_ReturnFloat(StructuredData_ReadFloat(&cursor, &data)); break;
    case SD_VALUE_SHORT: Scr_ReturnInt(StructuredData_ReadShort(&cursor, &data)); break;
    default: Scr_ReturnText(StructuredData_ReadString(&cursor, &data)); break;
  }
}

void GScr_StructuredDataSetByPath(const StructuredDataDef* def, const StructuredDataBuffer* buffer,
                                  StructuredDataChangeMask* mask, const char* builtin, int32_t kind) {
  StructuredDataCursor cursor;
  int32_t count = -1;
  GScr_StructuredDataWalkArgs(def, builtin, &cursor, &count, EffectiveKind(kind));
  if (count < 0) return;
  // The value follows the path, at argument index count. A path of two arguments needs three in
  // all, with the value at index 2.
  if (count + 1 != Scr_ArgCount()) {
    Scr_RaiseError();
    return;
  }
  uint8_t* data = buffer->data;
  int32_t status = SD_WRITE_WRONG_KIND;
  switch (StructuredData_ValueCategory(&cursor)) {
    case SD_VALUE_INT: status = StructuredData_WriteInt(&cursor, &data, mask, Scr_ArgInt(count)); break;
    case SD_VALUE_BOOL: status = StructuredData_WriteBool(&cursor, &data, mask, Scr_ArgInt(count) != 0); break;
    case SD_VALUE_FLOAT: status = StructuredData_WriteFloat(&cursor, &data, mask, Scr_ArgFloat(count)); break;
    case SD_VALUE_SHORT: status = StructuredData_WriteShort(&cursor, &data, mask, Scr_ArgInt(count)); break;
    // Every category not named above is written as text, matching the default case of the read.
    default: status = StructuredData_WriteString(&cursor, &data, mask, Scr_ArgText(count)); break;
  }
  // Only statuses from SD_WRITE_WRONG_KIND upward raise an error; lower ones end the builtin
  // quietly.
  if (status >= SD_WRITE_WRONG_KIND) Scr_RaiseError();
}

void GScr_PlayerDataGetByPath(uint32_t self, const char* builtin, int32_t kind) {
  const int32_t client = SelfClient(self);
  StructuredDataBuffer buffer;
  // The client test comes first, so no buffer is requested for -1.
  if (client < 0 || !PlayerBuffer(client, &buffer)) return;
  const StructuredDataDef* def = StructuredData_GetDefChecked(LIVE_PLAYER_DATA_DEF, LIVE_PLAYER_DATA_SIZE);
  GScr_StructuredDataReturnByPath(def, &buffer, builtin, kind);
}

void GScr_PlayerDataSetByPath(uint32_t self, const char* builtin, int32_t kind) {
  const int32_t client = SelfClient(self);
  StructuredDataBuffer buffer;
  if (client < 0 || !PlayerBuffer(client, &buffer)) return;
  const StructuredDataDef* def = StructuredData_GetDefChecked(LIVE_PLAYER_DATA_DEF, LIVE_PLAYER_DATA_SIZE);
  // Marked first: a refused value ends the builtin, and the mark stands whatever the outcome.
  SV_MarkStatsDirty(client);
  // The change mask goes along so that the write can record what it changed in this client's data.
  GScr_StructuredDataSetByPath(def, &buffer, SV_GetClientPlayerDataChanged(client), builtin, kind);
}

void GScr_PlayerDataGetReservedInt(uint32_t self, const char*, int32_t kind, const char* key) {
  const int32_t client = SelfClient(self);
  StructuredDataBuffer buffer;
  if (client < 0 || !PlayerBuffer(client, &buffer)) return;
  // Reserved fields are found by key and kind directly, with no path walk. The kind is passed on
  // as given, without EffectiveKind.
  Scr_ReturnInt(LiveStorage_GetReservedField(&buffer, key, kind));
}

void GScr_PlayerDataSetReservedInt(uint32_t self, const char*, int32_t kind, const char* key, int32_t value) {
  const int32_t client = SelfClient(self);
  StructuredDataBuffer buffer;
  if (client < 0 || !PlayerBuffer(client, &buffer)) return;
  // Marked before the write, as in GScr_PlayerDataSetByPath, so the mark does not depend on how
  // the write ends.
  SV_MarkStatsDirty(client);
  LiveStorage_SetReservedField(&buffer, key, value, SV_GetClientPlayerDataChanged(client), kind);
}
