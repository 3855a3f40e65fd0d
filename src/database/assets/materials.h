#pragma once
// Header records of materials, shaders, images, lights, fonts and colour grading. Only the size and the name's place are
// fixed so far; the remaining bytes are filled in with the record layouts.
#include <cstddef>
#include <cstdint>

// material header.
struct Material {
  const char* name;
  uint8_t layoutPending[712];
};
static_assert(sizeof(Material) == 720, "material header size");
static_assert(offsetof(Material, name) == 0, "material name place");

// computeshader header.
struct ComputeShader {
  const char* name;
  uint8_t layoutPending[24];
};
static_assert(sizeof(ComputeShader) == 32, "computeshader header size");
static_assert(offsetof(ComputeShader, name) == 0, "computeshader name place");

// vertexshader header.
struct VertexShader {
  const char* name;
  uint8_t layoutPending[32];
};
static_assert(sizeof(VertexShader) == 40, "vertexshader header size");
static_assert(offsetof(VertexShader, name) == 0, "vertexshader name place");

// hullshader header.
struct HullShader {
  const char* name;
  uint8_t layoutPending[24];
};
static_assert(sizeof(HullShader) == 32, "hullshader header size");
static_assert(offsetof(HullShader, name) == 0, "hullshader name place");

// domainshader header.
struct DomainShader {
  const char* name;
  uint8_t layoutPending[24];
};
static_assert(sizeof(DomainShader) == 32, "domainshader header size");
static_assert(offsetof(DomainShader, name) == 0, "domainshader name place");

// pixelshader header.
struct PixelShader {
  const char* name;
  uint8_t layoutPending[32];
};
static_assert(sizeof(PixelShader) == 40, "pixelshader header size");
static_assert(offsetof(PixelShader, name) == 0, "pixelshader name place");

// vertexdecl header.
struct VertexDecl {
  const char* name;
  uint8_t layoutPending[2040];
};
static_assert(sizeof(VertexDecl) == 2048, "vertexdecl header size");
static_assert(offsetof(VertexDecl, name) == 0, "vertexdecl name place");

// techset header.
struct TechniqueSet {
  const char* name;
  uint8_t layoutPending[2480];
};
static_assert(sizeof(TechniqueSet) == 2488, "techset header size");
static_assert(offsetof(TechniqueSet, name) == 0, "techset name place");

// image header.
struct GfxImage {
  uint8_t layoutPending0[48];
  const char* name;
};
static_assert(sizeof(GfxImage) == 56, "image header size");
static_assert(offsetof(GfxImage, name) == 48, "image name place");

// lightdef header.
struct GfxLightDef {
  const char* name;
  uint8_t layoutPending[40];
};
static_assert(sizeof(GfxLightDef) == 48, "lightdef header size");
static_assert(offsetof(GfxLightDef, name) == 0, "lightdef name place");

// font header.
struct Font {
  const char* name;
  uint8_t layoutPending[32];
};
static_assert(sizeof(Font) == 40, "font header size");
static_assert(offsetof(Font, name) == 0, "font name place");

// colorization header.
struct Colorization {
  uint8_t layoutPending0[40];
  const char* name;
};
static_assert(sizeof(Colorization) == 48, "colorization header size");
static_assert(offsetof(Colorization, name) == 40, "colorization name place");

// colorizationset header.
struct ColorizationSet {
  const char* name;
  uint8_t layoutPending[96];
};
static_assert(sizeof(ColorizationSet) == 104, "colorizationset header size");
static_assert(offsetof(ColorizationSet, name) == 0, "colorizationset name place");

// tonemapping header.
struct ToneMapping {
  uint8_t layoutPending0[104];
  const char* name;
};
static_assert(sizeof(ToneMapping) == 112, "tonemapping header size");
static_assert(offsetof(ToneMapping, name) == 104, "tonemapping name place");
