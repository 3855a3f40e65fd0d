/*
 * Provides a recursive mutex and, on top of it, an owned mutex that creates its lock on first use
 * and records the holder's thread id and nesting depth. Each successful lock passes through
 * RecordOwner, and each unlock takes one level off again before it releases the lock.
 */
#include "platform/mutex.h"

#include <pthread.h>
#include <time.h>

#include <new>

struct PlatMutex {
  pthread_mutex_t mutex;
};

PlatMutex* Plat_CreateMutex() {
  PlatMutex* m = new (std::nothrow) PlatMutex();
  if (!m) return nullptr;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Lets the holding thread lock again without deadlock; the nesting depth of the owned mutex
  // relies on it.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&m->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  return m;
}

void Plat_DestroyMutex(PlatMutex* m) {
  if (!m) return;
  pthread_mutex_destroy(&m->mutex);
  delete m;
}

void Plat_LockMutex(PlatMutex* m) { pthread_mutex_lock(&m->mutex); }
bool Plat_TryLockMutex(PlatMutex* m) { return pthread_mutex_trylock(&m->mutex) == 0; }
void Plat_UnlockMutex(PlatMutex* m) { pthread_mutex_unlock(&m->mutex); }

#include <mutex>

#include "platform/thread.h"

namespace {
void EnsureOwnedMutex(PlatOwnedMutex* m) {
  // Creation races only between the first users; a static guard keeps it single.
  static std::mutex creation;
  // The acquire load pairs with the release store, so a thread that sees the pointer also sees an
  // initialised mutex. The test is repeated under the guard because another thread may have
  // created it in between.
  if (!__atomic_load_n(&m->mutex, __ATOMIC_ACQUIRE)) {
    std::lock_guard<std::mutex> guard(creation);
    if (!m->mutex) __atomic_store_n(&m->mutex, Plat_CreateMutex(), __ATOMIC_RELEASE);
  }
}

void RecordOwner(PlatOwnedMutex* m) {
  // Owner and depth change only under the mutex; others may read them at any time.
  if (m->depth == 0) __atomic_store_n(&m->owner, static_cast<int32_t>(Plat_CurrentThreadId()), __ATOMIC_RELEASE);
  __atomic_store_n(&m->depth, m->depth + 1, __ATOMIC_RELEASE);
}
}  // namespace

void Plat_LockOwnedMutex(PlatOwnedMutex* m) {
  EnsureOwnedMutex(m);
  Plat_LockMutex(m->mutex);
  RecordOwner(m);
}

bool Plat_TimedLockOwnedMutex(PlatOwnedMutex* m, uint32_t milliseconds) {
  EnsureOwnedMutex(m);
  timespec deadline;
  // pthread_mutex_timedlock measures its deadline on this clock. 1500 ms from 10.7 s makes
  // 1200000000 ns, so the seconds grow by 1 + 1 and the deadline is 12.2 s.
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000u) * 1000000L;
  deadline.tv_sec += static_cast<time_t>(milliseconds / 1000u + deadline.tv_nsec / 1000000000L);
  deadline.tv_nsec %= 1000000000L;
  if (pthread_mutex_timedlock(&m->mutex->mutex, &deadline) != 0) return false;
  RecordOwner(m);
  return true;
}

void Plat_UnlockOwnedMutex(PlatOwnedMutex* m) {
  int32_t depth = m->depth - 1;
  // Depth and owner are updated while the mutex is still held; after the release they could
  // overwrite what the next holder recorded.
  __atomic_store_n(&m->depth, depth, __ATOMIC_RELEASE);
  if (depth == 0) __atomic_store_n(&m->owner, -1, __ATOMIC_RELEASE);
  Plat_UnlockMutex(m->mutex);
}
