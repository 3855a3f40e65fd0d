// The tracer shot list.
#include "fx/fx_tracer_queue.h"

namespace {
// Shots are copied into a fixed array from index 0; clearing resets the count alone, so older
// contents linger but lookups beyond the count return null.
TracerShot s_shots[FX_MAX_TRACER_SHOTS];
int32_t s_shotCount;
}  // namespace

void FX_QueueTracerShot(const TracerShot* shot) {
  if (s_shotCount >= FX_MAX_TRACER_SHOTS) return;
  s_shots[s_shotCount++] = *shot;
}

int32_t FX_GetTracerShotCount() { return s_shotCount; }
const TracerShot* FX_GetTracerShot(int32_t index) {
  return index >= 0 && index < s_shotCount ? &s_shots[index] : nullptr;
}
void FX_ClearTracerShots() { s_shotCount = 0; }
