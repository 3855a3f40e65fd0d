// Entity models: instances built from the main model and the attachments, the hidden-part
// mask kept across rebuilds, and bones and tags in world space.
#include "game/world/g_entity_models.h"

#include <cstring>

#include "anim/dobj.h"
#include "anim/xmodel.h"
#include "anim/skeleton.h"
#include "anim/xanim_play.h"
#include "core/error.h"
#include "core/math.h"
#include "database/asset_link.h"
#include "database/asset_models.h"
#include "database/assets/models.h"
#include "game/builtins/gscr_mover.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_events.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_phys_hooks.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"
#include "vehicles/veh_instance.h"

namespace {

// Eight 32-bit words give a hidden-part mask 256 bits, one per bone. G_SetEntityPartMask copies
// the full size of the state's partMask from its argument, so a caller's array must be at least
// that long.
constexpr int32_t kPartWords = 8;

DObj* ObjOf(const gentity* ent) { return DObj_GetForEntity(ent); }

// Stops at the first zero model index, so attachments must stay packed from slot 0 with no gaps.
// G_EntityDetachModel shifts the later slots down to keep this true; the count is also the first
// free slot.
int32_t AttachmentCount(const gentity* ent) {
  int32_t n = 0;
  while (n < ENTITY_ATTACH_COUNT && ent->attachModels[n]) ++n;
  return n;
}

// Clears the mask in the entity state only; the hidden parts held by the instance are not touched.
void ClearStatePartMask(gentity* ent) {
  static const uint32_t kNone[kPartWords] = {};
  G_SetEntityPartMask(ent, kNone);
}

// Relinks an entity that was linked, players excepted (their think links them).
void RelinkIfLinked(gentity* ent, bool wasLinked) {
  if (wasLinked && !ent->gameClient) SV_LinkWorldEntity(&ent->world);
}

// The attachment whose tag and model name match; the name is an existing script string.
int32_t FindAttachment(const gentity* ent, const char* modelName, ScrStringId tag) {
  if (!modelName || !*modelName) return -1;
  // A lookup only: a name that is not yet a script string cannot belong to an attachment, so zero
  // ends the search.
  const ScrStringId name = ScrStr_FindLowercase(modelName);
  if (!name) return -1;
  for (int32_t i = 0; i < ENTITY_ATTACH_COUNT && ent->attachModels[i]; ++i)
    if (ent->attachTags[i] == tag && G_ModelNameForIndex(ent->attachModels[i]) == name) return i;
  return -1;
}

// The instance and the entity state each hold a copy of the mask, and this writes both. With no
// instance only the state is written.
void SetHiddenAndState(gentity* ent, const uint32_t* parts) {
  if (DObj* obj = ObjOf(ent)) DObj_SetHiddenParts(obj, parts);
  G_SetEntityPartMask(ent, parts);
}

// Bits run from the top of each word down: bone 0 is 0x80000000 of word 0. Bone 35 is in word 35
// >> 5 = 1 at position 35 & 31 = 3, so its bit is 0x10000000.
bool TestBit(const uint32_t* mask, int32_t bit) { return (mask[bit >> 5] & (0x80000000u >> (bit & 31))) != 0; }
void PutBit(uint32_t* mask, int32_t bit, bool on) {
  if (on) mask[bit >> 5] |= 0x80000000u >> (bit & 31);
  else mask[bit >> 5] &= ~(0x80000000u >> (bit & 31));
}

void AxisOf(const gentity* ent, Axis3 axis) { Math_AnglesToAxis(ent->world.angles, axis); }

// Scales each row of axis by one local coordinate and adds the origin. With origin (100, 0, 0) and
// axis[0] = (0, 1, 0), local (10, 0, 0) becomes (100, 10, 0). out must not overlap local, which is
// still read after out[0] is written.
void ToWorld(const Axis3 axis, const float* origin, const float* local, float* out) {
  for (int32_t i = 0; i < 3; ++i) out[i] = origin[i] + local[0] * axis[0][i] + local[1] * axis[1][i] + local[2] * axis[2][i];
}

// Clients draw these kinds from the state's model word. A script model playing an animation
// keeps the word it had.
void StoreModelWord(gentity* ent) {
  int32_t* words = ent->entityState.typeWords;
  switch (ent->entityState.kind) {
    case ET_SCRIPTMOVER:
      if (words[ES_MOVER_ANIM_INDEX_WORD]) return;
      [[fallthrough]];
    case ET_GENERAL:
    case ET_TURRET:
    case ET_PLANE:
    case ET_HELICOPTER:
    case ET_VEHICLE:
      words[ES_MODEL_WORD] = ent->model;
      return;
    default:
      return;
  }
}

}  // namespace

DObj* DObj_GetForEntity(const gentity* ent) { return DObj_GetForEntityNum(G_EntityNumber(ent)); }

void G_LoadLevelModels() {
  // Index 0 means no model, so the table is filled from 1.
  for (int32_t i = 1; i < CS_FAMILY_MODEL_COUNT; ++i) {
    const char* name = ScrStr_ToText(G_ModelNameForIndex(i));
    G_SetModelForIndex(i, name && *name ? XModel_GetByName(name, nullptr, nullptr) : nullptr);
  }
}

bool G_IsModelLoaded(int32_t index) { return G_GetModelForIndex(index) != nullptr; }

namespace {
const char* ModelName(int32_t index) {
  // Index 0, an index out of range and an unnamed index give an empty string rather than null, so
  // callers can test the first character directly.
  const ScrStringId name = index > 0 && index < CS_FAMILY_MODEL_COUNT ? G_ModelNameForIndex(index) : 0;
  return name ? ScrStr_ToText(name) : "";
}
}  // namespace

bool G_IsModelDefault(int32_t index) { return DB_IsAssetMissingOrDefault(ASSET_TYPE_XMODEL, ModelName(index)); }

// When the index has no model, out is left unwritten and the result is false.
bool G_GetModelBounds(int32_t index, Bounds* out) {
  const XModel* model = G_GetModelForIndex(index);
  if (!model) return false;
  XModel_GetBounds(model, out);
  return true;
}

const PhysCollmap* G_ModelPhysCollmap(int32_t index) {
  const XModel* model = G_GetModelForIndex(index);
  return model ? model->physCollmap : nullptr;
}

void G_ReplaceModelAsset(int32_t index, const char* otherName) {
  // The table keeps pointing at the same header, which now holds the other model's contents.
  const char* name = ModelName(index);
  if (!*name || !otherName || !*otherName) return;
  DB_ReplaceModel(name, otherName);
}

// Changes the index only. The instance keeps its old model until G_CreateEntityModel runs.
void G_SetEntityModelName(gentity* ent, const char* name) {
  ent->model = static_cast<uint16_t>(name && *name ? G_ModelIndex(name) : 0);
}

// Builds the instance anew from the entity's current model and attachment fields, so those must be
// up to date before the call. With no main model the entity is left without a generic instance.
void G_CreateEntityModel(gentity* ent) {
  const int32_t n = G_EntityNumber(ent);
  XAnimTree* tree = nullptr;
  if (DObj* old = DObj_GetForEntityNum(n)) {
    // The animation tree is taken from the old instance before that is freed and handed to the new
    // one, so a model change does not start the animations over.
    tree = old->tree;
    DObj_FreeForEntityNum(n);
  }
  // Some kinds build their own instance. When that succeeds, the generic build and the model word
  // below are both skipped.
  if (!G_CreateKindEntityModel(ent) && ent->model) {
    DObjModelEntry models[1 + ENTITY_ATTACH_COUNT];
    uint16_t count = 0;
    if (XModel* main = G_GetModelForIndex(ent->model)) models[count++] = {main, 0, 0};
    // The test on count keeps attachments out when the main model is not loaded: an instance must
    // begin with the main model, which other code relies on when it looks for attachments from
    // model 1 on.
    for (int32_t i = 0; count && i < ENTITY_ATTACH_COUNT && ent->attachModels[i]; ++i) {
      XModel* m = G_GetModelForIndex(ent->attachModels[i]);
      if (!m) continue;
      // Bit i of the collision mask belongs to slot i: a mask of binary 101 makes slots 0 and 2
      // ignore collision and leaves slot 1 solid.
      models[count++] = {m, ent->attachTags[i], static_cast<uint8_t>((ent->attachIgnoreCollision >> i) & 1)};
    }
    if (count) DObj_CreateForEntity(models, count, tree, n);
    StoreModelWord(ent);
  }
  // A vehicle finds its seats, guns and wheels among the new instance's bones.
  if (VehicleInstance* veh = ent->vehicleInstance; veh && veh->entity == ent) VEH_CacheTagIndices(veh);
  G_RefreshLinkedChildrenTags(ent, DObj_GetForEntityNum(n) != nullptr);
}

void G_RebuildEntityModel(gentity* ent) { G_CreateEntityModel(ent); }

// Clears the state's part mask before the build. Unlike RelinkIfLinked, it links even an entity
// that was not linked before, if relink is set.
void G_InitEntityModel(gentity* ent, bool relink) {
  ClearStatePartMask(ent);
  G_CreateEntityModel(ent);
  if (relink && !ent->gameClient) SV_LinkWorldEntity(&ent->world);
}

void G_FreeEntityModel(gentity* ent) { DObj_FreeForEntityNum(G_EntityNumber(ent)); }

bool G_UpdateEntityAnimation(gentity* ent, bool notify) {
  DObj* obj = ObjOf(ent);
  if (!obj) return false;
  // The frame time is in milliseconds and the animation calls take seconds: 50 becomes 0.05.
  const float seconds = static_cast<float>(level.frameTime) * 0.001f;
  DObj_UpdateAnimWeights(obj, seconds);
  return DObj_AdvanceAnimTime(obj, seconds, notify) != 0;
}

// Returns 0 with the entity unchanged when the slots are full or the name gives no index.
// Otherwise the model goes in the first free slot and the instance is rebuilt.
int32_t G_EntityAttachModel(gentity* ent, const char* modelName, ScrStringId tag, bool ignoreCollision) {
  const int32_t slot = AttachmentCount(ent);
  if (slot >= ENTITY_ATTACH_COUNT) return 0;
  const int32_t index = modelName && *modelName ? G_ModelIndex(modelName) : 0;
  if (!index) return 0;
  ent->attachModels[slot] = static_cast<uint16_t>(index);
  ScrStr_SetField(&ent->attachTags[slot], tag);
  // The bit is written both ways, so an earlier value of this slot cannot leak into the new
  // attachment.
  if (ignoreCollision) ent->attachIgnoreCollision |= 1u << slot;
  else ent->attachIgnoreCollision &= ~(1u << slot);
  uint32_t hidden[kPartWords] = {};
  // The hidden parts must be read before the rebuild frees the old instance. The new model comes
  // last, so the bones before it keep their numbers and the old mask still fits.
  if (const DObj* obj = ObjOf(ent)) DObj_GetHiddenParts(obj, hidden);
  const bool linked = ent->world.linked != 0;
  ClearStatePartMask(ent);
  G_CreateEntityModel(ent);
  RelinkIfLinked(ent, linked);
  if (DObj* obj = ObjOf(ent)) DObj_SetHiddenParts(obj, hidden);
  return 1;
}

// Changes the tag of the first attachment that matches both model and old tag, then rebuilds,
// since the tag is part of what the instance is made from. Returns 0 with nothing changed when
// none matches.
int32_t G_EntityRetagModel(gentity* ent, const char* modelName, ScrStringId oldTag, ScrStringId newTag) {
  const int32_t i = FindAttachment(ent, modelName, oldTag);
  if (i < 0) return 0;
  ScrStr_SetField(&ent->attachTags[i], newTag);
  const bool linked = ent->world.linked != 0;
  ClearStatePartMask(ent);
  G_CreateEntityModel(ent);
  RelinkIfLinked(ent, linked);
  return 1;
}

// Removes one attachment, closes the gap in the slots and the collision bits, and closes the same
// gap in the hidden mask so that later models keep their own hidden bones.
int32_t G_EntityDetachModel(gentity* ent, const char* modelName, ScrStringId tag) {
  const int32_t i = FindAttachment(ent, modelName, tag);
  if (i < 0) return 0;
  uint32_t hidden[kPartWords] = {};
  int32_t first = 0, count = 0, total = 0;
  if (const DObj* obj = ObjOf(ent)) {
    DObj_GetHiddenParts(obj, hidden);
    total = DObj_GetBoneCount(obj);
    // The attachment's model follows the main model in the instance.
    const int32_t model = i + 1;
    if (model < DObj_GetModelCount(obj)) {
      first = DObj_GetModelBoneBase(obj, model);
      // The model's bones end where the next model's begin, or at the total for the last one. With
      // bases 0, 40 and 46, removing attachment 0 gives first 40, end 46 and count 6.
      const int32_t end = model + 1 < DObj_GetModelCount(obj) ? DObj_GetModelBoneBase(obj, model + 1) : total;
      count = end - first;
    }
  }
  const int32_t last = AttachmentCount(ent) - 1;
  // Drops the removed tag's string reference before the shift overwrites the field.
  ScrStr_SetField(&ent->attachTags[i], 0);
  for (int32_t k = i; k < last; ++k) {
    ent->attachModels[k] = ent->attachModels[k + 1];
    ent->attachTags[k] = ent->attachTags[k + 1];  // the reference moves with it
  }
  // Bits above the removed one move down by one.
  const uint32_t below = ent->attachIgnoreCollision & ((1u << i) - 1u);
  const uint32_t above = (ent->attachIgnoreCollision >> (i + 1)) << i;
  ent->attachIgnoreCollision = below | above;
  ent->attachModels[last] = 0;
  // A plain store, because the string reference now belongs to the slot below. ScrStr_SetField
  // here would release a string still in use.
  ent->attachTags[last] = 0;

  // Goes upward so that each bit is read before it is overwritten. With first 40, count 6 and
  // total 50, bits 46..49 move to 40..43, and the next loop clears 44..49. Without an instance the
  // counts are zero and neither loop runs.
  for (int32_t b = first + count; b < total; ++b) PutBit(hidden, b - count, TestBit(hidden, b));
  for (int32_t b = total - count; b < total; ++b) PutBit(hidden, b, false);
  const bool linked = ent->world.linked != 0;
  G_CreateEntityModel(ent);
  RelinkIfLinked(ent, linked);
  // Comes after the rebuild, because the mask must go to the new instance, and its numbering
  // matches only the shortened model list.
  SetHiddenAndState(ent, hidden);
  return 1;
}

int32_t G_EntityDetachAll(gentity* ent) {
  uint32_t hidden[kPartWords] = {};
  int32_t mainBones = 0, total = 0;
  if (const DObj* obj = ObjOf(ent)) {
    DObj_GetHiddenParts(obj, hidden);
    total = DObj_GetBoneCount(obj);
    // The main model's bones end where model 1 begins; with no attachment in the instance they are
    // all the bones.
    mainBones = DObj_GetModelCount(obj) > 1 ? DObj_GetModelBoneBase(obj, 1) : total;
  }
  for (int32_t i = 0; i < ENTITY_ATTACH_COUNT; ++i) {
    ent->attachModels[i] = 0;
    ScrStr_SetField(&ent->attachTags[i], 0);
  }
  ent->attachIgnoreCollision = 0;
  // Hidden bits of the main model survive; those of the removed attachments are cleared, so that
  // they cannot hide parts of a model attached later.
  for (int32_t b = mainBones; b < total; ++b) PutBit(hidden, b, false);
  const bool linked = ent->world.linked != 0;
  G_CreateEntityModel(ent);
  RelinkIfLinked(ent, linked);
  SetHiddenAndState(ent, hidden);
  return 1;
}

void G_SetEntityPartMask(gentity* ent, const uint32_t* mask) {
  std::memcpy(ent->entityState.partMask, mask, sizeof(ent->entityState.partMask));
  // A player's entity state is refilled from its player state after every think, and its own
  // client reads the mask there.
  if (PlayerState* ps = G_EntityClientOrAgent(ent)) BG_SetPlayerPartMask(ps, mask);
}

void G_CalcEntityBone(gentity* ent, int32_t bone) {
  DObj* obj = ObjOf(ent);
  // A true result means nothing is left to calculate for this bone, so the control handler and the
  // skeleton step are skipped.
  if (!obj || SV_PrepareBoneMatrices(obj, bone)) return;
  uint32_t mask[kPartWords] = {};
  // A bone's place depends on its parents, so the mask takes in the whole chain up to the root.
  DObj_GetBoneChainMask(obj, static_cast<uint32_t>(bone), mask);
  // The handler must run before DObj_CalcSkeleton, so that the bones it controls are in place for
  // the calculation. The remainder keeps the row inside the table.
  if (auto control = g_entityHandlers[ent->handlerRow % ENT_HANDLER_COUNT].onBoneControl) control(ent, mask);
  DObj_CalcSkeleton(obj, mask);
}

void G_CalcEntityPose(gentity* ent, const uint32_t* requested) {
  DObj* obj = ObjOf(ent);
  if (!obj || SV_PrepareBoneMatricesForMask(obj, requested)) return;
  uint32_t mask[kPartWords];
  // Works on a copy, because the ancestors are added to it and the caller's mask is constant.
  std::memcpy(mask, requested, sizeof(mask));
  DObj_AddAncestorBones(obj, mask);
  if (auto control = g_entityHandlers[ent->handlerRow % ENT_HANDLER_COUNT].onBoneControl) control(ent, mask);
  DObj_CalcSkeleton(obj, mask);
}

// Calculates the bone first, then returns a pointer into the entity's matrix array, not a copy.
// The bone index is not range checked here.
DObjBoneMatrix* G_EntityBoneMatrix(gentity* ent, int32_t bone) {
  G_CalcEntityBone(ent, bone);
  DObjBoneMatrix* matrices = SV_GetEntityBoneMatrices(&ent->world);
  return matrices ? &matrices[bone] : nullptr;
}

DObjBoneMatrix* G_EntityTagMatrix(gentity* ent, ScrStringId tag) {
  const int32_t bone = SV_DObjGetBoneIndex(&ent->world, tag);
  return bone < 0 ? nullptr : G_EntityBoneMatrix(ent, bone);
}

void G_EntityBoneTransform(gentity* ent, int32_t bone, float axis[3][3], float* origin) {
  const DObjBoneMatrix* m = G_EntityBoneMatrix(ent, bone);
  Axis3 entityAxis;
  AxisOf(ent, entityAxis);
  // With no matrices the entity's own axis and origin stand in, so both outputs are filled on
  // every path.
  if (!m) {
    std::memcpy(axis, entityAxis, sizeof(Axis3));
    Math_Vec3Copy(ent->world.origin, origin);
    return;
  }
  for (int32_t a = 0; a < 3; ++a) {
    float local[3];
    DObjBoneMatrix_Axis(*m, a, local);
    // Axis rows are directions: they are turned by the entity's axis but not moved by its origin.
    const float zero[3] = {0, 0, 0};
    ToWorld(entityAxis, zero, local, axis[a]);
  }
  ToWorld(entityAxis, ent->world.origin, m->trans, origin);
}

void G_EntityBoneOrigin(gentity* ent, int32_t bone, float* origin) {
  float axis[3][3];
  G_EntityBoneTransform(ent, bone, axis, origin);
}

// Returns 0 for a missing tag and leaves axis and origin unwritten.
int32_t G_EntityTagTransform(gentity* ent, ScrStringId tag, float axis[3][3], float* origin) {
  const int32_t bone = SV_DObjGetBoneIndex(&ent->world, tag);
  if (bone < 0) return 0;
  G_EntityBoneTransform(ent, bone, axis, origin);
  return 1;
}

bool G_EntityTagOrigin(gentity* ent, ScrStringId tag, float* out) {
  float axis[3][3];
  return G_EntityTagTransform(ent, tag, axis, out) != 0;
}

// Callers try the entity's eye and aim tags and the sentient's eye first; what is left has no
// eye of its own, so its origin stands for it.
void G_EntityEyePosition(const gentity* ent, float* out) { Math_Vec3Copy(ent->world.origin, out); }

void G_EntityTagOriginOrError(gentity* ent, ScrStringId tag, float* origin) {
  if (G_EntityTagOrigin(ent, tag, origin)) return;
  // The instance is looked up only to name its model in the message; an entity without one gets
  // the shorter text.
  const DObj* obj = ObjOf(ent);
  const char* model = obj ? DObj_GetRootModelName(obj) : nullptr;
  if (model && *model)
    Com_RaiseError(ERR_DROP, "Missing tag [%s] on entity [%d] (%s)\n", ScrStr_ToTextOrNull(tag), G_EntityNumber(ent),
                   model);
  else
    Com_RaiseError(ERR_DROP, "Missing tag [%s] on entity [%d]\n", ScrStr_ToTextOrNull(tag), G_EntityNumber(ent));
}
