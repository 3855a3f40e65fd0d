#pragma once
// What animation code needs of one side (the server side or a client side): its time, whether
// it asks for note callbacks, its anim sets and how it finds an entity's animated instance.
#include <cstdint>

struct DObj;
struct XAnimSet;
struct AnimClassEntity;
struct AnimClassInstance;

using AnimSideDObjFn = DObj* (*)(int32_t entityNumber, int32_t sideArgument, const AnimClassEntity* entity,
                                 AnimClassInstance* instance);

struct AnimSideContext {
  int32_t time;
  int32_t timeBase;
  int32_t animTreeUser;  // 0 on the side that asks for note callbacks of kind 2
  XAnimSet* defaultAnims;
  XAnimSet* classAnims[8];  // by anim class slot
  AnimSideDObjFn getDObj;
};

// The side context of the calling thread (null until its side sets one).
AnimSideContext* BG_GetAnimSideContext();
void BG_SetAnimSideContext(AnimSideContext* context);
inline int32_t BG_AnimSideTime(const AnimSideContext* side) { return side->time - side->timeBase; }

// Eight time and eight weight targets of the directional aim animations from the aim amounts
// (each 0..1): a and d one axis' two directions, b and c the other's.
void BG_GetAimBlendTargets(float* out, float a, float b, float c, float d);

// The body angles of pose control kind 1: four spine bone angle sets, an origin offset and the
// angles of bone 0.
void BG_ComputePlayerBodyAngles(const AnimClassEntity* entity, AnimClassInstance* instance, float (*out)[3]);
