// Player-data writes of the menu commands, through the structured-data cursor.
#include "ui/menus/menu_services.h"

#include "core/structured_data.h"
#include "live/live_storage.h"
#include "script/scr_string.h"

namespace {

// Passed as the group kind by Open, and used only when stats groups are on.
constexpr int32_t kCommonGroup = 3;

// Opens the controller's data at the common group; false when the data is not loaded.
bool Open(int32_t controller, StructuredDataBuffer* buffer, StructuredDataCursor* cursor) {
  if (!LiveStorage_GetPlayerDataBuffer(controller, buffer)) return false;
  const StructuredDataDef* def = StructuredData_GetDefChecked("mp/playerdata.def", buffer->size);
  if (!def) return false;
  StructuredData_BeginPath(def, cursor);
  if (LiveStorage_UsesStatsGroups()) LiveStorage_OpenStatsGroup(def, cursor, kCommonGroup);
  return cursor->error == 0;
}

// The script string is held just for the step; a name that does not fit shows up in the cursor's
// error.
void StepByName(StructuredDataCursor* cursor, const char* name) {
  ScrStringId key = ScrStr_FromText(name, 0);
  StructuredData_StepByScriptKey(cursor, key);
  ScrStr_Release(key);
}

// Finishes each write. A path that failed or stopped on a container is dropped without an error,
// unlike in Menu_WriteStructuredData, which raises one.
void WriteLeaf(int32_t controller, StructuredDataCursor* cursor, StructuredDataBuffer* buffer, int32_t value) {
  if (cursor->error != 0 || StructuredData_NodeKind(cursor) != SD_NODE_LEAF) return;
  uint8_t* bytes = buffer->data;
  // A bool target stores whether value is nonzero, so 7 becomes true; other targets get the
  // integer itself.
  int32_t result = StructuredData_ValueCategory(cursor) == SD_VALUE_BOOL
                       ? StructuredData_SetBool(cursor, &bytes, value != 0)
                       : StructuredData_SetInt(cursor, &bytes, value);
  if (result == SD_WRITE_CHANGED) LiveStorage_MarkPlayerDataChanged(controller);
}

}  // namespace

// Data that is not loaded makes this a silent no-op, as in the two functions below.
void Menu_SetPlayerDataMember(int32_t controller, const char* member, int32_t value) {
  StructuredDataBuffer buffer;
  StructuredDataCursor cursor;
  if (!Open(controller, &buffer, &cursor)) return;
  StepByName(&cursor, member);
  WriteLeaf(controller, &cursor, &buffer, value);
}

void Menu_SetPlayerDataFlag(int32_t controller, const char* array, int32_t index, bool flag) {
  StructuredDataBuffer buffer;
  StructuredDataCursor cursor;
  if (!Open(controller, &buffer, &cursor)) return;
  StepByName(&cursor, array);
  // Stepping on only after a good first step keeps the original error in the cursor, and WriteLeaf
  // then refuses the write.
  if (cursor.error == 0) StructuredData_StepByIndex(&cursor, index);
  WriteLeaf(controller, &cursor, &buffer, flag ? 1 : 0);
}

void Menu_SetPlayerDataArrayElement(int32_t controller, const char* array, const char* element, int32_t value) {
  StructuredDataBuffer buffer;
  StructuredDataCursor cursor;
  if (!Open(controller, &buffer, &cursor)) return;
  StepByName(&cursor, array);
  // Here the element is chosen by a second name, not by a number, so the caller needs no index.
  if (cursor.error == 0) StepByName(&cursor, element);
  WriteLeaf(controller, &cursor, &buffer, value);
}
