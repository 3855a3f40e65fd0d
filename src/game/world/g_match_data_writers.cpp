// Match-data writes that take a whole container at once; the layout check comes first, so a
// mismatching definition leaves the buffer as it was.
#include "game/world/g_match_data_writers.h"

#include <cmath>

#include "core/structured_data.h"
#include "script/scr_builtin.h"

namespace {

// Moves the caller's own cursor, which stays on the container after success. False means a script
// error was raised and the caller must write nothing.
bool StepIntoContainer(StructuredDataCursor* cursor, ScrStringId key) {
  StructuredData_StepByScriptKey(cursor, key);
  if (cursor->error || StructuredData_NodeKind(cursor) != SD_NODE_CONTAINER) {
    Scr_RaiseError();
    return false;
  }
  return true;
}

// Steps a copy, so the container cursor stays put and can serve the next index; a failed step
// shows in the returned cursor's error.
StructuredDataCursor Element(const StructuredDataCursor* container, int32_t index) {
  StructuredDataCursor element = *container;
  StructuredData_StepByIndex(&element, index);
  return element;
}

}  // namespace

void G_WriteMatchDataStringPair(StructuredDataCursor* cursor, uint8_t* const* buffer, ScrStringId key,
                                const char* first, const char* second) {
  if (!StepIntoContainer(cursor, key)) return;
  const StructuredDataCursor a = Element(cursor, 0);
  const StructuredDataCursor b = Element(cursor, 1);
  StructuredData_SetString(&a, buffer, first);
  StructuredData_SetString(&b, buffer, second);
}

void G_WriteMatchDataShortVector(StructuredDataCursor* cursor, uint8_t* const* buffer, ScrStringId key,
                                 const float* values) {
  if (!StepIntoContainer(cursor, key)) return;
  StructuredDataCursor elements[3];
  // All three elements are checked and kept before the first write, so a bad third one cannot
  // leave the first two changed.
  for (int32_t i = 0; i < 3; ++i) {
    elements[i] = Element(cursor, i);
    if (elements[i].error || StructuredData_NodeKind(&elements[i]) != SD_NODE_LEAF ||
        StructuredData_ValueCategory(&elements[i]) != SD_VALUE_SHORT) {
      Scr_RaiseError();
      return;
    }
  }
  // Adding a half before the floor rounds to nearest with ties upward: 2.5 gives 3, -2.5 gives -2
  // and -2.6 gives -3.
  for (int32_t i = 0; i < 3; ++i)
    StructuredData_SetShort(&elements[i], buffer, static_cast<int32_t>(std::floor(values[i] + 0.5f)));
}
