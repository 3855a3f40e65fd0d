#pragma once
// The host's callback for online-service errors.

// Logs "OnLiveError: %s" and, once only, schedules a clean shutdown.
void DS_OnLiveError(const char* text);
