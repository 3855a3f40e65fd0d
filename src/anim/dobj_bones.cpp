// Bone lookup by name over the models of an instance, with the callers' one-byte caches.
#include "anim/dobj.h"
#include "core/strings.h"

namespace {

// First bone of the name in models [first, modelCount) (bases counted from model 0).
bool SearchForward(const DObj* obj, ScrStringId name, int32_t first, uint8_t* out) {
  // Bones of models before first still add to base, because the result is a global index: with
  // models of 40 and 10 bones and first = 1, bone 3 of the second model comes out as 43.
  uint32_t base = 0;
  for (int32_t m = 0; m < obj->modelCount; ++m) {
    const XModel* model = DObj_GetModel(obj, m);
    if (m >= first && XModel_FindBoneIndex(model, name, base, out)) return true;
    base += model->numBones;
  }
  return false;
}

// The cache byte remembers misses as well as hits. BONE_INDEX_NONE fails at once, so a caller must
// reset the byte before the name can be found after a miss.
bool CachedLookup(const DObj* obj, ScrStringId name, int32_t first, uint8_t* cache) {
  if (*cache == BONE_INDEX_NONE) return false;
  if (!obj->models) {
    *cache = BONE_INDEX_NONE;
    return false;
  }
  if (*cache < obj->boneCount) {
    int32_t base;
    const int32_t m = DObj_ModelOfBone(obj, *cache, &base);
    // A cached index is only a hint: the name is compared again, and a match in a model before
    // first does not count.
    if (m >= first && DObj_GetModel(obj, m)->boneNames[*cache - base] == name) return true;
  }
  uint8_t found;
  if (SearchForward(obj, name, first, &found)) {
    *cache = found;
    return true;
  }
  *cache = BONE_INDEX_NONE;
  return false;
}

// Steps by whole models: one qualifies only if its base lies beyond after, so the rest of the
// model that holds after is passed over. With bases 0, 40 and 50, after = 12 starts the search at
// 40 and after = 40 starts it at 50.
uint8_t After(const DObj* obj, const char* modelName, ScrStringId name, uint8_t after) {
  uint32_t base = 0;
  for (int32_t m = 0; m < obj->modelCount; ++m) {
    const XModel* model = DObj_GetModel(obj, m);
    uint8_t found;
    if ((after == BONE_INDEX_UNSET || base > after) && (!modelName || !I_CompareNoCase(model->name, modelName)) &&
        XModel_FindBoneIndex(model, name, base, &found)) {
      return found;
    }
    base += model->numBones;
  }
  return BONE_INDEX_NONE;
}

uint8_t Last(const DObj* obj, const char* modelName, ScrStringId name) {
  for (int32_t m = obj->modelCount - 1; m >= 0; --m) {
    const XModel* model = DObj_GetModel(obj, m);
    uint8_t found;
    if ((!modelName || !I_CompareNoCase(model->name, modelName)) &&
        XModel_FindBoneIndex(model, name, static_cast<uint32_t>(DObj_GetModelBoneBase(obj, m)), &found)) {
      return found;
    }
  }
  return BONE_INDEX_NONE;
}

}  // namespace

bool DObj_FindBoneByName(const DObj* obj, ScrStringId name, uint8_t* cache) { return CachedLookup(obj, name, 0, cache); }

bool DObj_FindBoneFromModel(const DObj* obj, ScrStringId name, int32_t firstModel, uint8_t* cache) {
  return CachedLookup(obj, name, firstModel, cache);
}

uint8_t DObj_FindBoneAfter(const DObj* obj, ScrStringId name, uint8_t after) { return After(obj, nullptr, name, after); }

uint8_t DObj_FindBoneAfterInModel(const DObj* obj, const char* modelName, ScrStringId name, uint8_t after) {
  return After(obj, modelName, name, after);
}

uint8_t DObj_FindBoneLast(const DObj* obj, ScrStringId name) { return Last(obj, nullptr, name); }

uint8_t DObj_FindBoneLastInModel(const DObj* obj, const char* modelName, ScrStringId name) {
  return Last(obj, modelName, name);
}

// Unlike the cached lookups, this does not reuse a bone already in the byte: the given model is
// searched again on each call unless the byte says BONE_INDEX_NONE.
bool DObj_FindBoneForTag(const DObj* obj, ScrStringId name, int32_t model, uint8_t* bone) {
  if (*bone == BONE_INDEX_NONE) return false;
  if (name != 0 && obj->models && model >= 0 && model < obj->modelCount &&
      XModel_FindBoneIndex(DObj_GetModel(obj, model), name, static_cast<uint32_t>(DObj_GetModelBoneBase(obj, model)),
                           bone)) {
    return true;
  }
  *bone = BONE_INDEX_NONE;
  return false;
}

bool DObj_FindNextDescendantBone(const DObj* obj, uint8_t bone, uint8_t* cursor) {
  int32_t base;
  const int32_t m = DObj_ModelOfBone(obj, bone, &base);
  if (m >= 0 && XModel_FindNextDescendant(DObj_GetModel(obj, m), bone - base, static_cast<uint32_t>(base), cursor)) {
    return true;
  }
  *cursor = BONE_INDEX_NONE;
  return false;
}

const char* DObj_GetModelParentBoneName(const DObj* obj, int32_t model) {
  if (!obj->models) return nullptr;
  // The parent byte is a global bone index, so the model that holds it must be found before the
  // name can be read: 45 with bases 0 and 40 is bone 5 of the second model.
  const uint8_t p = DObj_GetModelParentBone(obj, model);
  if (p == BONE_INDEX_NONE) return nullptr;
  int32_t base;
  const int32_t holder = DObj_ModelOfBone(obj, p, &base);
  if (holder < 0) return nullptr;
  return ScrStr_ToText(DObj_GetModel(obj, holder)->boneNames[p - base]);
}
