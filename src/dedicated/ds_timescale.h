#pragma once
#include <cstdint>
// The time-scale ramp that game scripts request on the server thread and the main thread
// applies at its next frame.

void Com_QueueTimescaleRamp(float start, float end, int32_t durationMs);
// Spin locks of the host's hand-overs: 0 to 1 by compare-and-swap, 1 ms between tries.
void DS_SpinLock(volatile int32_t* word);
void DS_SpinUnlock(volatile int32_t* word);
