// Text layout over a built font: colour codes, inline icons, styles, the timed effects and the
// cursor, read back from the vertices the glyph quads leave in the dynamic vertex buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/render_device_fake.h"
#include "core/math.h"
#include "database/assets/materials.h"
#include "renderer/backend/r_2d_writers.h"
#include "renderer/backend/r_immediate.h"
#include "renderer/backend/r_state_cache.h"
#include "renderer/backend/r_text.h"
#include "renderer/backend/r_text_draw.h"
#include "renderer/scene/r_asset_data.h"

namespace {

struct FlatMaterial {
  explicit FlatMaterial(FakeRenderDevice& fake, const char* name) {
    technique.passCount = 1;
    technique.passes[0].vertexDecl = &decl;
    technique.passes[0].vertexShader = &vs;
    decl.layouts[0] = &fake.NewObject("layout")->base;
    set.techniques[2] = &technique;
    material.techniqueSet = &set;
    material.name = name;
  }
  MaterialTechnique technique{};
  TechniqueSet set{};
  VertexDecl decl{};
  VertexShader vs{};
  Material material{};
};

// Letters 32..127 in order, then the button glyph 3: each 8 wide, 10 high, advance 9; the
// texture rectangle's s0 is the letter / 256 so a quad tells which letter it shows.
struct TestFont {
  std::vector<uint8_t> glyphs;
  Font font{};
  explicit TestFont(const Material* material, const Material* glow) {
    std::vector<uint16_t> letters;
    for (uint16_t c = 32; c <= 127; ++c) letters.push_back(c);
    letters.push_back(200);
    glyphs.resize(24 * letters.size());
    for (size_t i = 0; i < letters.size(); ++i) {
      uint8_t* g = glyphs.data() + 24 * i;
      std::memcpy(g, &letters[i], 2);
      g[2] = 1;  // x offset
      g[3] = static_cast<uint8_t>(-2);
      g[4] = 9;
      g[5] = letters[i] == 'i' ? 4 : 8;
      g[6] = 10;
      const float st[4] = {letters[i] / 256.0f, 0.0f, letters[i] / 256.0f + 0.01f, 1.0f};
      std::memcpy(g + 8, st, sizeof st);
    }
    font.name = "testfont";
    font.pixelHeight = 16;
    font.glyphCount = static_cast<int32_t>(letters.size());
    font.material = const_cast<Material*>(material);
    font.glowMaterial = const_cast<Material*>(glow);
    font.glyphs = glyphs.data();
  }
};

struct Quad {
  float x, y, w;
  float s0, s1;
  uint32_t colour;
};

class TextDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.Install();
    R_SetUpImmediateDrawContext();
    vertices_ = fake_.NewObject("vertex ring", 1 << 16);
    vertices_->memory.resize(1 << 16);
    indices_ = fake_.NewObject("index ring", 1 << 14);
    indices_->memory.resize(1 << 14);
    *R_GetDynamicVertexRing() = {&vertices_->base, 0, 1 << 16};
    *R_GetDynamicIndexRing() = {&indices_->base, 0, 1 << 13};
    *R_Get2DScreen() = {640, 480, 1.0f};
    main_ = std::make_unique<FlatMaterial>(fake_, "font");
    glow_ = std::make_unique<FlatMaterial>(fake_, "glow");
    effect_ = std::make_unique<FlatMaterial>(fake_, "effect");
    icon_ = std::make_unique<FlatMaterial>(fake_, "icon");
    font_ = std::make_unique<TestFont>(&main_->material, &glow_->material);
    R_SetBackendTime(1000);
  }
  void TearDown() override {
    RB_BeginImmediateBatch(nullptr, 0);
    *R_GetImmediateBatch() = ImmediateBatch{};
    *R_GetDynamicVertexRing() = {};
    *R_GetDynamicIndexRing() = {};
    R_SetDefaultMaterial(nullptr);
    R_SetBackendTime(0);
    std::memset(R_GetImmediateDrawContext().state, 0, sizeof(DeviceStateCache));
  }
  DrawTextParams Params(const char* text, uint32_t style = 0) const {
    DrawTextParams p{};
    p.text = text;
    p.x = 100.5f;
    p.y = 50.5f;
    p.font = &font_->font;
    p.xScale = p.yScale = 1.0f;
    p.cosine = 1.0f;
    p.colour = 0x80FFFFFFu;
    p.maxChars = 0x7FFFFFFF;
    p.style = style;
    p.effectMaterial = &effect_->material;
    p.effectGlowMaterial = &glow_->material;
    return p;
  }
  // Every quad drawn so far, in order.
  std::vector<Quad> Quads() {
    RB_FlushImmediateBatch();
    std::vector<Quad> out;
    const Vertex2D* v = reinterpret_cast<const Vertex2D*>(vertices_->memory.data());
    for (uint32_t i = 0; i + 3 < R_GetDynamicVertexRing()->used / 32; i += 4)
      out.push_back({v[i].xyzw[0], v[i].xyzw[1], v[i + 1].xyzw[0] - v[i].xyzw[0], v[i].st[0], v[i + 1].st[0], v[i].colour});
    return out;
  }
  static char Letter(const Quad& q) { return static_cast<char>(std::lround(q.s0 * 256.0f)); }

  FakeRenderDevice fake_;
  FakeRenderDevice::Object* vertices_;
  FakeRenderDevice::Object* indices_;
  std::unique_ptr<FlatMaterial> main_, glow_, effect_, icon_;
  std::unique_ptr<TestFont> font_;
};

TEST_F(TextDraw, ColourCodesAndTheCursorIndex) {
  DrawTextParams p = Params("^1a^7b", TEXT_STYLE_CURSOR);
  p.cursorPos = 6;
  p.cursorChar = '_';
  R_RenderText(&p);
  const std::vector<Quad> q = Quads();
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(Letter(q[0]), 'a');
  EXPECT_EQ(q[0].colour, 0x805C5CFFu) << "red with the text's alpha";
  EXPECT_EQ(Letter(q[1]), 'b');
  EXPECT_EQ(q[1].colour, 0x80FFFFFFu);
  EXPECT_EQ(Letter(q[2]), '_') << "the cursor after index 6";
  // Pen from x - 0.5: 'a' at 100 + x offset 1, 'b' one advance later.
  EXPECT_FLOAT_EQ(q[0].x, 101.0f);
  EXPECT_FLOAT_EQ(q[1].x, 110.0f);
  EXPECT_FLOAT_EQ(q[0].y, 48.0f) << "y offset -2";
}

TEST_F(TextDraw, CaretsLineBreaksAndAlwaysWhiteGlyphs) {
  struct Case {
    const char* text;
    std::string letters;
  };
  for (const Case& c : {Case{"a^", "a^"}, Case{"^x", "^x"}, Case{"a\nb\rc", "abc"}}) {
    *R_GetDynamicVertexRing() = {&vertices_->base, 0, 1 << 16};
    DrawTextParams p = Params(c.text);
    p.maxChars = 3;  // line breaks do not count
    R_RenderText(&p);
    std::string got;
    for (const Quad& q : Quads()) got += Letter(q);
    EXPECT_EQ(got, c.letters) << c.text;
  }
  *R_GetDynamicVertexRing() = {&vertices_->base, 0, 1 << 16};
  DrawTextParams p = Params("\x03");
  p.colour = 0x800000FFu;
  R_RenderText(&p);
  const std::vector<Quad> q = Quads();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].colour, 0x80FFFFFFu) << "a button glyph is white with the alpha";
}

TEST_F(TextDraw, InlineIcons) {
  R_SetDefaultMaterial(&icon_->material);  // every icon name finds this material
  const char normal[] = {'a', '^', 1, 48, 48, 4, 'i', 'c', 'o', 'n', 'b', 0};
  DrawTextParams p = Params(normal);
  R_RenderText(&p);
  std::vector<Quad> q = Quads();
  ASSERT_EQ(q.size(), 3u);
  // Width ((48 - 16) x 16 + 16) / 32 = 16; the icon follows 'a' and 'b' follows the icon.
  EXPECT_FLOAT_EQ(q[1].x, 109.0f);
  EXPECT_FLOAT_EQ(q[1].w, 16.0f);
  EXPECT_EQ(q[1].s0, 0.0f);
  EXPECT_FLOAT_EQ(q[2].x, 109.0f + 16.0f + 1.0f);

  *R_GetDynamicVertexRing() = {&vertices_->base, 0, 1 << 16};
  const char mirrored[] = {'^', 2, 48, 48, 1, 'x', 0};
  p = Params(mirrored);
  R_RenderText(&p);
  q = Quads();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].s0, 1.0f) << "kind 2 is mirrored";

  // Missing material: nothing drawn, the pen still moves.
  R_SetDefaultMaterial(nullptr);
  *R_GetDynamicVertexRing() = {&vertices_->base, 0, 1 << 16};
  p = Params(normal);
  R_RenderText(&p);
  q = Quads();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_FLOAT_EQ(q[1].x, 109.0f + 16.0f + 1.0f);

  // An icon cut short by the text's end, or with a name length above 127: the walk ends there.
  R_SetDefaultMaterial(&icon_->material);
  const char cut[] = {'a', '^', 1, 48, 48, 9, 'a', 'b', 0};
  const char cutEarly[] = {'a', '^', 1, 48, 0};
  const char tooLong[] = {'a', '^', 1, 48, 48, static_cast<char>(200), 'a', 'b', 0};
  for (const char* text : {cut, cutEarly, tooLong}) {
    *R_GetDynamicVertexRing() = {&vertices_->base, 0, 1 << 16};
    p = Params(text);
    R_RenderText(&p);
    q = Quads();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(Letter(q[0]), 'a');
  }
}

TEST_F(TextDraw, ShadowOutlineAndGlowPasses) {
  struct Case {
    uint32_t style;
    size_t quads;
  };
  // One letter: main 1, +shadow 1, outline 8, glow 4.
  for (const Case& c : {Case{0, 1}, Case{TEXT_STYLE_SHADOW, 2}, Case{TEXT_STYLE_GLOW, 5}, Case{TEXT_STYLE_OUTLINE, 9},
                        Case{TEXT_STYLE_OUTLINE | TEXT_STYLE_GLOW | TEXT_STYLE_SHADOW, 14}}) {
    *R_GetDynamicVertexRing() = {&vertices_->base, 0, 1 << 16};
    DrawTextParams p = Params("a", c.style);
    R_RenderText(&p);
    EXPECT_EQ(Quads().size(), c.quads) << c.style;
  }
  *R_GetDynamicVertexRing() = {&vertices_->base, 0, 1 << 16};
  DrawTextParams p = Params("a", TEXT_STYLE_SHADOW | TEXT_STYLE_SHADOW_FAR);
  R_RenderText(&p);
  std::vector<Quad> q = Quads();
  EXPECT_FLOAT_EQ(q[0].x, q[1].x + 2.0f);
  EXPECT_EQ(q[0].colour, 0x80000000u) << "black with the text's alpha";

  // Glow: the text colour dimmed to 6 percent, or the glow colour with 0x20.
  *R_GetDynamicVertexRing() = {&vertices_->base, 0, 1 << 16};
  p = Params("a", TEXT_STYLE_GLOW);
  p.colour = 0xFF6464C8u;
  R_RenderText(&p);
  q = Quads();
  EXPECT_EQ(q[1].colour, 0xFF06060Cu);
  EXPECT_FLOAT_EQ(q[1].w, 14.0f) << "1.75 x the glyph width";
}

TEST_F(TextDraw, EffectTimesAtTheIntegerLimits) {
  // Times from the command may lie anywhere; none of these sums may overflow.
  R_SetBackendTime(1000);
  struct {
    const char* what;
    int32_t birth, letter, decayStart, decayDuration;
    bool drawable, revealing, decaying;
    int32_t maxChars;
  } const cases[] = {
      {"born at the far past: long decayed", INT32_MIN, 100, 0, 0, false, false, false, 100},
      {"a decay ending past the limit", 0, 0, INT32_MAX, INT32_MAX, true, false, false, 100},
      {"letters too slow to multiply", 0, INT32_MAX, INT32_MAX, 1, true, true, false, 1},
      {"a decay from the far past", 2000, 0, INT32_MIN, INT32_MAX, true, false, true, 100},
  };
  for (const auto& c : cases) {
    const TextEffectTiming t =
        R_TextEffectTiming("abcdef", 100, TEXT_STYLE_EFFECTS, c.birth, c.letter, c.decayStart, c.decayDuration);
    EXPECT_EQ(t.drawable, c.drawable) << c.what;
    if (!c.drawable) continue;
    EXPECT_EQ(t.revealing, c.revealing) << c.what;
    EXPECT_EQ(t.decaying, c.decaying) << c.what;
    EXPECT_EQ(t.maxChars, c.maxChars) << c.what;
  }
  R_SetBackendTime(0);
}

TEST_F(TextDraw, EffectTimingAgainstTheGenerator) {
  // Reveal: letter time 100, birth 0, time 250 -> two letters shown, the third flickers.
  R_SetBackendTime(250);
  TextEffectTiming t = R_TextEffectTiming("abcdef", 100, TEXT_STYLE_EFFECTS, 0, 100, 5000, 1000);
  ASSERT_TRUE(t.drawable);
  EXPECT_TRUE(t.revealing);
  EXPECT_EQ(t.maxChars, 3);
  uint32_t seed = 50 / 25 + 6 + 2 + 0;  // phase in quarter letters, count, shown, birth
  Math_Rand15(&seed);
  Math_Rand15(&seed);
  EXPECT_EQ(t.seed, seed);

  R_SetBackendTime(5500);
  t = R_TextEffectTiming("abcdef", 100, TEXT_STYLE_EFFECTS, 0, 100, 5000, 1000);
  EXPECT_TRUE(t.decaying);
  EXPECT_EQ(t.decayElapsed, 500);
  seed = 6;
  Math_Rand15(&seed);
  Math_Rand15(&seed);
  EXPECT_EQ(t.seed, seed);
  R_SetBackendTime(6001);
  EXPECT_FALSE(R_TextEffectTiming("abcdef", 100, TEXT_STYLE_EFFECTS, 0, 100, 5000, 1000).drawable);
  R_SetBackendTime(0);
  EXPECT_FALSE(R_TextEffectTiming("abcdef", 100, TEXT_STYLE_EFFECTS, 0, 100, 5000, 1000).drawable);
  EXPECT_TRUE(R_TextEffectTiming("abcdef", 100, 0, 0, 100, 5000, 1000).drawable);

  // Drawn: two real letters, then one flickering: a random letter or the effect glyph.
  R_SetBackendTime(250);
  DrawTextParams p = Params("abcdef", TEXT_STYLE_EFFECTS);
  p.letterTime = 100;
  p.decayStart = 5000;
  p.decayDuration = 1000;
  R_RenderText(&p);
  const std::vector<Quad> q = Quads();
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(Letter(q[0]), 'a');
  EXPECT_EQ(Letter(q[1]), 'b');
  uint32_t revealSeed = 50 / 25 + 6 + 2;
  Math_Rand15(&revealSeed);
  Math_Rand15(&revealSeed);
  const char random = R_RandomTextChar(static_cast<int32_t>(revealSeed));
  uint32_t advanced = revealSeed;
  const bool effect = Math_Rand15(&advanced) & 1;
  if (effect) {
    EXPECT_EQ(q[2].s1 - q[2].s0, 0.0625f) << "an effect cell";
  } else {
    EXPECT_EQ(Letter(q[2]), random);
  }
  EXPECT_EQ(q[2].colour >> 24, 0x80u * 192 / 255) << "effect alpha 192";
}

TEST_F(TextDraw, TheRevealedLetterStaysWhereALineBreakStands) {
  // Two letters shown; the third read is the line break, which flickers in its place.
  R_SetBackendTime(250);
  for (const char* text : {"ab\ncd", "ab\rcd"}) {
    R_GetDynamicVertexRing()->used = 0;
    DrawTextParams p = Params(text, TEXT_STYLE_EFFECTS);
    p.letterTime = 100;
    p.decayStart = 5000;
    p.decayDuration = 1000;
    R_RenderText(&p);
    const std::vector<Quad> q = Quads();
    ASSERT_EQ(q.size(), 3u) << "nothing after the revealed letter";
    EXPECT_EQ(q[2].x, q[0].x + 18.0f) << "right after 'b'";
    EXPECT_EQ(q[2].y, q[0].y) << "on the first line";
  }
}

TEST_F(TextDraw, DecayShorterThanOneStepHidesEverything) {
  R_SetBackendTime(5010);
  DrawTextParams p = Params("abc", TEXT_STYLE_EFFECTS);
  p.decayStart = 5000;
  p.decayDuration = 20;  // below one 1/30 s step
  R_RenderText(&p);
  EXPECT_TRUE(Quads().empty());
}

// A text born at the far end of the clock still decays: the seed of a letter being replaced
// wraps instead of overflowing.
TEST_F(TextDraw, ALetterReplacedInTheDecayOfTextBornAtTheLimit) {
  R_SetBackendTime(5010);
  DrawTextParams p = Params("abcdefghij", TEXT_STYLE_EFFECTS);
  p.birthTime = INT32_MAX;
  p.decayStart = 5000 - INT32_MAX;  // relative to the birth: the decay began 10 ms ago
  p.decayDuration = 90;  // two steps: letters go at 0 or 45 ms, those at 45 are replaced now
  R_RenderText(&p);
  EXPECT_FALSE(Quads().empty());
}

TEST_F(TextDraw, FogableMaterialsAreRefused) {
  main_->set.techniques[3] = &main_->technique;
  DrawTextParams p = Params("ab");
  R_RenderText(&p);
  EXPECT_TRUE(Quads().empty());
}

TEST_F(TextDraw, TextInTheScene) {
  const float origin[3] = {0, 0, 0}, xAxis[3] = {1, 0, 0}, yAxis[3] = {0, 0, -1};
  R_RenderText3D("ab", &font_->font, origin, xAxis, yAxis, 0xFF0000FFu);
  const Vertex2D* v = reinterpret_cast<const Vertex2D*>(vertices_->memory.data());
  ASSERT_EQ(R_GetDynamicVertexRing()->used, 8u * 32);
  EXPECT_FLOAT_EQ(v[0].xyzw[0], -0.5f + 1.0f);
  EXPECT_FLOAT_EQ(v[0].xyzw[2], 0.5f + 2.0f) << "y offset -2 along -z";
  EXPECT_FLOAT_EQ(v[4].xyzw[0], -0.5f + 9.0f + 1.0f);
  EXPECT_EQ(v[0].xyzw[3], 1.0f);
}

}  // namespace
