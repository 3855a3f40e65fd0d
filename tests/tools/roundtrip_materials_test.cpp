// Round trips of materials, shader programs, vertex declarations, technique sets, images,
// light definitions, fonts and colour grading.
#include "database/assets/materials.h"
#include "fastfile_writer/zone_layouts_materials.h"
#include "tools/roundtrip_test_support.h"

using namespace roundtrip;

namespace {

FFWNode MaterialNode(const char* name) {
  FFWNode technique = FFW_MakeNode(FFW_MATERIAL_TECHNIQUE_SIZE);
  // Chosen to mix absent and present runs of various lengths. Index 1 has no bytes but one short,
  // and index 2 has 17 bytes, one more than the 16-byte alignment, but no shorts.
  const uint32_t byteCounts[4] = {3, 0, 17, 1};
  const uint32_t shortCounts[4] = {2, 1, 0, 4};
  for (uint32_t i = 0; i < 4; ++i) {
    Set32(&technique, 4 * i, byteCounts[i]);
    Set32(&technique, 16 + 4 * i, shortCounts[i]);
    // A count of 0 adds no field, which leaves the pointer null. For i = 3 there is 1 byte behind
    // the pointer at 56 and 4 shorts, or 8 bytes, behind the one at 88.
    if (byteCounts[i]) FFW_NodeBytes(&technique, 32 + 8 * i, Pattern(byteCounts[i], static_cast<uint8_t>(0x30 + i)));
    if (shortCounts[i]) FFW_NodeBytes(&technique, 64 + 8 * i, Pattern(2 * shortCounts[i], static_cast<uint8_t>(0x40 + i)));
  }
  // These are the device references. They get a non-zero pattern so that the check for zero after
  // loading proves that the loader cleared them.
  Fill(&technique, 96, 128, 0x50);
  FFWNode n = Named(FFW_MATERIAL_SIZE, 0, name);
  Fill(&n, 8, 704, 0x11);
  // Must match the two technique records below. The fills around it stop at 704 and resume at 713
  // to leave out the pointer and this byte.
  Set8(&n, 712, 2);
  Fill(&n, 713, 720, 0x12);
  FFW_NodeField(&n, 704).records = {technique, technique};
  return n;
}

// One builder serves the five shader types, whose headers share the offsets up to 28 but may
// differ in size; the last fill therefore runs to the end of the actual record. A label passed in
// lets another shader refer to this program.
FFWNode ShaderNode(XAssetType type, const char* name, size_t programSize, FFWLabel programLabel) {
  FFWNode n = Named(FFW_ShaderHeaderSize(type), 0, name);
  // Non-zero bytes where the device object goes, so that the loader's clearing can be seen in the
  // check.
  Fill(&n, 8, 16, 0x21);
  Set32(&n, 24, static_cast<uint32_t>(programSize));
  Fill(&n, 28, n.bytes.size(), 0x22);
  FFW_NodeBytes(&n, 16, Pattern(programSize, 0x23), programLabel);
  return n;
}

FFWNode ImageNode(const char* name, size_t pixels, FFWFieldKind kind = FFW_FIELD_INLINE, FFWLabel slot = FFW_NO_LABEL) {
  FFWNode n = Named(FFW_IMAGE_SIZE, 48, name);
  Fill(&n, 8, 48, 0x61);
  // Offset 27 lies inside the filled range, so it is set afterwards to replace the pattern byte.
  Set8(&n, 27, 2);
  FFWNode record = FFW_MakeNode(FFW_IMAGE_PIXELS_SIZE);
  Fill(&record, 0, 12, 0x62);
  // Has to equal the number of pixel bytes attached below, since a description in which the two
  // differ is refused.
  Set32(&record, 12, static_cast<uint32_t>(pixels));
  if (kind == FFW_FIELD_REF) {
    // A reference carries the slot alone. The record built above is then unused, because the image
    // that owns the slot describes the pixels.
    FFW_NodeRef(&n, 0, slot);
  } else {
    FFWField& f = FFW_NodeField(&n, 0, kind);
    f.records.push_back(record);
    // The record and the pixels belong to the same field: one pointer leads to the record, and the
    // bytes go with it.
    f.bytes = Pattern(pixels, 0x63);
    f.label = slot;
  }
  return n;
}

// Handles a name at the start or further on. At 0 the pattern runs from 8 to the end; with 40 it
// runs from 0 to 40, and anything behind the name stays unfilled. Pointers inside the filled range
// then need a field of their own.
FFWNode NamedFilled(size_t size, uint32_t nameAt, const char* name) {
  FFWNode n = Named(size, nameAt, name);
  Fill(&n, nameAt == 0 ? 8 : 0, nameAt == 0 ? size : nameAt, 0x71);
  return n;
}

std::vector<RoundTripCase> Cases() {
  std::vector<RoundTripCase> cases;
  cases.push_back({"material", [](FFWZone*) { return std::vector<Asset>{{ASSET_TYPE_MATERIAL, MaterialNode("mtl")}}; },
                   [](const uint8_t* h) {
                     const auto* m = reinterpret_cast<const Material*>(h);
                     EXPECT_STREQ(m->name, "mtl");
                     // ASSERT ends the check here, because the reads below go to the second record
                     // and would run past the data if there were fewer than two.
                     ASSERT_EQ(m->techniqueDataCount, 2);
                     // The technique records are 4-aligned in the stream: read them by bytes.
                     const auto* second = reinterpret_cast<const uint8_t*>(m->techniqueData) + sizeof(MaterialTechniqueData);
                     for (size_t i = 0; i < 4; ++i) {
                       const uint64_t bytes = Get64(second + offsetof(MaterialTechniqueData, bytes) + 8 * i);
                       // Index 1 has a count of 0 and so a null pointer; the alignment is tested
                       // for runs that exist.
                       if (bytes) {
                         EXPECT_EQ(bytes % 16, 0u);
                       }
                     }
                     // Offset 16 is the third pointer, index 2, whose short count is 0.
                     EXPECT_EQ(Get64(second + offsetof(MaterialTechniqueData, shorts) + 16), 0u);
                     // Device references and the unresolved technique set are not kept.
                     for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Get64(second + offsetof(MaterialTechniqueData, resources) + 8 * i), 0u);
                     for (size_t at : {360u, 368u, 376u}) EXPECT_EQ(Get64(h + at), 0u) << at;
                   }});
  // Each shader type; the second program of a type is the first one's bytes again.
  for (XAssetType type : {ASSET_TYPE_COMPUTESHADER, ASSET_TYPE_VERTEXSHADER, ASSET_TYPE_HULLSHADER, ASSET_TYPE_DOMAINSHADER,
                          ASSET_TYPE_PIXELSHADER}) {
    cases.push_back({std::string("shader ") + std::to_string(type),
                     [type](FFWZone* z) {
                       // One label ties the pair together: the first shader attaches it to its
                       // program and the second refers to it.
                       const FFWLabel program = FFW_NewLabel(z);
                       FFWNode second = ShaderNode(type, "shader_b", 37, FFW_NO_LABEL);
                       // Replaces the program that ShaderNode has just described with a reference.
                       // The length at 24 stays 37, which must be the length of the first shader's
                       // program.
                       FFW_NodeRef(&second, 16, program);
                       return std::vector<Asset>{{type, ShaderNode(type, "shader_a", 37, program)}, {type, second}};
                     },
                     nullptr});
    cases.push_back({std::string("shader alone ") + std::to_string(type),
                     [type](FFWZone*) { return std::vector<Asset>{{type, ShaderNode(type, "shader", 5, FFW_NO_LABEL)}}; },
                     [](const uint8_t* h) {
                       // VertexShader is used to read all five types here, as the name pointer
                       // comes first in each header.
                       EXPECT_STREQ(reinterpret_cast<const VertexShader*>(h)->name, "shader");
                       EXPECT_EQ(Get64(h + 8), 0u) << "no device object is kept";
                     }});
  }
  cases.push_back({"vertexdecl",
                   [](FFWZone*) { return std::vector<Asset>{{ASSET_TYPE_VERTEXDECL, NamedFilled(FFW_VERTEXDECL_SIZE, 0, "decl")}}; },
                   [](const uint8_t* h) {
                     // The tail from 112 on was filled with a pattern and must be zero after
                     // loading; ASSERT stops at the first word that is not.
                     for (size_t at = 112; at < FFW_VERTEXDECL_SIZE; at += 8) ASSERT_EQ(Get64(h + at), 0u) << at;
                   }});
  cases.push_back({"techset",
                   [](FFWZone*) { return std::vector<Asset>{{ASSET_TYPE_TECHSET, NamedFilled(FFW_TECHSET_SIZE, 0, "tech")}}; },
                   nullptr});
  cases.push_back({"image", [](FFWZone*) { return std::vector<Asset>{{ASSET_TYPE_IMAGE, ImageNode("img", 33)}}; },
                   [](const uint8_t* h) {
                     const auto* image = reinterpret_cast<const GfxImage*>(h);
                     EXPECT_STREQ(image->name, "img");
                     EXPECT_NE(image->pixels, nullptr);
                   }});
  cases.push_back({"image without pixels",
                   [](FFWZone*) {
                     FFWNode n = ImageNode("img", 0);
                     // ImageNode adds a pixel record even for 0 pixels, so the field is taken out
                     // again to get an image whose pixel pointer is null.
                     n.fields.erase(0);
                     return std::vector<Asset>{{ASSET_TYPE_IMAGE, n}};
                   },
                   nullptr});
  cases.push_back({"image pixels shared, then through the slot",
                   [](FFWZone* z) {
                     const FFWLabel slot = FFW_NewLabel(z);
                     // The image that makes the slot comes before the one that goes through it.
                     // Both use 9, although the second image describes no pixels of its own.
                     return std::vector<Asset>{{ASSET_TYPE_IMAGE, ImageNode("img_a", 9, FFW_FIELD_SHARED, slot)},
                                               {ASSET_TYPE_IMAGE, ImageNode("img_b", 9, FFW_FIELD_REF, slot)}};
                   },
                   nullptr});
  cases.push_back({"lightdef",
                   [](FFWZone*) {
                     FFWNode n = NamedFilled(FFW_LIGHTDEF_SIZE, 0, "light");
                     // The pattern from NamedFilled also covers the pointers at 8 and 24, so both
                     // need a description.
                     AssetField(&n, 8, ImageNode("attenuation", 12));
                     AssetField(&n, 24, ImageNode("cucoloris", 4));
                     return std::vector<Asset>{{ASSET_TYPE_LIGHTDEF, n}};
                   },
                   [](const uint8_t* h) {
                     const auto* light = reinterpret_cast<const GfxLightDef*>(h);
                     EXPECT_STREQ(light->attenuation->name, "attenuation");
                     EXPECT_STREQ(light->cucoloris->name, "cucoloris");
                   }});
  cases.push_back({"font",
                   [](FFWZone*) {
                     FFWNode n = Named(FFW_FONT_SIZE, 0, "font");
                     Set32(&n, 8, 16);
                     Set32(&n, 12, 3);
                     AssetField(&n, 16, MaterialNode("font_mtl"));
                     AssetField(&n, 24, MaterialNode("font_glow"));
                     // 72 bytes for the 3 glyphs counted at 12, or 24 bytes each.
                     FFW_NodeBytes(&n, 32, Pattern(72, 0x81));
                     return std::vector<Asset>{{ASSET_TYPE_FONT, n}};
                   },
                   [](const uint8_t* h) {
                     const auto* font = reinterpret_cast<const Font*>(h);
                     EXPECT_EQ(font->glyphCount, 3);
                     EXPECT_NE(font->material, nullptr);
                     EXPECT_NE(font->glowMaterial, nullptr);
                   }});
  cases.push_back({"colorization",
                   [](FFWZone*) { return std::vector<Asset>{{ASSET_TYPE_COLORIZATION, NamedFilled(FFW_COLORIZATION_SIZE, 40, "col")}}; },
                   nullptr});
  cases.push_back({"colorizationset",
                   [](FFWZone*) {
                     FFWNode n = NamedFilled(FFW_COLORIZATIONSET_SIZE, 0, "colset");
                     for (uint32_t i = 0; i < 5; ++i) {
                       if (i == 2) {
                         // The pattern reaches this entry at 64 too, so the null has to be stated;
                         // leaving the field out would leave a pointer value without a
                         // description.
                         FFW_NodeField(&n, 48 + 8 * i, FFW_FIELD_NULL);
                       } else {
                         AssetField(&n, 48 + 8 * i, NamedFilled(FFW_COLORIZATION_SIZE, 40, ("col" + std::to_string(i)).c_str()));
                       }
                     }
                     // The five entries take up 48 to 88, and the material pointer follows
                     // directly behind them.
                     AssetField(&n, 88, MaterialNode("colset_mtl"));
                     return std::vector<Asset>{{ASSET_TYPE_COLORIZATIONSET, n}};
                   },
                   nullptr});
  cases.push_back({"tonemapping",
                   [](FFWZone*) { return std::vector<Asset>{{ASSET_TYPE_TONEMAPPING, NamedFilled(FFW_TONEMAPPING_SIZE, 104, "tone")}}; },
                   [](const uint8_t* h) { EXPECT_STREQ(reinterpret_cast<const ToneMapping*>(h)->name, "tone"); }});
  return cases;
}

// The inputs hold patterns in places that the loader changes, so the fixture lists these byte
// ranges in rewritten_ as expected differences. The checks in Cases test several of them for zero
// separately.
class MaterialRoundTripTest : public RoundTripTest {
 protected:
  void SetUp() override {
    RoundTripTest::SetUp();
    // The mip-reduction field that the image step sets.
    rewritten_.push_back({ASSET_TYPE_IMAGE, 28, 30});
    // Device-object references, cleared by the loader.
    rewritten_.push_back({ASSET_TYPE_COUNT, 96, 128, FFW_MATERIAL_TECHNIQUE_SIZE});
    // Covers the three 8-byte pointers at 360, 368 and 376, the same ones that the material case
    // expects to be null.
    rewritten_.push_back({ASSET_TYPE_MATERIAL, 360, 384});
    for (XAssetType type : {ASSET_TYPE_COMPUTESHADER, ASSET_TYPE_VERTEXSHADER, ASSET_TYPE_HULLSHADER,
                            ASSET_TYPE_DOMAINSHADER, ASSET_TYPE_PIXELSHADER})
      rewritten_.push_back({type, 8, 16});
    // Uses the same range as the vertexdecl check; if one of them changes, the other has to
    // follow.
    rewritten_.push_back({ASSET_TYPE_VERTEXDECL, 112, FFW_VERTEXDECL_SIZE});
  }
};

TEST_F(MaterialRoundTripTest, EveryTypeLoadsAsWritten) {
  for (const RoundTripCase& c : Cases()) ExpectRoundTrip(c);
}

TEST_F(MaterialRoundTripTest, CutsAndBadReferencesAreRefused) {
  // The shared programs and shared pixels in this list give the refusal test references to work
  // on, besides the plain pointers.
  for (const RoundTripCase& c : Cases()) ExpectRefused(c);
}

}  // namespace
