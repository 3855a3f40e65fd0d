// Localisation: the language table, the two language settings, lookups of `localize` assets
// and composed messages.
#include <cstdio>
#include <cstring>

#include "core/dvar.h"
#include "core/strings.h"
#include "core/threads.h"
#include "core/win/program_files.h"
#include "database/asset_hash.h"
#include "database/assets/ui.h"
#include "renderer/backend/r_text.h"
#include "ui/ui.h"
#include "ui/ui_db_services.h"
#include "ui/ui_language_name.h"
#include "ui/ui_localization.h"
#include "ui/ui_menus.h"

namespace {

// A language is known everywhere here by its row number in the table below, which is also the
// value of `loc_language`; moving a row changes what a stored number means.
struct LocLanguage {
  const char* name;
  const char* code;
  // Non-zero marks the language as available; Loc_IsLanguageAvailable and
  // Loc_FindAvailableLanguage test nothing else about the row.
  int32_t flag;
};

constexpr LocLanguage kLanguages[LOC_LANGUAGE_COUNT] = {
    {"english", "eng", 0},  {"french", "fra", 0},  {"german", "deu", 0},    {"italian", "ita", 0},
    {"spanish", "spa", 0},  {"british", "bri", 0}, {"russian", "rus", 0},   {"polish", "pol", 0},
    {"korean", "kor", 0},   {"taiwanese", "tai", 0}, {"japanese", "jpn", 0}, {"chinese", "chi", 0},
    {"thai", "tha", 0},     {"czech", "cze", 0},   {"spanishna", "sna", 0}, {"portuguese", "por", 0},
};

// One-byte references of 0x80 and above stand for the two-byte text 0xC2, byte.
struct GlyphTable {
  char entries[128][3];
  constexpr GlyphTable() : entries() {
    for (int32_t k = 0; k < 128; ++k) {
      entries[k][0] = static_cast<char>(0xC2);
      entries[k][1] = static_cast<char>(k);
      entries[k][2] = 0;
    }
  }
};
constexpr GlyphTable kGlyphs;

// Default for `loc_language`, and the answer of Loc_GetLanguageIndex while that dvar does not
// exist yet.
int32_t s_startupLanguage = 0;
char s_copyBuffer[LOC_TEXT_SIZE];
char s_rawBuffer[LOC_TEXT_SIZE];
// Results of Loc_LocalizeMessage, handed out in turn: a returned text is overwritten by the tenth
// call after it.
char s_messageRing[10][LOC_TEXT_SIZE];
int32_t s_messageIndex = 0;

constexpr size_t kTextMax = LOC_TEXT_SIZE - 1;

// How many bytes of the text fit in limit bytes without splitting a UTF-8 character.
size_t FitLength(const char* text, size_t length, size_t limit) {
  if (length <= limit) return length;
  // Steps back while the first byte left out is a continuation byte (10xxxxxx). With "abc" plus a
  // two-byte character and limit 4, text[4] is a continuation byte, so 3 is returned and the
  // character is dropped whole.
  size_t n = limit;
  while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

// Copies the text into a buffer of size bytes, cut on a character boundary.
void CopyCut(char* dest, const char* text, size_t size) {
  // One byte of size is kept for the terminator, so size must be at least 1.
  size_t n = FitLength(text, std::strlen(text), size - 1);
  std::memcpy(dest, text, n);
  dest[n] = 0;
}

const LocLanguage& Row(int32_t index) {
  // The unsigned cast turns a negative index into a huge one, so both ends of the range fall back
  // to row 0.
  return kLanguages[static_cast<uint32_t>(index) < LOC_LANGUAGE_COUNT ? index : 0];
}

bool TranslationOn() {
  const Dvar* dvar = Dvar_Find("loc_translate");
  // Counts as off until Loc_RegisterDvars has created the dvar.
  return dvar && dvar->current.enabled;
}

// The lookup of a key of two or more bytes; null when it has no entry.
const char* FindEntry(const char* key) {
  // The answer points into the asset's own text and is not a copy.
  const LocalizeEntry* entry = DB_FindAssetHeader(ASSET_TYPE_LOCALIZE, key, 0).localize;
  return entry ? entry->value : nullptr;
}

bool IsPlaceholder(const char* p) { return p[0] == '&' && p[1] == '&' && p[2] >= '0' && p[2] <= '9'; }

// Replaces "&&1" with the argument; other placeholders stay as they are.
void SubstituteArgs(const char* text, const char* argument, char* dest, size_t size) {
  if (!std::strstr(text, "&&")) {
    CopyCut(dest, text, size);
    return;
  }
  size_t used = 0;
  size_t argLength = std::strlen(argument);
  for (const char* p = text; *p;) {
    const char* piece = p;
    size_t pieceLength = 1;
    size_t advance = 1;
    // Only the digit 1 is replaced; "&&2" fails this test and is copied byte by byte like ordinary
    // text.
    if (IsPlaceholder(p) && p[2] == '1') {
      piece = argument;
      pieceLength = argLength;
      advance = 3;
    }
    // The room left is size - 1 - used, which cannot go below zero because used grows only by
    // lengths that fit.
    size_t n = FitLength(piece, pieceLength, size - 1 - used);
    std::memcpy(dest + used, piece, n);
    used += n;
    // A piece that was cut means the buffer is full, so the rest of the text is dropped.
    if (n < pieceLength) break;
    p += advance;
  }
  dest[used] = 0;
  // Button glyphs blink: part of each second they show their second image.
  if (Sys_Milliseconds() % 1000 > 800) {
    for (char* p = dest; *p; ++p) {
      if (*p == 0x10) *p = 0x18;
      else if (*p == 0x11) *p = 0x19;
    }
  }
}

}  // namespace

int32_t Loc_GetLanguageIndex() {
  const Dvar* dvar = Dvar_Find("loc_language");
  return dvar ? dvar->current.integer : s_startupLanguage;
}

const char* Loc_GetLanguageCode() { return Row(Loc_GetLanguageIndex()).code; }

const char* Loc_GetLanguageName() { return Row(Loc_GetLanguageIndex()).name; }

bool Loc_IsLanguageAvailable(int32_t index) {
  return index >= 0 && index < LOC_LANGUAGE_COUNT && kLanguages[index].flag != 0;
}

int32_t Loc_FindAvailableLanguage(int32_t index) {
  for (int32_t step = 0; step < LOC_LANGUAGE_COUNT; ++step) {
    // Wraps past the last row to row 0, so the search covers the whole table once. A negative
    // index gives negative remainders at first, which the row test below skips.
    int32_t row = (index + step) % LOC_LANGUAGE_COUNT;
    if (row >= 0 && kLanguages[row].flag != 0) return row;
  }
  return 0;
}

const char* Loc_GetLanguageNameByIndex(int32_t index) { return Row(index).name; }

bool Loc_FindLanguage(const char* name, int32_t* index) {
  for (int32_t i = 0; i < LOC_LANGUAGE_COUNT; ++i) {
    // A null name matches nothing. The index is 0 both for a match on the first row and for no
    // match, so callers must use the returned bool to tell them apart.
    if (name && I_CompareNoCase(name, kLanguages[i].name) == 0) {
      *index = i;
      return true;
    }
  }
  *index = 0;
  return false;
}

// Must run before Loc_RegisterDvars to have an effect: registration takes this value as the
// default, and afterwards Loc_GetLanguageIndex reads the dvar instead.
void Loc_SetCurrentLanguage(int32_t language) { s_startupLanguage = language; }

void Loc_RegisterDvars() {
  Dvar_DefineInt("loc_language", s_startupLanguage, 0, LOC_LANGUAGE_COUNT - 1, DVAR_READONLY, "Language");
  Dvar_DefineBool("loc_translate", true, DVAR_LATCH, "Enable translations");
}

void Loc_SetLanguagePaths() { Sys_SetupFastFileFolders(); }

const char* Loc_Translate(const char* reference) {
  // An empty reference, or any reference while translation is off, comes back as the same pointer.
  // Null is returned only for a key of two or more bytes without an entry, and callers use that to
  // choose their fallback.
  if (!TranslationOn() || !reference[0]) return reference;
  if (reference[1]) return FindEntry(reference);
  uint8_t byte = static_cast<uint8_t>(reference[0]);
  return byte >= 0x80 ? kGlyphs.entries[byte - 0x80] : reference;
}

const char* Loc_GetStringOrCopy(const char* reference) {
  // The copy is made only for a missing key; it lives in one shared buffer that the next missing
  // key overwrites.
  if (const char* text = Loc_Translate(reference)) return text;
  CopyCut(s_copyBuffer, reference, sizeof(s_copyBuffer));
  return s_copyBuffer;
}

const char* UI_GetLocalizedOrRawText(const char* text) {
  // A leading 0x1F marks raw text: the marker is removed and no lookup is made.
  // Loc_LocalizeMessage gives the same byte the same meaning.
  if (text[0] == 0x1F) {
    CopyCut(s_rawBuffer, text + 1, sizeof(s_rawBuffer));
    return s_rawBuffer;
  }
  if (const char* translated = Loc_Translate(text)) return translated;
  CopyCut(s_rawBuffer, text, sizeof(s_rawBuffer));
  return s_rawBuffer;
}

const char* UI_LocalizeWithIntArg(const char* text, int32_t value) {
  // Room enough for the longest value, "-2147483648", which takes 12 bytes with its terminator.
  char number[16];
  std::snprintf(number, sizeof(number), "%d", value);
  return UI_LocalizeWithStringArg(text, number);
}

const char* UI_LocalizeWithStringArg(const char* text, const char* argument) {
  char result[LOC_TEXT_SIZE];
  SubstituteArgs(text ? text : "", argument ? argument : "", result, sizeof(result));
  // Passed through "%s" so that a percent sign in the result is not read as a format.
  return va("%s", result);
}

// Splits the text at the control bytes 0x16, 0x1E and 0x1F, translates the segments and joins
// them. A later segment can fill a placeholder of the text built so far: a key whose entry is
// "Hello &&1", then 0x1F and "Bob", gives "Hello Bob". With mode 1 a key without an entry makes
// the whole result null.
const char* Loc_LocalizeMessage(const char* text, const char* kind, int32_t mode) {
  (void)kind;
  s_messageIndex = (s_messageIndex + 1) % 10;
  char* out = s_messageRing[s_messageIndex];
  std::memset(out, 0, LOC_TEXT_SIZE);
  bool translate = true;
  bool countPlaceholders = true;
  bool escapeSeen = false;
  int32_t argument = 1;
  int32_t pending = 0;
  size_t outLength = 0;
  char segment[LOC_TEXT_SIZE];
  const char* p = text ? text : "";
  for (;;) {
    const char* end = p;
    while (*end && *end != 0x16 && *end != 0x1E && *end != 0x1F) ++end;
    if (end > p) {
      size_t length = FitLength(p, static_cast<size_t>(end - p), kTextMax);
      std::memcpy(segment, p, length);
      segment[length] = 0;
      if (translate && TranslationOn()) {
        const char* translated = Loc_Translate(segment);
        if (!translated) {
          if (mode == 1) return nullptr;
        } else if (translated != segment) {
          CopyCut(segment, translated, sizeof(segment));
        }
      }
      length = std::strlen(segment);
      for (size_t i = 0; i + 3 <= length; ++i) {
        if (!IsPlaceholder(segment + i)) continue;
        if (countPlaceholders) {
          ++pending;
        } else {
          // Spoils the "&&" so that later arguments cannot match this placeholder; the last pass
          // turns the marker byte into '%'.
          segment[i] = 0x16;
          escapeSeen = true;
        }
      }
      if (pending > 0 && outLength > 0) {
        char wanted = static_cast<char>('0' + argument);
        // Placeholders have a single digit, so the search stops being made after argument 9.
        for (size_t i = 0; argument <= 9 && i + 3 <= outLength; ++i) {
          if (!IsPlaceholder(out + i) || out[i + 2] != wanted) continue;
          size_t tail = outLength - (i + 3);
          // The three placeholder bytes are given back before the room is measured.
          size_t fit = FitLength(segment, length, kTextMax - (outLength - 3));
          // The tail moves first, since a segment longer than three bytes would otherwise
          // overwrite it.
          std::memmove(out + i + fit, out + i + 3, tail);
          std::memcpy(out + i, segment, fit);
          outLength = outLength - 3 + fit;
          out[outLength] = 0;
          --pending;
          break;
        }
        ++argument;
      } else {
        size_t fit = FitLength(segment, length, kTextMax - outLength);
        std::memcpy(out + outLength, segment, fit);
        outLength += fit;
        out[outLength] = 0;
      }
    }
    p = end;
    if (!*p) break;
    // 0x1E turns translation on and 0x1F turns it off for the segments that follow; a 0x16
    // directly after either one is handled in the same pass.
    if (*p == 0x1E) {
      translate = true;
      ++p;
    } else if (*p == 0x1F) {
      translate = false;
      ++p;
    }
    if (*p == 0x16) {
      countPlaceholders = false;
      ++p;
    } else {
      countPlaceholders = true;
    }
  }
  if (escapeSeen)
    for (size_t i = 0; i < outLength; ++i)
      if (out[i] == 0x16) out[i] = '%';
  return out;
}

uint32_t Loc_DecodeChar(const char* text, int32_t* length) {
  uint32_t code = R_DecodeUtf8Char(text, length);
  // A reported length of 0 becomes 1, so loops that advance by the length cannot stall.
  if (*length == 0) {
    *length = 1;
    return 0;
  }
  return code;
}

uint32_t Loc_ReadChar(const char** cursor) {
  int32_t length = 0;
  uint32_t code = Loc_DecodeChar(*cursor, &length);
  *cursor += length;
  return code;
}

int32_t Loc_CountVisibleChars(const char* text) {
  if (!text) return 0;
  int32_t count = 0;
  const char* p = text;
  while (*p) {
    if (*p == '\n' || *p == '\r') {
      // Line breaks and two-byte colour codes ('^' plus '0' to ';') take no place: "^1Hi" followed
      // by a newline counts 2. A '^' before another character is counted itself.
      ++p;
    } else if (p[0] == '^' && p[1] >= '0' && p[1] <= ';') {
      p += 2;
    } else {
      Loc_ReadChar(&p);
      ++count;
    }
  }
  return count;
}
