// Dynamic mesh pools and screen quads.
#include "renderer/scene/r_dynamic_mesh.h"

#include <climits>
#include <cstring>

#include "core/threads.h"
#include "renderer/backend/r_2d_writers.h"
#include "renderer/backend/r_device.h"
#include "renderer/backend/r_loading_hooks.h"
#include "renderer/backend/r_material_pass.h"
#include "renderer/backend/r_state_cache.h"
#include "renderer/scene/r_device_lock.h"

namespace {
// Keeps small vertex and index buffers that the CPU rewrites, and draws 2D quads from them. A
// writer maps the pool, which takes the device lock, stores through the mapped addresses and
// unmaps again; the draw then reads the buffers, so it has to come after the unmap. The pool's two
// counters steer this: they choose between fresh storage and appending at the next map, and one of
// them also hands out vertex space to concurrent writers.
constexpr uint32_t kMapDiscard = 4;
constexpr uint32_t kMapNoOverwrite = 5;
// Both triangles share the diagonal from corner 0 to corner 2 and wind the same way, given the
// corner order of WriteQuadVertices.
const uint16_t kQuadIndices[6] = {3, 0, 2, 2, 0, 1};

void* Map(DeviceObject* buffer, bool discard) {
  if (!buffer || !r_dx.immediateContext) return nullptr;
  return r_dx.immediateContext->functions->map(r_dx.immediateContext, buffer, discard ? kMapDiscard : kMapNoOverwrite);
}
void Unmap(DeviceObject* buffer) {
  if (buffer && r_dx.immediateContext) r_dx.immediateContext->functions->unmap(r_dx.immediateContext, buffer);
}

// The vertex buffer of a pool is made on its first map.
void EnsureVertexBuffer(DynamicMeshPool* pool) {
  // A pool that could not get its buffer yet keeps a null pointer, so the next map tries again.
  if (pool->vertexBuffer || !r_dx.device || pool->capacity <= 0) return;
  RenderBufferDesc desc{static_cast<uint32_t>(pool->capacity), 2, 1, 0x10000, 0, 0};
  r_dx.device->functions->createBuffer(r_dx.device, &desc, nullptr, &pool->vertexBuffer);
}

// The same vertex as the immediate batch's, fixed normal included, so one shader draws both.
void WriteVertex(uint8_t* at, float x, float y, float s, float t, uint32_t colour) {
  Vertex2D v;
  R_Write2DVertex(&v, x, y, s, t, colour);
  std::memcpy(at, &v, sizeof v);
}

// Corners run around the rectangle: (x, y), (x + w, y), (x + w, y + h), (x, y + h). The index
// pattern depends on this order.
void WriteQuadVertices(uint8_t* at, float x, float y, float w, float h, float s0, float t0, float s1, float t1,
                       uint32_t colour) {
  WriteVertex(at, x, y, s0, t0, colour);
  WriteVertex(at + R_QUAD_VERTEX_SIZE, x + w, y, s1, t0, colour);
  WriteVertex(at + 2 * R_QUAD_VERTEX_SIZE, x + w, y + h, s1, t1, colour);
  WriteVertex(at + 3 * R_QUAD_VERTEX_SIZE, x, y + h, s0, t1, colour);
}
}  // namespace

void R_MapDynamicMesh(DynamicMeshPool* pool) {
  // The vertex address doubles as the mapped mark, so a repeated call keeps the current mapping.
  if (pool->mappedVertices) return;
  // The main thread keeps its window messages pumping while it waits.
  R_LockDevice();
  EnsureVertexBuffer(pool);
  // Discarding is right only while nothing has been written, since it drops the old contents; with
  // bytes in use, the map must leave them intact.
  pool->mappedVertices = static_cast<uint8_t*>(Map(pool->vertexBuffer, pool->usedBytes == 0));
  // The index part follows its own counter, and its buffer has to exist already, as only the
  // vertex buffer is made on demand.
  if (pool->indexCapacity > 0) pool->mappedIndices = static_cast<uint16_t*>(Map(pool->indexBuffer, pool->indexCount == 0));
  R_ReleaseDeviceLock();
}

void R_UnmapDynamicMesh(DynamicMeshPool* pool) {
  if (!pool->mappedVertices) return;
  R_LockDevice();
  if (pool->indexCapacity > 0 && pool->mappedIndices) {
    Unmap(pool->indexBuffer);
    pool->mappedIndices = nullptr;
  }
  Unmap(pool->vertexBuffer);
  pool->mappedVertices = nullptr;
  R_ReleaseDeviceLock();
}

void R_MapDynamicMeshOf(void* record) { R_MapDynamicMesh(static_cast<DynamicMeshPool*>(record)); }
void R_UnmapDynamicMeshOf(void* record) { R_UnmapDynamicMesh(static_cast<DynamicMeshPool*>(record)); }

uint8_t* R_GetDynamicMeshElement(DynamicMeshPool* pool, int32_t index) {
  if (!pool->mappedVertices) return nullptr;
  // The index is not checked against the capacity, so it should come from a successful
  // reservation.
  return pool->mappedVertices + static_cast<int64_t>(index) * pool->stride;
}

// Claims vertex space without a lock. With stride 32 and capacity 128, a request for 3 moves the
// counter from 0 to 96 and yields index 0; a request for 2 then moves it to 160 and fails.
bool R_ReserveDynamicMeshElements(DynamicMeshPool* pool, int32_t count, int32_t* firstIndex) {
  const int64_t bytes = static_cast<int64_t>(count) * pool->stride;
  int32_t old = __atomic_load_n(&pool->usedBytes, __ATOMIC_RELAXED);
  for (;;) {
    // A failed reservation keeps its bytes, but the count stops above the capacity, never wraps.
    int64_t total = static_cast<int64_t>(old) + bytes;
    if (total > INT32_MAX) total = INT32_MAX;
    // Past the capacity the counter stands still, so later requests fail too, even small ones,
    // until it is set back.
    if (old > pool->capacity) total = old;
    // A failed exchange reloads the old value, and the total is worked out again from it.
    if (__atomic_compare_exchange_n(&pool->usedBytes, &old, static_cast<int32_t>(total), true, __ATOMIC_ACQ_REL,
                                    __ATOMIC_RELAXED)) {
      if (total > pool->capacity) return false;
      *firstIndex = pool->stride ? old / pool->stride : 0;
      return true;
    }
  }
}

void R_FillQuadIndices(DynamicMeshPool* pool, int32_t quadCount) {
  R_MapDynamicMesh(pool);
  if (pool->mappedIndices) {
    // Quad 2 gets 11, 8, 10, 10, 8, 9. Indices are 16 bits wide, so 16384 quads is the most they
    // can address, and the index buffer must hold six per quad.
    for (int32_t q = 0; q < quadCount; ++q)
      for (int32_t i = 0; i < 6; ++i) pool->mappedIndices[6 * q + i] = static_cast<uint16_t>(4 * q + kQuadIndices[i]);
  }
  R_UnmapDynamicMesh(pool);
  pool->indexCount = 6 * quadCount;
  // The vertices count as used although none are written here; later maps therefore keep the
  // buffer contents, and R_WriteQuadAt can fill in the quads.
  pool->usedBytes = R_QUAD_BYTES * quadCount;
}

void R_SetQuadMesh(QuadMesh* quad, float x, float y, float w, float h, float s0, float t0, float s1, float t1,
                   uint32_t colour) {
  // The rectangle is also kept in the record; texture coordinates and colour go only into the
  // vertices.
  quad->x = x;
  quad->y = y;
  quad->w = w;
  quad->h = h;
  R_WriteQuadMesh(&quad->pool, x, y, w, h, s0, t0, s1, t1, colour);
}

void R_WriteQuadMesh(DynamicMeshPool* pool, float x, float y, float w, float h, float s0, float t0, float s1, float t1,
                     uint32_t colour) {
  R_MapDynamicMesh(pool);
  if (pool->mappedIndices) std::memcpy(pool->mappedIndices, kQuadIndices, sizeof kQuadIndices);
  if (pool->mappedVertices) WriteQuadVertices(pool->mappedVertices, x, y, w, h, s0, t0, s1, t1, colour);
  R_UnmapDynamicMesh(pool);
  pool->indexCount = 6;
  pool->usedBytes = R_QUAD_BYTES;
}

void R_WriteQuadAt(DynamicMeshPool* pool, int32_t quad, float x, float y, float w, float h, float s0, float t0,
                   float s1, float t1, uint32_t colour) {
  // The caller holds the mapping across its calls. Counters stay untouched and the quad number is
  // not checked; quad 3 starts at byte 384.
  if (!pool->mappedVertices) return;
  WriteQuadVertices(pool->mappedVertices + static_cast<int64_t>(quad) * R_QUAD_BYTES, x, y, w, h, s0, t0, s1, t1, colour);
}

void R_DrawDynamicQuads(DrawContext c, const Material* material, const DynamicMeshPool* pool, int32_t quadCount) {
  if (!R_SetMaterialTechnique(c.state, material, 2)) return;
  c.state->pendingDraw = 0;
  R_SetSource2D(c.source);
  // Tested after the switch to the 2D source, so the viewport is computed from that source's
  // state.
  if (c.source->stateFlags & CODE_SOURCE_VIEWPORT_DIRTY) {
    const CodeRect viewport = R_ComputeSourceViewport(c.source);
    R_SetViewportAndScissor(c.state, &viewport, &viewport);
    R_ClearSourceViewportDirty(c.source);
  }
  R_SetupPass(c, 0);
  R_SetVertexShaderAndLayout(c.state);
  R_SetStableArgs(c);
  // Three quads mean 12 vertices here and 6 triangles in the draw record below.
  R_SetSurfaceIndexBuffer(c.state, pool, 4 * quadCount);
  R_SetPerObjectArgs(c);
  R_SetPerPrimArgs(c);
  const DrawRecord draw{static_cast<uint32_t>(2 * quadCount), 0, 0};
  R_DrawIndexedPrims(c.state, &draw);
}

void R_DrawQuadMesh(DrawContext c, const Material* material, const DynamicMeshPool* pool) {
  R_DrawDynamicQuads(c, material, pool, 1);
}
