#include "platform/async_read.h"

#include <pthread.h>

#include "platform/vmem.h"

namespace {
// A few reads in flight are plenty: the one reader issues one at a time.
constexpr int kQueueSize = 8;

struct ReaderThread {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t queued = PTHREAD_COND_INITIALIZER;
  pthread_cond_t done = PTHREAD_COND_INITIALIZER;
  PlatPendingRead* queue[kQueueSize] = {};
  int head = 0;
  int count = 0;
  bool started = false;
  bool failed = false;
};

ReaderThread s_reader;

void Complete(PlatPendingRead* read) {
  read->error = 0;
  // A destination in fresh memory (a fastfile's stored blocks read into their zone memory) is
  // made resident here, on the reader, beside the caller's work: one call instead of a fault
  // per page inside the read, and not on the caller's time. Resident pages cost a quick walk.
  Plat_PrefaultMemory(read->buffer, read->size);
  if (read->warm) Plat_PrefaultMemory(read->warm, read->warmBytes);
  read->result = Plat_ReadAt(read->handle, read->buffer, read->size, read->offset, &read->error);
}

void* ReaderMain(void*) {
  ReaderThread& r = s_reader;
  pthread_mutex_lock(&r.lock);
  for (;;) {
    while (r.count == 0) pthread_cond_wait(&r.queued, &r.lock);
    PlatPendingRead* read = r.queue[r.head];
    pthread_mutex_unlock(&r.lock);
    Complete(read);
    pthread_mutex_lock(&r.lock);
    r.head = (r.head + 1) % kQueueSize;
    --r.count;
    read->state.store(2, std::memory_order_release);
    pthread_cond_broadcast(&r.done);
  }
  return nullptr;
}

// Starts the reader once; false when no thread can be had.
bool StartReader(ReaderThread& r) {
  if (r.started) return true;
  if (r.failed) return false;
  pthread_t thread;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  r.started = pthread_create(&thread, &attributes, ReaderMain, nullptr) == 0;
  pthread_attr_destroy(&attributes);
  if (r.started) pthread_setname_np(thread, "FileReader");
  r.failed = !r.started;
  return r.started;
}
}  // namespace

void Plat_BeginReadAt(PlatPendingRead* read, PlatFileHandle handle, void* buffer, size_t size, uint64_t offset,
                      void* warm, size_t warmBytes) {
  if (Plat_IsReadIssued(read)) {
    int32_t ignored;
    Plat_FinishReadAt(read, &ignored);
  }
  read->handle = handle;
  read->buffer = buffer;
  read->size = size;
  read->offset = offset;
  read->warm = warm;
  read->warmBytes = warm ? warmBytes : 0;
  read->result = 0;
  read->error = 0;
  ReaderThread& r = s_reader;
  pthread_mutex_lock(&r.lock);
  if (r.count < kQueueSize && StartReader(r)) {
    read->state.store(1, std::memory_order_relaxed);
    r.queue[(r.head + r.count) % kQueueSize] = read;
    ++r.count;
    pthread_cond_signal(&r.queued);
    pthread_mutex_unlock(&r.lock);
    return;
  }
  pthread_mutex_unlock(&r.lock);
  Complete(read);
  read->state.store(2, std::memory_order_release);
}

int64_t Plat_FinishReadAt(PlatPendingRead* read, int32_t* error) {
  if (!Plat_IsReadIssued(read)) {
    if (error) *error = 0;
    return 0;
  }
  if (read->state.load(std::memory_order_acquire) != 2) {
    ReaderThread& r = s_reader;
    pthread_mutex_lock(&r.lock);
    while (read->state.load(std::memory_order_acquire) != 2) pthread_cond_wait(&r.done, &r.lock);
    pthread_mutex_unlock(&r.lock);
  }
  read->state.store(0, std::memory_order_relaxed);
  if (error) *error = read->error;
  return read->result;
}
