#pragma once
// Glass meshes: shattered-glass pieces write their vertices and indices into the frame's glass
// mesh pool within fixed limits and add glass draw surfaces to two lists; the frontend moves
// the lists into a view grouped by material.
#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr uint32_t R_GLASS_VERTEX_SIZE = 32;
constexpr uint32_t R_GLASS_VERTEX_LIMIT = 176;
constexpr uint32_t R_GLASS_INDEX_LIMIT = 384;
constexpr uint32_t R_GLASS_SURFACE_LIMIT = 16;
constexpr uint32_t R_GLASS_TABLE_SIZE = 2048;
constexpr uint32_t R_GLASS_GROUPS = 128;
constexpr int32_t R_WARN_GLASS_SURFACES = 25;
constexpr int32_t R_WARN_GLASS_INDICES = 47;
constexpr int32_t R_WARN_GLASS_VERTS = 48;
constexpr int32_t R_GLASS_POOL = 3;  // of the frame's dynamic mesh pools

// A glass draw surface: the material key, then where its triangles are.
struct GlassSurface {
  uint32_t keyLow;   // bits 0..12 sort value, 13..16 clear
  uint16_t lightSet;
  uint8_t vertexKind;  // 10
  uint8_t keyByte7;
  uint8_t byte8;
  uint8_t reflectionProbe;
  uint16_t triCount;
  uint8_t pad12[4];
  const uint16_t* indices;
  uint16_t lightingSlot;
  uint8_t pad26[6];
};
static_assert(sizeof(GlassSurface) == 32 && offsetof(GlassSurface, lightSet) == 4 &&
              offsetof(GlassSurface, triCount) == 10 && offsetof(GlassSurface, indices) == 16 &&
              offsetof(GlassSurface, lightingSlot) == 24);

struct GlassMeshState {
  uint32_t vertexCount;
  uint32_t indexCount;
  uint8_t* vertices;
  uint16_t* indices;
  GlassSurface listA[R_GLASS_SURFACE_LIMIT];
  GlassSurface listB[R_GLASS_SURFACE_LIMIT];
  std::atomic<uint32_t> countA;
  std::atomic<uint32_t> countB;
  uint32_t table[R_GLASS_TABLE_SIZE];
};
GlassMeshState* R_GetGlassMeshState();
// A new frame: the pool's counts and both lists start over.
void R_ResetGlassMeshFrame();

bool R_BeginGlassMeshes();
void R_EndGlassMeshes();
uint8_t* R_GetGlassVertex(uint16_t index);
bool R_AllocGlassVertices(uint32_t count, uint16_t* first);
bool R_AllocGlassIndices(uint32_t count, uint16_t** indices);
void R_FreeGlassVertices(uint32_t count);
void R_FreeGlassIndices(uint32_t count);
// keyRecord: the 64-bit draw key is at its byte 16.
void R_AddGlassSurface(const void* keyRecord, uint16_t lightSet, uint8_t reflectionProbe, uint16_t lightingSlot,
                       const uint16_t* indices, uint32_t indexCount, uint32_t tableSlot, bool writeTable,
                       bool useListB);
struct GlassViewList {
  GlassSurface records[R_GLASS_SURFACE_LIMIT];
  uint32_t count;
};
uint32_t R_SortGlassSurfacesA(GlassViewList* view, uint32_t max);
uint32_t R_SortGlassSurfacesB(GlassViewList* view, uint32_t max);
// Records grouped by ascending key (low 14 bits of the first word), input order within a key.
uint32_t R_GroupSurfacesByKey(const GlassSurface* records, uint32_t count, GlassSurface* out);
