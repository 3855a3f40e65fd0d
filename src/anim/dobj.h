#pragma once
// Animated model instances: the pool of 2,048, the handle tables, creation from a model
// list, bone layout with duplicate bones, the save and rebuild around asset changes, accessors.
#include <atomic>
#include <cstdint>

#include "anim/bone_mask.h"
#include "anim/xanim.h"
#include "anim/xmodel.h"

struct DObjModelEntry {
  XModel* model;
  ScrStringId parentBoneName;  // bone of an earlier model this one hangs from; 0 for none
  uint8_t flag;                // non-zero: no part in hit-box traces
};

struct DObj {
  XAnimTree* tree;
  ScrStringId duplicateInfo;
  uint16_t entityNumberPlusOne;
  // 16 bits so that more than 111 duplicate bones do not wrap (33 + 2 per duplicate).
  uint16_t duplicateInfoLength;
  uint8_t modelCount;
  uint8_t boneCount;
  uint32_t modelFlags;
  std::atomic<uint32_t> skeletonLock;
  uint32_t setBones[8];
  uint32_t rootFrameBones[8];
  uint32_t calculatedBones[8];
  int32_t frameStamp;
  DObjBoneMatrix* boneMatrices;
  float radius;
  uint32_t hiddenParts[8];
  uint8_t* models;  // modelCount model pointers, then modelCount parent-bone bytes
};

// Companion record per pool slot: a saved copy of the skeleton state for drawing code.
struct DObjSkeletonCache {
  uint32_t setBones[8];
  uint32_t rootFrameBones[8];
  uint32_t calculatedBones[8];
  int32_t frameStamp;
  DObjBoneMatrix* boneMatrices;
  uint8_t boneCount;
};

constexpr int32_t DOBJ_POOL_SIZE = 2048;
constexpr int32_t DOBJ_MAX_MODELS = 32;
constexpr int32_t DOBJ_CLIENT_ENTITY_SLOTS = 2050;
constexpr uint32_t DOBJ_DUPLICATE_INFO_EMPTY_LENGTH = 33;

void DObj_CreateEmptyDuplicateInfo();
void DObj_ReleaseEmptyDuplicateInfo();
ScrStringId DObj_GetEmptyDuplicateInfo();
void DObj_ResetAll();
int32_t DObj_AllocSlot();
DObj* DObj_CreateForEntity(const DObjModelEntry* models, uint16_t count, XAnimTree* tree, int32_t entityNumber);
DObj* DObj_CreateForClientEntity(const DObjModelEntry* models, uint16_t count, XAnimTree* tree, int32_t slot);
DObj* DObj_GetForEntityNum(int32_t entityNumber);
// The game entity record's instance: its number is its place in the game's entity array.
struct gentity;
DObj* DObj_GetForEntity(const gentity* ent);
DObj* DObj_GetForClientEntity(int32_t slot);
void DObj_FreeForEntityNum(int32_t entityNumber);
void DObj_FreeForClientEntity(int32_t slot);
void DObj_Init(const DObjModelEntry* models, uint16_t count, XAnimTree* tree, DObj* obj, uint16_t entityNumberPlusOne);
void DObj_LayoutBones(DObj* obj, const DObjModelEntry* models, uint16_t count, uint8_t* parentModels);
void DObj_Free(DObj* obj);
DObjSkeletonCache* DObj_GetCompanion(const DObj* obj);
void DObj_SaveAll();
void DObj_RebuildAll();
void DObj_SaveModelList(DObj* obj);
void DObj_RebuildFromModelList(DObj* obj);
int32_t DObj_FreeCount();
XAnimTree* XAnimTree_CreateScriptOwned(XAnimSet* set);
void XAnimTree_FreeScriptOwned(XAnimTree* tree);

inline XModel* DObj_GetModel(const DObj* obj, int32_t i) { return reinterpret_cast<XModel* const*>(obj->models)[i]; }
inline uint8_t DObj_GetModelParentBone(const DObj* obj, int32_t i) {
  return obj->models[sizeof(XModel*) * obj->modelCount + i];
}
int32_t DObj_GetModelCount(const DObj* obj);
uint8_t Com_GetByteAt16(const void* record);  // the byte at offset 16 of a record
uint8_t DObj_GetBoneCount(const DObj* obj);
float DObj_GetRadius(const DObj* obj);
void DObj_GetRadiusBounds(const DObj* obj, Bounds* out);
XModel* DObj_GetRootModel(const DObj* obj);
const char* DObj_GetRootModelName(const DObj* obj);
void DObj_GetRootModelBounds(const DObj* obj, Bounds* out);
PhysPreset* DObj_GetRootModelPhysicsPreset(const DObj* obj);
int32_t DObj_GetRootBoneCount(const DObj* obj);
int32_t DObj_GetModelBoneBase(const DObj* obj, int32_t model);
uint32_t DObj_GetContents(const DObj* obj);
bool DObj_HasContents(const DObj* obj, uint32_t mask);
void DObj_GetHiddenParts(const DObj* obj, uint32_t* out);
void DObj_SetHiddenParts(DObj* obj, const uint32_t* parts);
void DObj_SetAnimTree(DObj* obj, XAnimTree* tree);
// The model that holds a global bone, and its base.
int32_t DObj_ModelOfBone(const DObj* obj, int32_t bone, int32_t* base);
// The duplicate-bone record (mask, then pairs of bone + 1, source + 1, then 0).
const uint8_t* DObj_GetDuplicateInfo(const DObj* obj);

// Bone mask of the chosen levels of detail (one signed level per model) and their surface total.
int32_t DObj_GetLodBoneMask(const DObj* obj, uint32_t* mask, const int8_t* levels);
int32_t DObj_GetLodAndCollisionBoneMask(const DObj* obj, uint32_t* mask, const int8_t* levels);

// ---- Bone lookup by name ----
bool DObj_FindBoneByName(const DObj* obj, ScrStringId name, uint8_t* cache);
bool DObj_FindBoneFromModel(const DObj* obj, ScrStringId name, int32_t firstModel, uint8_t* cache);
uint8_t DObj_FindBoneAfter(const DObj* obj, ScrStringId name, uint8_t after);
uint8_t DObj_FindBoneAfterInModel(const DObj* obj, const char* modelName, ScrStringId name, uint8_t after);
uint8_t DObj_FindBoneLast(const DObj* obj, ScrStringId name);
uint8_t DObj_FindBoneLastInModel(const DObj* obj, const char* modelName, ScrStringId name);
bool DObj_FindNextDescendantBone(const DObj* obj, uint8_t bone, uint8_t* cursor);
// The bone of a name in one model of the instance: the byte starts as BONE_INDEX_UNSET and is
// left at the bone, or at BONE_INDEX_NONE when that model lacks it.
bool DObj_FindBoneForTag(const DObj* obj, ScrStringId name, int32_t model, uint8_t* bone);
const char* DObj_GetModelParentBoneName(const DObj* obj, int32_t model);
