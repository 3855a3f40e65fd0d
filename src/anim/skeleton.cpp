// Skeleton calculation per frame stamp: local poses from controllers and animation, then
// model-space poses model by model, duplicate bones copied, hand IK around it.
#include "anim/skeleton.h"

#include <cmath>
#include <cstring>

#include "anim/hand_ik.h"
#include "platform/thread.h"

void Quat_Multiply(const float* a, const float* b, float* out) {
  const float x = a[3] * b[0] + b[3] * a[0] + (a[1] * b[2] - a[2] * b[1]);
  const float y = a[3] * b[1] + b[3] * a[1] + (a[2] * b[0] - a[0] * b[2]);
  const float z = a[3] * b[2] + b[3] * a[2] + (a[0] * b[1] - a[1] * b[0]);
  const float w = a[3] * b[3] - (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
  out[0] = x;
  out[1] = y;
  out[2] = z;
  out[3] = w;
}

void DObjBoneMatrix_Rotate(const DObjBoneMatrix& m, const float* v, float* out) {
  const float* q = m.quat;
  const float s = m.transWeight;
  const float xx = s * q[0] * q[0], yy = s * q[1] * q[1], zz = s * q[2] * q[2];
  const float xy = s * q[0] * q[1], xz = s * q[0] * q[2], yz = s * q[1] * q[2];
  const float wx = s * q[3] * q[0], wy = s * q[3] * q[1], wz = s * q[3] * q[2];
  const float r0 = (1.0f - (yy + zz)) * v[0] + (xy - wz) * v[1] + (xz + wy) * v[2];
  const float r1 = (xy + wz) * v[0] + (1.0f - (xx + zz)) * v[1] + (yz - wx) * v[2];
  const float r2 = (xz - wy) * v[0] + (yz + wx) * v[1] + (1.0f - (xx + yy)) * v[2];
  out[0] = r0;
  out[1] = r1;
  out[2] = r2;
}

void DObjBoneMatrix_Axis(const DObjBoneMatrix& m, int32_t axis, float* out) {
  float e[3] = {0.0f, 0.0f, 0.0f};
  e[axis] = 1.0f;
  DObjBoneMatrix_Rotate(m, e, out);
}

namespace {

void SetRotScale(DObjBoneMatrix* m) {
  float* q = m->quat;
  const double n = static_cast<double>(q[0]) * q[0] + static_cast<double>(q[1]) * q[1] +
                   static_cast<double>(q[2]) * q[2] + static_cast<double>(q[3]) * q[3];
  if (n > 1e-6) {
    m->transWeight = static_cast<float>(2.0 / n);
  } else {
    q[3] = 1.0f;
    m->transWeight = 2.0f;
  }
}

void Compose(const DObjBoneMatrix* matrices, const DObjBoneMatrix& parent, DObjBoneMatrix* bone, bool rootFrame) {
  float q[4];
  if (rootFrame) {
    const float* q0 = matrices[0].quat;
    const float conj0[4] = {-q0[0], -q0[1], -q0[2], q0[3]};
    float a[4];
    float b[4];
    Quat_Multiply(q0, bone->quat, a);
    Quat_Multiply(a, conj0, b);
    Quat_Multiply(b, parent.quat, q);
  } else {
    Quat_Multiply(parent.quat, bone->quat, q);
  }
  std::memcpy(bone->quat, q, sizeof q);
}

float TranslationScale(const XModel* model, int32_t local) {
  return BoneMask_Test(model->noScalePartBits, static_cast<uint32_t>(local)) ? 1.0f : model->scale;
}

// Model-space poses of the bones in toCompute from the local poses in the buffer.
void ComputeModelSpace(const DObj* obj, DObjBoneMatrix* m, const uint32_t* toCompute, const uint32_t* rootFrame) {
  const uint8_t* dup = DObj_GetDuplicateInfo(obj);
  const uint8_t* pair = dup ? dup + 32 : nullptr;
  int32_t base = 0;
  for (int32_t i = 0; i < obj->modelCount; ++i) {
    const XModel* model = DObj_GetModel(obj, i);
    const int32_t end = base + model->numBones;
    while (pair && pair[0] && pair[0] - 1 < end) {
      m[pair[0] - 1] = m[pair[1] - 1];
      pair += 2;
    }
    const uint8_t attach = DObj_GetModelParentBone(obj, i);
    for (int32_t local = 0; local < model->numBones; ++local) {
      const int32_t b = base + local;
      if (!BoneMask_Test(toCompute, static_cast<uint32_t>(b))) continue;
      DObjBoneMatrix* bone = &m[b];
      const bool rf = rootFrame && BoneMask_Test(rootFrame, static_cast<uint32_t>(b));
      const DObjBoneMatrix* parent = nullptr;
      float t[3];
      const float k = TranslationScale(model, local);
      if (local < model->numRootBones) {
        if (attach != BONE_INDEX_NONE) {
          parent = &m[attach];
          for (int c = 0; c < 3; ++c) t[c] = k * bone->trans[c];
        }
      } else {
        parent = &m[b - model->parentList[local - model->numRootBones]];
        const float* baseTrans = model->trans + 3 * (local - model->numRootBones);
        for (int c = 0; c < 3; ++c) t[c] = k * bone->trans[c] + baseTrans[c];
      }
      if (parent) {
        Compose(m, *parent, bone, rf);
        float r[3];
        DObjBoneMatrix_Rotate(*parent, t, r);
        for (int c = 0; c < 3; ++c) bone->trans[c] = r[c] + parent->trans[c];
      }
      SetRotScale(bone);
    }
    base = end;
  }
}

void DuplicateMask(const DObj* obj, uint32_t* mask) {
  const uint8_t* dup = DObj_GetDuplicateInfo(obj);
  if (dup) {
    std::memcpy(mask, dup, 32);
  } else {
    BoneMask_Zero(mask);
  }
}

void BaseLocalPose(const DObj* obj, int32_t bone, DObjBoneMatrix* out) {
  int32_t base;
  const int32_t m = DObj_ModelOfBone(obj, bone, &base);
  const XModel* model = DObj_GetModel(obj, m);
  std::memset(out, 0, sizeof *out);
  if (bone - base < model->numRootBones) {
    out->quat[3] = 1.0f;
  } else {
    XModel_GetRestRotation(model, bone - base, out->quat);
  }
}

// Source bone of a duplicate, 255 when the bone is not one.
uint32_t DuplicateSource(const DObj* obj, uint32_t bone) {
  const uint8_t* dup = DObj_GetDuplicateInfo(obj);
  if (!dup || !BoneMask_Test(reinterpret_cast<const uint32_t*>(dup), bone)) return BONE_INDEX_NONE;
  for (const uint8_t* p = dup + 32; p[0]; p += 2) {
    if (p[0] - 1u == bone) return p[1] - 1u;
  }
  return BONE_INDEX_NONE;
}

}  // namespace

bool DObj_IsSkeletonCurrent(DObj* obj, int32_t stamp) {
  if (stamp == obj->frameStamp) return obj->boneMatrices != nullptr;
  BoneMask_Zero(obj->setBones);
  BoneMask_Zero(obj->rootFrameBones);
  BoneMask_Zero(obj->calculatedBones);
  obj->frameStamp = 0;
  obj->boneMatrices = nullptr;
  return false;
}

bool DObj_HasSkeletonFor(const DObj* obj, int32_t stamp) {
  return obj->frameStamp == stamp && obj->boneMatrices != nullptr;
}

void DObj_SetSkeleton(DObj* obj, DObjBoneMatrix* buffer, int32_t stamp) {
  obj->boneMatrices = buffer;
  obj->frameStamp = stamp;
}

int32_t DObj_GetBoneMatrixBytes(const DObj* obj) { return obj->boneCount * static_cast<int32_t>(sizeof(DObjBoneMatrix)); }
DObjBoneMatrix* DObj_GetSkeletonMatrices(const DObj* obj) { return obj->boneMatrices; }
bool DObj_IsBoneCalculated(const DObj* obj, uint32_t bone) { return BoneMask_Test(obj->calculatedBones, bone); }
void DObj_GetSetBones(const DObj* obj, uint32_t* out) { std::memcpy(out, obj->setBones, 32); }

bool DObj_AreBonesCalculated(const DObj* obj, const uint32_t* mask) {
  for (int w = 0; w < 8; ++w) {
    if (mask[w] & ~obj->calculatedBones[w]) return false;
  }
  return true;
}

void DObj_LockSkeleton(DObj* obj) {
  for (;;) {
    uint32_t expected = 0;
    if (obj->skeletonLock.load(std::memory_order_relaxed) == 0 &&
        obj->skeletonLock.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
      return;
    }
    Plat_Sleep(0);
  }
}

void DObj_UnlockSkeleton(DObj* obj) { obj->skeletonLock.store(0, std::memory_order_release); }

void DObj_GetBoneChainMask(const DObj* obj, uint32_t bone, uint32_t* mask) {
  BoneMask_Zero(mask);
  if (bone >= obj->boneCount) return;
  BoneMask_Set(mask, 0);
  uint32_t b = bone;
  for (;;) {
    BoneMask_Set(mask, b);
    const uint32_t source = DuplicateSource(obj, b);
    if (source != BONE_INDEX_NONE) {
      b = source;
      continue;
    }
    int32_t base;
    const int32_t m = DObj_ModelOfBone(obj, static_cast<int32_t>(b), &base);
    const XModel* model = DObj_GetModel(obj, m);
    const int32_t k = static_cast<int32_t>(b) - base;
    if (k >= model->numRootBones) {
      b -= model->parentList[k - model->numRootBones];
      continue;
    }
    const uint8_t attach = DObj_GetModelParentBone(obj, m);
    if (attach == BONE_INDEX_NONE) return;
    b = attach;
  }
}

void DObj_AddAncestorBones(const DObj* obj, uint32_t* mask) {
  BoneMask_Set(mask, 0);
  int32_t m = obj->modelCount - 1;
  int32_t base = DObj_GetModelBoneBase(obj, m);
  for (int32_t b = obj->boneCount - 1; b >= 0; --b) {
    while (b < base) base -= DObj_GetModel(obj, --m)->numBones;
    if (!BoneMask_Test(mask, static_cast<uint32_t>(b))) continue;
    const uint32_t source = DuplicateSource(obj, static_cast<uint32_t>(b));
    if (source != BONE_INDEX_NONE) {
      BoneMask_Set(mask, source);
      continue;
    }
    const XModel* model = DObj_GetModel(obj, m);
    const int32_t k = b - base;
    if (k >= model->numRootBones) {
      BoneMask_Set(mask, static_cast<uint32_t>(b - model->parentList[k - model->numRootBones]));
    } else if (DObj_GetModelParentBone(obj, m) != BONE_INDEX_NONE) {
      BoneMask_Set(mask, DObj_GetModelParentBone(obj, m));
    }
  }
}

void DObj_CalcSkeleton(DObj* obj, uint32_t* mask) {
  XAnimHandIKState ik;
  DObj_PrepareHandIK(obj, &ik, mask);
  if (DObj_AreBonesCalculated(obj, mask)) return;
  {
    // The work area lives on this thread's stack for the one evaluation.
    XAnimWorkArea work;
    XAnim_CalcLocalPoses(obj, mask, &work);
  }
  uint32_t dup[8];
  DuplicateMask(obj, dup);
  uint32_t toCompute[8];
  for (int w = 0; w < 8; ++w) {
    toCompute[w] = mask[w] & ~obj->calculatedBones[w] & ~dup[w];
    obj->calculatedBones[w] |= mask[w];
  }
  ComputeModelSpace(obj, obj->boneMatrices, toCompute, obj->rootFrameBones);
  DObj_ApplyHandIK(obj, &ik, mask);
}

void DObj_CalcSkeletonBasePose(DObj* obj, const uint32_t* mask) {
  uint32_t needed = 0;
  uint32_t unset = 0;
  for (int w = 0; w < 8; ++w) {
    needed |= mask[w] & ~obj->calculatedBones[w];
    unset |= mask[w] & ~obj->setBones[w];
  }
  if (!needed) return;
  if (unset) {
    uint32_t fresh[8];
    for (int w = 0; w < 8; ++w) {
      fresh[w] = mask[w] & ~obj->setBones[w];
      obj->setBones[w] |= mask[w];
    }
    for (uint32_t b = 0; b < obj->boneCount; ++b) {
      if (BoneMask_Test(fresh, b)) BaseLocalPose(obj, static_cast<int32_t>(b), &obj->boneMatrices[b]);
    }
  }
  uint32_t dup[8];
  DuplicateMask(obj, dup);
  uint32_t toCompute[8];
  for (int w = 0; w < 8; ++w) {
    toCompute[w] = mask[w] & ~obj->calculatedBones[w] & ~dup[w];
    obj->calculatedBones[w] |= mask[w];
  }
  ComputeModelSpace(obj, obj->boneMatrices, toCompute, obj->rootFrameBones);
}

void DObj_CalcBasePoseInto(const DObj* obj, DObjBoneMatrix* buffer, const uint32_t* mask) {
  int32_t base = 0;
  for (int32_t i = 0; i < obj->modelCount; ++i) {
    const XModel* model = DObj_GetModel(obj, i);
    for (int32_t local = 0; local < model->numBones; ++local) {
      const int32_t b = base + local;
      if (local < model->numRootBones || BoneMask_Test(mask, static_cast<uint32_t>(b))) BaseLocalPose(obj, b, &buffer[b]);
    }
    base += model->numBones;
  }
  uint32_t dup[8];
  DuplicateMask(obj, dup);
  uint32_t toCompute[8];
  for (int w = 0; w < 8; ++w) toCompute[w] = mask[w] & ~dup[w];
  ComputeModelSpace(obj, buffer, toCompute, nullptr);
}

void DObj_GetBoneBasePose(const DObj* obj, uint8_t bone, DObjBoneMatrix* out) {
  const XModel* root = DObj_GetModel(obj, 0);
  if (bone < root->numBones) {
    *out = XModel_GetBaseMatrices(root)[bone];
    return;
  }
  uint32_t mask[8];
  DObj_GetBoneChainMask(obj, bone, mask);
  DObjBoneMatrix buffer[256];
  DObj_CalcBasePoseInto(obj, buffer, mask);
  *out = buffer[bone];
}

static bool IsRequestedAndUnset(const DObj* obj, const uint32_t* mask, uint32_t bone) {
  return BoneMask_Test(mask, bone) && !BoneMask_Test(obj->setBones, bone);
}

void DObj_SetLocalBonePose(DObj* obj, const float* translation, const float* angles, uint32_t bone) {
  if (!obj->boneMatrices) return;
  DObjBoneMatrix* m = &obj->boneMatrices[bone];
  if (angles) {
    DObj_AnglesToBoneQuat(m->quat, angles);
  } else {
    m->quat[0] = m->quat[1] = m->quat[2] = 0.0f;
    m->quat[3] = 1.0f;
  }
  std::memcpy(m->trans, translation, 12);
  m->transWeight = 0.0f;
}

void DObj_SetLocalBoneIfRequested(DObj* obj, const uint32_t* mask, uint32_t bone, const float* angles,
                                  const float* translation) {
  if (bone >= BONE_INDEX_UNSET || !IsRequestedAndUnset(obj, mask, bone)) return;
  BoneMask_Set(obj->setBones, bone);
  DObj_SetLocalBonePose(obj, translation, angles, bone);
}

bool DObj_MarkBoneSet(DObj* obj, const uint32_t* mask, uint32_t bone) {
  if (!IsRequestedAndUnset(obj, mask, bone)) return false;
  BoneMask_Set(obj->setBones, bone);
  return true;
}

bool DObj_SetLocalBoneAngles(DObj* obj, const uint32_t* mask, uint32_t bone, const float* translation,
                             const float* angles) {
  if (!DObj_MarkBoneSet(obj, mask, bone)) return false;
  DObj_SetLocalBonePose(obj, translation, angles, bone);
  return true;
}

void DObj_SetRootFrameBoneAngles(DObj* obj, const uint32_t* mask, uint32_t bone, const float* angles) {
  if (bone >= BONE_INDEX_UNSET || !IsRequestedAndUnset(obj, mask, bone)) return;
  BoneMask_Set(obj->setBones, bone);
  BoneMask_Set(obj->rootFrameBones, bone);
  if (!obj->boneMatrices) return;
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  DObj_SetLocalBonePose(obj, zero, angles, bone);
}

bool DObj_MarkBoneSetAndCalculated(DObj* obj, const uint32_t* mask, uint32_t bone) {
  if (!BoneMask_Test(mask, bone)) return true;
  if (BoneMask_Test(obj->setBones, bone)) return false;
  BoneMask_Set(obj->setBones, bone);
  BoneMask_Set(obj->calculatedBones, bone);
  return true;
}

void DObjBoneMatrix_SetTranslation(DObjBoneMatrix* m, const float* translation) {
  std::memcpy(m->trans, translation, 12);
  m->transWeight = 0.0f;
}

void DObj_ClearBoneSet(DObj* obj, uint32_t bone) {
  BoneMask_Clear(obj->setBones, bone);
  BoneMask_Clear(obj->calculatedBones, bone);
}

void DObj_AnglesToBoneQuat(float* quat, const float* angles) {
  const float hp = angles[0] * 0.008726646f;
  const float hy = angles[1] * 0.008726646f;
  const float hr = angles[2] * 0.008726646f;
  const float sp = std::sin(hp), cp = std::cos(hp);
  const float sy = std::sin(hy), cy = std::cos(hy);
  const float sr = std::sin(hr), cr = std::cos(hr);
  quat[3] = cp * cy * cr + sp * sy * sr;
  quat[0] = cp * cy * sr - sp * sy * cr;
  quat[1] = sp * cy * cr + cp * sy * sr;
  quat[2] = cp * sy * cr - sp * cy * sr;
}

void DObj_SaveSkeletonCache(const DObj* obj) {
  DObjSkeletonCache* c = DObj_GetCompanion(obj);
  if (!c) return;
  std::memcpy(c->setBones, obj->setBones, 32);
  std::memcpy(c->rootFrameBones, obj->rootFrameBones, 32);
  std::memcpy(c->calculatedBones, obj->calculatedBones, 32);
  c->frameStamp = obj->frameStamp;
  c->boneMatrices = obj->boneMatrices;
  c->boneCount = obj->boneCount;
}

DObjBoneMatrix* DObj_GetCachedSkeleton(const DObj* obj, int32_t now, int32_t maxAge) {
  const DObjSkeletonCache* c = DObj_GetCompanion(obj);
  if (!c || !c->frameStamp || c->boneCount != obj->boneCount || now - c->frameStamp > maxAge) return nullptr;
  if (std::memcmp(c->setBones, obj->setBones, 32) || std::memcmp(c->rootFrameBones, obj->rootFrameBones, 32) ||
      std::memcmp(c->calculatedBones, obj->calculatedBones, 32)) {
    return nullptr;
  }
  return c->boneMatrices;
}
