#pragma once
// What the file system's start-up needs of the localisation.
#include <cstdint>

// The index of a language name in the language table (case ignored).
bool Loc_FindLanguageByName(const char* name, int32_t* index);
// The current language number, which loc_language takes as its default when registered.
void Loc_SetCurrentLanguage(int32_t language);
// Registers loc_language and loc_translate.
void Loc_RegisterDvars();
// The localised text of an error message; null when flag is 1 and a part has no translation.
// Text after the byte 0x1F stays literal; 0x1E switches translation on again.
const char* Loc_TranslateErrorMessage(const char* message, const char* context, int32_t flag);
