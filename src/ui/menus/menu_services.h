#pragma once
// Writes of the active controller's player data made by menu commands; each change marks the
// data as changed so it is uploaded.
#include <cstdint>

// An integer member at the top of the common stats group (when groups are in use).
void Menu_SetPlayerDataMember(int32_t controller, const char* member, int32_t value);
// Element index of a bool array, written when it differs.
void Menu_SetPlayerDataFlag(int32_t controller, const char* array, int32_t index, bool flag);
// Element of an array indexed by an enumeration name, in the common stats group.
void Menu_SetPlayerDataArrayElement(int32_t controller, const char* array, const char* element, int32_t value);
