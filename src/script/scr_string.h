#pragma once
// Script strings: reference-counted, interned texts shared by scripts, assets and settings.
#include <cstdint>

using ScrStringId = uint32_t;  // 0 = none

ScrStringId ScrStr_FromText(const char* text, uint32_t userMask);
ScrStringId ScrStr_FromTextWithCategory(const char* text, uint32_t userMask, int32_t category);
const char* ScrStr_ToText(ScrStringId id);
ScrStringId ScrStr_FindText(const char* text);
void ScrStr_AddUser(ScrStringId id, uint32_t userMask);
// Drops one reference; the last one frees the string.
void ScrStr_ReleaseReference(ScrStringId id);
void ScrStr_ReleaseUser(uint32_t userBit);
bool ScrStr_IsStringText(const char* text);
ScrStringId ScrStr_IdOfText(const char* text);
