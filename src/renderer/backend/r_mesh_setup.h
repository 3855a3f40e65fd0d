#pragma once
// The dynamic mesh pools and deferred contexts of the device set-up.
#include <cstdint>

#include "renderer/scene/r_dynamic_mesh.h"

constexpr int32_t R_FRAME_MESH_POOLS = 6;
constexpr int32_t R_DEFERRED_CONTEXTS = 64;

void R_InitDynamicMesh();
void R_ShutdownDynamicMesh();
// The six pools of the frame data: code-mesh 0..2, glass, mark, spark.
DynamicMeshPool* R_GetFrameMeshPools();
QuadMesh* R_GetFullScreenQuad(int32_t index);
// The shadow recordings' quads: the 24 tile-copy pools (frame parity x 4 + slot), the large
// pools and single quads of the sun-shadow tiles, and the clear quads of the two shadow maps.
DynamicMeshPool* R_GetQuadBatchPool(int32_t index);
DynamicMeshPool* R_GetLargeQuadPool(int32_t index);
QuadMesh* R_GetLargeQuadMesh(int32_t index);
QuadMesh* R_GetShadowClearQuad(bool largeMap);
int32_t R_GetDeferredContextCount();
RenderContext* R_GetDeferredContext(int32_t index);
