// The dynamic mesh pools, deferred contexts and quad meshes made after the device and each reset.
#include <cstring>

#include "renderer/backend/r_device.h"
#include "renderer/backend/r_mesh_setup.h"
#include "renderer/scene/r_device_objects.h"

namespace {
constexpr int32_t kFullScreenQuads = 6;
constexpr int32_t kQuadBatchPools = 24;
constexpr int32_t kLargeQuadPools = 108;

// InitPool zeroes these pools without releasing them, so an initialised set must go through
// R_ShutdownDynamicMesh before it is initialised again, or its buffer pointers would be lost.
DynamicMeshPool s_framePools[R_FRAME_MESH_POOLS];  // code-mesh 0..2, glass, mark, spark
QuadMesh s_fullScreenQuads[kFullScreenQuads];
QuadMesh s_smallShadowQuad;
QuadMesh s_largeShadowQuad;
DynamicMeshPool s_quadBatchPools[kQuadBatchPools];
DynamicMeshPool s_largeQuadPools[kLargeQuadPools];
QuadMesh s_largeQuadMeshes[kLargeQuadPools];
DynamicMeshPool s_lastPool;
RenderContext* s_deferredContexts[R_DEFERRED_CONTEXTS];
int32_t s_deferredContextCount;
int32_t s_poolsInUse;

// The index-store allocator has no body in this program: it gives no storage.
DeviceObject* AllocIndexStore(int32_t, const char*) { return nullptr; }

// Sets sizes and asks for index storage only; the vertex buffer and the mapped pointers stay null
// from the memset.
void InitPool(DynamicMeshPool* pool, int32_t indexCapacity, int32_t vertexBytes, int32_t stride) {
  std::memset(pool, 0, sizeof *pool);
  pool->indexCapacity = indexCapacity;
  // Indices take two bytes each, so 6144 of them ask for 12288 bytes. A pool with an index
  // capacity of 0, such as the last frame pool, asks for none.
  if (indexCapacity > 0) pool->indexBuffer = AllocIndexStore(indexCapacity * 2, "R_InitDynamicMesh");
  pool->capacity = vertexBytes;
  pool->stride = stride;
}

// The mapped pointers are dropped with the buffers they belong to; capacities and stride stay as
// they were.
void ShutdownPool(DynamicMeshPool* pool) {
  R_ReleaseDeviceObjectSlot(&pool->indexBuffer);
  R_ReleaseDeviceObjectSlot(&pool->vertexBuffer);
  pool->mappedIndices = nullptr;
  pool->mappedVertices = nullptr;
}

// Reaches the pools inside the quad meshes as well as the plain ones. A pool added to this
// namespace has to be added here too, or shutdown will not release its buffers.
template <class F>
void ForEachPool(F f) {
  for (DynamicMeshPool& p : s_framePools) f(&p);
  for (QuadMesh& q : s_fullScreenQuads) f(&q.pool);
  f(&s_smallShadowQuad.pool);
  f(&s_largeShadowQuad.pool);
  for (DynamicMeshPool& p : s_quadBatchPools) f(&p);
  for (int32_t i = 0; i < kLargeQuadPools; ++i) {
    f(&s_largeQuadPools[i]);
    f(&s_largeQuadMeshes[i].pool);
  }
  f(&s_lastPool);
}
}  // namespace

DynamicMeshPool* R_GetFrameMeshPools() { return s_framePools; }
QuadMesh* R_GetFullScreenQuad(int32_t index) { return &s_fullScreenQuads[index]; }
// The index wraps, so 25 gives pool 1. It must not be negative, because % keeps the sign.
DynamicMeshPool* R_GetQuadBatchPool(int32_t index) { return &s_quadBatchPools[index % kQuadBatchPools]; }
DynamicMeshPool* R_GetLargeQuadPool(int32_t index) { return &s_largeQuadPools[index % kLargeQuadPools]; }
QuadMesh* R_GetLargeQuadMesh(int32_t index) { return &s_largeQuadMeshes[index % kLargeQuadPools]; }
QuadMesh* R_GetShadowClearQuad(bool largeMap) { return largeMap ? &s_largeShadowQuad : &s_smallShadowQuad; }
int32_t R_GetDeferredContextCount() { return s_deferredContextCount; }
RenderContext* R_GetDeferredContext(int32_t index) {
  return index >= 0 && index < s_deferredContextCount ? s_deferredContexts[index] : nullptr;
}

// Needs the device and a filled display state: without a device everything stays zero, and the
// quads below are built from the current sizes, so a change of size calls for a shutdown and
// another run.
void R_InitDynamicMesh() {
  if (!r_dx.device) return;
  // Capacities are in indices and bytes. The first row's 768 bytes at 48 a vertex hold 16
  // vertices, which as four quads use its 24 indices.
  const struct {
    int32_t indices, bytes, stride;
  } frame[R_FRAME_MESH_POOLS] = {{24, 768, 48}, {192, 6144, 48}, {384, 12288, 48}, {384, 5632, 32}, {96, 9216, 144},
                                 {0, 737280, 20}};
  for (int32_t i = 0; i < R_FRAME_MESH_POOLS; ++i) InitPool(&s_framePools[i], frame[i].indices, frame[i].bytes, frame[i].stride);
  for (int32_t i = 0; i < R_DEFERRED_CONTEXTS; ++i)
    if (r_dx.device->functions->createDeferredContext(r_dx.device, &s_deferredContexts[i]) >= 0) ++s_deferredContextCount;

  const DisplayState& d = r_dx.displayState;
  const float W = static_cast<float>(d.renderWidth), H = static_cast<float>(d.renderHeight);
  for (QuadMesh& quad : s_fullScreenQuads) {
    InitPool(&quad.pool, 6, R_QUAD_BYTES, R_QUAD_VERTEX_SIZE);
    R_SetQuadMesh(&quad, 0.0f, 0.0f, W, H, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFFu);
  }
  const float small = static_cast<float>(d.smallShadowMapSize), large = static_cast<float>(d.largeShadowMapSize);
  InitPool(&s_smallShadowQuad.pool, 6, R_QUAD_BYTES, R_QUAD_VERTEX_SIZE);
  // The small map's quad stops at 0.5 in both texture directions, while the large map's quad spans
  // the full 0 to 1.
  R_SetQuadMesh(&s_smallShadowQuad, 0.0f, 0.0f, small, small, 0.0f, 0.0f, 0.5f, 0.5f, 0xFFFFFFFFu);
  InitPool(&s_largeShadowQuad.pool, 6, R_QUAD_BYTES, R_QUAD_VERTEX_SIZE);
  R_SetQuadMesh(&s_largeShadowQuad, 0.0f, 0.0f, large, large, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFFu);
  for (DynamicMeshPool& pool : s_quadBatchPools) {
    // Sized for 1024 quads: six indices each make 6144, and 131072 bytes leave 128 for a quad's
    // four vertices. The 4096-quad pools below keep the same ratio.
    InitPool(&pool, 6144, 131072, R_QUAD_VERTEX_SIZE);
    R_FillQuadIndices(&pool, 1024);
  }
  for (int32_t i = 0; i < kLargeQuadPools; ++i) {
    InitPool(&s_largeQuadPools[i], 24576, 524288, R_QUAD_VERTEX_SIZE);
    R_FillQuadIndices(&s_largeQuadPools[i], 4096);
    InitPool(&s_largeQuadMeshes[i].pool, 6, R_QUAD_BYTES, R_QUAD_VERTEX_SIZE);
  }
  InitPool(&s_lastPool, 4608, 147456, 48);
}

void R_ShutdownDynamicMesh() {
  s_poolsInUse = 0;
  ForEachPool(&ShutdownPool);
  // The loop needs the old count, which is zeroed only afterwards; left standing, the next
  // initialisation would add to it.
  for (int32_t i = 0; i < s_deferredContextCount; ++i) {
    if (s_deferredContexts[i]) s_deferredContexts[i]->functions->release(s_deferredContexts[i]);
    s_deferredContexts[i] = nullptr;
  }
  s_deferredContextCount = 0;
}
