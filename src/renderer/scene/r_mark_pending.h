#pragma once
// What marks read of materials, models and animated instances: the pose transform and the
// animated instances' models and bones are built, the rest is not built yet
// (src/renderer/scene/pending.cpp).
#include <cstdint>

#include "renderer/scene/r_marks.h"

const MarkMaterialInfo* R_MarkMaterialInfo(const Material* material);
const MarkModelInfo* R_MarkModelInfo(const XModel* model);
bool R_MarkVisitModelTriangles(const XModel* model, uint32_t surface, uint32_t group, const float* boxMin,
                               const float* boxMax, MarkTriangleVisitor visitor, void* user);
void R_MarkPoseTransform(const EntityPose* pose, float axis[3][3], float origin[3]);
void R_MarkBrushSurfaces(const void* brush, uint32_t* first, uint32_t* count);
int32_t R_MarkDObjModels(const void* obj, const XModel** out, int32_t max);
uint32_t R_MarkPoseBones(const void* obj, const EntityPose* pose, float (*out)[12], uint32_t max, uint32_t hidden[8]);
