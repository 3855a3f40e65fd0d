#pragma once
// The region lookup: once logged on, the server asks the back end for its own user data
// record (which carries its region), retrying with a growing interval.
#include <cstdint>

enum LiveRegionLookupState : int32_t {
  LIVE_REGION_NOT_STARTED = 0,
  LIVE_REGION_WAITING = 1,
  LIVE_REGION_RUNNING = 3,
  LIVE_REGION_DONE = 4,
  LIVE_REGION_FAILED = 5,
};

void Live_RegisterRegionDvars();
void Live_ResetRegionLookup();
void Live_RegionLookupStep(int32_t controller);
bool Live_IsRegionLookupPending();
int32_t Live_GetRegionLookupState();
int32_t Live_GetRegionRetryInterval();

// Tests: back to the state at process start.
void Live_ResetRegionForTest();
