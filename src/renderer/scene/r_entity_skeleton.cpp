// Scene entity skeletons and bounds.
#include "renderer/scene/r_entity_skeleton.h"

#include <cmath>
#include <cstring>
#include <thread>

#include "anim/dobj.h"
#include "anim/skeleton.h"
#include "core/worker_jobs.h"
#include "database/assets/models.h"
#include "renderer/scene/r_scene_ents.h"
#include "renderer/scene/r_skinning.h"
#include "ui/client/cg_pose.h"

namespace {

// Builds a scene entity's bone matrices and world box once, whichever thread gets there first, and
// passes them on to skinning. An atomic state on the entity decides who builds: the winner poses
// the used bones, merges their boxes and publishes the result, while others either leave or wait.
// The bounds job leaves, and skinning waits because it needs the matrices. The origin offset goes
// into the boxes, so it has to be set before entities are prepared.
float s_originOffset[3];
PoseSkeletonFn s_poseSkeleton = CG_GetPoseSkeleton;

constexpr int32_t STATE_FREE = 0;
constexpr int32_t STATE_BUILDING = 1;
constexpr int32_t STATE_BUILT = 2;
constexpr int32_t STATE_FAILED = 4;

XModel* ModelOf(const DObj* obj, uint32_t i) {
  XModel* m;
  std::memcpy(&m, obj->models + i * sizeof(XModel*), sizeof(m));
  return m;
}

// Bone 0 is the highest bit of word 0; bone 33 is bit 30 of word 1.
bool BoneSet(const uint32_t* mask, uint32_t b) { return (mask[b / 32] >> (31 - b % 32)) & 1; }

// Exact union of two boxes held as centre and half extents; the empty start box (half extents
// -131072) gives way to the first one by the same rule.
void MergeBox(float* centre, float* half, const float* c, const float* h) {
  // From the empty box, low is 131072 and high is -131072, so a first box with centre 10 and half
  // extent 2 gives 8 and 12, which is that box again.
  for (int32_t i = 0; i < 3; ++i) {
    const float lo = std::fmin(centre[i] - half[i], c[i] - h[i]);
    const float hi = std::fmax(centre[i] + half[i], c[i] + h[i]);
    centre[i] = 0.5f * (lo + hi);
    half[i] = 0.5f * (hi - lo);
  }
}

}  // namespace

void R_SetPoseSkeletonForTest(PoseSkeletonFn fn) { s_poseSkeleton = fn ? fn : CG_GetPoseSkeleton; }

DObjBoneMatrix* R_GetPoseSkeletonPartial(EntityPose* pose, DObj* model, const uint32_t* boneMask) {
  // A replaced pose function also takes over the partial route.
  if (s_poseSkeleton != CG_GetPoseSkeleton) return s_poseSkeleton(pose, model, boneMask);
  return CG_GetPoseSkeletonPartial(pose, model, boneMask);
}

void R_SetSkeletonOriginOffset(const float* offset) { std::memcpy(s_originOffset, offset, sizeof(s_originOffset)); }

// Collects the bones that the chosen detail levels need and returns their surface count; 0 means
// there is nothing to draw.
uint32_t DObj_GetUsedBoneMask(const DObj* obj, const int8_t* levels, uint32_t mask[8]) {
  std::memset(mask, 0, 32);
  uint32_t surfaces = 0, firstBone = 0;
  for (uint32_t i = 0; i < obj->modelCount && i < 32; ++i) {
    const XModel* model = ModelOf(obj, i);
    if (!model) continue;
    const int32_t lod = levels[i];
    if (lod >= 0 && lod < model->numLods && lod < static_cast<int32_t>(XMODEL_MAX_LODS)) {
      const XModelLodInfo& info = model->lodInfo[lod];
      surfaces += info.numsurfs;
      for (uint32_t b = 0; b < model->numBones && firstBone + b < 256; ++b)
        if (BoneSet(info.partBits, b)) mask[(firstBone + b) / 32] |= 1u << (31 - (firstBone + b) % 32);
    }
    // A model without a valid level still takes up its bone numbers. If it has 40 bones, the next
    // model's bone 0 remains bone 40, which is bit 23 of word 1.
    firstBone += model->numBones;
  }
  return surfaces;
}

uint32_t DObj_GetBoneBounds(const DObj* obj, const uint8_t** out, uint32_t capacity) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < obj->modelCount && i < 32; ++i) {
    const XModel* model = ModelOf(obj, i);
    if (!model) continue;
    // Models without bounds add null entries, so that a position in the output stays equal to the
    // bone number in the mask.
    for (uint32_t b = 0; b < model->numBones && n < capacity; ++b)
      out[n++] = model->boneInfo ? model->boneInfo + 28 * b : nullptr;
  }
  return n;
}

void* R_PrepareSceneEntSkeleton(SceneEntity* ent, EntityPose** owner, bool wait) {
  DObj* obj = static_cast<DObj*>(ent->dobj);
  int32_t expected = STATE_FREE;
  // Only one thread moves the state from free to building. A caller that loses and does not wait
  // gets null even when the skeleton is already built, so null alone does not mean failure.
  if (!ent->state.compare_exchange_strong(expected, STATE_BUILDING, std::memory_order_acq_rel)) {
    *owner = nullptr;
    if (!wait) return nullptr;
    int32_t state;
    while ((state = ent->state.load(std::memory_order_acquire)) == STATE_BUILDING) std::this_thread::yield();
    if (state == STATE_FAILED || !obj) return nullptr;
    *owner = ent->pose;
    return obj->boneMatrices;
  }
  *owner = ent->pose;
  // A failure must be published as well, or waiting threads would spin forever.
  auto fail = [ent]() -> void* {
    ent->state.store(STATE_FAILED, std::memory_order_release);
    return nullptr;
  };
  if (!obj) return fail();
  uint32_t mask[8];
  if (DObj_GetUsedBoneMask(obj, ent->surfaceState.levels, mask) == 0) return fail();
  std::memcpy(ent->surfaceState.usedBones, mask, sizeof(mask));
  DObj_LockSkeleton(obj);
  DObjBoneMatrix* bones = s_poseSkeleton(ent->pose, obj, mask);
  DObj_UnlockSkeleton(obj);
  if (!bones) return fail();

  float centre[3] = {0.0f, 0.0f, 0.0f};
  float half[3] = {-131072.0f, -131072.0f, -131072.0f};
  const uint8_t* records[256];
  const uint32_t count = DObj_GetBoneBounds(obj, records, 256);
  for (uint32_t b = 0; b < count && b < obj->boneCount; ++b) {
    // The pose was requested for masked bones only, so the matrices of the others are not relied
    // on.
    if (!BoneSet(mask, b) || !records[b]) continue;
    float c[3], d[3], r[4][3];
    std::memcpy(c, records[b], 12);
    std::memcpy(d, records[b] + 12, 12);
    R_BoneRecordToMatrix(&bones[b], r);
    float wc[3], wh[3];
    for (int32_t i = 0; i < 3; ++i) {
      // Row-vector rotation: column i of the rows gives world axis i.
      wc[i] = c[0] * r[0][i] + c[1] * r[1][i] + c[2] * r[2][i] + r[3][i] + s_originOffset[i];
      // Absolute values keep the extents positive under rotation: half extents (4, 1, 1) turned a
      // quarter about the third axis become (1, 4, 1).
      wh[i] = std::fabs(r[0][i]) * d[0] + std::fabs(r[1][i]) * d[1] + std::fabs(r[2][i]) * d[2];
    }
    MergeBox(centre, half, wc, wh);
  }
  std::memcpy(ent->boxCentre, centre, sizeof(centre));
  std::memcpy(ent->boxHalfSize, half, sizeof(half));
  ent->skeleton = bones;
  // Stored last, with release order, so a thread that sees the built state also sees the matrices
  // and the box.
  ent->state.store(STATE_BUILT, std::memory_order_release);
  return bones;
}

void R_BoundEntJob(const void* cmd) {
  EntityPose* owner;
  // The result is dropped on purpose of the state: skinning later picks the skeleton up from the
  // entity.
  R_PrepareSceneEntSkeleton(static_cast<const BoundEntCmd*>(cmd)->ent, &owner, false);
}

void R_SkinSceneEnt(SceneEntity* ent) {
  // States above 3 include the failed one, so a failed entity is not tried again.
  if (ent->state.load(std::memory_order_acquire) > 3) return;
  EntityPose* owner = nullptr;
  void* bones = R_PrepareSceneEntSkeleton(ent, &owner, true);
  if (bones) {
    if (ent->pose) CG_PoseMarkSkinned(ent->pose);
    R_SkinEntityOnce(ent, ent->pose, bones);
  } else if (owner) {
    // An owner without bones means that this very call tried the build and failed; a waiter gets
    // no owner in that case.
    CG_PoseMarkSkinAttempted(owner);
  }
}
