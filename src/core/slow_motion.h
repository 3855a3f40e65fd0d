#pragma once
// The slow-motion request the game's scripts make on the server thread, applied by the main
// thread's time scaling at its next frame.
#include <cstdint>

// Records the request under a spin lock; a newer request replaces one not yet taken.
void Com_QueueSlowMotion(float startScale, float endScale, int32_t durationMs);
// The request not yet taken, once; false when there is none.
bool Com_TakeSlowMotion(float* startScale, float* endScale, int32_t* durationMs);
