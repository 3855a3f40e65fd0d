#pragma once
// Skeleton calculation per frame stamp, bone controllers, masks and the skeleton lock.
#include <cstdint>

#include "anim/dobj.h"

// Work area of one evaluation: scratch pose arrays and the two masks.
constexpr int32_t XANIM_WORK_POSES = 1524;
struct XAnimWorkArea {
  DObjBoneMatrix poses[XANIM_WORK_POSES];
  uint32_t doneMask[8];
  uint32_t skipMask[8];
};
static_assert(sizeof(XAnimWorkArea) == 48832, "anim work area size");

bool DObj_IsSkeletonCurrent(DObj* obj, int32_t stamp);
bool DObj_HasSkeletonFor(const DObj* obj, int32_t stamp);
void DObj_SetSkeleton(DObj* obj, DObjBoneMatrix* buffer, int32_t stamp);
int32_t DObj_GetBoneMatrixBytes(const DObj* obj);
DObjBoneMatrix* DObj_GetSkeletonMatrices(const DObj* obj);
bool DObj_IsBoneCalculated(const DObj* obj, uint32_t bone);
void DObj_GetSetBones(const DObj* obj, uint32_t* out);
bool DObj_AreBonesCalculated(const DObj* obj, const uint32_t* mask);
void DObj_LockSkeleton(DObj* obj);
void DObj_UnlockSkeleton(DObj* obj);

void DObj_GetBoneChainMask(const DObj* obj, uint32_t bone, uint32_t* mask);
void DObj_AddAncestorBones(const DObj* obj, uint32_t* mask);

void DObj_CalcSkeleton(DObj* obj, uint32_t* mask);
void DObj_CalcSkeletonBasePose(DObj* obj, const uint32_t* mask);
void DObj_CalcBasePoseInto(const DObj* obj, DObjBoneMatrix* buffer, const uint32_t* mask);
void DObj_GetBoneBasePose(const DObj* obj, uint8_t bone, DObjBoneMatrix* out);

void DObj_SetLocalBoneIfRequested(DObj* obj, const uint32_t* mask, uint32_t bone, const float* angles,
                                  const float* translation);
void DObj_SetLocalBonePose(DObj* obj, const float* translation, const float* angles, uint32_t bone);
bool DObj_MarkBoneSet(DObj* obj, const uint32_t* mask, uint32_t bone);
bool DObj_SetLocalBoneAngles(DObj* obj, const uint32_t* mask, uint32_t bone, const float* translation,
                             const float* angles);
void DObj_SetRootFrameBoneAngles(DObj* obj, const uint32_t* mask, uint32_t bone, const float* angles);
bool DObj_MarkBoneSetAndCalculated(DObj* obj, const uint32_t* mask, uint32_t bone);
void DObjBoneMatrix_SetTranslation(DObjBoneMatrix* m, const float* translation);
void DObj_ClearBoneSet(DObj* obj, uint32_t bone);
void DObj_AnglesToBoneQuat(float* quat, const float* angles);

void DObj_SaveSkeletonCache(const DObj* obj);
DObjBoneMatrix* DObj_GetCachedSkeleton(const DObj* obj, int32_t now, int32_t maxAge);

// Local poses of the requested bones from the tree (animation evaluation).
void XAnim_CalcLocalPoses(DObj* obj, const uint32_t* requested, XAnimWorkArea* work);

// Rotation of v by the bone (unnormalised quaternion with its rotation scale).
void DObjBoneMatrix_Rotate(const DObjBoneMatrix& m, const float* v, float* out);
// One axis (0..2) of the bone's rotation matrix.
void DObjBoneMatrix_Axis(const DObjBoneMatrix& m, int32_t axis, float* out);
// a * b (Hamilton product, x y z w order).
void Quat_Multiply(const float* a, const float* b, float* out);
