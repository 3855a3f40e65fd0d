#include "platform/thread.h"

#include <link.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

struct PlatThread {
  pthread_t thread;
  PlatThreadEntry entry;
  void* arg;
  char name[16];
  pthread_mutex_t gateLock;
  pthread_cond_t gateCond;
  bool resumed;
  std::atomic<uint32_t> threadId;
  int32_t priority;
};

namespace {
std::atomic<uint32_t> s_haltingThread{0};
thread_local int32_t t_priority = PLAT_PRIORITY_NORMAL;

void* ThreadStart(void* param) {
  PlatThread* t = static_cast<PlatThread*>(param);
  t->threadId.store(Plat_CurrentThreadId());
  pthread_mutex_lock(&t->gateLock);
  while (!t->resumed) pthread_cond_wait(&t->gateCond, &t->gateLock);
  pthread_mutex_unlock(&t->gateLock);
  Plat_SetCurrentThreadName(t->name);
  t_priority = t->priority;
  t->entry(t->arg);
  return nullptr;
}
}  // namespace

namespace {
// The C library carves each thread's static thread-local storage out of its stack, so a
// caller's stack size would otherwise shrink by all of it (and a small stack would not even
// start). The sum of the loaded objects' thread-local segments, read once.
size_t StaticThreadStorageBytes() {
  static const size_t s_bytes = [] {
    size_t total = 0;
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void* data) {
          for (int i = 0; i < info->dlpi_phnum; ++i) {
            if (info->dlpi_phdr[i].p_type == PT_TLS) {
              *static_cast<size_t*>(data) += info->dlpi_phdr[i].p_memsz + info->dlpi_phdr[i].p_align;
            }
          }
          return 0;
        },
        &total);
    return total;
  }();
  return s_bytes;
}
}  // namespace

PlatThread* Plat_CreateThread(PlatThreadEntry entry, void* arg, const char* name, uint32_t stackBytes,
                              uint32_t* outThreadId) {
  PlatThread* t = new (std::nothrow) PlatThread();
  if (!t) return nullptr;
  t->entry = entry;
  t->arg = arg;
  std::strncpy(t->name, name ? name : "", sizeof(t->name) - 1);
  pthread_mutex_init(&t->gateLock, nullptr);
  pthread_cond_init(&t->gateCond, nullptr);
  t->resumed = false;
  t->threadId.store(0);
  t->priority = PLAT_PRIORITY_NORMAL;

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (stackBytes) {
    size_t usable = stackBytes < 65536 ? 65536 : stackBytes;
    pthread_attr_setstacksize(&attr, usable + StaticThreadStorageBytes());
  }
  int rc = pthread_create(&t->thread, &attr, ThreadStart, t);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    pthread_mutex_destroy(&t->gateLock);
    pthread_cond_destroy(&t->gateCond);
    delete t;
    return nullptr;
  }
  // The id is known once the new thread has run its first lines; wait for it so the
  // caller can record it before resuming (slot tables are written before threads run).
  while (t->threadId.load() == 0) sched_yield();
  if (outThreadId) *outThreadId = t->threadId.load();
  return t;
}

void Plat_ResumeThread(PlatThread* t) {
  if (!t) return;
  pthread_mutex_lock(&t->gateLock);
  t->resumed = true;
  pthread_cond_broadcast(&t->gateCond);
  pthread_mutex_unlock(&t->gateLock);
}

bool Plat_IsThreadResumed(const PlatThread* t) { return t && t->resumed; }

void Plat_JoinThread(PlatThread* t) {
  if (!t) return;
  Plat_ResumeThread(t);
  pthread_join(t->thread, nullptr);
  pthread_mutex_destroy(&t->gateLock);
  pthread_cond_destroy(&t->gateCond);
  delete t;
}

uint32_t Plat_GetThreadId(const PlatThread* t) { return t ? t->threadId.load() : 0; }

constinit thread_local uint32_t t_platThreadId = 0;

uint32_t Plat_FetchCurrentThreadId() {
  t_platThreadId = static_cast<uint32_t>(syscall(SYS_gettid));
  return t_platThreadId;
}

void Plat_SetCurrentThreadName(const char* name) {
  // The system keeps 15 characters of a thread's name.
  char shortName[16];
  const char* text = name ? name : "";
  size_t length = strnlen(text, sizeof(shortName) - 1);
  std::memcpy(shortName, text, length);
  shortName[length] = 0;
  pthread_setname_np(pthread_self(), shortName);
}

// Linux thread priorities need privileges the server does not have; the levels are
// recorded so that callers that save and restore them see consistent values.
void Plat_SetThreadPriority(PlatThread* t, int32_t priority) {
  if (t) t->priority = priority;
}
int32_t Plat_GetCurrentThreadPriority() { return t_priority; }
void Plat_SetCurrentThreadPriority(int32_t priority) { t_priority = priority; }

void Plat_Sleep(uint32_t ms) {
  Plat_HaltPoint();
  if (ms == 0) {
    sched_yield();
  } else {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000L)};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
  }
  Plat_HaltPoint();
}

void Plat_Yield() { sched_yield(); }

void Plat_HaltOtherThreads() {
  uint32_t expected = 0;
  s_haltingThread.compare_exchange_strong(expected, Plat_CurrentThreadId());
}

bool Plat_IsHalting() { return s_haltingThread.load() != 0; }

void Plat_HaltPoint() {
  uint32_t halter = s_haltingThread.load(std::memory_order_relaxed);
  if (halter == 0 || halter == Plat_CurrentThreadId()) return;
  for (;;) pause();
}
