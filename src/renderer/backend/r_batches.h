#pragma once
// The batch routines of the geometry and effect sub-lists; each draws one batch and advances the
// bounds past it.
#include <cstdint>

#include "renderer/backend/r_merge.h"

void RB_DrawWorldRunBatch(const BatchDrawArgs* args, SubListBounds* bounds, int32_t lightList);
void RB_DrawStaticModelBatch(const BatchDrawArgs* args, SubListBounds* bounds);
void RB_DrawInstancedStaticModelBatch(const BatchDrawArgs* args, SubListBounds* bounds);
void RB_DrawBrushModelSurfaces(const BatchDrawArgs* args, SubListBounds* bounds);
void RB_DrawCachedModelSurfaces(const BatchDrawArgs* args, SubListBounds* bounds);
void RB_DrawSkinnedModelSurfaces(const BatchDrawArgs* args, SubListBounds* bounds);
void RB_DrawCodeMeshBatch(const BatchDrawArgs* args, SubListBounds* bounds);
void RB_DrawMarkMeshBatch(const BatchDrawArgs* args, SubListBounds* bounds);
void RB_DrawGlassBatch(const BatchDrawArgs* args, SubListBounds* bounds);
void RB_DrawParticleCloud(const BatchDrawArgs* args, SubListBounds* bounds);
void RB_DrawSparkBatch(const BatchDrawArgs* args, SubListBounds* bounds);

// Matrix group 8 from a previous rotation and origin (no scale).
void R_SetPreviousPlacementMatrix(CodeConstantSource* source, const float* quat, const float* origin);
