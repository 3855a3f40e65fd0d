#include "platform/semaphore.h"

#include <pthread.h>
#include <sched.h>

#include <new>

struct PlatSemaphore {
  pthread_mutex_t lock;
  pthread_cond_t signal;
  int32_t count;
  int32_t maximum;
  int32_t waiters;
  bool closing;
};

PlatSemaphore* Plat_CreateSemaphore(int32_t initialCount, int32_t maximumCount) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    return nullptr;
  }
  PlatSemaphore* s = new (std::nothrow) PlatSemaphore;
  if (!s) {
    return nullptr;
  }
  pthread_mutex_init(&s->lock, nullptr);
  pthread_cond_init(&s->signal, nullptr);
  s->count = initialCount;
  s->maximum = maximumCount;
  s->waiters = 0;
  s->closing = false;
  return s;
}

void Plat_DestroySemaphore(PlatSemaphore* semaphore) {
  if (!semaphore) {
    return;
  }
  // Threads still waiting are woken (their wait fails) and have left before the memory
  // goes away.
  pthread_mutex_lock(&semaphore->lock);
  semaphore->closing = true;
  pthread_cond_broadcast(&semaphore->signal);
  while (semaphore->waiters > 0) {
    pthread_mutex_unlock(&semaphore->lock);
    sched_yield();
    pthread_mutex_lock(&semaphore->lock);
  }
  pthread_mutex_unlock(&semaphore->lock);
  pthread_cond_destroy(&semaphore->signal);
  pthread_mutex_destroy(&semaphore->lock);
  delete semaphore;
}

bool Plat_WaitSemaphore(PlatSemaphore* semaphore) {
  if (!semaphore) {
    return false;
  }
  pthread_mutex_lock(&semaphore->lock);
  ++semaphore->waiters;
  while (semaphore->count <= 0 && !semaphore->closing) {
    pthread_cond_wait(&semaphore->signal, &semaphore->lock);
  }
  bool signalled = semaphore->count > 0;
  if (signalled) {
    --semaphore->count;
  }
  --semaphore->waiters;
  pthread_mutex_unlock(&semaphore->lock);
  return signalled;
}

bool Plat_ReleaseSemaphore(PlatSemaphore* semaphore) {
  if (!semaphore) {
    return false;
  }
  pthread_mutex_lock(&semaphore->lock);
  bool ok = semaphore->count < semaphore->maximum;
  if (ok) {
    ++semaphore->count;
    pthread_cond_signal(&semaphore->signal);
  }
  pthread_mutex_unlock(&semaphore->lock);
  return ok;
}
