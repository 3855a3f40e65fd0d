#pragma once
// Hand inverse kinematics: the left hand pulled onto its IK target tag after the skeleton
// calculation, weighted by the animations that ask for it.
#include <cstdint>

#include "anim/dobj.h"

struct XAnimHandIKDef {
  float minCos[4];
  float maxCos[4];
  const char* sideName;  // null while no definition is set up
  ScrStringId shoulderName;
  ScrStringId elbowName;
  ScrStringId wristName;
  ScrStringId targetName;
  int32_t separateHand;
  ScrStringId inStartNote;
  ScrStringId inEndNote;
  ScrStringId outStartNote;
  ScrStringId outEndNote;
};

struct XAnimHandIKState {
  float weight;
  int32_t enabled;
  uint32_t upperArmMask[8];
  uint32_t lowerArmMask[8];
  uint32_t handMask[8];
  uint32_t shoulderBone;
  uint32_t elbowBone;
  uint32_t wristBone;
  uint32_t targetBone;
  const XAnimHandIKDef* def;
};

void XAnim_InitHandIK();
void XAnim_ClearHandIK();
const XAnimHandIKDef* XAnim_GetHandIKDef();
void DObj_PrepareHandIK(DObj* obj, XAnimHandIKState* state, uint32_t* mask);
void DObj_FindHandIKBones(const DObj* obj, XAnimHandIKState* state);
void XAnimInfo_GetHandIKWeight(const DObj* obj, const XAnimInfo* info, const XAnimHandIKState* state, float* value,
                               float* weight);
void XAnim_GetHandIKWeight(const XAnimInfo* info, const XAnimHandIKState* state, float* value, float* weight);
void DObj_ApplyHandIK(DObj* obj, const XAnimHandIKState* state, const uint32_t* mask);
void DObj_SolveHandIK(DObj* obj, DObjBoneMatrix* matrices, const XAnimHandIKDef* def, const XAnimHandIKState* state);
void XAnim_SolveElbowBend(const DObj* obj, const XAnimHandIKDef* def, const float* shoulder, const float* elbow,
                          const float* wrist, const float* target, float* bend);
void DObj_RotateBoneSubtree(DObj* obj, DObjBoneMatrix* matrices, uint32_t bone, uint32_t boneCount,
                            const uint32_t* mask, const float* rotation);
void DObj_TranslateBoneSubtree(DObj* obj, DObjBoneMatrix* matrices, uint32_t first, const uint32_t* mask,
                               const float* delta);
void DObj_MarkDescendantBones(const DObj* obj, uint32_t start, uint32_t stop, uint32_t* requested, uint32_t* out);

// The processor's approximate reciprocal square root (about 12 bits).
float Anim_ApproxRsqrt(float x);
// The processor's approximate reciprocal (about 12 bits).
float Anim_ApproxRecip(float x);
// sin(2*pi*x) by the odd polynomial on turns reduced to [-0.25, 0.25].
float Anim_SinTurns(float turns);
