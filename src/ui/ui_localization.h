#pragma once
// What the file system's start-up needs of the localisation.
#include <cstdint>

// The index of a language name in the language table (case ignored).
bool Loc_FindLanguageByName(const char* name, int32_t* index);
// The current language number, which loc_language takes as its default when registered.
void Loc_SetCurrentLanguage(int32_t language);
// Registers loc_language and loc_translate.
void Loc_RegisterDvars();
