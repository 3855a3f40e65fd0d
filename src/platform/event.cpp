/*
 * Events made of a flag guarded by a mutex, with a condition variable to sleep on. Setting raises
 * the flag and wakes waiters; waiting loops until it sees the flag raised and, on an auto-reset
 * event, lowers it again before giving up the lock.
 */
#include "platform/event.h"

#include <pthread.h>
#include <time.h>

#include <new>

#include "platform/thread.h"

struct PlatEvent {
  pthread_mutex_t lock;
  pthread_cond_t cond;
  bool manualReset;
  bool signalled;
};

PlatEvent* Plat_CreateEvent(bool manualReset, bool initiallySet) {
  PlatEvent* e = new (std::nothrow) PlatEvent();
  if (!e) return nullptr;
  pthread_mutex_init(&e->lock, nullptr);
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  // Plat_WaitEvent computes its deadlines from this same clock, so a change of the system time
  // neither stretches nor cuts short a wait.
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&e->cond, &attr);
  pthread_condattr_destroy(&attr);
  e->manualReset = manualReset;
  e->signalled = initiallySet;
  return e;
}

void Plat_DestroyEvent(PlatEvent* e) {
  if (!e) return;
  pthread_cond_destroy(&e->cond);
  pthread_mutex_destroy(&e->lock);
  delete e;
}

// Sets do not add up: an auto-reset event set twice before anyone waits lets one wait through.
void Plat_SetEvent(PlatEvent* e) {
  pthread_mutex_lock(&e->lock);
  e->signalled = true;
  if (e->manualReset)
    pthread_cond_broadcast(&e->cond);
  else
    pthread_cond_signal(&e->cond);
  pthread_mutex_unlock(&e->lock);
}

void Plat_ResetEvent(PlatEvent* e) {
  pthread_mutex_lock(&e->lock);
  e->signalled = false;
  pthread_mutex_unlock(&e->lock);
}

bool Plat_WaitEvent(PlatEvent* e, uint32_t timeoutMs) {
  Plat_HaltPoint();
  timespec deadline{};
  if (timeoutMs != PLAT_WAIT_INFINITE) {
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    // Keeps tv_nsec below one second: 2500 ms from 10.7 s gives 12 s and 1200000000 ns, carried to
    // 13.2 s.
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
  }
  pthread_mutex_lock(&e->lock);
  bool ok = true;
  while (!e->signalled) {
    if (timeoutMs == 0) {
      ok = false;
      break;
    }
    if (timeoutMs == PLAT_WAIT_INFINITE) {
      // Wake now and then so that a halt request reaches waiting threads.
      timespec slice{};
      clock_gettime(CLOCK_MONOTONIC, &slice);
      slice.tv_nsec += 100 * 1000000L;
      if (slice.tv_nsec >= 1000000000L) {
        slice.tv_sec += 1;
        slice.tv_nsec -= 1000000000L;
      }
      pthread_cond_timedwait(&e->cond, &e->lock, &slice);
      if (Plat_IsHalting()) {
        // The lock is given up around the halt point so that other threads can still set or reset
        // the event; the loop then tests the flag afresh.
        pthread_mutex_unlock(&e->lock);
        Plat_HaltPoint();
        pthread_mutex_lock(&e->lock);
      }
    } else if (pthread_cond_timedwait(&e->cond, &e->lock, &deadline) != 0 && !e->signalled) {
      // Reached with the flag still down, so a set that arrives right at the deadline counts as
      // success.
      ok = false;
      break;
    }
  }
  if (ok && !e->manualReset) e->signalled = false;
  pthread_mutex_unlock(&e->lock);
  return ok;
}
