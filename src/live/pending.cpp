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
