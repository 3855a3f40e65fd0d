// Placeholders for physics parts that are not built yet: the least neutral behaviour.
#include "physics/phys_pose.h"

// not built yet: no ragdoll drives a pose's bones.
void Phys_ApplyPhysicsPose(EntityPose* pose, DObj* model, const uint32_t* mask) {}

#include "physics/phys_preset.h"

// not built yet: the preset record's values are not read; every preset acts as a unit body.
void Phys_GetPresetValues(const PhysPreset*, PhysPresetValues* out) { *out = {1.0f, 0.0f, 0.5f, 1.0f, 1.0f, false}; }
