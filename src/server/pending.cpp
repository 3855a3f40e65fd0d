// Placeholders for the parts of the server that are not built yet.
#include "server/sv_local.h"
#include "server/sv_pending.h"


// not built yet: there are no restart commands, so none is pending.
bool SV_RunPendingMapRestart() { return false; }
// not built yet
void SV_ForgetPendingMapRestart() {}
// not built yet: no host migration ever runs.
bool SV_IsMigrating() { return false; }
// not built yet
void SV_MigrationFrame() {}
// not built yet
void SV_ResetMigration() {}

// not built yet: there are no ban lists, so nobody is banned.
bool SV_IsGuidPermanentlyBanned(const char* guid) { return false; }
// not built yet
bool SV_IsGuidTemporarilyBanned(const char* guid) { return false; }

#include "collision/cm_world_sectors.h"

// not built yet: the server world has no entities to clip, so the sector walks hit nothing.
void SV_ClipBoxToEntity(const BoxTraceQuery*, int32_t, TraceResult*) {}
// not built yet
void SV_ClipRayToEntity(const RayTraceQuery*, const SectorLink*, int32_t, TraceResult*) {}
// not built yet
int32_t SV_SightBoxEntityTest(const BoxSightQuery*, int32_t) { return 0; }
// not built yet
int32_t SV_SightRayEntityTest(const RaySightQuery*, int32_t) { return 0; }
