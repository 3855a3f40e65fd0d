#pragma once
// What the online integration needs of the menus: opening and asking about menus by name and
// localised texts with one integer argument.
#include <cstdint>

// 0: nothing was opened.
int32_t UI_OpenMenuByName(int32_t controller, const char* name);
void UI_CloseMenuByName(int32_t controller, const char* name);
bool UI_IsMenuOpenByName(int32_t controller, const char* name);
// The text (already translated) with the integer in place of "&&1".
const char* UI_LocalizeWithIntArg(const char* key, int32_t value);
// Whether the client is in its front end (the menus before a game).
bool CL_IsInFrontend();
// Whether the unlock table's item of that type is unlocked for the controller; items missing
// from the table count as unlocked.
bool UI_IsUnlockTableItemUnlocked(int32_t controller, const char* item, const char* itemType);
