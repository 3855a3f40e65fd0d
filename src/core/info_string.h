/*
 * Lets callers look up, set and remove pairs in place, under one of two size limits.
 */
#pragma once
// Backslash-separated key/value strings.
#include <cstdint>

// Counts the terminator, so the text holds at most 1023 characters.
constexpr int32_t MAX_INFO_STRING = 1024;
constexpr int32_t BIG_INFO_STRING = 8192;

const char* Info_ValueForKey(const char* info, const char* key);
void Info_SetValue(char* info, const char* key, const char* value);
void Info_SetValue_Big(char* info, const char* key, const char* value);
void Info_RemoveKey(char* info, const char* key);
void Info_RemoveKey_Big(char* info, const char* key);
bool Info_IsValidValue(const char* text);
void Info_CopyValues(char* dest, const char* source, const char* const* keys, int32_t count);
