// The queued time-scale ramp.
#include "dedicated/ds_timescale.h"

#include "core/frame.h"
#include "dedicated/dedicated.h"
#include "platform/atomic.h"
#include "platform/thread.h"

namespace {

// Hands a time-scale ramp from the thread that asks for it to the thread that applies it, through
// one shared request. Queueing overwrites the values under the lock, so the newest ramp wins;
// applying consumes it once, and clearing drops it.
struct TimescaleRequest {
  volatile int32_t lock;
  volatile int32_t pending;
  float start;
  float end;
  int32_t durationMs;
} s_request;

}  // namespace

void DS_SpinLock(volatile int32_t* word) {
  while (Plat_AtomicCompareSwap32(word, 0, 1) != 0) Plat_Sleep(1);
}

void DS_SpinUnlock(volatile int32_t* word) { Plat_AtomicStore32(word, 0); }

void Com_QueueTimescaleRamp(float start, float end, int32_t durationMs) {
  DS_SpinLock(&s_request.lock);
  s_request.start = start;
  s_request.end = end;
  s_request.durationMs = durationMs;
  Plat_AtomicStore32(&s_request.pending, 1);
  DS_SpinUnlock(&s_request.lock);
}

void DS_ApplyTimescaleRequest() {
  // Skips the lock while nothing waits. The second look under the lock decides, since a clear may
  // come in between.
  if (!Plat_AtomicLoad32(&s_request.pending)) return;
  DS_SpinLock(&s_request.lock);
  if (Plat_AtomicLoad32(&s_request.pending)) {
    Com_SetTimescaleRamp(s_request.start, s_request.end, s_request.durationMs);
    Plat_AtomicStore32(&s_request.pending, 0);
  }
  DS_SpinUnlock(&s_request.lock);
}

void DS_ClearTimescaleRequest() {
  DS_SpinLock(&s_request.lock);
  Plat_AtomicStore32(&s_request.pending, 0);
  DS_SpinUnlock(&s_request.lock);
}
