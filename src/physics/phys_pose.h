#pragma once
// The bones of a client entity pose that physics drives (ragdolls).
#include <cstdint>

struct DObj;
struct EntityPose;

// Writes the bones physics drives; called after the pose controllers.
void Phys_ApplyPhysicsPose(EntityPose* pose, DObj* model, const uint32_t* mask);
