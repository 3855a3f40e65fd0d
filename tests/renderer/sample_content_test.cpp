// The render assets of the sample content: the font of ui_mp measures and wraps text, and the
// map zone carries its world header.
#include <gtest/gtest.h>

#include <string>

#include "core/hunk.h"
#include "core/win/program_files_key.h"
#include "database/asset_hash.h"
#include "database/assets/materials.h"
#include "database/assets/world.h"
#include "database/fastfile_test_builder.h"
#include "renderer/backend/r_text.h"

namespace {

class SampleContent : public fftest::FastFileFixture {
 protected:
  void SetUp() override {
    FastFileFixture::SetUp();
    if (!g_hunk.base) Hunk_Init();
    Sys_SetDatabaseIdle(true);
    ResetDatabase();
    Hunk_InitZoneMemory();
    ASSERT_TRUE(Sys_LoadFastFileKey(QZ_PUBLIC_KEY));
  }
  void TearDown() override {
    Sys_LoadFastFileKey(nullptr);
    FastFileFixture::TearDown();
  }
  void ReadZone(int32_t index, const char* name) {
    AddZone(index, name, DB_ZONE_CODE);
    g_loadingZoneIndex = index;
    const std::string file = std::string(name) + ".ff";
    const fftest::Bytes bytes = fftest::ReadFileBytes(std::string(QZ_BINARY_DIR "/bin/") + file);
    ASSERT_FALSE(bytes.empty()) << file;
    ASSERT_EQ(Fatal([&] { ReadFromFile(bytes, file.c_str()); }), "");
  }
};

TEST_F(SampleContent, TheUiFontMeasuresAndWrapsText) {
  ReadZone(1, "ui_mp");
  XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_FONT, "fonts/normalfont");
  ASSERT_NE(entry, nullptr);
  const Font* font = entry->header.font;
  ASSERT_EQ(font->glyphCount, 96 + 5);
  EXPECT_EQ(font->pixelHeight, 16);
  // Advances: space 5, i 4, m 12, capitals 9, other letters 8; "." (the fallback) 4.
  struct WidthCase {
    const char* text;
    int32_t maxLetters;
    int32_t width;
  } widths[] = {
      {"Hi", 0, 13},          {"mm", 0, 24},       {"^1Hi", 0, 13},      {"Hi\nmm", 0, 24},
      {"\xc3\xa9t\xc3\xa9", 0, 24},  // two sorted extras around an ASCII letter
      {"\xd0\x90", 0, 8},     {"\xe4\xb8\xad", 0, 4},  // a letter the font lacks takes the "." glyph
      {"Hi there", 2, 13},
  };
  for (const WidthCase& c : widths) EXPECT_EQ(R_TextWidth(c.text, c.maxLetters, font), c.width) << c.text;

  struct WrapCase {
    std::string text;
    int32_t maxBytes;
    float maxWidth;
    float scale;
    size_t end;
  } wraps[] = {
      {"Hi there", 0, 30.0f, 1.0f, 2},   // "Hi th" is 34 wide: back to the space
      {"Hi there", 0, 30.0f, 0.5f, 8},   // 58 * 0.5 fits
      {"Hi there", 4, 100.0f, 1.0f, 2},  // past four bytes: the last break
      {"Hi\nthere", 0, 100.0f, 1.0f, 3},
      {"^1Hi ^2there", 0, 30.0f, 1.0f, 4},
  };
  for (const WrapCase& c : wraps) {
    const char* text = c.text.c_str();
    EXPECT_EQ(static_cast<size_t>(R_TextLineWrap(text, c.maxBytes, c.maxWidth, font, c.scale) - text), c.end) << c.text;
  }
}

TEST_F(SampleContent, TheMapZoneCarriesItsWorldHeader) {
  ReadZone(1, "mp_stadium");
  XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_GFX_MAP, "maps/mp/mp_stadium.d3dbsp");
  ASSERT_NE(entry, nullptr);
  const GfxMap* world = entry->header.gfxMap;
  EXPECT_STREQ(world->name, "maps/mp/mp_stadium.d3dbsp");
}

}  // namespace
