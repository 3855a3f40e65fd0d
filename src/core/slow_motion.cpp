// The slow-motion request crosses from the server thread to the main thread under a spin lock,
// so the main thread never sees a half-written request.
#include "core/slow_motion.h"

#include "platform/atomic.h"

namespace {

struct SlowMotionRequest {
  float startScale;
  float endScale;
  int32_t durationMs;
  bool pending;
};

volatile int32_t s_lock;
SlowMotionRequest s_request;

void Lock() {
  while (Plat_AtomicCompareSwap32(&s_lock, 0, 1) != 0) {
  }
}
void Unlock() { Plat_AtomicStore32(&s_lock, 0); }

}  // namespace

void Com_QueueSlowMotion(float startScale, float endScale, int32_t durationMs) {
  Lock();
  s_request = {startScale, endScale, durationMs, true};
  Unlock();
}

bool Com_TakeSlowMotion(float* startScale, float* endScale, int32_t* durationMs) {
  Lock();
  const SlowMotionRequest request = s_request;
  s_request.pending = false;
  Unlock();
  if (!request.pending) return false;
  *startScale = request.startScale;
  *endScale = request.endScale;
  *durationMs = request.durationMs;
  return true;
}
