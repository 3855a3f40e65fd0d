#pragma once
// Material pass set-up: selecting a material's technique, setting up each pass (shaders, input
// layout, state bits) and its shader arguments in three groups by how often they change. A
// constant register is written only when its 64-bit key changed, and a group's constant buffer
// is uploaded only when its binding or content changed.
#include <cstdint>

#include "renderer/backend/r_state_cache.h"

struct Material;
struct MaterialPass;
struct RenderImage;
struct WaterRecord;

// Argument kinds.
enum ShaderArgumentKind : uint8_t {
  SHADER_ARG_CODE_CONSTANT = 0,
  SHADER_ARG_CODE_TEXTURE = 1,
  SHADER_ARG_CODE_SAMPLER = 2,
  SHADER_ARG_SKIPPED = 3,
  SHADER_ARG_LITERAL = 4,
  SHADER_ARG_MATERIAL_TEXTURE = 5,
  SHADER_ARG_MATERIAL_SAMPLER = 6,
};
// Stage mask bits.
constexpr uint8_t SHADER_ARG_VERTEX = 2;
constexpr uint8_t SHADER_ARG_DOMAIN = 8;
constexpr uint8_t SHADER_ARG_PIXEL = 16;

struct ShaderArgument {
  uint8_t kind;
  uint8_t stageMask;
  uint16_t destination;  // register, or texture / sampler slot
  uint32_t value;        // kind 0: index | first row << 16 | row count << 24; kinds 1, 2, 5, 6: a key
  const float* literal;  // kind 4
};
static_assert(sizeof(ShaderArgument) == 16);
constexpr uint32_t R_ShaderArgConstant(uint16_t index, uint8_t firstRow, uint8_t rowCount) {
  return index | static_cast<uint32_t>(firstRow) << 16 | static_cast<uint32_t>(rowCount) << 24;
}

// The pass fields beyond its five shader references.
struct PassArguments {
  uint8_t counts[3];          // per-primitive, per-object, stable
  uint8_t zoneSlot;           // of its constant buffers
  uint8_t bufferIndex[3];     // in the zone slot's list of each group
  uint8_t flags;              // bit 0 reflection probe, bits 1-2 the world image pair
  uint16_t sizes[3];          // constant bytes per group
  const ShaderArgument* args;  // per-primitive first, then per-object, then stable
};
PassArguments R_GetPassArguments(const MaterialPass* pass);
void R_SetPassArguments(MaterialPass* pass, const PassArguments& args);

// A material's pass-state record: three state words and the state objects' choice.
struct MaterialPassState {
  uint32_t words[3];
  PassStateRecord record;
  uint8_t pad[4];
};
static_assert(sizeof(MaterialPassState) == 28);

// Texture table entry; for semantic 11 the reference is a water record.
struct MaterialTextureDef {
  uint32_t key;
  uint8_t sampler;
  uint8_t semantic;
  uint8_t pad[2];
  void* image;
};
static_assert(sizeof(MaterialTextureDef) == 16);
constexpr uint8_t TEXTURE_SEMANTIC_COLOR_MAP = 2;
constexpr uint8_t TEXTURE_SEMANTIC_DETAIL_MAP = 3;
constexpr uint8_t TEXTURE_SEMANTIC_NORMAL_MAP = 5;
constexpr uint8_t TEXTURE_SEMANTIC_SPECULAR_MAP = 8;
constexpr uint8_t TEXTURE_SEMANTIC_WATER = 11;
constexpr uint8_t TEXTURE_SEMANTIC_DISPLACEMENT_MAP = 13;

// The four slot-3 constant buffers of a material record: vertex, hull, domain, pixel.
struct MaterialConstantBuffers {
  DeviceObject* buffers[4];
  // The literal data that fills the vertex-stage buffer, and each material constant's byte
  // offset in it (0xFFFF when the constant is not in the buffer).
  uint32_t literalSize;
  const uint8_t* literal;
  const uint16_t* constantOffsets;
};

// The material fields the pass set-up reads.
struct MaterialPassFields {
  const uint8_t* firstPassState;     // per technique type
  const uint8_t* constantBufferIndex;  // per technique type, 255 for none
  const MaterialPassState* passStates;
  const MaterialConstantBuffers* constantBuffers;
  const MaterialTextureDef* textures;
  uint8_t textureCount;
  uint8_t hasConstantBuffers;
  uint8_t constantCount;
  const uint8_t* constants;  // 32-byte entries, the constant's 32-bit key first
};
MaterialPassFields R_GetMaterialPassFields(const Material* material);
void R_SetMaterialPassFields(Material* material, const MaterialPassFields& fields);

int32_t R_SetMaterialTechnique(DeviceStateCache* state, const Material* material, int32_t techniqueType);
void R_SetupPass(DrawContext context, int32_t passIndex);
void R_SetVertexShaderAndLayout(DeviceStateCache* state);
int32_t R_GetSurfaceVertexKind(uint8_t surfaceFlags);
void R_SetPerPrimArgs(DrawContext context);
void R_SetPerObjectArgs(DrawContext context);
void R_SetStableArgs(DrawContext context);
// The world's probe image of that index into pixel slot 1, when the pass asks for it.
void R_SetReflectionProbe(DrawContext context, RenderImage* probeImage);
// The world's image pair of that index (or its override images) into pixel slots 2 and 3, as
// the pass flags ask.
void R_SetWorldImagePair(DrawContext context, RenderImage* first, RenderImage* second);

// The debug texture images kept by the device set-up: white, black, grey and a flat normal map.
struct DebugTextureImages {
  RenderImage* white;
  RenderImage* black;
  RenderImage* grey;
  RenderImage* flatNormal;
};
DebugTextureImages* R_GetDebugTextureImages();
// The frame code's switches for the debug replacement and the fixed water time.
struct PassDebugSettings {
  bool debugTextures;
  int32_t colorMapMode;
  float fixedWaterTime;
};
PassDebugSettings* R_GetPassDebugSettings();
