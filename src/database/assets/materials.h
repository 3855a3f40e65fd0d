#pragma once
// Header records of materials, shaders, images, lights, fonts and colour grading, as the zone
// stream lays them out. Pointer fields hold addresses once loaded; bytes the loader does not
// treat are kept as data. Render resources are never made on the server.
#include <cstddef>
#include <cstdint>

// The stream places these records (and the arrays of them) on 4-byte boundaries only: their
// declared alignment is 4, so that every access through them is well defined.
#pragma pack(push, 4)

// A device object (buffer, view, shader, input layout). The server creates none: the loader
// leaves every such reference null.
struct DeviceObject;

// material/2: constant and sampler data of one technique group.
struct MaterialTechniqueData {
  uint32_t byteCounts[4];     // bytes at +32..+56 (16-aligned)
  uint32_t shortCounts[4];    // 2-byte elements at +64..+88
  uint8_t* bytes[4];
  uint16_t* shorts[4];
  DeviceObject* resources[4];  // released in this order
};
static_assert(sizeof(MaterialTechniqueData) == 128, "material technique data");
static_assert(offsetof(MaterialTechniqueData, resources) == 96, "material technique data resources");

struct TechniqueSet;

// material header.
struct Material {
  const char* name;               // material/1 (40 bytes) begins with the name
  uint8_t data8[352];
  TechniqueSet* techniqueSet;
  const void* tableA;             // compared with the default material's
  const void* tableB;
  uint8_t data384[320];
  MaterialTechniqueData* techniqueData;
  uint8_t techniqueDataCount;
  uint8_t data713[7];
};
static_assert(sizeof(Material) == 720, "material header size");
static_assert(offsetof(Material, name) == 0, "material name place");
static_assert(offsetof(Material, techniqueData) == 704 && offsetof(Material, techniqueDataCount) == 712,
              "material techniques");
static_assert(offsetof(Material, techniqueSet) == 360 && offsetof(Material, tableA) == 368 &&
                  offsetof(Material, tableB) == 376,
              "material technique set and tables");

// The program record of a shader: the program bytes and their length.
struct ShaderProgram {
  uint8_t* program;
  uint32_t programSize;
  uint8_t data12[4];
};
static_assert(sizeof(ShaderProgram) == 16, "shader program record");

struct ShaderProgramEx {
  uint8_t* program;
  uint32_t programSize;
  uint16_t shaderModel;  // vertex shaders: compared with the renderer in use
  uint8_t data14[10];
};
static_assert(sizeof(ShaderProgramEx) == 24, "shader program record with extra data");

// computeshader header.
struct ComputeShader {
  const char* name;
  DeviceObject* object;
  ShaderProgram prog;
};
static_assert(sizeof(ComputeShader) == 32, "computeshader header size");
static_assert(offsetof(ComputeShader, name) == 0 && offsetof(ComputeShader, object) == 8, "computeshader name and object");
static_assert(offsetof(ComputeShader, prog) == 16, "computeshader program");

// vertexshader header.
struct VertexShader {
  const char* name;
  DeviceObject* object;
  ShaderProgramEx prog;
};
static_assert(sizeof(VertexShader) == 40, "vertexshader header size");
static_assert(offsetof(VertexShader, name) == 0 && offsetof(VertexShader, object) == 8, "vertexshader name and object");
static_assert(offsetof(VertexShader, prog) == 16, "vertexshader program");

// hullshader header.
struct HullShader {
  const char* name;
  DeviceObject* object;
  ShaderProgram prog;
};
static_assert(sizeof(HullShader) == 32, "hullshader header size");
static_assert(offsetof(HullShader, name) == 0 && offsetof(HullShader, object) == 8, "hullshader name and object");

// domainshader header.
struct DomainShader {
  const char* name;
  DeviceObject* object;
  ShaderProgram prog;
};
static_assert(sizeof(DomainShader) == 32, "domainshader header size");
static_assert(offsetof(DomainShader, name) == 0 && offsetof(DomainShader, object) == 8, "domainshader name and object");

// pixelshader header.
struct PixelShader {
  const char* name;
  DeviceObject* object;
  ShaderProgramEx prog;
};
static_assert(sizeof(PixelShader) == 40, "pixelshader header size");
static_assert(offsetof(PixelShader, name) == 0 && offsetof(PixelShader, object) == 8, "pixelshader name and object");

constexpr int32_t VERTEX_DECL_LAYOUT_COUNT = 242;

// vertexdecl header.
struct VertexDecl {
  const char* name;
  uint8_t data8[104];  // plain declaration data
  DeviceObject* layouts[VERTEX_DECL_LAYOUT_COUNT];  // one input layout per vertex shader kind
};
static_assert(sizeof(VertexDecl) == 2048, "vertexdecl header size");
static_assert(offsetof(VertexDecl, name) == 0 && offsetof(VertexDecl, layouts) == 112, "vertexdecl fields");

struct VertexShader;
struct HullShader;
struct DomainShader;
struct PixelShader;
struct VertexDecl;

// One pass of a technique.
struct MaterialPass {
  VertexShader* vertexShader;
  VertexDecl* vertexDecl;
  HullShader* hullShader;
  DomainShader* domainShader;
  PixelShader* pixelShader;
  uint8_t data40[22];
  uint8_t passKind;  // 1: a tessellation pass
  uint8_t data63[9];
};
static_assert(sizeof(MaterialPass) == 72 && offsetof(MaterialPass, passKind) == 62, "technique pass");

constexpr uint16_t TECHNIQUE_FLAG_WARMED_UP = 0x8000;

struct MaterialTechnique {
  const char* name;
  uint16_t flags;  // TECHNIQUE_FLAG_*
  uint16_t passCount;
  uint8_t data12[4];
  MaterialPass passes[1];  // passCount of them
};
static_assert(offsetof(MaterialTechnique, passCount) == 10 && offsetof(MaterialTechnique, passes) == 16,
              "technique fields");

constexpr int32_t TECHNIQUE_SET_SLOT_COUNT = 309;

constexpr uint16_t TECHSET_FLAG_WARMED_UP = 1;
constexpr uint16_t TECHSET_FLAG_TESSELLATED = 2;

// techset header.
struct TechniqueSet {
  const char* name;
  uint16_t flags;  // TECHSET_FLAG_*
  uint8_t data10[6];
  MaterialTechnique* techniques[TECHNIQUE_SET_SLOT_COUNT];  // null where absent
};
static_assert(sizeof(TechniqueSet) == 2488, "techset header size");
static_assert(offsetof(TechniqueSet, name) == 0 && offsetof(TechniqueSet, techniques) == 16, "techset fields");

// image header. The pixel reference (image/1 at 0) keeps only the address of its 16-byte
// record, which lies in the temporary block and is reused by later reads.
struct GfxImage {
  uint8_t* pixels;
  uint8_t data8[16];
  uint8_t data24;
  uint8_t category;       // picks the mip-reduction level
  uint8_t data26;
  uint8_t flags;          // bit 1: no mip reduction
  uint8_t picmip[2];      // the mip-reduction field
  uint8_t data30[18];
  const char* name;
};
static_assert(sizeof(GfxImage) == 56, "image header size");
static_assert(offsetof(GfxImage, name) == 48, "image name place");
static_assert(offsetof(GfxImage, category) == 25 && offsetof(GfxImage, flags) == 27 &&
                  offsetof(GfxImage, picmip) == 28,
              "image mip-reduction fields");

// lightdef header. Each image reference starts a 16-byte record.
struct GfxLightDef {
  const char* name;
  struct GfxImage* attenuation;
  uint8_t data16[8];
  struct GfxImage* cucoloris;
  uint8_t data32[16];
};
static_assert(sizeof(GfxLightDef) == 48, "lightdef header size");
static_assert(offsetof(GfxLightDef, name) == 0, "lightdef name place");
static_assert(offsetof(GfxLightDef, attenuation) == 8 && offsetof(GfxLightDef, cucoloris) == 24, "lightdef images");

struct Material;

// One letter of a font. The first 96 glyphs are the letters 32..127 in order, the rest are
// sorted by letter. Offsets, size and texture coordinates serve only text drawing.
struct Glyph {
  uint16_t letter;
  uint8_t data2[2];
  uint8_t advance;        // horizontal advance in font pixels
  uint8_t data5[19];
};
static_assert(sizeof(Glyph) == 24, "glyph size");
static_assert(offsetof(Glyph, advance) == 4, "glyph advance place");

// font header.
struct Font {
  const char* name;
  int32_t pixelHeight;
  int32_t glyphCount;     // 24-byte glyphs at +32
  Material* material;
  Material* glowMaterial;
  uint8_t* glyphs;
};
static_assert(sizeof(Font) == 40, "font header size");
static_assert(offsetof(Font, name) == 0, "font name place");
static_assert(offsetof(Font, glyphCount) == 12 && offsetof(Font, glyphs) == 32, "font glyphs");

// colorization header.
struct Colorization {
  uint8_t data0[40];
  const char* name;
};
static_assert(sizeof(Colorization) == 48, "colorization header size");
static_assert(offsetof(Colorization, name) == 40, "colorization name place");

constexpr size_t COLORIZATION_SET_COUNT = 5;

// colorizationset header.
struct ColorizationSet {
  const char* name;
  uint8_t data8[40];
  Colorization* colorizations[COLORIZATION_SET_COUNT];
  Material* material;
  uint8_t data96[8];
};
static_assert(sizeof(ColorizationSet) == 104, "colorizationset header size");
static_assert(offsetof(ColorizationSet, name) == 0, "colorizationset name place");
static_assert(offsetof(ColorizationSet, colorizations) == 48 && offsetof(ColorizationSet, material) == 88,
              "colorizationset references");

// tonemapping header.
struct ToneMapping {
  uint8_t data0[104];
  const char* name;
};
static_assert(sizeof(ToneMapping) == 112, "tonemapping header size");
static_assert(offsetof(ToneMapping, name) == 104, "tonemapping name place");

#pragma pack(pop)
