// Whether the effects may draw this frame, and how many workers are inside an effects pass.
#include <atomic>
#include <cstdint>

#include "core/threads.h"
#include "renderer/scene/r_fx_services.h"

namespace {
std::atomic<bool> s_suspended{false};
int32_t s_passCount;  // under CRITSECT_RENDER_BACKEND
}  // namespace

void R_SetEffectDrawingSuspended(bool suspended) { s_suspended.store(suspended, std::memory_order_release); }
bool R_EffectDrawingSuspended() { return s_suspended.load(std::memory_order_acquire); }

void R_BeginEffectsPass() {
  Sys_EnterCritSect(CRITSECT_RENDER_BACKEND);
  ++s_passCount;
  Sys_LeaveCritSect(CRITSECT_RENDER_BACKEND);
}

void R_EndEffectsPass() {
  Sys_EnterCritSect(CRITSECT_RENDER_BACKEND);
  // An end without its begin would leave the count below zero for good.
  if (s_passCount > 0) --s_passCount;
  Sys_LeaveCritSect(CRITSECT_RENDER_BACKEND);
}

int32_t R_EffectsPassCount() {
  Sys_EnterCritSect(CRITSECT_RENDER_BACKEND);
  const int32_t n = s_passCount;
  Sys_LeaveCritSect(CRITSECT_RENDER_BACKEND);
  return n;
}
