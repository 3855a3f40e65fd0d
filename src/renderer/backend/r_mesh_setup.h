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
int32_t R_GetDeferredContextCount();
