#pragma once
// What the core needs of the online integration.
#include <cstdint>

void vlInstallMemoryHooks();
void LiveStorage_Init();
void Live_Init();
void Live_Frame(int32_t msec);
void Live_Shutdown();
void LiveStats_InitStatsGroups();
void LiveStats_ReleaseProfileResults();
void LiveStats_ReleaseResults();
void LiveStats_ClearPendingAfterError();
void Squads_CancelTasks();
