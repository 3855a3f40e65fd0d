// What physics reads of a model's collision map (its mass distribution and the bounds of its
// first part), and the geometry helpers for animated models and model assets.
#include <cstring>

#include "anim/dobj.h"
#include "database/assets/models.h"
#include "physics/phys_object.h"

namespace {

// Copies exactly three floats, so a four-lane vector keeps its last lane. The two ranges must not
// overlap.
void CopyVec(float* out, const float* v) { std::memcpy(out, v, sizeof(float) * 3); }

// The model's collision map, else a box of its bounds, else a 100-unit box about the origin.
void SetModelGeom(int32_t world, PhysBody* body, const XModel* model, bool keepPosition) {
  // A collision map wins over the bounds whenever there is one, and it is added at scale 1.
  if (model && model->physCollmap) {
    Phys_AddCollmapGeom(world, body, model->physCollmap, 1.0f, keepPosition);
    return;
  }
  float mid[3] = {0.0f, 0.0f, 0.0f}, half[3] = {50.0f, 50.0f, 50.0f};
  // All three half sizes must be positive, or the centre is ignored too: a flat model of 20, 20, 0
  // gets the 100-unit box about the origin.
  if (model && model->boundsHalfSize[0] > 0.0f && model->boundsHalfSize[1] > 0.0f && model->boundsHalfSize[2] > 0.0f) {
    CopyVec(mid, model->boundsMidPoint);
    CopyVec(half, model->boundsHalfSize);
  }
  Phys_AddBoxGeom(world, body, mid, half, keepPosition);
}

// A null object and an object without models both give null, so callers need just one test.
const XModel* RootModel(const DObj* obj) { return obj && DObj_GetModelCount(obj) > 0 ? DObj_GetRootModel(obj) : nullptr; }

// A null model gives zeros, and halfSize may be null when only the centre is wanted.
void ModelBounds(const XModel* model, float* midPoint, float* halfSize) {
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  CopyVec(midPoint, model ? model->boundsMidPoint : zero);
  if (halfSize) CopyVec(halfSize, model ? model->boundsHalfSize : zero);
}

}  // namespace

void Phys_GetCollmapInertia(const PhysCollmap* collmap, PhysInertiaRecord* out) {
  *out = {};
  // The record is cleared first, so without a map the caller gets zeros and not stale values.
  if (!collmap) return;
  CopyVec(out->centre, collmap->centreOfMass);
  CopyVec(out->diag, collmap->inertiaDiag);
  CopyVec(out->products, collmap->inertiaProducts);
}

void Phys_GetCollmapBounds(const PhysCollmap* collmap, float* midPoint, float* halfSize) {
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  const float* mid = zero;
  const float* half = zero;
  // Only the first part counts, and the others do not widen the bounds. A part without geometry
  // supplies its own centre and sizes instead.
  if (collmap && collmap->count && collmap->parts) {
    const PhysCollmapPart& part = collmap->parts[0];
    mid = part.geometry ? part.geometry->boundsMidPoint : part.centre;
    half = part.geometry ? part.geometry->boundsHalfSize : part.sizes;
  }
  CopyVec(midPoint, mid);
  if (halfSize) CopyVec(halfSize, half);
}

// With a collision map this is the centre of mass; otherwise it is the middle of the bounds, which
// may be a different point.
void Phys_GetDObjPhysCenter(const DObj* obj, float* out) {
  const XModel* model = RootModel(obj);
  if (model && model->physCollmap) {
    CopyVec(out, model->physCollmap->centreOfMass);
    return;
  }
  ModelBounds(model, out, nullptr);
}

// An object without a model yields zero bounds here, although Phys_SetDObjGeom would give it the
// 100-unit box.
void Phys_GetDObjPhysBounds(const DObj* obj, float* midPoint, float* halfSize) {
  const XModel* model = RootModel(obj);
  if (model && model->physCollmap) {
    Phys_GetCollmapBounds(model->physCollmap, midPoint, halfSize);
    return;
  }
  ModelBounds(model, midPoint, halfSize);
}

void Phys_SetDObjGeom(int32_t world, PhysBody* body, const DObj* obj, bool keepPosition) {
  SetModelGeom(world, body, RootModel(obj), keepPosition);
}

void Phys_SetXModelGeom(int32_t world, PhysBody* body, const XModel* model, bool keepPosition) {
  SetModelGeom(world, body, model, keepPosition);
}

// The body must already have its object info, because the group is written straight through the
// returned pointer.
void Phys_SetObjectCollisionGroup(PhysBody* body, int32_t group) { Phys_GetObjectInfo(body)->collisionGroup = group; }
