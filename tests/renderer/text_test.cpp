// Text measurement and wrapping over small built fonts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/assets/materials.h"
#include "renderer/backend/r_text.h"

namespace {

// A font whose 96 fixed glyphs all advance by 10 (or the given advance), plus sorted extras.
struct BuiltFont {
  std::vector<Glyph> glyphs;
  Font font{};
  BuiltFont(int32_t fixedCount, std::vector<uint16_t> extras = {}, uint8_t advance = 10) {
    for (int32_t i = 0; i < fixedCount; ++i) glyphs.push_back(MakeGlyph(static_cast<uint16_t>(32 + i), advance));
    for (uint16_t letter : extras) glyphs.push_back(MakeGlyph(letter, advance));
    font.name = "test";
    font.pixelHeight = 16;
    font.glyphCount = static_cast<int32_t>(glyphs.size());
    font.glyphs = glyphs.empty() ? nullptr : reinterpret_cast<uint8_t*>(glyphs.data());
  }
  static Glyph MakeGlyph(uint16_t letter, uint8_t advance) {
    Glyph g{};
    g.letter = letter;
    g.advance = advance;
    return g;
  }
  int32_t IndexOf(const Glyph* glyph) const { return glyph ? static_cast<int32_t>(glyph - glyphs.data()) : -1; }
};

TEST(TextGlyph, LookupTableAndSearch) {
  BuiltFont full(96, {169, 233, 1040});
  BuiltFont small(20);  // fewer glyphs than the fixed table indexes
  BuiltFont tiny(10);   // not even the "." glyph
  struct Case {
    const BuiltFont* font;
    uint32_t letter;
    int32_t index;
  } cases[] = {
      {&full, 'A', 33},  {&full, ' ', 0},    {&full, 127, 95},  {&full, 169, 96},  {&full, 233, 97},
      {&full, 1040, 98}, {&full, 200, 14},   {&full, 31, 14},   {&full, 0x10000, 14},
      {&small, '#', 3},  {&small, 'A', 14},  {&small, 169, 14}, {&tiny, 'A', -1},  {&tiny, '%', 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.font->IndexOf(R_GetCharacterGlyph(&c.font->font, c.letter)), c.index) << "letter " << c.letter;
}

TEST(TextGlyph, ScaleAndAccessor) {
  BuiltFont font(96);
  font.font.pixelHeight = 24;
  EXPECT_EQ(Com_ReadInt32At8(&font.font), 24);
  EXPECT_FLOAT_EQ(R_NormalizedTextScale(&font.font, 0.5f), 1.0f);
  EXPECT_FLOAT_EQ(R_NormalizedTextScale(&font.font, 1.0f), 2.0f);
}

TEST(TextWidth, Table) {
  BuiltFont font(96, {169});
  struct Case {
    std::string text;
    int32_t maxLetters;
    int32_t width;
  } cases[] = {
      {"ab\ncde", 0, 30},
      {"^1ab", 0, 20},
      {"^", 0, 10},            // a lone "^" is a letter
      {"a^", 0, 20},
      {"^^1a", 0, 20},         // the first "^" is a letter, the second starts a colour code
      {"abc\r\nd", 0, 30},
      {"\x1e" "a\x1f" "b", 0, 20},
      {"abcdef", 3, 30},
      {"abcdef", -1, 60},
      {"\xc2\xa9" "a", 0, 20},  // one UTF-8 letter counts once
      {"^\x01" "ab\x02xy", 0, 70},  // icons are not recognised: every byte is a letter
      {"", 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(R_TextWidth(c.text.c_str(), c.maxLetters, &font.font), c.width) << c.text;
}

TEST(TextWidth, MissingGlyphsHaveNoWidth) {
  BuiltFont tiny(10);
  EXPECT_EQ(R_TextWidth("A%%", 0, &tiny.font), 20);
}

TEST(TextLineWrap, Table) {
  BuiltFont font(96);
  font.font.pixelHeight = 32;
  // Icon "^" 1, width 48 -> ((48 - 16) * 32 + 16) / 32 = 32 pixels, name "ab".
  const std::string icon = std::string("^\x01") + "\x30\x30\x02" "ab";
  struct Case {
    std::string text;
    int32_t maxBytes;
    float maxWidth;
    const Font* font;
    float scale;
    ptrdiff_t end;  // offset of the returned position; -1 for the end of the text
  } cases[] = {
      {"aa bb", 0, 35.0f, &font.font, 1.0f, 2},           // 40 reached at the last b: break at the space
      {"aaaaaaaa", 0, 15.0f, &font.font, 1.0f, -1},       // no break point: never breaks for width
      {"aaaaaaaa", 4, 15.0f, &font.font, 1.0f, 4},        // max bytes exceeded at the fifth letter
      {"aaaa", 4, 100.0f, &font.font, 1.0f, 3},           // exactly max bytes: the last letter
      {"aa bb", 5, 100.0f, &font.font, 1.0f, 2},          // exactly max bytes: the last break
      {"aa bb", 3, 100.0f, &font.font, 1.0f, 2},
      {"ab\ncd", 0, 100.0f, &font.font, 1.0f, 3},         // just after the line feed
      {"aaa\rbb cc", 0, 55.0f, &font.font, 1.0f, -1},     // the carriage return restarts the line
      {"aa bb", 0, 35.0f, &font.font, 0.5f, -1},          // scaled: 50 * 0.5 fits
      {"aa bb", 0, 0.0f, nullptr, 1.0f, -1},              // no font: no width
      {"^1^2aa bb", 0, 35.0f, &font.font, 1.0f, 6},       // colour codes have no width
      {"a" + icon + "bb", 0, 45.0f, &font.font, 1.0f, 1},  // the icon is a break point and 32 wide
      {icon + "bb", 0, 45.0f, &font.font, 1.0f, -1},      // an icon at the start is no break point
      {"a ^", 0, 100.0f, &font.font, 1.0f, -1},
      {"a\t\x0b" "b", 0, 25.0f, &font.font, 1.0f, 2},
  };
  for (const Case& c : cases) {
    const char* text = c.text.c_str();
    const char* end = R_TextLineWrap(text, c.maxBytes, c.maxWidth, c.font, c.scale);
    EXPECT_EQ(end - text, c.end < 0 ? static_cast<ptrdiff_t>(c.text.size()) : c.end) << c.text;
  }
}

TEST(TextLineWrap, TruncatedIconEndsAtTheEnd) {
  BuiltFont font(96);
  // Each text ends inside the icon's header or name; the walk stops at the terminating zero.
  const char* texts[] = {"a^\x01", "a^\x01\x30", "a^\x01\x30\x30", "a^\x01\x30\x30\x05" "ab"};
  for (const char* text : texts) {
    // Copy into an exact-size heap buffer so that a read past the zero is caught.
    size_t size = std::strlen(text) + 1;
    std::vector<char> exact(text, text + size);
    const char* end = R_TextLineWrap(exact.data(), 0, 1.0f, &font.font, 1.0f);
    EXPECT_EQ(end, exact.data() + size - 1);
  }
}

TEST(TextRandom, SameSeedSameLetter) {
  EXPECT_EQ(R_RandomTextChar(0), 'A');
  for (int32_t seed : {1, 77, -5, 123456789}) {
    char c = R_RandomTextChar(seed);
    EXPECT_EQ(c, R_RandomTextChar(seed));
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
  }
  // (1 * 1103515245 + 12345) / 65536 & 0x7FFF = 16838; 16838 % 62 = 36 -> 'k'
  EXPECT_EQ(R_RandomTextChar(1), 'k');
}

}  // namespace
