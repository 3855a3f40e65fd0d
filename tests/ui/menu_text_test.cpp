// Text metrics of the menus over a small built font: widths, heights, fitting a width with
// the ellipsis, and the height of wrapped text.
#include <gtest/gtest.h>

#include <vector>

#include "database/assets/materials.h"
#include "menu_builder.h"
#include "ui/ui_localization.h"
#include "ui_fixture.h"

namespace {

// 96 glyphs that each advance 10 pixels, 48 pixels high: at scale 1 a letter is 10 wide.
struct TenPixelFont {
  // The font points into this vector, so the glyphs must not be reallocated later, and a copy of
  // the struct would still point at the first one's glyphs.
  std::vector<Glyph> glyphs;
  Font font{};
  TenPixelFont() {
    for (int32_t i = 0; i < 96; ++i) {
      Glyph g{};
      // Letters 32 to 127 in order, which covers printable ASCII.
      g.letter = static_cast<uint16_t>(32 + i);
      g.advance = 10;
      glyphs.push_back(g);
    }
    font.name = "ten";
    font.pixelHeight = 48;
    font.glyphCount = 96;
    // Taken after the loop, because push_back can move the glyphs.
    font.glyphs = reinterpret_cast<uint8_t*>(glyphs.data());
  }
};

class MenuTextTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    Loc_RegisterDvars();
    UI_SetFontSlot(0, &ten.font);
  }
  void TearDown() override {
    // The slot holds a pointer to ten, so it is emptied before the fixture and its font are
    // destroyed.
    UI_SetFontSlot(0, nullptr);
    UiFixture::TearDown();
  }
  TenPixelFont ten;
};

TEST_F(MenuTextTest, WidthsHeightsAndFitting) {
  const Font* font = &ten.font;
  EXPECT_EQ(UI_TextWidth("abcd", 0, font, 1.0f), 40);
  EXPECT_EQ(UI_TextWidth("abcd", 0, font, 0.5f), 20);
  EXPECT_EQ(UI_FontScaledSize(font, 1.0f), 48);
  AddLocalize("MENU_ELLIPSIS", "...");
  // Six letters are exactly 60 wide, and a text that just fits is left whole.
  EXPECT_STREQ(UI_TruncateToWidth("abcdef", font, 1.0f, 60), "abcdef");
  // The ellipsis takes 30 of the 55 pixels; the remaining 25 hold two letters, which gives
  // "ab...".
  EXPECT_STREQ(UI_TruncateToWidth("abcdefghij", font, 1.0f, 55), "ab...");
  EXPECT_EQ(UI_TextWidth("", 0, nullptr, 1.0f), 0);  // no font: nothing to measure
}

TEST_F(MenuTextTest, WrappedTextHeightCountsLines) {
  const Font* font = &ten.font;
  // Width 0 turns wrapping off. The text is 90 wide, so 50 breaks it at the space into two lines
  // of 48, and 200 keeps it on one.
  EXPECT_FLOAT_EQ(Item_GetWrappedTextHeight("aaaa bbbb", 0.0f, font, 1.0f, 0), 48.0f);
  EXPECT_FLOAT_EQ(Item_GetWrappedTextHeight("aaaa bbbb", 50.0f, font, 1.0f, 0), 96.0f);
  EXPECT_FLOAT_EQ(Item_GetWrappedTextHeight("aaaa bbbb", 50.0f, font, 1.0f, 1), 96.0f);
  EXPECT_FLOAT_EQ(Item_GetWrappedTextHeight("aaaa bbbb", 200.0f, font, 1.0f, 1), 48.0f);
}

TEST_F(MenuTextTest, TextFunctionsMeasureWithTheStylesFont) {
  ExprAsm width;
  // Style 2 leads to font slot 0, the ten-pixel font, so three letters give 30.
  width.Op(215).Str("abc").Op(OP_COMMA).Int(2).Op(OP_COMMA).Flt(1.0f).Op(OP_RIGHTPAREN);
  EXPECT_EQ(Expr_EvaluateInt(0, width.Build()), 30);
  ExprAsm wrongTypes;
  // The style is passed as a float where an int is wanted, and the function answers 0.
  wrongTypes.Op(215).Str("abc").Op(OP_COMMA).Flt(2.0f).Op(OP_COMMA).Flt(1.0f).Op(OP_RIGHTPAREN);
  EXPECT_EQ(Expr_EvaluateInt(0, wrongTypes.Build()), 0);
  ExprAsm height;
  height.Op(216).Int(2).Op(OP_COMMA).Flt(0.5f).Op(OP_RIGHTPAREN);
  EXPECT_EQ(Expr_EvaluateInt(0, height.Build()), 24);
  ExprAsm wrapped;
  wrapped.Op(313).Str("aaaa bbbb").Op(OP_COMMA).Flt(50.0f).Op(OP_COMMA).Int(2).Op(OP_COMMA).Flt(1.0f).Op(OP_COMMA).Int(0)
      .Op(OP_COMMA).Int(0).Op(OP_RIGHTPAREN);
  EXPECT_FLOAT_EQ(Expr_EvaluateFloat(0, wrapped.Build()), 96.0f);
}

}  // namespace
