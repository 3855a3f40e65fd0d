#pragma once
// Anim classes: entities animated by a table of named states whose aliases pick animations of
// one tree. The entity's packed anim state word and start time say what plays; a change of
// them restarts the state's animation once, and the aim animations ease toward the aim offsets.
#include <cstdint>

#include "database/assets/models.h"
#include "script/scr_string.h"

struct DObj;
struct XAnimSet;
struct XAnimTree;
struct AnimSideContext;

// PackedAnimState bits.
constexpr uint32_t ANIMSTATE_BY_CLASS = 0x1;
inline uint32_t PackedAnimState_State(uint32_t w) { return (w >> 1) & 0x7F; }
inline uint32_t PackedAnimState_Alias(uint32_t w) { return (w >> 8) & 0x1F; }
inline uint32_t PackedAnimState_Slot(uint32_t w) { return (w >> 13) & 0x7; }

constexpr int32_t ANIMCLASS_SLOT_COUNT = 8;
constexpr int32_t ANIMCLASS_NET_CATEGORY = 20;
constexpr int32_t ANIMCLASS_AGENT_ENTITY_TYPE = 18;
constexpr uint32_t ANIMCLASS_ENTITY_NO_AIM = 0x40000;

// Flags of the per-frame update.
constexpr uint32_t ANIMCLASS_UPDATE_START_EARLY = 1;  // start even before the start time
constexpr uint32_t ANIMCLASS_UPDATE_FORCE = 2;
constexpr uint32_t ANIMCLASS_UPDATE_NO_BLEND = 4;
constexpr uint32_t ANIMCLASS_UPDATE_RESTART = 8;

// The words of an entity's networked state that anim classes read, as the game fills them.
struct AnimClassEntity {
  int32_t entityNumber;
  int32_t entityType;
  uint32_t entityFlags;
  uint32_t packedAnimState;
  int32_t animStartTime;  // ms
  float aimOffsetA;       // degrees
  float aimOffsetB;
  float animRate;  // agents only
};

struct AnimClassInstance {
  XAnimTree* tree;
  uint32_t auxiliary;  // cleared at every state start
  uint16_t slot;
  uint16_t state;
  uint16_t alias;
  uint16_t aimBase;  // anim index of the playing aim set's base animation, 0 none
  int32_t startTime;
  float aimOffsetA;
  float poseAngles[6][3];
};

struct AnimClassPoseControl {
  float (*angles)[3];
  uint8_t bones[4];
  uint8_t kind;
};

AnimClass* AnimClass_GetByIndex(int32_t slot);
AnimClass* AnimClass_GetForEntity(const AnimClassEntity* entity);
XAnimSet* AnimClass_GetEntityAnims(const AnimSideContext* side, const AnimClassEntity* entity);
uint16_t AnimClass_GetEntityAnimIndex(const AnimClass* animClass, const AnimClassEntity* entity);
ScrStringId AnimClass_GetStateNotifyName(const AnimClass* animClass, const AnimClassEntity* entity);
bool AnimClass_FindState(const AnimClass* animClass, ScrStringId name, uint32_t* index);
bool AnimClass_FindAlias(const AnimClass* animClass, uint32_t state, ScrStringId name, uint32_t* index);
void AnimClass_SetPackedState(uint32_t state, uint32_t alias, AnimClassEntity* entity);
// The tree name of a class: without a trailing ".atr", "multiplayer" when it has none.
void AnimClass_GetTreeName(const AnimClass* animClass, char* out, int32_t size);

// At game start: the anim sets of the classes' trees into the side's slots, and the class
// animations registered as references of their trees (filled when the trees load).
void AnimClass_LoadAnimTrees();
void AnimClass_RegisterAnimRefs();

void AnimClass_UpdateEntityAnims(AnimSideContext* side, int32_t sideArgument, const AnimClassEntity* entity,
                                 AnimClassInstance* instance, uint32_t flags);
bool AnimClass_NeedsRestart(const AnimClass* animClass, const AnimClassEntity* entity,
                            const AnimClassInstance* instance, uint32_t flags);
void AnimClass_StartStateAnim(AnimSideContext* side, int32_t sideArgument, const AnimClass* animClass,
                              const AnimClassEntity* entity, AnimClassInstance* instance, uint32_t flags);
void AnimClass_RestartAimAnims(DObj* obj, const AnimClass* animClass, const AnimClassEntity* entity,
                               AnimClassInstance* instance, float blendTime);
void AnimClass_UpdateAimAnims(DObj* obj, const AnimClass* animClass, const AnimClassEntity* entity,
                              AnimClassInstance* instance);
void AnimClass_BlendAimAnim(DObj* obj, uint16_t animIndex, float targetTime, float targetWeight, float factor);

bool AnimClass_GetPoseAngles(const AnimClassEntity* entity, AnimClassInstance* instance, float (*out)[3]);
void AnimClass_InitPoseControl(const AnimClassEntity* entity, const DObj* obj, AnimClassInstance* instance,
                               AnimClassPoseControl* control);
void AnimClass_ApplyPoseControl(const AnimClassPoseControl* control, DObj* obj, const uint32_t* requested);
