#pragma once
// The start-up texts: the few texts shown before the localisation is up (message boxes of
// the start-up checks and the fatal boxes). They are compiled in, in English.
#include <cstdint>

constexpr int32_t STARTUP_TEXTS_SIZE = 6000;

// Loads the texts; false when there are none. language (optional) receives the language
// number, which the localisation takes as its default.
bool Sys_LoadStartupTexts(int32_t* language);
// The text of a key ("WIN_ERROR" and "ERROR" name the same text) in a va buffer, with
// every "\n" turned into a line break; an unknown key gives the key itself.
const char* Sys_GetStartupText(const char* key);
void Sys_ClearStartupTexts();
// The language number the texts were loaded for (0 English).
int32_t Sys_GetStartupLanguage();
// Tests: the loaded buffer (KEY!##!TEXT!##!...), "" when nothing is loaded.
const char* Sys_GetStartupTextBuffer();
