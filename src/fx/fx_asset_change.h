#pragma once
// The effects system around a change of the loaded zones, for local client 0. Each hook acts
// only on a system that was set up; the server never sets one up.
#include "fx/fx_system.h"

// Brings the system to rest before zones change.
void FX_SyncBeforeZoneChange();
// Kills the root effects at once, keeping them to be started again after the change.
void FX_PauseEffectsForZoneChange();
// Starts the paused effects again with fresh initial elements.
void FX_ResumeEffectsAfterZoneChange();
// One synchronous frame under the caller's write lock: requests created, deferred kills run,
// garbage collected.
void FX_RunSystemSync(FxSystem* system);
