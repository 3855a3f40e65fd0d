#pragma once
// Dynamic mesh pools: per-frame geometry written into small dynamic device buffers under the
// device lock, and the screen quads built from them. Without a device a map gives no address
// and every writer writes nothing.
#include <cstdint>

#include "platform/render_device.h"

struct DynamicMeshPool {
  int32_t indexCount;      // indices written (6 per quad)
  int32_t indexCapacity;   // 0: the pool has no index part
  DeviceObject* indexBuffer;
  uint16_t* mappedIndices;
  int32_t usedBytes;       // vertex bytes written or reserved this frame
  int32_t capacity;        // vertex buffer bytes
  DeviceObject* vertexBuffer;
  uint8_t* mappedVertices;
  int32_t stride;
};

struct QuadMesh {
  float x, y, w, h;
  DynamicMeshPool pool;
};

constexpr int32_t R_QUAD_VERTEX_SIZE = 32;
constexpr int32_t R_QUAD_BYTES = 4 * R_QUAD_VERTEX_SIZE;

void R_MapDynamicMesh(DynamicMeshPool* pool);
void R_UnmapDynamicMesh(DynamicMeshPool* pool);
void R_MapDynamicMeshOf(void* record);
void R_UnmapDynamicMeshOf(void* record);
uint8_t* R_GetDynamicMeshElement(DynamicMeshPool* pool, int32_t index);
bool R_ReserveDynamicMeshElements(DynamicMeshPool* pool, int32_t count, int32_t* firstIndex);
void R_FillQuadIndices(DynamicMeshPool* pool, int32_t quadCount);
void R_SetQuadMesh(QuadMesh* quad, float x, float y, float w, float h, float s0, float t0, float s1, float t1,
                   uint32_t colour);
void R_WriteQuadMesh(DynamicMeshPool* pool, float x, float y, float w, float h, float s0, float t0, float s1, float t1,
                     uint32_t colour);
void R_WriteQuadAt(DynamicMeshPool* pool, int32_t quad, float x, float y, float w, float h, float s0, float t0,
                   float s1, float t1, uint32_t colour);

struct DrawContext;
struct Material;
// Draws the pool's quads (or its one quad) with technique 2 of the material in 2D; nothing when
// the material has no such technique.
void R_DrawDynamicQuads(DrawContext context, const Material* material, const DynamicMeshPool* pool, int32_t quadCount);
void R_DrawQuadMesh(DrawContext context, const Material* material, const DynamicMeshPool* pool);
