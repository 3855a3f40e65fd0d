// Text drawing into the immediate batch.
#include "renderer/backend/r_text_draw.h"

#include <cmath>
#include <cstring>

#include "core/math.h"
#include "core/strings.h"
#include "database/assets/materials.h"
#include "renderer/backend/r_2d_writers.h"
#include "renderer/backend/r_code_constants.h"
#include "renderer/backend/r_immediate.h"
#include "renderer/backend/r_services.h"
#include "renderer/backend/r_text.h"
#include "renderer/scene/r_asset_data.h"
#include "ui/ui_localization.h"

namespace {
// In milliseconds; text with effects is not drawn while this is zero or negative.
int32_t s_backendTime;
// Colours for the code indices from 8 up, which can be changed at run time.
uint32_t s_colourSlots[4];
// Kept only so that R_AddGlyphQuad can name the text in its warning; R_RenderText sets and clears
// it.
const char* s_currentText = "";

// Packed with red in the low byte and alpha in the high one: 0xFF5C5CFF is red 255, green 92, blue
// 92.
constexpr uint32_t kCodeColours[8] = {0xFF000000u, 0xFF5C5CFFu, 0xFF00FF00u, 0xFF19C8E6u,
                                      0xFFFF0000u, 0xFFFFFF00u, 0xFFFF5CFFu, 0xFFFFFFFFu};

uint32_t Alpha(uint32_t c) { return c >> 24; }
uint32_t WithAlpha(uint32_t c, uint32_t alpha) { return (c & 0x00FFFFFFu) | (alpha << 24); }
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | (g << 8) | (b << 16) | (a << 24); }

// Advances the seed as well as returning a value, so the number and order of calls decide which
// letters appear.
uint32_t NextValue(uint32_t* seed) { return static_cast<uint32_t>(Math_Rand15(seed)); }

bool IsColourCode(const char* p) { return p[0] == '^' && p[1] >= '0' && p[1] <= ';'; }
bool IsIcon(const char* p) { return p[0] == '^' && (p[1] == 1 || p[1] == 2); }

struct PassSetup {
  enum Kind { MAIN, OUTLINE, GLOW } kind;
};

// Places a point given relative to the text origin after the rotation.
struct Rotation {
  // The aspect factors keep a rotation rigid when x and y units differ in size. For a quarter turn
  // (c 0, s 1) at aspect 2, a dx of 10 moves y by 20 and a dy of 10 moves x by -5.
  float x0, y0, c, s, aspect;
  void Place(float dx, float dy, float* x, float* y) const {
    *x = x0 + dx * c - dy * s / aspect;
    *y = y0 + dy * c + dx * s * aspect;
  }
};

// Gives the material back only if its technique set has the technique, so the result serves as a
// yes or no.
const Material* TechniqueMaterial(const Material* m, int32_t technique) {
  return m && m->techniqueSet && m->techniqueSet->techniques[technique] ? m : nullptr;
}
}  // namespace

void R_SetBackendTime(int32_t milliseconds) { s_backendTime = milliseconds; }
int32_t R_GetBackendTime() { return s_backendTime; }
void R_SetTextColourSlot(int32_t slot, uint32_t colour) {
  if (slot >= 0 && slot < 4) s_colourSlots[slot] = colour;
}

uint32_t R_ColorFromCode(uint8_t code) {
  const int32_t index = I_ColorIndexForChar(code);
  return index < 8 ? kCodeColours[index] : s_colourSlots[index - 8];
}

// Letters in these ranges are not tinted: the drawing code swaps the text colour for white and
// keeps its alpha.
bool R_IsAlwaysWhiteGlyph(uint32_t c) { return (c >= 1 && c <= 6) || (c >= 14 && c <= 25) || (c >= 28 && c <= 31); }

// Reads the glyph record by byte offset. The two placement offsets are signed, the sizes and the
// advance unsigned, and a null glyph gives zero metrics.
GlyphMetrics R_GlyphMetrics(const Glyph* glyph) {
  GlyphMetrics m{};
  if (!glyph) return m;
  const uint8_t* g = reinterpret_cast<const uint8_t*>(glyph);
  m.xOffset = static_cast<int8_t>(g[2]);
  m.yOffset = static_cast<int8_t>(g[3]);
  m.advance = g[4];
  m.pixelWidth = g[5];
  m.pixelHeight = g[6];
  std::memcpy(&m.s0, g + 8, 4);
  std::memcpy(&m.t0, g + 12, 4);
  std::memcpy(&m.s1, g + 16, 4);
  std::memcpy(&m.t1, g + 20, 4);
  return m;
}

// Works out which effect phase the text is in. Revealing is tested first, so decay cannot begin
// until the last letter has appeared. Without the effects style the text is plain and the caller's
// limit stands.
TextEffectTiming R_TextEffectTiming(const char* text, int32_t maxChars, uint32_t style, int32_t birthTime,
                                    int32_t letterTime, int32_t decayStart, int32_t decayDuration) {
  TextEffectTiming out{true, false, 1, maxChars, false, 0};
  if (!(style & TEXT_STYLE_EFFECTS)) return out;
  if (s_backendTime <= 0) {
    out.drawable = false;
    return out;
  }
  // Times come from the command; 64-bit sums keep far-off values from overflowing, and the
  // seeds wrap as 32-bit values.
  const int64_t t = static_cast<int64_t>(s_backendTime) - birthTime;
  // The decay has run its full course, so nothing is left to draw.
  if (t > static_cast<int64_t>(decayStart) + decayDuration) {
    out.drawable = false;
    return out;
  }
  int32_t n = Loc_CountVisibleChars(text);
  if (n > maxChars) n = maxChars;
  // A letter time of 0 (or less) reveals nothing, and never divides by zero.
  if (letterTime > 0 && t < static_cast<int64_t>(letterTime) * n) {
    // With a letter time of 100 and 250 ms gone, two letters are finished and maxChars becomes 3,
    // the third being the one that flickers.
    const int64_t shown = t / letterTime;
    int64_t phase = t - shown * letterTime;
    // The phase steps once per quarter of the letter time, so the seed, and with it the random
    // letter, changes about four times per letter. Below 4 ms the quarter is zero and the raw
    // phase is used.
    const int32_t q = letterTime / 4;
    if (q != 0) phase /= q;
    uint32_t seed = static_cast<uint32_t>(phase) + static_cast<uint32_t>(n) + static_cast<uint32_t>(shown) +
                    static_cast<uint32_t>(birthTime);
    NextValue(&seed);
    NextValue(&seed);
    out.seed = seed;
    out.maxChars = static_cast<int32_t>(shown + 1);
    out.revealing = true;
  } else if (t > decayStart) {
    // No current time in this seed: each letter must draw the same hide time on every frame of the
    // decay.
    uint32_t seed = static_cast<uint32_t>(n) + static_cast<uint32_t>(birthTime);
    NextValue(&seed);
    NextValue(&seed);
    out.seed = seed;
    out.decaying = true;
    out.decayElapsed = static_cast<int32_t>(t - decayStart);
  }
  return out;
}

// Materials with technique 3 or 7 are refused with a warning instead of being drawn.
void R_AddGlyphQuad(const Material* material, float x, float y, float w, float h, float c, float s, const Glyph* glyph,
                    uint32_t colour) {
  if (!material) return;
  if (TechniqueMaterial(material, 3) || TechniqueMaterial(material, 7)) {
    R_ReportLimitWarning(R_WARN_FOGABLE_TEXT, material->name ? material->name : "", s_currentText);
    return;
  }
  const GlyphMetrics g = R_GlyphMetrics(glyph);
  R_Add2DRotatedQuad(material, x, y, w, h, g.s0, g.t0, g.s1, g.t1, c, s, colour);
}

void R_AddEffectGlyphQuad(const Material* material, uint32_t value, float x, float y, float w, float h, float c,
                          float s, uint32_t colour) {
  if (!material) return;
  // The effect image is one row of 16 cells: value 21 picks cell 5, from 0.3125 to 0.375.
  const float s0 = static_cast<float>(value % 16) / 16.0f;
  R_Add2DRotatedQuad(material, x, y, w, h, s0, 0.0f, s0 + 0.0625f, 1.0f, c, s, colour);
}

// The icon pointer stands on the marker, after the '^'. The result is the distance to advance. The
// length counts from the marker, or is -1 when the text ends inside the icon or its name is longer
// than 127 bytes.
float R_AddInlineIcon(const char* icon, float x, float y, float c, float s, const Font* font, float xScale,
                      float yScale, uint32_t colour, int32_t* length) {
  // Never past the text's end: count the bytes that are there.
  int32_t present = 0;
  while (present < 4 && icon[present]) ++present;
  const int32_t h = font ? font->pixelHeight : 0;
  // A missing size code counts as 16, which works out to size zero.
  const int32_t widthCode = present > 1 ? static_cast<int8_t>(icon[1]) : 16;
  const int32_t heightCode = present > 2 ? static_cast<int8_t>(icon[2]) : 16;
  const float width = static_cast<float>(((widthCode - 16) * h + 16) / 32) * xScale;
  const float height = static_cast<float>(((heightCode - 16) * h + 16) / 32) * yScale;
  const uint8_t nameLength = present > 3 ? static_cast<uint8_t>(icon[3]) : 0;
  int32_t nameBytes = 0;
  while (present == 4 && nameBytes < nameLength && icon[4 + nameBytes]) ++nameBytes;
  // The limit of 127 leaves room for the terminator in the 128-byte name buffer.
  const bool complete = present == 4 && nameLength <= 127 && nameBytes == nameLength;
  *length = complete ? 4 + nameLength : -1;
  // An icon that cannot be drawn still advances by at least 1.
  if (!complete) return width > 1.0f ? width : 1.0f;
  if (width <= 0.0f || height <= 0.0f) return width > 1.0f ? width : 1.0f;
  char name[128];
  std::memcpy(name, icon + 4, nameLength);
  name[nameLength] = 0;
  const Material* material = R_FindMaterial(name);
  if (material) {
    // Centres the icon on the line above y. With a 24-pixel font at scale 1, a 12-high icon starts
    // at y - 18 and ends at y - 6.
    y -= (static_cast<float>(h) * yScale + height) * 0.5f;
    // Marker 2 swaps the left and right texture edges, which mirrors the image.
    const bool mirrored = icon[0] == 2;
    R_Add2DRotatedQuad(material, x, y, width, height, mirrored ? 1.0f : 0.0f, 0.0f, mirrored ? 0.0f : 1.0f, 1.0f, c, s,
                       colour);
  }
  return width;
}

void R_AddCursorGlyph(const Material* material, char cursorChar, float x, float y, float c, float s, const Font* font,
                      float xScale, float yScale, uint32_t colour) {
  const uint32_t letter = static_cast<uint8_t>(cursorChar);
  const Glyph* glyph = R_GetCharacterGlyph(font, letter);
  if (!glyph) return;
  const GlyphMetrics g = R_GlyphMetrics(glyph);
  const uint32_t tint = R_IsAlwaysWhiteGlyph(letter) ? WithAlpha(0x00FFFFFFu, Alpha(colour)) : colour;
  R_AddGlyphQuad(material, x, y + g.yOffset * yScale, g.pixelWidth * xScale, g.pixelHeight * yScale, c, s, glyph, tint);
}

// Walks the whole text once per pass: main, plus outline and glow if the style asks for them. Each
// pass starts again with the same pen, colour, limit and seed, so all passes place the same
// letters, random ones included. Colour codes and icons are handled before a letter is read. Then
// come the effect, the glyph's quads and the pen advance.
void R_RenderText(const DrawTextParams* p) {
  if (!p->text || !p->font) return;
  const Font* font = p->font;
  float fixedAdvance = 0.0f;
  // Fixed advance gives each letter the width of 'o'.
  if (p->style & TEXT_STYLE_FIXED_ADVANCE) fixedAdvance = R_GlyphMetrics(R_GetCharacterGlyph(font, 'o')).advance;
  const TextEffectTiming timing = R_TextEffectTiming(p->text, p->maxChars, p->style, p->birthTime, p->letterTime,
                                                     p->decayStart, p->decayDuration);
  if (!timing.drawable) return;
  s_currentText = p->text;

  PassSetup::Kind passes[3];
  int32_t passCount = 0;
  // This is the drawing order: with an outline, the glow and outline quads go in before the
  // letters, otherwise the glow follows them.
  if (p->style & TEXT_STYLE_OUTLINE) {
    if (p->style & TEXT_STYLE_GLOW) passes[passCount++] = PassSetup::GLOW;
    passes[passCount++] = PassSetup::OUTLINE;
    passes[passCount++] = PassSetup::MAIN;
  } else {
    passes[passCount++] = PassSetup::MAIN;
    if (p->style & TEXT_STYLE_GLOW) passes[passCount++] = PassSetup::GLOW;
  }
  const float x0 = p->x - 0.5f * p->xScale, y0 = p->y - 0.5f * p->yScale;
  // Rotation divides by the aspect, so an unset one of zero is replaced by 1.
  const Rotation rot{x0, y0, p->cosine, p->sine, R_Get2DScreen()->aspect != 0.0f ? R_Get2DScreen()->aspect : 1.0f};
  const uint32_t shadow = WithAlpha(0, Alpha(p->colour));
  const uint32_t highlightColour = Rgb(230, 255, 230, static_cast<uint32_t>(220.0f / 255.0f * Alpha(p->colour)));
  const float xs = p->xScale, ys = p->yScale;

  for (int32_t pass = 0; pass < passCount; ++pass) {
    const PassSetup::Kind kind = passes[pass];
    float penX = 0.0f, penY = 0.0f;  // relative to (x0, y0)
    uint32_t colour = p->colour;
    // The position compared with cursorPos: a colour code counts 2, an icon 1 and a letter its
    // byte length.
    int32_t index = 0;
    int32_t remaining = timing.maxChars;
    uint32_t seed = timing.seed;
    bool highlight = false;
    const char* cursor = p->text;
    auto at = [&](float dx, float dy, float* x, float* y) { rot.Place(dx, dy, x, y); };
    // A negative limit never reaches zero, so the whole text is drawn.
    while (*cursor && remaining != 0) {
      if (IsColourCode(cursor)) {
        highlight = false;
        const int32_t code = I_ColorIndexForChar(static_cast<uint8_t>(cursor[1]));
        // Code 7 returns to the caller's colour, not to the table's white.
        if (code == 7) {
          colour = p->colour;
        } else if ((p->style & TEXT_STYLE_HIGHLIGHT) && code == 2) {
          colour = highlightColour;
          highlight = true;
        } else {
          // Codes change the colour only; the alpha stays that of the whole text.
          colour = WithAlpha(R_ColorFromCode(static_cast<uint8_t>(cursor[1])), Alpha(p->colour));
        }
        cursor += 2;
        index += 2;
        continue;
      }
      // During a reveal the limit ends just after the flickering letter, so one letter remaining
      // means this is it.
      const bool revealingNow = timing.revealing && remaining == 1;
      if (!revealingNow && IsIcon(cursor)) {
        float x, y;
        at(penX, penY, &x, &y);
        int32_t length = 0;
        penX += R_AddInlineIcon(cursor + 1, x, y, p->cosine, p->sine, font, xs, ys, colour, &length);
        if (p->style & TEXT_STYLE_SPACING) penX += p->extraSpacing * xs;
        // No length is known, so there is nowhere to resume.
        if (length < 0) break;  // the icon ran into the text's end: so does the walk
        cursor += 1 + length;
        index += 1;
        remaining -= 1;
        continue;
      }
      const char* before = cursor;
      uint32_t letter = Loc_ReadChar(&cursor);
      const int32_t bytes = static_cast<int32_t>(cursor - before);
      // The letter being revealed flickers wherever it stands, a line break too.
      if (!revealingNow && (letter == '\n' || letter == '\r')) {
        penX = 0.0f;
        if (letter == '\n') penY += static_cast<float>(font->pixelHeight) * ys;
        continue;
      }
      const uint32_t readLetter = letter;
      bool effectGlyph = false, hidden = false, decayReplaced = false;
      uint32_t effectAlpha = 255;
      // The letter being revealed is replaced by a random character or, about half the time, by a
      // cell of the effect image, at reduced alpha.
      if (revealingNow) {
        letter = static_cast<uint8_t>(R_RandomTextChar(static_cast<int32_t>(seed)));
        effectAlpha = 192;
        if (NextValue(&seed) & 1) {
          letter = 'O';
          effectGlyph = true;
        }
      } else if (timing.decaying) {
        // The decay is cut into steps of a thirtieth of a second: 1000 ms gives 30 steps of 33 ms.
        int32_t m = static_cast<int32_t>(std::floor(static_cast<float>(p->decayDuration) / 1000.0f * 30.0f));
        if (m < 1) m = 1;  // a decay shorter than one step hides every letter at once
        // Each letter draws its hide time here whatever its state, so the seed stays in step and
        // later letters keep their own times.
        const int32_t letterTime = static_cast<int32_t>(NextValue(&seed) % static_cast<uint32_t>(m)) * (p->decayDuration / m);
        if (timing.decayElapsed >= letterTime) {
          // During its last 60 ms a letter flickers as random characters while its alpha falls to
          // zero. Halfway, at 30 ms, an opaque letter has alpha 128.
          hidden = true;
        } else if (timing.decayElapsed + 60 >= letterTime) {
          // Elapsed time is part of this separate seed, so the replacement changes as the decay
          // goes on without disturbing the hide times.
          uint32_t s = readLetter + static_cast<uint32_t>(timing.decayElapsed) + static_cast<uint32_t>(p->birthTime);
          if (NextValue(&s) & 1) {
            letter = 'O';
            effectGlyph = true;
          } else {
            letter = static_cast<uint8_t>(R_RandomTextChar(static_cast<int32_t>(s)));
          }
          decayReplaced = true;
          const float fraction = 1.0f - static_cast<float>(timing.decayElapsed - letterTime + 60) / 60.0f;
          float value = std::floor(fraction * static_cast<float>(Alpha(colour)) / 255.0f * 255.0f + 0.5f);
          value = value < 0.0f ? 0.0f : value > 255.0f ? 255.0f : value;
          effectAlpha = static_cast<uint32_t>(value);
        }
      }
      // Drawn from a copy, so picking an effect cell does not advance the main seed.
      uint32_t cellSeed = seed;
      const uint32_t cellValue = NextValue(&cellSeed);

      const Glyph* glyph = R_GetCharacterGlyph(font, letter);
      GlyphMetrics g = R_GlyphMetrics(glyph);
      float advance = g.advance;
      float xOffset = g.xOffset;
      // The replacement is centred in the place of the real letter and keeps its advance, so the
      // rest of the line does not move. A 6-wide glyph in place of a 10-wide one shifts by 2.
      if (decayReplaced) {
        const GlyphMetrics read = R_GlyphMetrics(R_GetCharacterGlyph(font, readLetter));
        xOffset += (static_cast<float>(read.pixelWidth) - g.pixelWidth) * 0.5f;
        advance = read.advance;
      }
      const float offX = xOffset * xs, offY = g.yOffset * ys;
      uint32_t glyphColour = R_IsAlwaysWhiteGlyph(letter) ? WithAlpha(0x00FFFFFFu, Alpha(colour)) : colour;
      if (timing.decaying || revealingNow)
        glyphColour = WithAlpha(glyphColour, static_cast<uint32_t>(Alpha(glyphColour) / 255.0f * effectAlpha / 255.0f * 255.0f));
      const float w = g.pixelWidth * xs, h = g.pixelHeight * ys;
      // Rotates the offset about the text origin, then draws either the effect cell or the font
      // glyph with the given tint.
      auto quad = [&](const Material* normal, const Material* effect, float dx, float dy, float qw, float qh,
                      uint32_t tint) {
        float x, y;
        at(dx, dy, &x, &y);
        if (effectGlyph)
          R_AddEffectGlyphQuad(effect, cellValue, x, y, qw, qh, p->cosine, p->sine, tint);
        else
          R_AddGlyphQuad(normal, x, y, qw, qh, p->cosine, p->sine, glyph, tint);
      };
      // Hidden letters skip the drawing but still advance the pen below, so the others stay where
      // they are.
      if (!hidden && glyph) {
        if (kind == PassSetup::MAIN) {
          if (p->style & TEXT_STYLE_SHADOW) {
            // The shadow offset is in screen units and does not grow with the text scale.
            const float o = (p->style & TEXT_STYLE_SHADOW_FAR) ? 2.0f : 1.0f;
            quad(font->material, p->effectMaterial, penX + offX + o, penY + offY + o, w, h, shadow);
          }
          quad(font->material, p->effectMaterial, penX + offX, penY + offY, w, h, glyphColour);
          // The cursor goes at the pen, before this letter's advance; a cursor after the last
          // letter is handled behind the loop.
          if ((p->style & TEXT_STYLE_CURSOR) && index == p->cursorPos) {
            float x, y;
            at(penX, penY, &x, &y);
            R_AddCursorGlyph(font->material, p->cursorChar, x, y, p->cosine, p->sine, font, xs, ys, glyphColour);
          }
        } else if (kind == PassSetup::OUTLINE) {
          // Eight shadow-coloured copies around the letter form the outline; the main pass then
          // covers their middle.
          static const float kOffsets[8][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}};
          const float f = (p->style & TEXT_STYLE_OUTLINE_WIDE) ? 1.3f : 1.0f;
          for (const auto& d : kOffsets)
            quad(font->material, p->effectMaterial, penX + offX + f * d[0], penY + offY + f * d[1], w, h, shadow);
        } else if (!((p->style & TEXT_STYLE_HIGHLIGHT) && !highlight)) {
          uint32_t glow;
          if (p->style & TEXT_STYLE_GLOW_COLOUR) {
            glow = WithAlpha(p->glowColour, Alpha(glyphColour));
          } else {
            // Without a glow colour of its own, the glow is 6 percent of the letter's colour: 255
            // becomes 15.
            const uint32_t r = static_cast<uint32_t>((glyphColour & 0xFF) * 0.06f);
            const uint32_t gr = static_cast<uint32_t>(((glyphColour >> 8) & 0xFF) * 0.06f);
            const uint32_t b = static_cast<uint32_t>(((glyphColour >> 16) & 0xFF) * 0.06f);
            glow = Rgb(r, gr, b, Alpha(glyphColour));
          }
          // Half of the extra size goes on each side: 0.375 + 1 + 0.375 = 1.75 widths and 0.0625 +
          // 1 + 0.0625 = 1.125 heights, so the glow is centred on the letter.
          const float bx = penX + offX - 0.375f * g.pixelWidth * xs, by = penY + offY - 0.0625f * g.pixelHeight * ys;
          static const float kGlow[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
          for (const auto& d : kGlow) {
            if (effectGlyph)
              quad(font->glowMaterial, p->effectGlowMaterial, bx + 2 * d[0] * xs, by + 2 * d[1] * ys, w, h, glow);
            else
              quad(font->glowMaterial, p->effectGlowMaterial, bx + 2 * d[0] * xs, by + 2 * d[1] * ys, 1.75f * w,
                   1.125f * h, glow);
          }
        }
      }
      penX += ((p->style & TEXT_STYLE_FIXED_ADVANCE) ? fixedAdvance : advance) * xs;
      if (p->style & TEXT_STYLE_SPACING) penX += p->extraSpacing * xs;
      index += bytes;
      remaining -= 1;
    }
    if ((p->style & TEXT_STYLE_CURSOR) && index == p->cursorPos) {
      float x, y;
      at(penX, penY, &x, &y);
      R_AddCursorGlyph(font->material, p->cursorChar, x, y, p->cosine, p->sine, font, xs, ys, p->colour);
    }
  }
  // Cleared so that a later warning from another caller does not name this text.
  s_currentText = "";
}

// Draws text in the world: the axes give the direction and length of one font pixel along the line
// and down it. Colour codes, icons and line breaks get no special treatment here. The constant
// source is left in 3D mode.
void R_RenderText3D(const char* text, const Font* font, const float* origin, const float* xAxis, const float* yAxis,
                    uint32_t colour) {
  const ImmediateBatch* batch = R_GetImmediateBatch();
  // Quads already collected must be drawn before the source changes, or they would be drawn with
  // the 3D set-up.
  if (batch->vertexCount || batch->indexCount) RB_FlushImmediateBatch();
  R_SetSource3D(R_GetImmediateDrawContext().source);
  if (!text || !*text || !font) return;
  float start[3];
  for (int32_t i = 0; i < 3; ++i) start[i] = origin[i] - 0.5f * xAxis[i] - 0.5f * yAxis[i];
  const char* cursor = text;
  while (*cursor) {
    const uint32_t letter = Loc_ReadChar(&cursor);
    const Glyph* glyph = R_GetCharacterGlyph(font, letter);
    // With no glyph and no fallback there is no advance to apply either.
    if (!glyph) continue;
    const GlyphMetrics g = R_GlyphMetrics(glyph);
    const uint32_t tint = R_IsAlwaysWhiteGlyph(letter) ? (colour | 0x00FFFFFFu) : colour;
    float corner[4][3];
    for (int32_t i = 0; i < 3; ++i) {
      // Corners run from the glyph's origin along the line, then down, then back, matching the
      // order of st.
      corner[0][i] = start[i] + xAxis[i] * g.xOffset + yAxis[i] * g.yOffset;
      corner[1][i] = corner[0][i] + xAxis[i] * g.pixelWidth;
      corner[2][i] = corner[1][i] + yAxis[i] * g.pixelHeight;
      corner[3][i] = corner[0][i] + yAxis[i] * g.pixelHeight;
    }
    RB_BeginImmediateBatch(font->material, R_2D_TECHNIQUE);
    // Room is checked for the whole quad, so a letter is never split between two batches.
    if (!RB_ImmediateBatchHasRoom(4, 6)) RB_RestartImmediateBatch();
    ImmediateBatch* b = R_GetImmediateBatch();
    // Read after the possible restart, since the indices must refer to this letter's place in the
    // current batch.
    const uint32_t n = b->vertexCount;
    const float st[4][2] = {{g.s0, g.t0}, {g.s1, g.t0}, {g.s1, g.t1}, {g.s0, g.t1}};
    for (uint32_t v = 0; v < 4; ++v) {
      Vertex2D* out = reinterpret_cast<Vertex2D*>(b->vertices[n + v]);
      *out = {{corner[v][0], corner[v][1], corner[v][2], 1.0f}, tint, {st[v][0], st[v][1]}, R_2D_NORMAL};
    }
    // Two triangles sharing the diagonal from corner 0 to corner 2.
    for (uint32_t i : {n + 3, n, n + 2, n + 2, n, n + 1}) b->indices[b->indexCount++] = static_cast<uint16_t>(i);
    b->vertexCount += 4;
    for (int32_t i = 0; i < 3; ++i) start[i] += xAxis[i] * g.advance;
  }
  // Flushed here so that later 2D drawing does not join a batch collected for 3D.
  if (batch->vertexCount || batch->indexCount) RB_FlushImmediateBatch();
}
