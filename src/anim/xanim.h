#pragma once
// Anim sets (compiled anim trees), anim trees and the pool of playing anim infos.
#include <cstddef>
#include <cstdint>

#include "database/assets/models.h"
#include "script/scr_string.h"

struct DObj;
struct MemFile;

constexpr uint16_t XANIM_NODE_LOOPSYNC = 0x1;
constexpr uint16_t XANIM_NODE_NONLOOPSYNC = 0x2;
constexpr uint16_t XANIM_NODE_SYNC_ROOT = 0x4;
constexpr uint16_t XANIM_NODE_COMPLETE = 0x8;
constexpr uint16_t XANIM_NODE_ADDITIVE = 0x10;

struct XAnimNodeParts {
  uint16_t flags;
  uint16_t firstChild;
};

// A primitive's animation, or a node's flags and first child.
union XAnimEntryParts {
  XAnim* animation;
  XAnimNodeParts node;
};

struct XAnimSetEntry {
  uint16_t childCount;  // 0 for a primitive
  uint16_t parent;
  XAnimEntryParts parts;
};
static_assert(sizeof(XAnimSetEntry) == 16, "anim set entry");

struct XAnimSet {
  int32_t count;
  XAnimSetEntry entries[1];  // count entries; entry 0 is the root node
};
constexpr size_t XAnimSet_Size(int32_t count) {
  return offsetof(XAnimSet, entries) + sizeof(XAnimSetEntry) * static_cast<size_t>(count);
}

struct XAnimTree {
  XAnimSet* anims;
  uint16_t rootInfo;
};

using XAnimAllocFn = void* (*)(int32_t size);
using XAnimFreeFn = void (*)(void* block, int32_t size);

struct XAnimState {
  float time;
  float oldTime;
  int16_t cycleCount;
  int16_t oldCycleCount;
  float goalTime;
  float goalWeight;
  float weight;
  float rate;
  uint8_t instantWeightChange;
  uint8_t reserved[3];
};
static_assert(sizeof(XAnimState) == 32, "anim state");

struct XAnimInfo {
  uint16_t notifyChild;
  int16_t nextNote;
  ScrStringId notifyName;
  uint16_t noteCallbackKind;
  uint16_t prev;
  uint16_t next;
  uint16_t firstChild;
  uint16_t parent;
  uint16_t animIndex;
  ScrStringId boneMap;  // non-zero marks a primitive
  XAnimEntryParts animation;
  XAnimState state;
};

constexpr int32_t XANIM_INFO_COUNT = 4096;
// Bone map record: 32-byte mask, count, count DObj bone indices (253 for none).
constexpr uint8_t XANIM_BONE_MISSING = 253;
inline uint32_t XAnimBoneMap_Length(uint8_t count) { return 33u + count; }

// Working table of a DObj's bone names (first bone of a name wins).
struct XAnimBoneNameHash {
  struct Slot {
    ScrStringId name;
    uint16_t bone;
  };
  Slot slots[256];
};

// ---- Sets ----
XAnimSet* XAnim_CreateAnimSet(const char* name, int32_t count, XAnimAllocFn alloc);
void XAnim_SetPrimitive(XAnimSet* set, int32_t index, const char* animName);
void XAnim_SetBlendNode(XAnimSet* set, int32_t index, const char* nodeName, int32_t firstChild, int32_t childCount,
                        uint16_t flags);
void XAnim_ValidateSyncFlags(XAnimSet* set, int32_t index, const char* treeName);

// ---- Trees ----
XAnimTree* XAnim_CreateSingleAnimTree(const char* animName);
XAnimTree* XAnim_CreateDoubleAnimTree(const char* first, const char* second);
XAnimTree* XAnimTree_Create(XAnimSet* set, XAnimAllocFn alloc);
void XAnimTree_FreeSingle(XAnimTree* tree);
void XAnimTree_FreeDouble(XAnimTree* tree);
void XAnimTree_Free(XAnimTree* tree, XAnimFreeFn free);
void XAnimTree_Clear(XAnimTree* tree);
void DObj_ClearAnimTree(DObj* obj);

void* Com_GetFirstPointer(const void* record);
bool XAnim_IsPrimitive(const XAnimSet* set, int32_t index);
int32_t XAnim_GetChildCount(const XAnimSet* set, int32_t index);
int32_t XAnim_GetChildAnimIndex(const XAnimSet* set, int32_t index, int32_t child);
const char* XAnim_GetName(const XAnimSet* set, int32_t index);
const char* XAnim_GetPrimitiveName(const XAnimSet* set, int32_t index);
bool XAnim_IsLooped(const XAnimSet* set, int32_t index);
float XAnim_GetLengthSeconds(const XAnimSet* set, int32_t index);
int32_t XAnim_GetLengthMsec(const XAnimSet* set, int32_t index);
bool XAnimTree_IsDouble(const XAnimTree* tree);
const char* XAnimTree_GetFirstAnimName(const XAnimTree* tree);
const char* XAnimTree_GetSecondAnimName(const XAnimTree* tree);

// ---- Anim info pool ----
void XAnimInfo_InitPool();
void XAnimInfo_ReleaseEndName();
ScrStringId XAnimInfo_GetEndName();
XAnimInfo* XAnimInfo_Get(uint32_t index);
uint16_t XAnimInfo_Alloc(XAnimTree* tree, ScrStringId boneMap, uint16_t animIndex, uint16_t parent,
                         bool appendAfterEqual);
void XAnimInfo_Free(XAnimTree* tree, uint16_t index);
uint16_t XAnimInfo_Find(const XAnimTree* tree, uint16_t animIndex, uint16_t start);
// A cleared state: no weight, time or goal, no notify.
void XAnimInfo_ClearState(XAnimInfo* info);
uint16_t XAnimInfo_GetOrCreateNode(DObj* obj, uint16_t animIndex);
uint16_t XAnimInfo_CreateForAnim(DObj* obj, uint16_t animIndex, bool appendAfterEqual);
XAnimInfo* XAnimInfo_CreateForAnimRecord(DObj* obj, uint16_t animIndex, bool appendAfterEqual);
void XAnim_BuildBoneNameHash(const DObj* obj, XAnimBoneNameHash* hash);
ScrStringId XAnim_BuildBoneMap(const XAnim* anim, const XAnimBoneNameHash* hash);
void XAnimTree_BindToDObj(DObj* obj, uint16_t info);
void XAnimTree_CopyInfosTo(const XAnimTree* from, XAnimTree* to);
// Pool records in use (for checks of leaks).
int32_t XAnimInfo_CountInUse();

float XAnimTree_GetAnimTime(const XAnimTree* tree, uint16_t animIndex);
float XAnimTree_GetAnimWeight(const XAnimTree* tree, uint16_t animIndex);
float XAnimTree_GetAnimRate(const XAnimTree* tree, uint16_t animIndex);
void XAnimTree_SetAnimRate(XAnimTree* tree, uint16_t animIndex, float rate);
void XAnimTree_SetAnimTime(XAnimTree* tree, uint16_t animIndex, float time);
void XAnimTree_SetChildrenTime(XAnimTree* tree, uint16_t animIndex, float time);

void DObj_SaveAnimTreeInfos(const DObj* obj, MemFile* file);
void DObj_LoadAnimTreeInfos(DObj* obj, MemFile* file);
// Reads past a saved tree's infos without applying them (a model built again without a tree).
void DObj_SkipAnimTreeInfos(MemFile* file);
void DObj_SaveSingleAnimTreeName(const DObj* obj, MemFile* file);
void DObj_LoadSingleAnimTree(DObj* obj, MemFile* file);
