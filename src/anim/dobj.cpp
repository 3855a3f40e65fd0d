// The pool of animated model instances, its handle tables, creation from a model list with the
// bone layout and duplicate bones, and the save and rebuild around changes of loaded zones.
#include "anim/dobj.h"

#include <cstring>

#include "anim/anim_records.h"
#include "anim/dobj_asset_change.h"
#include "anim/skeleton.h"
#include "core/error.h"
#include "core/print.h"
#include "core/threads.h"

namespace {

// What a live instance keeps across a zone change: its models by pointer, attach bones by name.
struct DObjSavedModelList {
  // One name per model, 0 where the model hangs on no bone. A name is looked up again on rebuild,
  // so it stays right even if bone numbers shift.
  ScrStringId parentBoneNames[DOBJ_MAX_MODELS];
  // The instance's own model block, handed over on save. The saved record owns it until
  // DObj_RebuildFromModelList frees it.
  uint8_t* oldModels;
  uint32_t skeletonLock;
  uint32_t modelFlags;
  uint16_t modelCount;
  uint16_t entityNumberPlusOne;
  XAnimTree* tree;
  uint32_t hiddenParts[8];
};

struct DObjHandleTables {
  // Slot 0 is never given out, so a handle of 0 can mean "no instance". The companions, saved
  // lists and inUse flags share the pool's slot numbers.
  DObj pool[DOBJ_POOL_SIZE];
  DObjSkeletonCache companions[DOBJ_POOL_SIZE];
  DObjSavedModelList saved[DOBJ_POOL_SIZE];
  uint8_t inUse[DOBJ_POOL_SIZE];
  // Indexed by entity number, not by slot; the value is the slot.
  uint16_t entityHandles[DOBJ_POOL_SIZE];
  uint16_t clientEntityHandles[DOBJ_CLIENT_ENTITY_SLOTS];
  int32_t freeCount;
  int32_t lastAllocated;
};

DObjHandleTables s_dobj;
ScrStringId s_emptyDuplicateInfo;

// One block holds count model pointers followed by count parent bone bytes; with 8-byte pointers,
// three models take 27 bytes. Allocation and release must use the same count.
size_t ModelBlockSize(int32_t count) { return static_cast<size_t>(count) * (sizeof(XModel*) + 1); }

// Returns -1 for an instance that lives outside the pool. Such an instance has no companion, and
// save and rebuild pass over it.
int32_t SlotOf(const DObj* obj) {
  if (obj < s_dobj.pool || obj >= s_dobj.pool + DOBJ_POOL_SIZE) return -1;
  return static_cast<int32_t>(obj - s_dobj.pool);
}

void ClearCompanion(const DObj* obj) {
  if (DObjSkeletonCache* c = DObj_GetCompanion(obj)) std::memset(c, 0, sizeof *c);
}

void ReleaseDuplicateInfo(DObj* obj) {
  // Instances share the empty record without taking a reference of their own. Releasing it here
  // would use up the one reference DObj_CreateEmptyDuplicateInfo took.
  if (obj->duplicateInfo && obj->duplicateInfo != s_emptyDuplicateInfo) {
    Anim_ReleaseRecord(obj->duplicateInfo, obj->duplicateInfoLength);
  }
  obj->duplicateInfo = 0;
  obj->duplicateInfoLength = 0;
}

void FreeSlot(int32_t slot) {
  // The slot is marked free before its contents are released, so both must happen under the lock.
  // DObj_AllocSlot takes the same lock and can't hand the slot out in between.
  Sys_EnterCritSect(CRITSECT_DOBJ_SLOTS);
  ++s_dobj.freeCount;
  s_dobj.inUse[slot] = 0;
  DObj_Free(&s_dobj.pool[slot]);
  Sys_LeaveCritSect(CRITSECT_DOBJ_SLOTS);
}

}  // namespace

// Has to run before instances are created: DObj_LayoutBones gives this id to every instance
// without duplicate bones.
void DObj_CreateEmptyDuplicateInfo() {
  const uint8_t empty[DOBJ_DUPLICATE_INFO_EMPTY_LENGTH] = {};
  s_emptyDuplicateInfo = Anim_InternRecord(empty, sizeof empty);
}

void DObj_ReleaseEmptyDuplicateInfo() {
  if (s_emptyDuplicateInfo) Anim_ReleaseRecord(s_emptyDuplicateInfo, DOBJ_DUPLICATE_INFO_EMPTY_LENGTH);
  s_emptyDuplicateInfo = 0;
}

ScrStringId DObj_GetEmptyDuplicateInfo() { return s_emptyDuplicateInfo; }

void DObj_ResetAll() {
  std::memset(s_dobj.inUse, 0, sizeof s_dobj.inUse);
  std::memset(s_dobj.entityHandles, 0, sizeof s_dobj.entityHandles);
  std::memset(s_dobj.clientEntityHandles, 0, sizeof s_dobj.clientEntityHandles);
  // One less than the pool size because slot 0 is reserved. With lastAllocated at 1 the first
  // search begins at slot 2, and slot 1 comes up only after wrapping round.
  s_dobj.freeCount = DOBJ_POOL_SIZE - 1;
  s_dobj.lastAllocated = 1;
}

int32_t DObj_FreeCount() { return s_dobj.freeCount; }

// Searches onwards from the last slot given out and then wraps: after slot 5 it tries 6 to the
// end, then 1 to 5. A slot just freed is therefore usually reused late. Returns 0 when all are
// taken.
int32_t DObj_AllocSlot() {
  Sys_EnterCritSect(CRITSECT_DOBJ_SLOTS);
  int32_t found = 0;
  for (int32_t i = s_dobj.lastAllocated + 1; i < DOBJ_POOL_SIZE && !found; ++i) {
    if (!s_dobj.inUse[i]) found = i;
  }
  for (int32_t i = 1; i <= s_dobj.lastAllocated && !found; ++i) {
    if (!s_dobj.inUse[i]) found = i;
  }
  if (found) {
    s_dobj.inUse[found] = 1;
    --s_dobj.freeCount;
    s_dobj.lastAllocated = found;
  }
  Sys_LeaveCritSect(CRITSECT_DOBJ_SLOTS);
  return found;
}

DObj* DObj_CreateForEntity(const DObjModelEntry* models, uint16_t count, XAnimTree* tree, int32_t entityNumber) {
  const int32_t slot = DObj_AllocSlot();
  s_dobj.entityHandles[entityNumber] = static_cast<uint16_t>(slot);
  DObj* obj = &s_dobj.pool[slot];
  DObj_Init(models, count, tree, obj, static_cast<uint16_t>(entityNumber + 1));
  // The count reaches 0 when the last usable slot is taken, so the error is raised for that
  // instance and not for the first one that finds no slot.
  if (s_dobj.freeCount == 0) Sys_Error("No free DObjs (%d exhausted).\n", DOBJ_POOL_SIZE);
  // Entity instances hold a skeleton lock from creation; client entity instances are created
  // without one.
  DObj_LockSkeleton(obj);
  return obj;
}

DObj* DObj_CreateForClientEntity(const DObjModelEntry* models, uint16_t count, XAnimTree* tree, int32_t slotIndex) {
  const int32_t slot = DObj_AllocSlot();
  s_dobj.clientEntityHandles[slotIndex] = static_cast<uint16_t>(slot);
  DObj* obj = &s_dobj.pool[slot];
  // 0 marks an instance without an entity number, which is why entity 0 is stored as 1.
  DObj_Init(models, count, tree, obj, 0);
  if (s_dobj.freeCount == 0) Sys_Error("No free DObjs (%d exhausted).\n", DOBJ_POOL_SIZE);
  return obj;
}

DObj* DObj_GetForEntityNum(int32_t entityNumber) {
  const uint16_t h = s_dobj.entityHandles[entityNumber];
  return h ? &s_dobj.pool[h] : nullptr;
}

DObj* DObj_GetForClientEntity(int32_t slot) {
  const uint16_t h = s_dobj.clientEntityHandles[slot];
  return h ? &s_dobj.pool[h] : nullptr;
}

void DObj_FreeForEntityNum(int32_t entityNumber) {
  const uint16_t h = s_dobj.entityHandles[entityNumber];
  if (!h) return;
  // The handle is cleared before the slot is freed, so lookups stop finding the instance first.
  // Freeing an entity without an instance does nothing.
  s_dobj.entityHandles[entityNumber] = 0;
  FreeSlot(h);
}

void DObj_FreeForClientEntity(int32_t slot) {
  const uint16_t h = s_dobj.clientEntityHandles[slot];
  if (!h) return;
  s_dobj.clientEntityHandles[slot] = 0;
  FreeSlot(h);
}

// Numbers the bones of all models in one run, model after model. A model either hangs on a named
// bone of an earlier model or, if it names none, shares the bones whose names it has in common
// with earlier models. parentModels receives the earlier model each one depends on, or 255.
void DObj_LayoutBones(DObj* obj, const DObjModelEntry* models, uint16_t count, uint8_t* parentModels) {
  uint32_t base[DOBJ_MAX_MODELS];
  uint8_t parentBone[DOBJ_MAX_MODELS];
  // Mask, pairs of bytes (at most one per bone) and the closing zero.
  uint8_t info[32 + 2 * 256 + 1] = {};
  // The first 32 bytes of the record are the bone mask, and the pairs follow directly after it.
  auto* mask = reinterpret_cast<uint32_t*>(info);
  uint32_t pairBytes = 0;
  uint32_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const XModel* model = models[i].model;
    // Every calculation walks parents downwards: a parent must come before its bone.
    for (int32_t k = model->numRootBones; k < model->numBones; ++k) {
      // Parents are stored as a distance back, and root bones have no entry: bone 3 with distance
      // 2 has parent 1. A distance of 0 would name the bone itself, and one above k would point
      // before the model's first bone.
      const int32_t offset = model->parentList[k - model->numRootBones];
      if (offset < 1 || offset > k) {
        Com_RaiseError(ERR_DROP, ERR_LITERAL "xmodel '%s' has a bone whose parent does not come before it",
                       model->name);
      }
    }
    base[i] = total;
    total += model->numBones;
    // Bone numbers are kept in bytes, where 254 and 255 serve as markers, so 254 bones numbered 0
    // to 253 are the most an instance can have.
    if (total > DOBJ_MAX_BONES) {
      Com_PrintToConsole(CON_CHANNEL_ANIM, "dobj model %u '%s' brings the bone count to %u\n", i, model->name, total);
      Sys_Error("dobj for xmodel '%s' has more than %d bones (%d, %d, %d) (see console for details)",
                models[0].model->name, DOBJ_MAX_BONES, total, i, count);
    }
    parentBone[i] = BONE_INDEX_NONE;
    parentModels[i] = BONE_INDEX_NONE;
    if (models[i].flag) obj->modelFlags |= 1u << (i & 31);
    // The first model has no earlier one to hang on or to share bones with.
    if (i == 0) continue;
    const char* parentName = models[i].parentBoneName ? ScrStr_ToText(models[i].parentBoneName) : nullptr;
    if (parentName && *parentName) {
      // The nearest earlier model is tried first. If none has the bone, the model stays unattached
      // with 255, and no shared bones are looked for either.
      for (int32_t j = static_cast<int32_t>(i) - 1; j >= 0; --j) {
        uint8_t bone;
        if (XModel_FindBoneIndex(models[j].model, models[i].parentBoneName, base[j], &bone)) {
          parentBone[i] = bone;
          parentModels[i] = static_cast<uint8_t>(j);
          break;
        }
      }
      continue;
    }
    for (int32_t k = 0; k < model->numBones; ++k) {
      for (int32_t j = static_cast<int32_t>(i) - 1; j >= 0; --j) {
        uint8_t source;
        if (XModel_FindBoneIndex(models[j].model, model->boneNames[k], base[j], &source)) {
          const uint32_t dup = base[i] + static_cast<uint32_t>(k);
          BoneMask_Set(mask, dup);
          // Both numbers are stored plus one, so a 0 byte can end the list. Bone 3 of a model
          // based at 20 that matches bone 5 is written as 24, 6, while the mask gets bit 23.
          info[32 + pairBytes++] = static_cast<uint8_t>(dup + 1);
          info[32 + pairBytes++] = static_cast<uint8_t>(source + 1);
          // Each match overwrites the last, so the model of the last shared bone is the one used
          // for the radius.
          parentModels[i] = static_cast<uint8_t>(j);
          break;
        }
      }
    }
  }
  obj->modelCount = static_cast<uint8_t>(count);
  obj->boneCount = static_cast<uint8_t>(total);
  obj->models = static_cast<uint8_t*>(Anim_AllocBlock(ModelBlockSize(count)));
  for (uint32_t i = 0; i < count; ++i) std::memcpy(obj->models + sizeof(XModel*) * i, &models[i].model, sizeof(XModel*));
  std::memcpy(obj->models + sizeof(XModel*) * count, parentBone, count);
  if (pairBytes) {
    info[32 + pairBytes] = 0;
    // The length is kept because Anim_ReleaseRecord ignores a release whose length differs from
    // the record's. Instances with the same layout share one record.
    obj->duplicateInfoLength = static_cast<uint16_t>(DOBJ_DUPLICATE_INFO_EMPTY_LENGTH + pairBytes);
    obj->duplicateInfo = Anim_InternRecord(info, obj->duplicateInfoLength);
  } else {
    obj->duplicateInfoLength = DOBJ_DUPLICATE_INFO_EMPTY_LENGTH;
    obj->duplicateInfo = s_emptyDuplicateInfo;
  }
}

// Overwrites the fields without releasing what they held. An instance that is already set up must
// first go through DObj_Free or DObj_SaveModelList.
void DObj_Init(const DObjModelEntry* models, uint16_t count, XAnimTree* tree, DObj* obj, uint16_t entityNumberPlusOne) {
  BoneMask_Zero(obj->setBones);
  BoneMask_Zero(obj->rootFrameBones);
  BoneMask_Zero(obj->calculatedBones);
  obj->frameStamp = 0;
  obj->boneMatrices = nullptr;
  ClearCompanion(obj);
  obj->duplicateInfoLength = 0;
  obj->entityNumberPlusOne = entityNumberPlusOne;
  obj->duplicateInfo = 0;
  obj->modelFlags = 0;
  obj->skeletonLock.store(0);
  BoneMask_Zero(obj->hiddenParts);
  uint8_t parentModels[DOBJ_MAX_MODELS];
  DObj_LayoutBones(obj, models, count, parentModels);
  float r[DOBJ_MAX_MODELS];
  float radius = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    r[i] = XModel_GetRadius(models[i].model);
    // A parent model always has a lower number, so its sum is already final. Radii of 40, 10 and 5
    // in a chain give 40, 50 and 55, and the instance gets 55, enough for the models laid end to
    // end.
    if (parentModels[i] != BONE_INDEX_NONE) r[i] += r[parentModels[i]];
    if (r[i] > radius) radius = r[i];
  }
  obj->radius = radius;
  obj->tree = tree;
  if (tree && tree->rootInfo) XAnimTree_BindToDObj(obj, tree->rootInfo);
}

void DObj_Free(DObj* obj) {
  // modelCount must still be the count the block was allocated with, since the size is worked out
  // from it. After a save models is null and nothing is freed here.
  if (obj->models) Anim_FreeBlock(obj->models, ModelBlockSize(obj->modelCount));
  obj->models = nullptr;
  obj->tree = nullptr;
  ReleaseDuplicateInfo(obj);
}

DObjSkeletonCache* DObj_GetCompanion(const DObj* obj) {
  const int32_t slot = SlotOf(obj);
  return slot < 0 ? nullptr : &s_dobj.companions[slot];
}

// base receives the first bone number of the model found. With models of 20 and 10 bones, bone 23
// gives model 1 and base 20. A bone past the end gives -1, with base at the total bone count.
int32_t DObj_ModelOfBone(const DObj* obj, int32_t bone, int32_t* base) {
  int32_t b = 0;
  for (int32_t m = 0; m < obj->modelCount; ++m) {
    const int32_t n = DObj_GetModel(obj, m)->numBones;
    if (bone < b + n) {
      *base = b;
      return m;
    }
    b += n;
  }
  *base = b;
  return -1;
}

const uint8_t* DObj_GetDuplicateInfo(const DObj* obj) { return Anim_RecordBytes(obj->duplicateInfo); }

void DObj_SaveModelList(DObj* obj) {
  const int32_t slot = SlotOf(obj);
  if (slot < 0) return;
  DObjSavedModelList& s = s_dobj.saved[slot];
  std::memset(&s, 0, sizeof s);
  int32_t base[DOBJ_MAX_MODELS];
  int32_t b = 0;
  for (int32_t i = 0; i < obj->modelCount; ++i) {
    base[i] = b;
    b += DObj_GetModel(obj, i)->numBones;
  }
  for (int32_t i = 0; i < obj->modelCount; ++i) {
    const uint8_t p = DObj_GetModelParentBone(obj, i);
    if (p == BONE_INDEX_NONE) continue;
    // Bases rise with the model number, so the first one at or below p, going down, belongs to the
    // bone's model. With bases 0, 20 and 30, parent bone 23 of model 2 is bone 3 of model 1.
    for (int32_t j = i - 1; j >= 0; --j) {
      if (base[j] <= p) {
        s.parentBoneNames[i] = DObj_GetModel(obj, j)->boneNames[p - base[j]];
        break;
      }
    }
  }
  s.oldModels = obj->models;
  s.skeletonLock = obj->skeletonLock.load();
  s.modelFlags = obj->modelFlags;
  s.modelCount = obj->modelCount;
  s.entityNumberPlusOne = obj->entityNumberPlusOne;
  s.tree = obj->tree;
  std::memcpy(s.hiddenParts, obj->hiddenParts, sizeof s.hiddenParts);
  // Cleared because the saved record now owns the block. Until the rebuild the instance has no
  // models, so nothing may read its model list in between.
  obj->models = nullptr;
  obj->tree = nullptr;
  ReleaseDuplicateInfo(obj);
}

void DObj_RebuildFromModelList(DObj* obj) {
  const int32_t slot = SlotOf(obj);
  if (slot < 0) return;
  const DObjSavedModelList& s = s_dobj.saved[slot];
  DObjModelEntry list[DOBJ_MAX_MODELS];
  for (int32_t i = 0; i < s.modelCount; ++i) {
    // The list is copied out of the old block before that is freed, and DObj_Init then allocates a
    // new one. The pointers are copied as bytes, as they were stored.
    std::memcpy(&list[i].model, s.oldModels + sizeof(XModel*) * i, sizeof(XModel*));
    list[i].parentBoneName = s.parentBoneNames[i];
    list[i].flag = (s.modelFlags >> (i & 31)) & 1;
  }
  if (s.oldModels) Anim_FreeBlock(s.oldModels, ModelBlockSize(s.modelCount));
  DObj_Init(list, s.modelCount, s.tree, obj, s.entityNumberPlusOne);
  // Must follow DObj_Init, which clears the hidden parts.
  std::memcpy(obj->hiddenParts, s.hiddenParts, sizeof obj->hiddenParts);
  // Only whether a lock was held is carried over; the lock is taken anew on the fresh instance.
  if (s.skeletonLock) DObj_LockSkeleton(obj);
}

// Visits instances through the two handle tables, so a pool slot that neither table refers to is
// not visited.
template <class Each>
static void ForEachLive(Each each) {
  for (int32_t i = 0; i < DOBJ_CLIENT_ENTITY_SLOTS; ++i) {
    if (s_dobj.clientEntityHandles[i]) each(&s_dobj.pool[s_dobj.clientEntityHandles[i]]);
  }
  for (int32_t i = 0; i < DOBJ_POOL_SIZE; ++i) {
    if (s_dobj.entityHandles[i]) each(&s_dobj.pool[s_dobj.entityHandles[i]]);
  }
}

void DObj_SaveAll() { ForEachLive(DObj_SaveModelList); }
void DObj_RebuildAll() { ForEachLive(DObj_RebuildFromModelList); }
void DObj_PrepareForAssetChange() { DObj_SaveAll(); }
void DObj_RestoreAfterAssetChange() { DObj_RebuildAll(); }

// Script trees come from the counted blocks, so they show up in Anim_LiveBlockCount. A tree made
// by XAnimTree_CreateScriptOwned must go back through XAnimTree_FreeScriptOwned to keep that count
// right.
static void* AllocScriptTree(int32_t size) { return Anim_AllocBlock(static_cast<size_t>(size)); }
static void FreeScriptTree(void* block, int32_t size) { Anim_FreeBlock(block, static_cast<size_t>(size)); }

XAnimTree* XAnimTree_CreateScriptOwned(XAnimSet* set) { return XAnimTree_Create(set, AllocScriptTree); }
void XAnimTree_FreeScriptOwned(XAnimTree* tree) { XAnimTree_Free(tree, FreeScriptTree); }

int32_t DObj_GetModelCount(const DObj* obj) { return obj->modelCount; }
uint8_t Com_GetByteAt16(const void* record) { return static_cast<const uint8_t*>(record)[16]; }
uint8_t DObj_GetBoneCount(const DObj* obj) { return obj->boneCount; }
float DObj_GetRadius(const DObj* obj) { return obj->radius; }

// A cube around the instance's origin with the radius as half its side, whatever the real shape of
// the models.
void DObj_GetRadiusBounds(const DObj* obj, Bounds* out) {
  for (int k = 0; k < 3; ++k) {
    out->midPoint[k] = 0.0f;
    out->halfSize[k] = obj->radius;
  }
}

XModel* DObj_GetRootModel(const DObj* obj) { return DObj_GetModel(obj, 0); }
const char* DObj_GetRootModelName(const DObj* obj) { return DObj_GetModel(obj, 0)->name; }
void DObj_GetRootModelBounds(const DObj* obj, Bounds* out) { XModel_GetBounds(DObj_GetModel(obj, 0), out); }
PhysPreset* DObj_GetRootModelPhysicsPreset(const DObj* obj) { return DObj_GetModel(obj, 0)->physPreset; }
int32_t DObj_GetRootBoneCount(const DObj* obj) { return DObj_GetModel(obj, 0)->numRootBones; }

// Passing the model count itself gives the total number of bones.
int32_t DObj_GetModelBoneBase(const DObj* obj, int32_t model) {
  int32_t base = 0;
  for (int32_t i = 0; i < model; ++i) base += DObj_GetModel(obj, i)->numBones;
  return base;
}

uint32_t DObj_GetContents(const DObj* obj) {
  uint32_t contents = 0;
  for (int32_t i = 0; i < obj->modelCount; ++i) contents |= static_cast<uint32_t>(XModel_GetContents(DObj_GetModel(obj, i)));
  return contents;
}

bool DObj_HasContents(const DObj* obj, uint32_t mask) { return (DObj_GetContents(obj) & mask) != 0; }
void DObj_GetHiddenParts(const DObj* obj, uint32_t* out) { std::memcpy(out, obj->hiddenParts, 32); }
void DObj_SetHiddenParts(DObj* obj, const uint32_t* parts) { std::memcpy(obj->hiddenParts, parts, 32); }

// The previous tree is only replaced, not freed, so it remains with whoever holds it.
void DObj_SetAnimTree(DObj* obj, XAnimTree* tree) {
  obj->tree = tree;
  if (tree && tree->rootInfo) XAnimTree_BindToDObj(obj, tree->rootInfo);
}

// Merges the bones used by each model's chosen detail level into one mask in the instance's
// numbering, and returns the surface count of those levels. A negative level leaves a model out,
// and if that is the first model the result is 0 with an empty mask.
int32_t DObj_GetLodBoneMask(const DObj* obj, uint32_t* mask, const int8_t* levels) {
  BoneMask_Zero(mask);
  int32_t surfaces = 0;
  uint32_t base = 0;
  for (int32_t i = 0; i < obj->modelCount; ++i) {
    const XModel* model = DObj_GetModel(obj, i);
    const int32_t lod = levels[i];
    if (lod >= 0) {
      const uint32_t* bits = model->lodInfo[lod].partBits;
      for (uint32_t k = 0; k < model->numBones && base + k < 256; ++k) {
        if (BoneMask_Test(bits, k)) BoneMask_Set(mask, base + k);
      }
      surfaces += model->lodInfo[lod].numsurfs;
    } else if (i == 0) {
      return 0;
    }
    // A model that is left out still takes up its bone numbers, so the base moves on regardless.
    base += model->numBones;
  }
  return surfaces;
}

int32_t DObj_GetLodAndCollisionBoneMask(const DObj* obj, uint32_t* mask, const int8_t* levels) {
  const int32_t surfaces = DObj_GetLodBoneMask(obj, mask, levels);
  int8_t collision[DOBJ_MAX_MODELS];
  for (int32_t i = 0; i < obj->modelCount; ++i) collision[i] = DObj_GetModel(obj, i)->collLod;
  // A second mask is needed because DObj_GetLodBoneMask clears the one it is given. The collision
  // levels add bones only; the returned surface count is that of the requested levels.
  uint32_t extra[8];
  DObj_GetLodBoneMask(obj, extra, collision);
  for (int w = 0; w < 8; ++w) mask[w] |= extra[w];
  return surfaces;
}
