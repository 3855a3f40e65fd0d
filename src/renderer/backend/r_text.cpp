// UTF-8 decoding for text measurement.
#include "renderer/backend/r_text.h"

namespace {
constexpr uint32_t kInvalid = 0xFFFFFFFFu;

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }
}  // namespace

uint32_t R_DecodeUtf8Char(const char* text, int32_t* length) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(text);
  *length = 0;
  uint32_t code;
  int32_t size;
  uint32_t low;
  uint32_t high;
  if (b[0] < 0x80) {
    *length = 1;
    return b[0];
  }
  if ((b[0] & 0xE0) == 0xC0) {
    size = 2;
    low = 128;
    high = 2047;
  } else if ((b[0] & 0xF0) == 0xE0) {
    size = 3;
    low = 2048;
    high = 65535;
  } else if ((b[0] & 0xF8) == 0xF0) {
    size = 4;
    low = 65536;
    high = 1114110;
  } else {
    return kInvalid;
  }
  // Keeps the lead byte's payload: 5, 4 or 3 bits for sizes 2, 3 and 4. The bytes C3 A9 give 3,
  // then 3 << 6 | 0x29 = 0xE9.
  code = b[0] & (0x7Fu >> size);
  // Each byte is checked before the next is read: a zero ends the text and is no continuation.
  for (int32_t i = 1; i < size; ++i) {
    if (!IsContinuation(b[i])) return kInvalid;
    code = code << 6 | (b[i] & 0x3Fu);
  }
  // The lower bound refuses overlong forms, such as C0 80 for zero, and the last range is the
  // UTF-16 surrogates.
  if (code < low || code > high || (code >= 55296 && code <= 57343)) return kInvalid;
  *length = size;
  return code;
}

#include "core/math.h"
#include "database/assets/materials.h"
#include "ui/ui_localization.h"

#include <cstring>

namespace {
constexpr int32_t kFirstFixedLetter = 32;
// One glyph per letter 32..127, at index letter - 32; the searched part starts right after.
constexpr int32_t kFixedGlyphCount = 96;
constexpr int32_t kFallbackGlyph = 14;  // "."
constexpr char kRandomAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890";

const Glyph* GlyphAt(const Font* font, int32_t index) {
  if (index < 0 || index >= font->glyphCount || !font->glyphs) return nullptr;
  return reinterpret_cast<const Glyph*>(font->glyphs) + index;
}

// '0' to ';', twelve codes.
bool IsColorCodeChar(uint8_t c) { return c >= 0x30 && c <= 0x3B; }

bool IsIconMarker(uint8_t c) { return c == 1 || c == 2; }

int32_t GlyphAdvance(const Font* font, uint32_t letter) {
  const Glyph* glyph = R_GetCharacterGlyph(font, letter);
  return glyph ? glyph->advance : 0;
}

bool IsWhiteSpace(uint32_t letter) {
  return letter == ' ' || letter == '\t' || letter == '\n' || letter == '\v' || letter == '\f' || letter == '\r';
}
}  // namespace

const Glyph* R_GetCharacterGlyph(const Font* font, uint32_t letter) {
  if (letter >= 32 && letter <= 127) {
    const Glyph* fixed = GlyphAt(font, static_cast<int32_t>(letter) - kFirstFixedLetter);
    if (fixed) return fixed;
  }
  // Binary search, which needs the glyphs from index 96 on sorted by ascending letter. Letters
  // below 32 are looked up here too.
  int32_t low = kFixedGlyphCount;
  int32_t high = font->glyphCount - 1;
  while (low <= high) {
    int32_t mid = low + (high - low) / 2;
    const Glyph* glyph = GlyphAt(font, mid);
    if (!glyph) break;
    if (glyph->letter > letter)
      high = mid - 1;
    else if (glyph->letter < letter)
      low = mid + 1;
    else
      return glyph;
  }
  return GlyphAt(font, kFallbackGlyph);
}

// A font 24 pixels high at scale 1 gives a factor of 2.
float R_NormalizedTextScale(const Font* font, float scale) {
  return scale * 48.0f / static_cast<float>(Com_ReadInt32At8(font));
}

int32_t Com_ReadInt32At8(const void* record) {
  int32_t value;
  // Copied bytewise, so the record needs no particular type or alignment.
  std::memcpy(&value, static_cast<const uint8_t*>(record) + 8, sizeof value);
  return value;
}

// The limit counts measured letters: colour codes, line breaks and the two skipped control values
// use none of it. With advances of 10, "AB^1C", a line break and "D" measure 30.
int32_t R_TextWidth(const char* text, int32_t maxLetters, const Font* font) {
  int32_t widest = 0;
  int32_t line = 0;
  int32_t letters = 0;
  const char* cursor = text;
  while (*cursor && (maxLetters <= 0 || letters < maxLetters)) {
    uint32_t letter = Loc_ReadChar(&cursor);
    if (letter == '\r' || letter == '\n') {
      line = 0;
      continue;
    }
    // At the text's end the next byte is zero, which is no colour code, so the cursor cannot step
    // past the terminator.
    if (letter == '^' && IsColorCodeChar(static_cast<uint8_t>(*cursor))) {
      ++cursor;
      continue;
    }
    if (letter == 0x1E || letter == 0x1F) continue;
    line += GlyphAdvance(font, letter);
    ++letters;
    if (line > widest) widest = line;
  }
  return widest;
}

// A newline returns the position after it, while a wrap returns the blank or icon itself, so that
// character opens the rest. Width alone never splits a word: a first word that is too wide runs on
// to the next break.
const char* R_TextLineWrap(const char* text, int32_t maxBytes, float maxWidth, const Font* font, float scale) {
  const char* cursor = text;
  const char* lastBreak = nullptr;
  const char* lastLetter = text;
  int32_t width = 0;
  while (*cursor) {
    const char* position = cursor;
    lastLetter = position;
    uint32_t letter = Loc_ReadChar(&cursor);
    const uint8_t next = static_cast<uint8_t>(*cursor);
    if (letter == '\r') {
      // The earlier break is kept, so a later wrap can still return to it.
      width = 0;
    } else if (letter == '\n') {
      return cursor;
    } else if (letter == '^' && IsColorCodeChar(next)) {
      ++cursor;
    } else if (letter == '^' && IsIconMarker(next)) {
      // marker, width, height, name length, then the name: a zero anywhere ends the text there.
      const uint8_t* icon = reinterpret_cast<const uint8_t*>(cursor);
      size_t size = 0;
      if (icon[1] && icon[2] && icon[3]) {
        size = 4u + icon[3];
        for (size_t i = 4; i < size; ++i)
          if (!icon[i]) {
            size = 0;
            break;
          }
      }
      // A cut-off icon swallows the remaining text, as its bytes cannot be read as letters.
      if (size == 0) {
        cursor += std::strlen(cursor);
        break;
      }
      // Size code 48 is the font's full height and 32 half of it: at 24 pixels, (16 * 24 + 16) /
      // 32 = 12.
      if (font) width += ((static_cast<int32_t>(icon[1]) - 16) * font->pixelHeight + 16) / 32;
      // A break at the very start is not recorded, since returning it would give an empty line.
      if (position != text) lastBreak = position;
      cursor += size;
    } else {
      if (font) width += GlyphAdvance(font, letter);
      if (position != text && letter < 256 && IsWhiteSpace(letter)) lastBreak = position;
    }
    if (lastBreak && static_cast<float>(width) * scale > maxWidth) return lastBreak;
    if (maxBytes > 0 && cursor - text > maxBytes) return lastBreak ? lastBreak : position;
  }
  // Text that exactly fills the limit is also cut, at the last break or else before its last
  // letter.
  if (maxBytes > 0 && cursor - text == maxBytes) return lastBreak ? lastBreak : lastLetter;
  return cursor;
}

char R_RandomTextChar(int32_t seed) {
  uint32_t copy = static_cast<uint32_t>(seed);
  // 62 is the alphabet's length without its terminator.
  return kRandomAlphabet[Math_Rand15(&copy) % 62];
}
