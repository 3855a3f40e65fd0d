// Feeds arbitrary text bytes, style flags, effect times and a cursor to text drawing over the
// recording render device: layout, colour codes, inline icons, outline, glow, reveal and decay.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// The recording device of the test tree.
#include "../tests/common/render_device_fake.h"
#include "database/assets/materials.h"
#include "renderer/backend/r_2d_writers.h"
#include "renderer/backend/r_immediate.h"
#include "renderer/backend/r_state_cache.h"
#include "renderer/backend/r_text.h"
#include "renderer/backend/r_text_draw.h"
#include "renderer/scene/r_asset_data.h"

namespace {

struct FlatMaterial {
  FlatMaterial(FakeRenderDevice& fake, const char* name) {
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

// Letters 32..127 and one button glyph, 24 bytes each.
struct FuzzFont {
  std::vector<uint8_t> glyphs;
  Font font{};
  FuzzFont(const Material* material, const Material* glow) {
    std::vector<uint16_t> letters;
    for (uint16_t c = 32; c <= 127; ++c) letters.push_back(c);
    letters.push_back(200);
    glyphs.resize(24 * letters.size());
    for (size_t i = 0; i < letters.size(); ++i) {
      uint8_t* g = glyphs.data() + 24 * i;
      std::memcpy(g, &letters[i], 2);
      g[2] = 1;
      g[3] = static_cast<uint8_t>(-2);
      g[4] = 9;
      g[5] = 8;
      g[6] = 10;
      const float st[4] = {0.0f, 0.0f, 0.01f, 1.0f};
      std::memcpy(g + 8, st, sizeof st);
    }
    font.name = "fuzzfont";
    font.pixelHeight = 16;
    font.glyphCount = static_cast<int32_t>(letters.size());
    font.material = const_cast<Material*>(material);
    font.glowMaterial = const_cast<Material*>(glow);
    font.glyphs = glyphs.data();
  }
};

struct Setup {
  FakeRenderDevice fake;
  FakeRenderDevice::Object* vertices;
  FakeRenderDevice::Object* indices;
  std::unique_ptr<FlatMaterial> main, glow, effect;
  std::unique_ptr<FuzzFont> font;
  Setup() {
    fake.Install();
    fake.logMaps = false;
    R_SetUpImmediateDrawContext();
    vertices = fake.NewObject("vertex ring", 1 << 16);
    vertices->memory.resize(1 << 16);
    indices = fake.NewObject("index ring", 1 << 14);
    indices->memory.resize(1 << 14);
    main = std::make_unique<FlatMaterial>(fake, "font");
    glow = std::make_unique<FlatMaterial>(fake, "glow");
    effect = std::make_unique<FlatMaterial>(fake, "effect");
    font = std::make_unique<FuzzFont>(&main->material, &glow->material);
  }
};

int32_t Read32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup* setup = new Setup();
  // Header: style (4 bytes), birth, letter, decay start and decay times (4 bytes each), the
  // cursor position (1 signed byte), the character limit (1 signed byte); the text follows.
  constexpr size_t kHeader = 4 + 16 + 2;
  if (size < kHeader) return 0;
  setup->fake.calls.clear();
  *R_GetDynamicVertexRing() = {&setup->vertices->base, 0, 1 << 16};
  *R_GetDynamicIndexRing() = {&setup->indices->base, 0, 1 << 13};
  *R_Get2DScreen() = {640, 480, 1.0f};
  R_SetBackendTime(1000);

  // Exact-size text, so a read past its terminating zero is reported.
  const size_t length = strnlen(reinterpret_cast<const char*>(data + kHeader), size - kHeader);
  std::vector<char> text(reinterpret_cast<const char*>(data + kHeader),
                         reinterpret_cast<const char*>(data + kHeader) + length);
  text.push_back('\0');

  DrawTextParams p{};
  p.text = text.data();
  p.x = 100.5f;
  p.y = 50.5f;
  p.font = &setup->font->font;
  p.xScale = p.yScale = 1.0f;
  p.cosine = 1.0f;
  p.colour = 0x80FFFFFFu;
  p.style = static_cast<uint32_t>(Read32(data));
  p.birthTime = Read32(data + 4);
  p.letterTime = Read32(data + 8);
  p.decayStart = Read32(data + 12);
  p.decayDuration = Read32(data + 16);
  p.cursorPos = static_cast<int8_t>(data[20]);
  p.cursorChar = '_';
  const int8_t limit = static_cast<int8_t>(data[21]);
  p.maxChars = limit < 0 ? 0x7FFFFFFF : limit;
  p.glowColour = 0xFF00FF00u;
  p.effectMaterial = &setup->effect->material;
  p.effectGlowMaterial = &setup->glow->material;
  R_RenderText(&p);
  RB_BeginImmediateBatch(nullptr, 0);
  *R_GetImmediateBatch() = ImmediateBatch{};
  return 0;
}
