#include "platform/semaphore.h"

#include <pthread.h>

#include <new>

struct PlatSemaphore {
  pthread_mutex_t lock;
  pthread_cond_t signal;
  int32_t count;
  int32_t maximum;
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
  return s;
}

void Plat_DestroySemaphore(PlatSemaphore* semaphore) {
  if (!semaphore) {
    return;
  }
  pthread_cond_destroy(&semaphore->signal);
  pthread_mutex_destroy(&semaphore->lock);
  delete semaphore;
}

bool Plat_WaitSemaphore(PlatSemaphore* semaphore) {
  if (!semaphore) {
    return false;
  }
  pthread_mutex_lock(&semaphore->lock);
  while (semaphore->count <= 0) {
    pthread_cond_wait(&semaphore->signal, &semaphore->lock);
  }
  --semaphore->count;
  pthread_mutex_unlock(&semaphore->lock);
  return true;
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
