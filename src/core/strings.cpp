/*
 * Supplies the program's text primitives: formatting, bounded copies, comparisons, colour-code and
 * name filtering, number and path conversions, shared strings and a CRC-32.
 * Sys_InstallThreadValues must run on a thread before va is used there, because va takes its
 * buffers from a thread value. va and Com_Printable hand out buffers that are reused in rotation,
 * so their results are short-lived. The bounded writers cut text that is too long and still
 * terminate it. Case folding covers ASCII letters only, whatever the locale.
 */
#include "core/strings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/error.h"
#include "core/threads.h"
#include "script/scr_string.h"

namespace {
// One entry per thread slot. The storage is static, so the pointers handed to the threads stay
// valid for the whole run.
VaArea s_vaAreas[THREAD_SLOT_COUNT];
ComRecoveryRecord s_recoveryRecords[THREAD_SLOT_COUNT];
alignas(8) uint8_t s_traceRecords[THREAD_SLOT_COUNT][24];

inline int32_t LowerAscii(int32_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
inline int32_t Sign(int32_t d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }
}  // namespace

// Each running thread needs a slot of its own, since two threads on one slot would share va's
// buffers. A slot out of range installs nothing.
void Sys_InstallThreadValues(uint32_t slot) {
  if (slot >= THREAD_SLOT_COUNT) return;
  s_vaAreas[slot].index = 0;
  Sys_SetThreadValue(THREAD_VALUE_VA, &s_vaAreas[slot]);
  Sys_SetThreadValue(THREAD_VALUE_ERROR, &s_recoveryRecords[slot]);
  Sys_SetThreadValue(THREAD_VALUE_TRACE, s_traceRecords[slot]);
}

// Reaches a record by slot number, so one thread can look at another's.
void* Sys_GetSlotTraceRecord(uint32_t slot) { return slot < THREAD_SLOT_COUNT ? s_traceRecords[slot] : nullptr; }

// The two buffers alternate: a result survives one further call on the same thread and is
// overwritten by the second. Copy it to keep it longer.
const char* va(const char* format, ...) {
  VaArea* area = static_cast<VaArea*>(Sys_GetThreadValue(THREAD_VALUE_VA));
  char* buffer = area->buffers[area->index];
  area->index = (area->index + 1) % 2;
  va_list args;
  va_start(args, format);
  int32_t n = std::vsnprintf(buffer, VA_BUFFER_SIZE, format, args);
  va_end(args);
  buffer[VA_BUFFER_SIZE - 1] = 0;
  // n is the length the whole text needed, without its terminator, so this catches every text that
  // was cut.
  if (n < 0 || n > VA_BUFFER_SIZE - 1) Com_RaiseError(ERR_DROP, ERR_LITERAL "Attempted to overrun string in call to va()");
  return buffer;
}

// With a size of 8, 7 characters return 7, 8 characters store the first 7 and return 8, and 9
// characters return -1 with the first 7 stored. The buffer is terminated in all three cases.
int32_t Com_FormatIntoV(char* buffer, size_t size, const char* format, va_list args) {
  if (size == 0) return -1;
  int32_t n = std::vsnprintf(buffer, size, format, args);
  buffer[size - 1] = 0;
  // The count is -1 when the text did not fit; a text of exactly size characters is cut
  // and size is reported.
  if (n < 0) return -1;
  if (static_cast<size_t>(n) > size) return -1;
  return n;
}

int32_t Com_FormatInto(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t n = Com_FormatIntoV(buffer, size, format, args);
  va_end(args);
  return n;
}

void I_CopyTerminated(char* dest, const char* src, size_t size) {
  if (size == 0) return;
  // strncpy pads a short text with zeros up to the limit but does not terminate a long one, hence
  // the explicit terminator after it.
  std::strncpy(dest, src, size - 1);
  dest[size - 1] = 0;
}

// size is that of the whole of dest, not of the room left. With "abc" in 6 bytes, appending "defg"
// gives "abcde": the excess is cut without an error.
void I_strncat(char* dest, size_t size, const char* src) {
  size_t len = std::strlen(dest);
  if (len >= size) Com_RaiseError(ERR_FATAL, ERR_LITERAL "I_strncat: already overflowed");
  I_CopyTerminated(dest + len, src, size - len);
}

int32_t I_Compare(const char* a, const char* b) { return I_CompareN(a, b, static_cast<size_t>(-1)); }

// Characters compare as signed, so those above 127 sort before ASCII; I_CompareNoCaseN compares
// them unsigned and sorts them after it.
int32_t I_CompareN(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    int32_t ca = static_cast<signed char>(a[i]);
    int32_t cb = static_cast<signed char>(b[i]);
    if (ca != cb) return Sign(ca - cb);
    // Both texts end here, so the loop must not read on, even when n is larger.
    if (!ca) return 0;
  }
  return 0;
}

int32_t I_CompareNoCase(const char* a, const char* b) { return I_CompareNoCaseN(a, b, static_cast<size_t>(-1)); }

int32_t I_CompareNoCaseN(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    int32_t ca = LowerAscii(static_cast<unsigned char>(a[i]));
    int32_t cb = LowerAscii(static_cast<unsigned char>(b[i]));
    if (ca != cb) return Sign(ca - cb);
    if (!ca) return 0;
  }
  return 0;
}

// Returns 0 on a match, ignoring case; '*' stands for any run of characters, even none, and '?'
// for exactly one.
int32_t I_CompareWildcard(const char* pattern, const char* text) {
  for (;;) {
    char p = *pattern;
    if (p == '*') {
      if (pattern[1] == 0) return 0;
      if (*text) {
        // Lets the '*' take one more character first and falls back to an empty run if that fails.
        // For "a*c" and "abc" the '*' takes the b, and the c is then matched literally.
        if (I_CompareWildcard(pattern, text + 1) == 0) return 0;
      }
      ++pattern;
      continue;
    }
    char t = *text;
    if (p == 0 && t == 0) return 0;
    if (p == '?') {
      if (t == 0) return 1;
    } else if (p != t) {
      int32_t lp = LowerAscii(static_cast<unsigned char>(p));
      int32_t lt = LowerAscii(static_cast<unsigned char>(t));
      if (lp != lt) return (lp - lt) < 0 ? -1 : 1;
    }
    ++pattern;
    ++text;
  }
}

// An empty or null text gives null even when part is empty; otherwise an empty part matches at the
// start.
const char* I_FindNoCase(const char* text, const char* part) {
  if (!text || !*text) return nullptr;
  if (!*part) return text;
  for (const char* s = text; *s; ++s) {
    size_t i = 0;
    while (part[i] && s[i] && LowerAscii(static_cast<unsigned char>(s[i])) == LowerAscii(static_cast<unsigned char>(part[i])))
      ++i;
    if (!part[i]) return s;
  }
  return nullptr;
}

char* I_ToLowerInPlace(char* s) {
  for (char* c = s; *c; ++c)
    if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c + ('a' - 'A'));
  return s;
}

char* I_ToUpperInPlace(char* s) {
  for (char* c = s; *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - ('a' - 'A'));
  return s;
}

// The range '0' to ';' takes in ':' and ';', which follow '9' in ASCII. s[1] is read only after a
// '^', so a call at the end of a text is fine.
bool I_IsColorCode(const char* s) { return s[0] == '^' && s[1] >= '0' && s[1] <= ';'; }

// Works in place, which is possible because out can never overtake in. Characters outside the
// printable ASCII range are dropped along with the codes.
char* I_StripColorCodes(char* s) {
  char* out = s;
  for (const char* in = s; *in;) {
    if (I_IsColorCode(in)) {
      in += 2;
      continue;
    }
    if (*in >= ' ' && *in <= '~') *out++ = *in;
    ++in;
  }
  *out = 0;
  return s;
}

// Counts unprintable characters too, so it can exceed the length that I_StripColorCodes leaves.
int32_t I_LengthWithoutColors(const char* s) {
  int32_t n = 0;
  while (*s) {
    if (I_IsColorCode(s)) {
      s += 2;
      continue;
    }
    ++n;
    ++s;
  }
  return n;
}

int32_t I_NormalizeApostrophe(int32_t c) { return c == 146 ? 39 : c; }

bool I_IsWordChar(int32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The prefix must end at a word boundary: "node" matches "node" and "node_1" but not "nodes".
bool I_MatchesPrefixWord(const char* s, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (std::strncmp(s, prefix, n) != 0) return false;
  return s[n] == 0 || s[n] == '_';
}

bool I_HasActorPrefix(const char* s) { return std::strncmp(s, "actor_", 6) == 0; }
bool I_HasNodePrefix(const char* s) { return std::strncmp(s, "node_", 5) == 0; }

// Covers the same characters as I_IsColorCode; anything else gets index 7.
int32_t I_ColorIndexForChar(int32_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c == ':') return 10;
  if (c == ';') return 11;
  return 7;
}

// The conversion to a 32-bit long: callers keep the result in 32 bits (client rates, frame
// counts), so out-of-range text saturates instead of wrapping round when it is narrowed.
int64_t I_atol(const char* s) {
  long long v = std::strtoll(s, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return v;
}

// The buffer's size is not passed, so the caller must leave room for the longest result: 65 bytes
// for a 64-bit value in base 2. An unsupported radix gives an empty text.
char* Com_IntToString(int64_t value, char* buffer, int32_t radix) {
  if (radix < 2 || radix > 36) {
    buffer[0] = 0;
    return buffer;
  }
  // Like the C library's conversion: signed in base 10, the value's 32-bit pattern otherwise.
  bool negative = radix == 10 && value < 0;
  // -1 in base 16 gives "ffffffff"; values beyond 32 bits keep their 64-bit pattern. Negating in
  // unsigned arithmetic keeps the smallest int64_t from overflowing.
  uint64_t v;
  if (radix == 10)
    v = negative ? 0ull - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  else if (value >= INT32_MIN && value <= INT32_MAX)
    v = static_cast<uint32_t>(value);
  else
    v = static_cast<uint64_t>(value);
  char digits[72];
  int32_t n = 0;
  // Runs at least once so that 0 gives "0". The digits come out lowest first and are copied in
  // reverse below.
  do {
    int32_t d = static_cast<int32_t>(v % static_cast<uint64_t>(radix));
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    v /= static_cast<uint64_t>(radix);
  } while (v);
  char* out = buffer;
  if (negative) *out++ = '-';
  while (n) *out++ = digits[--n];
  *out = 0;
  return buffer;
}

// A path that ends in a separator gives an empty name.
const char* Com_SkipPath(const char* path) {
  const char* last = path;
  for (const char* s = path; *s; ++s)
    if (*s == '/' || *s == '\\') last = s + 1;
  return last;
}

void Com_DefaultExtension(char* path, size_t size, const char* extension) {
  // Looks backwards through the last path component only, so a dot in a directory name does not
  // count as an extension.
  for (const char* s = path + std::strlen(path); s != path && *s != '/';) {
    --s;
    if (*s == '.') return;
    if (*s == '/') break;
  }
  // The copy is needed because path is both the source and the destination of the formatting. It
  // keeps at most 63 characters of the path.
  char base[64];
  I_CopyTerminated(base, path, sizeof(base));
  Com_FormatInto(path, size, "%s%s", base, extension);
}

namespace {
// A name is printed and shown everywhere: a line feed or a terminal escape in it would forge
// lines of the log and drive the operator's terminal.
bool IsControlCharacter(char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }
}  // namespace

void Com_CleanPlayerName(const char* raw, char* out, int32_t size) {
  // Control characters go first, so that dropping them cannot join the pairs and codes that the
  // walk below drops (a name is one info-string value, well below the buffer).
  char stripped[1024];
  size_t kept = 0;
  for (const char* p = raw; *p && kept < sizeof(stripped) - 1; ++p)
    if (!IsControlCharacter(*p)) stripped[kept++] = *p;
  stripped[kept] = 0;
  const char* in = stripped;
  int32_t written = 0;
  int32_t spaces = 0;
  while (*in == ' ') ++in;
  while (*in && written < size - 1) {
    if ((in[0] == '[' && in[1] == '{') || (in[0] == '}' && in[1] == ']')) {
      in += 2;
      continue;
    }
    // The '^' is dropped whether or not a colour character follows, so no caret reaches the
    // output: "^^11" becomes "1", not a new code.
    if (*in == '^') {
      ++in;
      if (*in >= '0' && *in <= ';') ++in;
      continue;
    }
    if (*in == ' ') {
      // Keeps at most three spaces in a row. Dropped codes do not reset the count, so they cannot
      // be used to lengthen a run.
      if (spaces >= 3) {
        ++in;
        continue;
      }
      ++spaces;
    } else {
      spaces = 0;
    }
    out[written++] = *in++;
  }
  out[written] = 0;
  if (written == 0) {
    I_CopyTerminated(out, "UnnamedPlayer", static_cast<size_t>(size - 1));
  }
}

// A line feed (10) becomes the four characters \x0a. A null input gives an empty text.
void I_EscapeControls(char* out, size_t size, const char* in) {
  if (size == 0) return;
  size_t used = 0;
  for (; in && *in; ++in) {
    const unsigned char c = static_cast<unsigned char>(*in);
    if (!IsControlCharacter(*in)) {
      if (used + 1 >= size) break;
      out[used++] = *in;
      continue;
    }
    // An escape is written whole or not at all, with room kept for the terminator; output ends at
    // the first character that does not fit.
    if (used + 4 >= size) break;
    static const char kHex[] = "0123456789abcdef";
    out[used++] = '\\';
    out[used++] = 'x';
    out[used++] = kHex[c >> 4];
    out[used++] = kHex[c & 15];
  }
  out[used] = 0;
}

// The buffers belong to the calling thread and rotate, so up to COM_PRINTABLE_BUFFERS results can
// be used in one message before the first is overwritten.
const char* Com_Printable(const char* text) {
  static thread_local char buffers[COM_PRINTABLE_BUFFERS][COM_PRINTABLE_SIZE];
  static thread_local int32_t next;
  char* out = buffers[next];
  next = (next + 1) % COM_PRINTABLE_BUFFERS;
  I_EscapeControls(out, COM_PRINTABLE_SIZE, text);
  return out;
}

// The result is the script string table's text for the id, not a private buffer, so it must not be
// modified or passed to free. FreeString is its counterpart.
const char* CopyString(const char* text) {
  ScrStringId id = ScrStr_FromTextWithCategory(text, 0, 22);
  return ScrStr_ToText(id);
}

void FreeString(const char* text) {
  // Finds the string by its contents, not its address; a text without an id is ignored.
  ScrStringId id = ScrStr_FindText(text);
  if (id) ScrStr_ReleaseReference(id);
}

namespace {
struct Crc32Table {
  uint32_t entries[256];
  constexpr Crc32Table() : entries() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // Runs the byte through eight steps of the reflected CRC-32 polynomial, lowest bit first.
      // For 128, seven shifts leave 1 and the eighth gives 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[i] = c;
    }
  }
};
constexpr Crc32Table s_crc32Table;
}  // namespace

// The standard CRC-32, equal to zlib's crc32 started from 0. It takes all the data in one call; a
// length of 0 gives 0, as the starting value and the final inversion cancel out.
uint32_t Com_Crc32(const void* data, size_t length) {
  uint32_t crc = 0xFFFFFFFFu;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < length; ++i) crc = s_crc32Table.entries[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}
