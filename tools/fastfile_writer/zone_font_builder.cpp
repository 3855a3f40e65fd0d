// The sample font and the render assets it brings.
#include "fastfile_writer/zone_font_builder.h"

#include <cstring>

#include "fastfile_writer/zone_layouts_common.h"
#include "fastfile_writer/zone_layouts_materials.h"

namespace {

constexpr size_t kFontMaterialAt = 16;
constexpr size_t kFontGlyphsAt = 32;
constexpr size_t kMaterialTechniquesAt = 704;
constexpr size_t kMaterialTechniqueCountAt = 712;

void PutU16(std::vector<uint8_t>* bytes, size_t at, uint16_t value) { std::memcpy(bytes->data() + at, &value, 2); }
void PutI32(std::vector<uint8_t>* bytes, size_t at, int32_t value) { std::memcpy(bytes->data() + at, &value, 4); }

// Adds an asset whose header is all zero apart from the name pointer at 0. The size has to equal
// the header size in the type's layout, or FFWLayoutWalk::Prepare refuses it.
bool AddNamed(FFWZone* zone, XAssetType type, size_t size, const std::string& name, std::string* error) {
  FFWNode header = FFW_MakeNode(size);
  FFW_NodeString(&header, 0, name.c_str());
  return FFW_AddDescribedAsset(zone, type, header, error);
}

}  // namespace

// Each value is above 127 and larger than the one before, so appending them to 32..127 keeps the
// glyph list ascending and free of duplicates.
const std::vector<uint16_t>& FFW_SampleFontExtraLetters() {
  static const std::vector<uint16_t> letters = {0xA9, 0xC9, 0xE9, 0xFC, 0x410};
  return letters;
}

// M and W are tested before the capital range, so they get 12 and not 9. Letters outside all the
// cases, such as digits and the extra letters, get 8.
uint8_t FFW_SampleFontAdvance(uint16_t letter) {
  if (letter == ' ') return 5;
  if (letter == 'i' || letter == 'l' || letter == '.' || letter == ',' || letter == '\'') return 4;
  if (letter == 'm' || letter == 'w' || letter == 'M' || letter == 'W') return 12;
  return letter >= 'A' && letter <= 'Z' ? 9 : 8;
}

bool FFW_AddSampleFont(FFWZone* zone, const char* name, std::string* error) {
  const std::string base = name;
  const struct {
    XAssetType type;
    const char* suffix;
  } shaders[] = {{ASSET_TYPE_COMPUTESHADER, "_cs"}, {ASSET_TYPE_VERTEXSHADER, "_vs"}, {ASSET_TYPE_HULLSHADER, "_hs"},
                 {ASSET_TYPE_DOMAINSHADER, "_ds"},  {ASSET_TYPE_PIXELSHADER, "_ps"}};
  // Each type has its own header size, so it is looked up per shader. A failure stops at once, and
  // assets added before it stay in the zone.
  for (const auto& s : shaders)
    if (!AddNamed(zone, s.type, FFW_ShaderHeaderSize(s.type), base + s.suffix, error)) return false;
  if (!AddNamed(zone, ASSET_TYPE_VERTEXDECL, FFW_VERTEXDECL_SIZE, base + "_decl", error)) return false;
  if (!AddNamed(zone, ASSET_TYPE_TECHSET, FFW_TECHSET_SIZE, base + "_techset", error)) return false;

  // One technique data record without constants or samplers.
  FFWNode material = FFW_MakeNode(FFW_MATERIAL_SIZE);
  FFW_NodeString(&material, 0, (base + "_material").c_str());
  // This count has to agree with the single technique record pushed on the next line.
  material.bytes[kMaterialTechniqueCountAt] = 1;
  FFW_NodeField(&material, kMaterialTechniquesAt).records.push_back(FFW_MakeNode(FFW_MATERIAL_TECHNIQUE_SIZE));

  std::vector<uint16_t> letters;
  for (uint16_t letter = 32; letter < 128; ++letter) letters.push_back(letter);
  for (uint16_t letter : FFW_SampleFontExtraLetters()) letters.push_back(letter);
  std::vector<uint8_t> glyphs(letters.size() * FFW_GLYPH_SIZE);
  for (size_t i = 0; i < letters.size(); ++i) {
    // The letter goes at 0 and its advance at 4 of a 24-byte glyph; the other bytes stay zero. 'A'
    // (65) has index 33, so its glyph starts at 792 and its advance of 9 is at 796.
    PutU16(&glyphs, i * FFW_GLYPH_SIZE, letters[i]);
    glyphs[i * FFW_GLYPH_SIZE + 4] = FFW_SampleFontAdvance(letters[i]);
  }
  FFWNode font = FFW_MakeNode(FFW_FONT_SIZE);
  FFW_NodeString(&font, 0, name);
  PutI32(&font.bytes, 8, FFW_SAMPLE_FONT_PIXEL_HEIGHT);
  PutI32(&font.bytes, 12, static_cast<int32_t>(letters.size()));
  // The material is nested in the font as an inline record, so it reaches the zone with the font
  // and is not added on its own.
  FFW_NodeField(&font, kFontMaterialAt).records.push_back(material);
  FFW_NodeBytes(&font, kFontGlyphsAt, glyphs);
  return FFW_AddDescribedAsset(zone, ASSET_TYPE_FONT, font, error);
}
