#include "platform/mutex.h"

#include <pthread.h>

#include <new>

struct PlatMutex {
  pthread_mutex_t mutex;
};

PlatMutex* Plat_CreateMutex() {
  PlatMutex* m = new (std::nothrow) PlatMutex();
  if (!m) return nullptr;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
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
