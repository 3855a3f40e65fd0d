#pragma once
// Traces against animated model instances: hit boxes picked by part priority, posed collision
// surfaces through their quantised trees, and the same surfaces in bind pose for placed models.
#include <cstdint>

#include "anim/dobj.h"
#include "collision/cm_trace.h"

struct DObjTraceResult {
  float fraction;  // in: the limit; out: the hit
  int32_t surfaceFlags;
  float normal[3];
  uint16_t modelIndex;
  ScrStringId boneName;
  uint16_t partClass;
};

// Priority per part class: 0 and 1 (after inheritance) never hit, 1 inherits the parent's
// class, 201 and 202 are special (201 confirmed by the collision surfaces), else higher wins.
constexpr uint8_t DOBJ_PART_INHERIT = 1;
constexpr uint8_t DOBJ_PART_CONFIRMED = 201;
constexpr uint8_t DOBJ_PART_SPECIAL = 202;

void DObj_GetHitBoxBoneMask(const DObj* obj, uint32_t* mask);
void DObj_TraceHitBoxes(const DObj* obj, const float* start, const float* end, const uint8_t* priorities,
                        DObjTraceResult* result);
void DObj_GetContentsBoneMask(const DObj* obj, int32_t contents, uint32_t* mask);
void XModel_AddCollisionBones(const XModel* model, const DObj* obj, uint32_t base, int32_t contents, uint32_t* mask);
void DObj_TraceModels(const DObj* obj, const float* start, const float* end, int32_t contents, DObjTraceResult* result);
void DObj_TraceModelsStatic(const DObj* obj, const float* start, const float* end, int32_t contents,
                            DObjTraceResult* result);
int32_t XModel_TraceCollisionSurfaces(const DObj* obj, int32_t modelIndex, uint32_t boneBase, TraceResult* result,
                                      const DObjBoneMatrix* matrices, const float* start, const float* end,
                                      int32_t contents);
// The ray record of a surface trace: the hit normal (unnormalised) and fraction.
struct XSurfaceRay {
  float normal[3];
  float fraction;
};
void XSurface_TraceTree(const XSurface* surface, int32_t entry, const float* start, const float* delta, XSurfaceRay* ray);
void XSurface_TraceTriangles(const XSurface* surface, int32_t entry, const float* start, const float* delta,
                             XSurfaceRay* ray);
void DObj_PointToBoneLocal(const float* point, const DObjBoneMatrix* bone, float* out);
void DObj_GetHitVolumes(const DObj* obj, const XModelHitVolume** out);
void DObj_GetRootHitVolumeBounds(const DObj* obj, Bounds* out);
bool XModel_GetRotatedCollisionBounds(const XModel* model, const float (*axes)[3], Bounds* out);
