// Anim classes: lookups in the class tables, the packed state word, the state start with its
// restart test, the aim sets and the pose controls of the spine.
#include "anim/anim_class.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/skeleton.h"
#include "anim/xanim_play.h"
#include "database/asset_hash.h"
#include "game/shared/bg_anim_side.h"
#include "net/net_const_strings.h"
#include "script/scr_anim_trees.h"

namespace {

// The aim animations close a fifth of the remaining gap on each update. No frame time enters, so
// how fast the aim settles depends on how often updates run.
constexpr float kAimBlendFactor = 0.2f;
constexpr float kAimFullOffset = 70.0f;  // degrees of aim offset that reach a directional animation

// Null for a null class, a class without a table, or a state number past its end. Seven bits of
// the packed word can name states the table lacks, so callers test the result instead of the
// number.
const AnimClassState* StateOf(const AnimClass* c, uint32_t state) {
  const AnimClassStateTable* table = c ? c->stateTable : nullptr;
  if (!table || state >= table->stateCount) return nullptr;
  return &table->states[state];
}

const AnimClassState* EntityState(const AnimClass* c, const AnimClassEntity* e) {
  return StateOf(c, PackedAnimState_State(e->packedAnimState));
}

// The low 16 bits of a table entry are the animation's index in its tree, so 0x30012 yields 0x12,
// or 18. Index 0 is treated as no animation throughout.
uint16_t EntryIndex(uint64_t entry) { return static_cast<uint16_t>(entry & 0xFFFF); }

}  // namespace

// The slot number is resolved through the networked strings to an asset name. A missing or empty
// string gives null, so callers must expect slots without a class.
AnimClass* AnimClass_GetByIndex(int32_t slot) {
  const char* name = nullptr;
  if (!NCS_GetStringByIndex(ANIMCLASS_NET_CATEGORY, slot, &name) || !name || !*name) return nullptr;
  return static_cast<AnimClass*>(DB_FindAssetHeader(ASSET_TYPE_ANIMCLASS, name, 1).data);
}

AnimClass* AnimClass_GetForEntity(const AnimClassEntity* entity) {
  return AnimClass_GetByIndex(static_cast<int32_t>(PackedAnimState_Slot(entity->packedAnimState)));
}

// Bit 0 of the packed word chooses between the slot's anim set and the side's default set. The
// slot bits are read only when that bit is set.
XAnimSet* AnimClass_GetEntityAnims(const AnimSideContext* side, const AnimClassEntity* entity) {
  if (entity->packedAnimState & ANIMSTATE_BY_CLASS) return side->classAnims[PackedAnimState_Slot(entity->packedAnimState)];
  return side->defaultAnims;
}

// Returns 0, the "no animation" index, for an unknown state, an alias past the state's count, or a
// state without entries.
uint16_t AnimClass_GetEntityAnimIndex(const AnimClass* animClass, const AnimClassEntity* entity) {
  const AnimClassState* s = EntityState(animClass, entity);
  const uint32_t alias = PackedAnimState_Alias(entity->packedAnimState);
  if (!s || alias >= s->aliasCount || !s->entries) return 0;
  return EntryIndex(s->entries[alias]);
}

ScrStringId AnimClass_GetStateNotifyName(const AnimClass* animClass, const AnimClassEntity* entity) {
  const AnimClassState* s = EntityState(animClass, entity);
  return s ? static_cast<ScrStringId>(s->notifyName) : 0;
}

// Linear search that also reports through index, which is written on failure too: it then equals
// the state count, or 0 without a table. The class itself must not be null here, while
// AnimClass_FindAlias accepts a null one.
bool AnimClass_FindState(const AnimClass* animClass, ScrStringId name, uint32_t* index) {
  const AnimClassStateTable* table = animClass->stateTable;
  const uint32_t count = table ? table->stateCount : 0;
  for (*index = 0; *index < count; ++*index) {
    if (table->states[*index].name == name) return true;
  }
  return false;
}

bool AnimClass_FindAlias(const AnimClass* animClass, uint32_t state, ScrStringId name, uint32_t* index) {
  const AnimClassState* s = StateOf(animClass, state);
  const uint32_t count = s ? s->aliasCount : 0;
  for (*index = 0; *index < count; ++*index) {
    // Aliases are stored as pairs of names: the even element is the alias, the odd one the
    // animation it stands for.
    if (s->aliases[2 * *index] == name) return true;
  }
  return false;
}

void AnimClass_SetPackedState(uint32_t state, uint32_t alias, AnimClassEntity* entity) {
  // Only bits 1 to 12 are replaced, so the by-class bit and the slot survive. State 5 with alias 3
  // gives 5 << 1 | 3 << 8 = 0x30A. Values too large for their field are cut to 7 and 5 bits.
  entity->packedAnimState = (entity->packedAnimState & ~0x1FFEu) | (state & 0x7F) << 1 | (alias & 0x1F) << 8;
}

void AnimClass_GetTreeName(const AnimClass* animClass, char* out, int32_t size) {
  const char* name = animClass->animTreeName ? ScrStr_ToText(static_cast<ScrStringId>(animClass->animTreeName)) : nullptr;
  if (!name || !*name) name = "multiplayer";
  // strncpy leaves no terminator when the name fills the buffer, so the last byte is set by hand.
  // The size must be at least 1. The name is then cut at the first ".atr" found in it.
  std::strncpy(out, name, static_cast<size_t>(size - 1));
  out[size - 1] = 0;
  if (char* ext = std::strstr(out, ".atr")) *ext = 0;
}

// Compares the entity's word and start time with what the instance last started. Since the start
// time counts, the same state and alias play again once it changes.
bool AnimClass_NeedsRestart(const AnimClass* animClass, const AnimClassEntity* entity,
                            const AnimClassInstance* instance, uint32_t flags) {
  if (flags & ANIMCLASS_UPDATE_FORCE) return true;
  const uint32_t w = entity->packedAnimState;
  if (PackedAnimState_Slot(w) != instance->slot || PackedAnimState_State(w) != instance->state ||
      PackedAnimState_Alias(w) != instance->alias || entity->animStartTime != instance->startTime) {
    return true;
  }
  // Even with nothing changed, a tree that has no root info needs its animation started again.
  return animClass->stateTable && instance->tree && !instance->tree->rootInfo;
}

void AnimClass_StartStateAnim(AnimSideContext* side, int32_t sideArgument, const AnimClass* animClass,
                              const AnimClassEntity* entity, AnimClassInstance* instance, uint32_t flags) {
  // The lookup callback is optional. Without an instance or a tree the function returns before
  // touching the AnimClassInstance, so the next update finds the same difference and tries again.
  DObj* obj = side->getDObj ? side->getDObj(entity->entityNumber, sideArgument, entity, instance) : nullptr;
  XAnimTree* tree = obj ? obj->tree : nullptr;
  if (!tree) return;
  const int32_t elapsed = BG_AnimSideTime(side) - entity->animStartTime;
  const uint32_t slot = PackedAnimState_Slot(entity->packedAnimState);
  // A start time still in the future is waited for, unless the flag says otherwise or the slot has
  // changed. With a new slot the state starts at once, at offset 0.
  if (elapsed < 0 && !(flags & ANIMCLASS_UPDATE_START_EARLY) && instance->slot == slot) return;
  const float offset = elapsed >= 0 ? static_cast<float>(elapsed) * 0.001f : 0.0f;
  const AnimClassState* state = EntityState(animClass, entity);
  if (!state) return;
  const uint16_t anim = AnimClass_GetEntityAnimIndex(animClass, entity);
  // Index 0 or one outside the tree's anim set starts nothing, and the instance keeps its old
  // record.
  if (anim == 0 || anim >= tree->anims->count) return;
  const float rate = entity->entityType == ANIMCLASS_AGENT_ENTITY_TYPE ? entity->animRate : 1.0f;
  const float blend = (flags & ANIMCLASS_UPDATE_NO_BLEND) ? 0.0f : state->blendTime;
  const bool restart = (flags & ANIMCLASS_UPDATE_RESTART) || (state->flags & ANIMCLASS_STATE_TIME_FROM_START);
  float t = 0.0f;
  // The time passed since the start becomes a fraction of the animation's length. A looped
  // animation of 2 s entered 2500 ms late gives 1.25, of which 0.25 is kept; one that isn't looped
  // goes to 0 once its length has passed. A zero length also gives 0, which avoids the division.
  if (XAnim_IsPrimitive(tree->anims, anim)) {
    const float length = XAnim_GetLengthSeconds(tree->anims, anim);
    t = length > 0.0f ? offset / length : 0.0f;
    if (t >= 1.0f) t = XAnim_IsLooped(tree->anims, anim) ? t - std::floor(t) : 0.0f;
  }
  // The goals under node 0 are cleared before the new animation's goal is set, both with the same
  // blend time, so the old state fades out while the new one fades in.
  XAnimTree_ClearAnimGoalWeight(tree, 0, blend, obj);
  DObj_SetAnimGoalWeightRaiseAncestors(obj, anim, 1.0f, blend, rate, static_cast<ScrStringId>(state->notifyName),
                                       side->animTreeUser == 0 ? 2 : 0, restart);
  // The computed position is applied only on a restart. Otherwise t is dropped and the animation's
  // time is left as it stands.
  if (t >= 0.0f && restart) XAnimTree_SetAnimTime(tree, anim, t);
  AnimClass_RestartAimAnims(obj, animClass, entity, instance, blend);
  // The instance records what was started only at the end, after every early return.
  // AnimClass_NeedsRestart compares against these fields, so setting them earlier would mark a
  // failed start as done.
  instance->auxiliary = 0;
  instance->slot = static_cast<uint16_t>(slot);
  instance->state = static_cast<uint16_t>(PackedAnimState_State(entity->packedAnimState));
  instance->alias = static_cast<uint16_t>(PackedAnimState_Alias(entity->packedAnimState));
  instance->startTime = entity->animStartTime;
}

void AnimClass_RestartAimAnims(DObj* obj, const AnimClass* animClass, const AnimClassEntity* entity,
                               AnimClassInstance* instance, float blend) {
  // The previous aim set is faded out first, and aimBase is zeroed before the returns below. A
  // state without aiming thus leaves no stale base for AnimClass_UpdateAimAnims to act on.
  if (instance->aimBase) {
    DObj_SetAnimGoalWeight(obj, instance->aimBase, 0.0f, blend, 0.0f, 0, 0, false);
    XAnimTree_ClearChildGoalWeights(obj->tree, instance->aimBase, blend);
    instance->aimBase = 0;
  }
  const AnimClassState* state = EntityState(animClass, entity);
  if ((entity->entityFlags & ANIMCLASS_ENTITY_NO_AIM) || !state || !state->aimSet) return;
  const AnimClassAimSet* aim = state->aimSet;
  const uint16_t base = EntryIndex(aim->baseAnimEntry);
  if (base == 0 || base >= obj->tree->anims->count) return;
  DObj_SetAnimGoalWeight(obj, base, 1.0f, blend, 0.0f, 0, 0, false);
  // Directional entries that are empty or out of range are skipped one by one, so an aim set may
  // fill only some of the eight directions.
  for (uint64_t entry : aim->directionalAnimEntries) {
    const uint16_t anim = EntryIndex(entry);
    if (anim == 0 || anim >= obj->tree->anims->count) continue;
    DObj_SetAnimGoalWeightClearSiblingsUpTo(obj, anim, base, 1.0f, blend, 0.0f, 0, false);
  }
  instance->aimBase = base;
}

// Moves time and weight a fraction f of the way to their targets. With f = 0.2, a time of 0.5 and
// a target of 1.0, the new time is 0.8 * 0.5 + 0.2 * 1.0 = 0.6. The time is left alone when the
// animation has no weight now and is to get none.
void AnimClass_BlendAimAnim(DObj* obj, uint16_t animIndex, float targetTime, float targetWeight, float f) {
  XAnimTree* tree = obj->tree;
  const float d = XAnimTree_GetAnimTime(tree, animIndex);
  const float e = XAnimTree_GetAnimWeight(tree, animIndex);
  if (targetWeight > 0.0f || e > 0.0f) XAnimTree_SetAnimTime(tree, animIndex, (1.0f - f) * d + f * targetTime);
  DObj_SetAnimGoalWeight(obj, animIndex, (1.0f - f) * e + f * targetWeight, 0.0f, 0.0f, 0, 0, false);
}

void AnimClass_UpdateAimAnims(DObj* obj, const AnimClass* animClass, const AnimClassEntity* entity,
                              AnimClassInstance* instance) {
  const AnimClassState* state = EntityState(animClass, entity);
  // A zero aimBase means AnimClass_RestartAimAnims started no aim set, so there is nothing to
  // ease.
  if (!obj || !obj->tree || !state || !state->aimSet || !instance->aimBase) return;
  // Splits a signed offset into a positive and a negative share, each from 0 to 1. An offset of 35
  // degrees gives 0.5 and 0, -35 gives 0 and 0.5, and anything from 70 up is held at 1.
  auto share = [](float v, bool positive) {
    if (positive) return v >= 0.0f ? std::min(1.0f, v / kAimFullOffset) : 0.0f;
    return v < 0.0f ? std::min(1.0f, v / -kAimFullOffset) : 0.0f;
  };
  const float pa = share(entity->aimOffsetA, true), na = share(entity->aimOffsetA, false);
  const float pb = share(entity->aimOffsetB, true), nb = share(entity->aimOffsetB, false);
  float targets[16];
  // Mind the argument order: the B share comes first, then both A shares, then the other B share.
  // The first eight results are used as times and the last eight as weights, in the order of the
  // directional entries.
  BG_GetAimBlendTargets(targets, pb, pa, na, nb);
  for (int k = 0; k < 8; ++k) {
    const uint16_t anim = EntryIndex(state->aimSet->directionalAnimEntries[k]);
    if (anim == 0 || anim >= obj->tree->anims->count) continue;
    AnimClass_BlendAimAnim(obj, anim, targets[k], targets[8 + k], kAimBlendFactor);
  }
}

void AnimClass_UpdateEntityAnims(AnimSideContext* side, int32_t sideArgument, const AnimClassEntity* entity,
                                 AnimClassInstance* instance, uint32_t flags) {
  const AnimClass* animClass = AnimClass_GetForEntity(entity);
  if (!animClass) return;
  if (AnimClass_NeedsRestart(animClass, entity, instance, flags)) {
    AnimClass_StartStateAnim(side, sideArgument, animClass, entity, instance, flags);
  }
  // The instance is looked up again whether or not a start took place; a null result is handled in
  // AnimClass_UpdateAimAnims.
  DObj* obj = side->getDObj ? side->getDObj(entity->entityNumber, sideArgument, entity, instance) : nullptr;
  AnimClass_UpdateAimAnims(obj, animClass, entity, instance);
}

// Fills six rows of three angles. False means the class has no pose control, and out is then left
// unwritten.
bool AnimClass_GetPoseAngles(const AnimClassEntity* entity, AnimClassInstance* instance, float (*out)[3]) {
  const AnimClass* animClass = AnimClass_GetForEntity(entity);
  const int32_t kind = animClass ? animClass->poseControlKind : 0;
  if (kind == ANIMCLASS_POSE_SPINE) {
    BG_ComputePlayerBodyAngles(entity, instance, out);
    return true;
  }
  if (kind != ANIMCLASS_POSE_BONE0) return false;
  std::memset(out, 0, sizeof(float) * 18);
  // Row 4, column 0 is where AnimClass_ApplyPoseControl reads the angle for this kind.
  out[4][0] = instance->aimOffsetA;
  return true;
}

void AnimClass_InitPoseControl(const AnimClassEntity* entity, const DObj* obj, AnimClassInstance* instance,
                               AnimClassPoseControl* control) {
  const AnimClass* animClass = AnimClass_GetForEntity(entity);
  control->kind = static_cast<uint8_t>(animClass ? animClass->poseControlKind : 0);
  // The control points into the instance rather than copying, so the instance must outlive it, and
  // angles written there later are seen when the control is applied.
  control->angles = instance->poseAngles;
  std::memset(control->bones, 254, sizeof control->bones);
  if (control->kind != ANIMCLASS_POSE_SPINE) return;
  const char* names[4] = {"back_low", "back_mid", "back_up", "pelvis"};
  for (int i = 0; i < 4; ++i) {
    const ScrStringId name = ScrStr_FindText(names[i]);
    // A bone the model lacks is marked 255. Both 254 (not looked up) and 255 (absent) fail the "<
    // 254" test when the control is applied, so such bones are skipped.
    if (!name || !DObj_FindBoneByName(obj, name, &control->bones[i])) control->bones[i] = 255;
  }
}

void AnimClass_ApplyPoseControl(const AnimClassPoseControl* control, DObj* obj, const uint32_t* requested) {
  if (control->kind == ANIMCLASS_POSE_SPINE) {
    for (int i = 0; i < 4; ++i) {
      if (control->bones[i] < 254) DObj_SetRootFrameBoneAngles(obj, requested, control->bones[i], control->angles[i]);
    }
    // Rows 0 to 3 belong to the four named bones in their lookup order, while rows 4 and 5 both go
    // to bone 0.
    DObj_SetLocalBoneIfRequested(obj, requested, 0, control->angles[5], control->angles[4]);
  } else if (control->kind == ANIMCLASS_POSE_BONE0) {
    // The aim offset turns bone 0 about its y axis.
    const float angles[3] = {control->angles[4][0], 0.0f, 0.0f};
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    DObj_SetLocalBoneAngles(obj, requested, 0, zero, angles);
  }
}

// Slots without a class keep whatever the side already holds for them.
void AnimClass_LoadAnimTrees() {
  AnimSideContext* side = BG_GetAnimSideContext();
  if (!side) return;
  for (int32_t slot = 0; slot < ANIMCLASS_SLOT_COUNT; ++slot) {
    const AnimClass* animClass = AnimClass_GetByIndex(slot);
    if (!animClass) continue;
    char tree[64];
    AnimClass_GetTreeName(animClass, tree, sizeof tree);
    side->classAnims[slot] = Scr_FindAnimTreeAnims(tree);
  }
}

void AnimClass_RegisterAnimRefs() {
  AnimSideContext* side = BG_GetAnimSideContext();
  if (!side) return;
  // The address of the table entry is handed over, so the class tables must stay in place until
  // the trees load and fill the entries. Names without text register nothing.
  auto add = [&](const char* tree, uint32_t name, uint64_t* entry) {
    const char* text = ScrStr_ToText(static_cast<ScrStringId>(name));
    if (text) Scr_AddAnimReference(tree, text, entry, side->animTreeUser);
  };
  for (int32_t slot = 0; slot < ANIMCLASS_SLOT_COUNT; ++slot) {
    const AnimClass* animClass = AnimClass_GetByIndex(slot);
    if (!animClass || !animClass->stateTable) continue;
    char tree[64];
    AnimClass_GetTreeName(animClass, tree, sizeof tree);
    const AnimClassStateTable* table = animClass->stateTable;
    for (uint32_t s = 0; s < table->stateCount; ++s) {
      const AnimClassState& state = table->states[s];
      // The odd element of each alias pair names the animation, and its index goes into the entry
      // with the same alias number.
      for (uint32_t a = 0; a < state.aliasCount; ++a) add(tree, state.aliases[2 * a + 1], &state.entries[a]);
    }
    for (uint32_t k = 0; k < table->aimSetCount; ++k) {
      AnimClassAimSet& aim = table->aimSets[k];
      add(tree, aim.baseAnimName, &aim.baseAnimEntry);
      for (int d = 0; d < 8; ++d) add(tree, aim.directionalAnimNames[d], &aim.directionalAnimEntries[d]);
    }
  }
}
