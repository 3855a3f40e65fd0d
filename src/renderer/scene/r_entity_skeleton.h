#pragma once
// Scene entities' skeletons and world bounds, built once per frame by whichever worker gets there
// first, and their hand-over to skinning.
#include <cstdint>

struct DObj;
struct DObjBoneMatrix;
struct EntityPose;
struct SceneEntity;

// The bones the drawn levels of detail use (level byte per model; negative: not drawn), placed
// at each model's first bone; returns their surface count.
uint32_t DObj_GetUsedBoneMask(const DObj* obj, const int8_t* levels, uint32_t mask[8]);
// Per bone of every model in order, its 28-byte bounds record (centre, half extents, a word);
// returns the bone count.
uint32_t DObj_GetBoneBounds(const DObj* obj, const uint8_t** out, uint32_t capacity);

// The bone records of the entity's animated model, or null (state 4: no skeleton this frame).
// *owner is the entity's pose when this call built the skeleton or waited for it to be built.
void* R_PrepareSceneEntSkeleton(SceneEntity* ent, EntityPose** owner, bool wait);
// "bound ent" job data: the entity.
struct BoundEntCmd {
  SceneEntity* ent;
};
static_assert(sizeof(BoundEntCmd) == 8, "the worker queue's bound ent record");
void R_SkinSceneEnt(SceneEntity* ent);
// The renderer's copy of the skeleton origin offset, added to bone positions for the bounds.
void R_SetSkeletonOriginOffset(const float* offset);
// The bones of the mask only (the caller holds the skeleton lock); a pose skeleton call set for
// tests serves this too.
DObjBoneMatrix* R_GetPoseSkeletonPartial(EntityPose* pose, DObj* model, const uint32_t* boneMask);
// Tests: the pose skeleton call (null: the client pose's own).
using PoseSkeletonFn = DObjBoneMatrix* (*)(EntityPose* pose, DObj* model, const uint32_t* boneMask);
void R_SetPoseSkeletonForTest(PoseSkeletonFn fn);
