#pragma once
// Localisation: the language table and settings, lookups of localised texts and messages
// composed of translated pieces with numbered placeholders, and UTF-8 character helpers.
#include <cstdint>

constexpr int32_t LOC_LANGUAGE_COUNT = 16;
// Every composed or looked-up text fits one of these buffers (1,023 bytes and the zero).
constexpr int32_t LOC_TEXT_SIZE = 1024;

int32_t Loc_GetLanguageIndex();
// The name of a language row; "english" for an index outside 0..15.
const char* Loc_GetLanguageNameByIndex(int32_t index);
// The row of a language name (case ignored); 0 and false when none matches.
bool Loc_FindLanguage(const char* name, int32_t* index);
// Whether a language row may be chosen (none is in this program).
bool Loc_IsLanguageAvailable(int32_t index);
// The start-up language index, the default of loc_language when it is registered.
void Loc_SetCurrentLanguage(int32_t language);
// Registers loc_language and loc_translate.
void Loc_RegisterDvars();
// Sets the language-dependent search paths from the language name.
void Loc_SetLanguagePaths();

// The translation of a reference, the reference itself while translation is off, or null
// when a key has no entry.
const char* Loc_Translate(const char* reference);
// The translation, or a copy of the reference when it has none.
const char* Loc_GetStringOrCopy(const char* reference);
// A text behind the byte 0x1F unchanged, else its translation or the text itself.
const char* UI_GetLocalizedOrRawText(const char* text);
// The text with the argument in place of "&&1" (the text is not translated).
const char* UI_LocalizeWithStringArg(const char* text, const char* argument);
// Composes a message of segments separated by 0x1E (translate the next), 0x1F (do not) and
// 0x16 (the next segment's placeholders stay literal); each later segment fills the next
// numbered placeholder. With mode 1 a key without translation makes the result null.
const char* Loc_LocalizeMessage(const char* text, const char* kind, int32_t mode);

// UTF-8 helpers: an invalid sequence reads as code 0 of one byte.
uint32_t Loc_DecodeChar(const char* text, int32_t* length);
uint32_t Loc_ReadChar(const char** cursor);
// Characters shown: line ends and colour codes ("^" and "0".. ";") are not counted.
int32_t Loc_CountVisibleChars(const char* text);
