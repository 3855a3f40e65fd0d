#pragma once
// Binding the vertex streams of a surface: the streams a draw uses are set and the ones above
// them cleared, in one device call for the changed range.
#include <cstdint>

#include "renderer/backend/r_state_cache.h"

void R_SetVertexStream0(DeviceStateCache* state, DeviceObject* buffer, uint32_t offset, uint32_t stride);
void R_SetVertexStreams01(DeviceStateCache* state, DeviceObject* buffer0, uint32_t offset0, uint32_t stride0,
                          DeviceObject* buffer1, uint32_t offset1, uint32_t stride1);

// The vertex kinds a static-model batch draws with when lit per vertex or by lightmap.
int32_t R_StaticModelVertexKindForLighting(int32_t kind);
int32_t R_StaticModelVertexKindForLightmap(int32_t kind);
