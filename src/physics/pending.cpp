// Placeholders for physics parts that are not built yet: the least neutral behaviour.
#include "core/worker_jobs.h"

// not built yet: a world step does nothing and queues nothing further.
void Phys_RunWorldJob(const void* cmd) {}

#include "physics/phys_services.h"

// not built yet: no physics dvars.
void Phys_RegisterDvars() {}

// not built yet
void Phys_Shutdown() {}

#include "physics/phys_worker_wait.h"

// not built yet: no physics job is ever queued.
void Phys_WaitForWorkerJobs() {}

#include "physics/collide/phys_geom.h"

// not built yet: the object layer's geometry pools; no slot is ever handed out.
void* Phys_AllocGeomSlot(int32_t worldIndex) { return nullptr; }

// not built yet: nothing was handed out, so nothing goes back.
void Phys_FreeGeomSlot(void* slot, PhysWorld* world) {}

// not built yet: user geometries report no centre offset and no size.
void Phys_UserGeomGetCenterAndHalfSize(PhysGeom* geom, PhysGeomCenterAndHalfSize* out) {}
