#pragma once
// Quads of sprites and tails written into the effects' code-mesh buffer, the vertex they are
// made of and the texture-atlas frame every quad-producing kind shows.
#include <cstdint>

struct FxElemDrawContext;

struct CodeMeshVertex {
  float position[4];  // w: -1, or the atlas blend fraction
  float color[4];
  float uLo;
  uint16_t texCoord[2];  // half floats, u first
  uint32_t normal;
  uint32_t tangent;
};
static_assert(sizeof(CodeMeshVertex) == 48, "code-mesh vertex");

// FxElemAtlas::behavior
constexpr uint8_t FX_ATLAS_START_MASK = 0x3;
constexpr uint8_t FX_ATLAS_START_FIXED = 0;
constexpr uint8_t FX_ATLAS_START_RANDOM = 1;
constexpr uint8_t FX_ATLAS_START_SEQUENCE = 2;
constexpr uint8_t FX_ATLAS_PLAY_OVER_LIFE = 0x4;
constexpr uint8_t FX_ATLAS_LOOP_ONLY_N_TIMES = 0x8;
constexpr uint8_t FX_ATLAS_BLEND = 0x10;
constexpr uint8_t FX_ATLAS_INDEX_ONLY = 0x20;

struct FxAtlasFrame {
  float uLo, cellWidth, vLo, cellHeight;
  float nextU, nextV;  // where the next frame's cell lies from this one's
  float blend;
};

// x, y, z clamped to [-1, 1], 10 bits each; bits 30-31 set.
uint32_t FX_PackUnitVec(const float* v);
uint16_t FX_FloatToHalf(float f);
float FX_HalfToFloat(uint16_t h);
// sin and cos by the shared polynomial.
void FX_SinCos(float angle, float* s, float* c);

void FX_AtlasFrame(const FxElemDrawContext* context, FxAtlasFrame* out);
void FX_PackAtlasNormals(float du, float dv, uint32_t* out);
void FX_BuildSpriteQuad(FxElemDrawContext* context, const float* right, const float* up, const float* normal);
