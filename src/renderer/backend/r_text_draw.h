#pragma once
// Screen text: a string laid out glyph by glyph with inline colour codes and icons, drawn as
// rotated glyph quads into the immediate batch in up to three passes (outline, main with a drop
// shadow and a cursor, glow), with timed reveal and decay effects; and plain text along two
// world axes in the scene.
#include <cstdint>

struct Font;
struct Glyph;
struct Material;

// Style flags.
constexpr uint32_t TEXT_STYLE_FIXED_ADVANCE = 0x1;
constexpr uint32_t TEXT_STYLE_CURSOR = 0x2;
constexpr uint32_t TEXT_STYLE_SHADOW = 0x4;
constexpr uint32_t TEXT_STYLE_SHADOW_FAR = 0x8;
constexpr uint32_t TEXT_STYLE_GLOW = 0x10;
constexpr uint32_t TEXT_STYLE_GLOW_COLOUR = 0x20;
constexpr uint32_t TEXT_STYLE_EFFECTS = 0x40;
constexpr uint32_t TEXT_STYLE_SPACING = 0x80;
constexpr uint32_t TEXT_STYLE_HIGHLIGHT = 0x100;
constexpr uint32_t TEXT_STYLE_OUTLINE = 0x400;
constexpr uint32_t TEXT_STYLE_OUTLINE_WIDE = 0x800;

constexpr int32_t R_WARN_FOGABLE_TEXT = 65;

struct DrawTextParams {
  const char* text;
  float x, y;
  const Font* font;
  float xScale, yScale;
  float cosine, sine;
  uint32_t colour;
  int32_t maxChars;
  uint32_t style;
  int32_t cursorPos;
  char cursorChar;
  float extraSpacing;
  uint32_t glowColour;
  int32_t birthTime, letterTime, decayStart, decayDuration;
  const Material* effectMaterial;
  const Material* effectGlowMaterial;
};

struct TextEffectTiming {
  bool drawable;
  bool revealing;
  uint32_t seed;
  int32_t maxChars;
  bool decaying;
  int32_t decayElapsed;
};
TextEffectTiming R_TextEffectTiming(const char* text, int32_t maxChars, uint32_t style, int32_t birthTime,
                                    int32_t letterTime, int32_t decayStart, int32_t decayDuration);

// The backend's current time in milliseconds.
void R_SetBackendTime(int32_t milliseconds);
int32_t R_GetBackendTime();
// Colour slots 8..11 of the colour codes (0 unless set).
void R_SetTextColourSlot(int32_t slot, uint32_t colour);
uint32_t R_ColorFromCode(uint8_t code);
bool R_IsAlwaysWhiteGlyph(uint32_t letter);

// The glyph fields the text drawing reads.
struct GlyphMetrics {
  int8_t xOffset, yOffset;
  uint8_t advance, pixelWidth, pixelHeight;
  float s0, t0, s1, t1;
};
GlyphMetrics R_GlyphMetrics(const Glyph* glyph);

void R_RenderText(const DrawTextParams* params);
void R_AddGlyphQuad(const Material* material, float x, float y, float w, float h, float cosine, float sine,
                    const Glyph* glyph, uint32_t colour);
void R_AddEffectGlyphQuad(const Material* material, uint32_t value, float x, float y, float w, float h, float cosine,
                          float sine, uint32_t colour);
// The advance in pixels; the icon bytes start at its kind byte (after the caret), and *length
// is set to the bytes the icon takes there, or -1 when the text ends inside it (nothing drawn).
float R_AddInlineIcon(const char* icon, float x, float y, float cosine, float sine, const Font* font, float xScale,
                      float yScale, uint32_t colour, int32_t* length);
void R_AddCursorGlyph(const Material* material, char cursorChar, float x, float y, float cosine, float sine,
                      const Font* font, float xScale, float yScale, uint32_t colour);
void R_RenderText3D(const char* text, const Font* font, const float* origin, const float* xAxis, const float* yAxis,
                    uint32_t colour);
