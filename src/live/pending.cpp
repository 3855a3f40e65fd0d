// Placeholders for the online integration, which is not built yet.
#include "live/live.h"

// not built yet: the online library keeps its own allocation hooks.
void vlInstallMemoryHooks() {}

// not built yet
void LiveStorage_Init() {}

// not built yet
void Live_Init() {}

// not built yet: nothing to pump while offline.
void Live_Frame(int32_t msec) {}

// not built yet
void Live_Shutdown() {}

// not built yet
void LiveStats_InitStatsGroups() {}

// not built yet
void LiveStats_ReleaseProfileResults() {}

// not built yet
void LiveStats_ReleaseResults() {}

// not built yet
void LiveStats_ClearPendingAfterError() {}

// not built yet
void Squads_CancelTasks() {}

#include "core/error.h"
#include "live/live_raw_info.h"

// not built yet: no raw information file can be found.
const char* Com_LoadRawInfoString(const char* path, const char* extension, const char* header, char* buffer) {
  Com_RaiseError(ERR_DROP, "Could not load %s file [%s]", extension, path);
  buffer[0] = 0;
  return buffer;
}

#include "live/live_storage_flags.h"

// not built yet: there is no persistent data to mark.
void LiveStorage_ClearChangedFlag(int32_t controller) {}
