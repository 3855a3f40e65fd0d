// Placeholders for effects parts that are not built yet: the least neutral behaviour.
#include "core/worker_jobs.h"


#include "fx/fx_entity_effects.h"

// not built yet: no client effect system runs, so no effect is bound to an entity.
void FX_KillEntityEffects(int32_t localClient, int32_t entityNumber) {}

