// Placeholders for physics parts that are not built yet: the least neutral behaviour.
#include "physics/phys_pose.h"

// not built yet: no ragdoll drives a pose's bones.
void Phys_ApplyPhysicsPose(EntityPose* pose, DObj* model, const uint32_t* mask) {}

