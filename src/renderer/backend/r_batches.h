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

// The set-up steps the batch routines share: the identity placement into world set 0 (only when
// it is not the last one), the default depth range of the source's scene flag, and a vertex kind
// with its input layout.
void RB_SetIdentityPlacement(CodeConstantSource* source);
void RB_SetDefaultDepthRange(DrawContext context);
void RB_SetVertexKind(DeviceStateCache* state, int32_t kind);

// The lights of a code mesh's light group into pixel-shader constant buffer 10.
void R_BindLightGroupConstants(int32_t group, DeviceStateCache* state);
// A displaced mark's parameter images into the domain-stage slots its pass names.
void R_SetMarkDisplacementArgs(const uint8_t* mark, DrawContext context);

// Matrix group 8 from a previous rotation and origin (no scale).
void R_SetPreviousPlacementMatrix(CodeConstantSource* source, const float* quat, const float* origin);
