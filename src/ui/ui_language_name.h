#pragma once
// The current language's name, as the localised fastfile folders are named.
const char* Loc_GetLanguageName();
