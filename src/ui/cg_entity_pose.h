#pragma once
// What the effects read of the client's entity poses, and the slot they publish effects into.
#include <cstdint>

#include "core/math.h"

struct FxEffect;

// The entity's pose origin and angles; false when the pose is not present.
bool CG_GetEntityFrame(int32_t localClient, int32_t entity, float* origin, float* angles);
// The world frame of one bone of the entity's animated model; false without a model or bone.
bool CG_GetEntityBoneFrame(int32_t localClient, int32_t entity, int32_t bone, float* origin, Axis3 axis);
// The state flags of the entity's pose (bit 1: the state an effect bolt follows).
uint32_t CG_GetEntityStateFlags(int32_t localClient, int32_t entity);
// Publishes an effect created for an entity slot into that entity's pose.
void CG_SetEntitySlotEffect(int32_t localClient, int32_t entitySlot, int32_t value, FxEffect* effect);
// The client's time in seconds, stored in new hinge records.
float CG_GetClientTimeSeconds();
// Physics model elements born before this client time get no body.
int32_t CG_GetPhysicsElemTimeThreshold();
