// What marks read of an animated instance: its models in order, and its pose's bones at the
// first level of detail with the parts it hides.
#include <cstring>

#include "anim/dobj.h"
#include "anim/skeleton.h"
#include "anim/xmodel.h"
#include "renderer/scene/r_entity_skeleton.h"
#include "renderer/scene/r_mark_pending.h"
#include "renderer/scene/r_skinning.h"

int32_t R_MarkDObjModels(const void* obj, const XModel** out, int32_t max) {
  const DObj* d = static_cast<const DObj*>(obj);
  if (!d || !d->models) return 0;
  int32_t n = d->modelCount < max ? d->modelCount : max;
  if (n > DOBJ_MAX_MODELS) n = DOBJ_MAX_MODELS;
  for (int32_t i = 0; i < n; ++i) out[i] = DObj_GetModel(d, i);
  return n < 0 ? 0 : n;
}

uint32_t R_MarkPoseBones(const void* obj, const EntityPose* pose, float (*out)[12], uint32_t max, uint32_t hidden[8]) {
  std::memset(hidden, 0, 8 * sizeof(uint32_t));
  DObj* d = const_cast<DObj*>(static_cast<const DObj*>(obj));
  if (!d || !pose || !d->models || d->modelCount <= 0 || d->modelCount > DOBJ_MAX_MODELS) return 0;
  // Marks are cut from every model's first level of detail.
  int8_t levels[DOBJ_MAX_MODELS] = {};
  uint32_t mask[8];
  if (DObj_GetLodBoneMask(d, mask, levels) == 0) return 0;
  DObj_LockSkeleton(d);
  const DObjBoneMatrix* bones = R_GetPoseSkeletonPartial(const_cast<EntityPose*>(pose), d, mask);
  uint32_t count = 0;
  if (bones) {
    count = d->boneCount < max ? d->boneCount : max;
    for (uint32_t b = 0; b < count; ++b) R_BoneRecordToMatrix(&bones[b], reinterpret_cast<float (*)[3]>(out[b]));
  }
  DObj_UnlockSkeleton(d);
  if (count) DObj_GetHiddenParts(d, hidden);
  return count;
}
