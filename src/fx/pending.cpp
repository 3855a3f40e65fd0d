// Placeholders for effects parts that are not built yet: the least neutral behaviour.
#include "core/worker_jobs.h"

// not built yet: the worker jobs of the effects system do nothing.
void FX_CellGlassJob(const void* cmd) {}
// not built yet
void FX_GlassLightJob(const void* cmd) {}
// not built yet
void FX_GlassVertsJob(const void* cmd) {}

#include "fx/fx_entity_effects.h"

// not built yet: no client effect system runs, so no effect is bound to an entity.
void FX_KillEntityEffects(int32_t localClient, int32_t entityNumber) {}

