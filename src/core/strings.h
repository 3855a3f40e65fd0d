#pragma once
// Bounded, always-terminated text helpers and per-thread formatting buffers.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

constexpr int32_t VA_BUFFER_SIZE = 2048;
struct VaArea {
  char buffers[2][VA_BUFFER_SIZE];
  int32_t index;
};
static_assert(sizeof(VaArea) == 4100, "va area layout");

const char* va(const char* format, ...) __attribute__((format(printf, 1, 2)));
int32_t Com_FormatInto(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int32_t Com_FormatIntoV(char* buffer, size_t size, const char* format, va_list args);
void Sys_InstallThreadValues(uint32_t slot);
// The 24-byte trace record that is thread value 3 of a slot (filled by the collision model).
void* Sys_GetSlotTraceRecord(uint32_t slot);

void I_CopyTerminated(char* dest, const char* src, size_t size);
void I_strncat(char* dest, size_t size, const char* src);

int32_t I_Compare(const char* a, const char* b);
int32_t I_CompareN(const char* a, const char* b, size_t n);
int32_t I_CompareNoCase(const char* a, const char* b);
int32_t I_CompareNoCaseN(const char* a, const char* b, size_t n);
int32_t I_CompareWildcard(const char* pattern, const char* text);

const char* I_FindNoCase(const char* text, const char* part);
char* I_ToLowerInPlace(char* s);
char* I_ToUpperInPlace(char* s);
char* I_StripColorCodes(char* s);
int32_t I_LengthWithoutColors(const char* s);
int32_t I_NormalizeApostrophe(int32_t c);
bool I_IsWordChar(int32_t c);
bool I_MatchesPrefixWord(const char* s, const char* prefix);
bool I_HasActorPrefix(const char* s);
bool I_HasNodePrefix(const char* s);
int32_t I_ColorIndexForChar(int32_t c);
bool I_IsColorCode(const char* s);
int64_t I_atol(const char* s);
char* Com_IntToString(int64_t value, char* buffer, int32_t radix);
const char* Com_SkipPath(const char* path);
void Com_DefaultExtension(char* path, size_t size, const char* extension);
void Com_CleanPlayerName(const char* in, char* out, int32_t size);
// Text from outside (names, reasons, userinfo values) as a print shows it: each control
// character (below 32, and 127) is written as \xNN, so that a line feed or a terminal escape in
// it can neither forge a line of the log nor drive the operator's terminal. Cut (never inside
// an escape) to size, always terminated; null reads as empty.
void I_EscapeControls(char* out, size_t size, const char* in);
// The same in one of the calling thread's COM_PRINTABLE_BUFFERS buffers, for the arguments of a
// print: a result lasts until that many further calls on the thread.
constexpr int32_t COM_PRINTABLE_BUFFERS = 4;
constexpr size_t COM_PRINTABLE_SIZE = 4096;
const char* Com_Printable(const char* text);

// Shared reference-counted copies of texts (kept in the script string table).
const char* CopyString(const char* text);
void FreeString(const char* text);

// CRC-32 (reflected, polynomial 0xEDB88320) as the field loader hashes names.
uint32_t Com_Crc32(const void* data, size_t length);
