/*
 * Looks up, replaces and removes pairs in text of the form \key\value\key\value, scanning from the
 * front on each call. Setting a key removes its old pair and appends the new one at the end, so
 * the order of pairs can change. Lookups return a static buffer that later lookups overwrite, so a
 * result must be used or copied soon; Info_CopyValues hands each one straight to Info_SetValue.
 */
#include "core/info_string.h"

#include <cstring>

#include "core/error.h"
#include "core/strings.h"
#include "core/threads.h"
#include "platform/atomic.h"

namespace {
// Result buffers: one pair for the main thread, one for the server thread and one shared by
// all other threads, chosen by one process-wide index that flips on every call.
char s_valueBuffers[3][2][BIG_INFO_STRING];
volatile int32_t s_valueIndex;

char* NextValueBuffer() {
  int32_t index = Plat_AtomicAdd32(&s_valueIndex, 1) & 1;
  int32_t owner = Sys_OnMainThread() ? 0 : (Sys_OnServerThread() ? 1 : 2);
  return s_valueBuffers[owner][index];
}

// Removes the first pair whose key matches exactly, case included. Removing a from \a\1\b\2 leaves
// start at 0 and s at 4, and the tail \b\2 moves to the front.
void RemoveKey(char* info, const char* key, size_t limit, const char* oversizeMessage) {
  if (std::strlen(info) >= limit) Com_RaiseError(ERR_DROP, "%s", oversizeMessage);
  if (std::strchr(key, '\\')) return;
  char* s = info;
  for (;;) {
    char* start = s;
    if (*s == '\\') ++s;
    const char* keyStart = s;
    while (*s != '\\') {
      if (!*s) return;
      ++s;
    }
    size_t keyLength = static_cast<size_t>(s - keyStart);
    ++s;
    while (*s != '\\' && *s) ++s;
    if (std::strlen(key) == keyLength && std::strncmp(key, keyStart, keyLength) == 0) {
      // The ranges overlap, hence memmove; the extra byte carries the terminator along.
      std::memmove(start, s, std::strlen(s) + 1);
      return;
    }
    if (!*s) return;
  }
}

void SetValue(char* info, const char* key, const char* value, size_t limit, bool big) {
  // Returns quietly here, before the removal below would raise its oversize error.
  if (std::strlen(info) >= limit) return;
  char cleaned[BIG_INFO_STRING];
  size_t n = 0;
  // The value is copied before info changes, so it may even point into info. Quotes, semicolons
  // and backslashes are dropped, as a backslash would split the pair.
  for (size_t i = 0; value[i] && i < limit - 1; ++i) {
    char c = value[i];
    if (c == '"' || c == ';' || c == '\\') continue;
    cleaned[n++] = c;
  }
  cleaned[n] = 0;
  if (std::strpbrk(key, "\\;\"")) return;
  if (big)
    Info_RemoveKey_Big(info, key);
  else
    Info_RemoveKey(info, key);
  // An empty value, or one with nothing left after cleaning, just removes the key.
  if (!cleaned[0]) return;
  char pair[BIG_INFO_STRING];
  if (Com_FormatInto(pair, limit, "\\%s\\%s", key, cleaned) < 0) return;
  // Leaves room for the terminator: with a limit of 1024, 1000 characters in info accept a pair of
  // 23 but not 24.
  if (std::strlen(pair) + std::strlen(info) >= limit) return;
  std::strcat(info, pair);
}
}  // namespace

// Keys match regardless of case, and the first match wins. A null argument or a missing key gives
// an empty string.
const char* Info_ValueForKey(const char* info, const char* key) {
  char* result = NextValueBuffer();
  result[0] = 0;
  if (!info || !key) return result;
  char pairKey[BIG_INFO_STRING];
  const char* s = info;
  if (*s == '\\') ++s;
  for (;;) {
    int32_t n = 0;
    while (*s != '\\') {
      if (!*s) {
        result[0] = 0;
        return result;
      }
      if (n >= BIG_INFO_STRING - 1) Com_RaiseError(ERR_DROP, ERR_LITERAL "Info_ValueForKey: oversize key %d", n);
      pairKey[n++] = *s++;
    }
    pairKey[n] = 0;
    ++s;
    n = 0;
    while (*s != '\\' && *s) {
      if (n >= BIG_INFO_STRING - 1) Com_RaiseError(ERR_DROP, ERR_LITERAL "Info_ValueForKey: oversize key %d", n);
      result[n++] = *s++;
    }
    result[n] = 0;
    if (!I_CompareNoCase(key, pairKey)) return result;
    if (!*s) {
      // Each value is read into result before its key is compared, so the last mismatch must be
      // wiped.
      result[0] = 0;
      return result;
    }
    ++s;
  }
}

void Info_RemoveKey(char* info, const char* key) {
  RemoveKey(info, key, MAX_INFO_STRING, ERR_LITERAL "Info_RemoveKey: oversize infostring");
}

void Info_RemoveKey_Big(char* info, const char* key) {
  RemoveKey(info, key, BIG_INFO_STRING, ERR_LITERAL "Info_RemoveKey_Big: oversize infostring");
}

void Info_SetValue(char* info, const char* key, const char* value) { SetValue(info, key, value, MAX_INFO_STRING, false); }

void Info_SetValue_Big(char* info, const char* key, const char* value) {
  SetValue(info, key, value, BIG_INFO_STRING, true);
}

bool Info_IsValidValue(const char* text) { return !std::strchr(text, '"') && !std::strchr(text, ';'); }

// A key missing from source reads as empty and is therefore removed from dest.
void Info_CopyValues(char* dest, const char* source, const char* const* keys, int32_t count) {
  for (int32_t i = 0; i < count; ++i) Info_SetValue(dest, keys[i], Info_ValueForKey(source, keys[i]));
}
