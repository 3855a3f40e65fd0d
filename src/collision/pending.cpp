// Placeholders for collision parts that are not built yet: the least neutral behaviour.
#include "collision/cm_release.h"

// not built yet
void CM_ReleaseClipMap(ClipMap**) {}

#include "core/worker_jobs.h"

// not built yet: nothing queues trace jobs; a trace command does nothing.
void CM_RunTraceJob(const void* cmd) {}

#include "collision/cm_map_ents.h"

// not built yet: no collision map is loaded, so there is no entity data.
const MapEnts* CM_GetMapEnts() { return nullptr; }

#include "collision/cm_load.h"
#include "core/error.h"

// not built yet: no collision data is loaded; the map's checksum is 0.
void CM_LoadMap(const char* name, int32_t* checksum) {
  if (!name || !name[0]) Com_RaiseError(ERR_DROP, "CM_LoadMap: NULL name");
  *checksum = 0;
}
