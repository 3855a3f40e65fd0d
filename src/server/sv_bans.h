#pragma once
// Temporary and permanent bans.
#include <cstddef>
#include <cstdint>

// Records a kick's temporary ban: the first free entry, else the oldest one is replaced.
void SV_RecordTempBan(const char* guid);
bool SV_IsGuidTemporarilyBanned(const char* guid);
bool SV_IsGuidPermanentlyBanned(const char* guid);
// Appends "guid name\r\n" to the ban file; false when nothing was written.
bool SV_AppendPermanentBan(const char* guid, const char* name);
// Removes every ban line whose name equals the text (case ignored); the count removed.
int32_t SV_UnbanName(const char* text);
// The name as a ban line holds it: no colour codes, no byte below 0x20, no 0x7F.
void SV_BanLineName(const char* name, char* out, size_t size);
// The guid as a ban line holds it: printable characters without blanks, at most 20.
void SV_BanLineGuid(const char* guid, char* out, size_t size);
