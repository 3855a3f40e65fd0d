#pragma once
// Text measurement helpers shared with the localisation, the console and the menus.
#include <cstdint>

struct Font;
struct Glyph;

// Decodes the UTF-8 character at the text: its code point and its length (1..4), or
// 0xFFFFFFFF with length 0 for an invalid sequence. Continuation bytes must be 0x80..0xBF, so
// the decoder never reads past a terminating zero.
uint32_t R_DecodeUtf8Char(const char* text, int32_t* length);

// The glyph of a letter: the fixed table for 32..127, the sorted rest by search, else the glyph
// of "." (14). Null when the font has not even that glyph.
const Glyph* R_GetCharacterGlyph(const Font* font, uint32_t letter);
// The factor that turns the font's pixels into a text 48 * scale pixels high.
float R_NormalizedTextScale(const Font* font, float scale);
// The 32-bit word at byte 8 of a record (a font's pixel height).
int32_t Com_ReadInt32At8(const void* record);
// Width in font pixels of the widest line; maxLetters <= 0 means no limit.
int32_t R_TextWidth(const char* text, int32_t maxLetters, const Font* font);
// Where the line that starts at the text ends; maxBytes <= 0 means no limit, font may be null.
const char* R_TextLineWrap(const char* text, int32_t maxBytes, float maxWidth, const Font* font, float scale);
// A letter or digit chosen by the seed; the same seed always gives the same character.
char R_RandomTextChar(int32_t seed);
