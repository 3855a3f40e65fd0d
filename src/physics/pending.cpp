// Placeholders for physics parts that are not built yet: the least neutral behaviour.
#include "physics/phys_object.h"

// not built yet: geometry against the map; no geometry touches the map.
int32_t Phys_CollideGeomWithWorld(PhysGeom*, PhysGeom*, int32_t, PhysContact*, int32_t) { return 0; }

// not built yet: a collision map's centre of mass and inertia; none are known, so the centre
// is the origin and the default inertia applies.
void Phys_GetCollmapInertia(const PhysCollmap*, PhysInertiaRecord* out) { *out = {}; }

#include "physics/phys_pose.h"

// not built yet: no ragdoll drives a pose's bones.
void Phys_ApplyPhysicsPose(EntityPose* pose, DObj* model, const uint32_t* mask) {}
