// Feeds arbitrary bytes, fonts of any glyph count, scales and limits to text measurement and wrapping.
#include <cstdint>
#include <cstring>
#include <vector>

#include "database/assets/materials.h"
#include "renderer/backend/r_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Header: glyph count (1 byte, 0..255), max letters, max bytes (signed bytes), scale and width bytes.
  if (size < 5) return 0;
  int32_t glyphCount = data[0];
  int32_t maxLetters = static_cast<int8_t>(data[1]);
  int32_t maxBytes = static_cast<int8_t>(data[2]);
  float scale = static_cast<float>(data[3]) / 16.0f;
  float maxWidth = static_cast<float>(data[4]) * 4.0f;
  data += 5;
  size -= 5;

  // Exact-size buffers, so any read past the glyphs or the terminating zero is reported.
  std::vector<Glyph> glyphs(static_cast<size_t>(glyphCount));
  for (int32_t i = 0; i < glyphCount; ++i) {
    glyphs[i].letter = static_cast<uint16_t>(i < 96 ? 32 + i : 128 + (i - 96) * 37);
    glyphs[i].advance = static_cast<uint8_t>(i * 7);
  }
  Font font{};
  font.name = "fuzz";
  font.pixelHeight = 1 + glyphCount % 64;
  font.glyphCount = glyphCount;
  font.glyphs = glyphs.empty() ? nullptr : reinterpret_cast<uint8_t*>(glyphs.data());

  size_t length = strnlen(reinterpret_cast<const char*>(data), size);
  std::vector<char> text(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + length);
  text.push_back('\0');

  R_TextWidth(text.data(), maxLetters, &font);
  const char* end = R_TextLineWrap(text.data(), maxBytes, maxWidth, &font, scale);
  if (end < text.data() || end > text.data() + length) __builtin_trap();
  end = R_TextLineWrap(text.data(), maxBytes, maxWidth, nullptr, scale);
  if (end < text.data() || end > text.data() + length) __builtin_trap();
  return 0;
}
