/*
 * Runs a qvRunnable on a platform thread and wraps the platform's mutex and semaphore. start
 * copies the caller's argument block and launches threadMain, which stores the exit code, clears
 * the running flag and wakes the main loop. The owner then polls isRunning and joins. Stopping is
 * cooperative: the stop flag in the runnable has an effect only if its run method looks at it.
 */
#include "online/qvCore/qvThreads/qvThread.h"

#include <cstring>

#include "online/qvPlatform/qvLog.h"
#include "platform/main_wait.h"
#include "platform/mutex.h"
#include "platform/semaphore.h"
#include "platform/thread.h"

#define QV_LOG_FILE "qvCore/qvThreads/qvThread"

qvThread::qvThread(qvRunnable* runnable, uint32_t stackSize)
    : m_runnable(runnable), m_arguments(nullptr), m_thread(nullptr), m_running(0), m_stackSize(stackSize),
      m_exitCode(0) {}

qvThread::~qvThread() {
  if (m_thread) {
    // stop only sets a request, so the join below lasts as long as run takes to return.
    if (m_runnable && isRunning()) {
      m_runnable->stop();
    }
    join();
  }
  qvMemory::deallocate(m_arguments);
}

void qvThread::threadMain(void* self) {
  qvThread* t = static_cast<qvThread*>(self);
  int32_t code = t->m_runnable->run(t->m_arguments);
  // The exit code is stored before the flag is cleared, so an owner that sees isRunning turn false
  // finds it filled in. The wake-up comes last; sent earlier, the main loop could look, still see
  // a running thread and sleep again.
  t->m_exitCode = code;
  Plat_AtomicStore32(&t->m_running, 0);
  // Whoever waits for the result polls for it from the main loop, which may be asleep.
  Plat_WakeMainWait();
}

bool qvThread::start(const void* data, uint32_t length) {
  if (!m_runnable || isRunning()) {
    return false;
  }
  if (m_thread) {
    join();  // the previous run has ended: reap it before the next
  }
  qvMemory::deallocate(m_arguments);
  m_arguments = nullptr;
  if (length) {
    if (!data) {
      return false;
    }
    m_arguments = qvMemory::allocate(length);
    if (!m_arguments) {
      QV_LOG_ERROR("qvThread", "Unable to allocate %u bytes of thread arguments.", length);
      return false;
    }
    memcpy(m_arguments, data, length);
  }
  // Set before the thread exists: set afterwards, it could overwrite the 0 stored by a run that
  // had already ended. The stop request is cleared here as well, or one left from the previous run
  // would end the new one.
  Plat_AtomicStore32(&m_running, 1);
  m_runnable->clearStop();
  m_thread = Plat_CreateThread(&qvThread::threadMain, this, "qvThread", m_stackSize, nullptr);
  if (!m_thread) {
    Plat_AtomicStore32(&m_running, 0);
    return false;
  }
  Plat_ResumeThread(m_thread);
  return true;
}

void qvThread::join() {
  if (m_thread) {
    // Waits without asking the runnable to stop. The arguments are freed only after the wait,
    // because run may use them until it returns.
    Plat_JoinThread(m_thread);
    m_thread = nullptr;
  }
  qvMemory::deallocate(m_arguments);
  m_arguments = nullptr;
}

qvMutex::qvMutex() : m_mutex(Plat_CreateMutex()) {}
qvMutex::~qvMutex() { Plat_DestroyMutex(m_mutex); }
void qvMutex::lock() {
  if (m_mutex) {
    Plat_LockMutex(m_mutex);
  }
}
void qvMutex::unlock() {
  if (m_mutex) {
    Plat_UnlockMutex(m_mutex);
  }
}

qvSemaphore::qvSemaphore(int32_t initialCount, int32_t maximumCount)
    : m_semaphore(Plat_CreateSemaphore(initialCount, maximumCount)) {}

qvSemaphore::~qvSemaphore() {
  if (m_semaphore) {
    Plat_ReleaseSemaphore(m_semaphore);
    Plat_DestroySemaphore(m_semaphore);
  }
}

bool qvSemaphore::wait() { return m_semaphore && Plat_WaitSemaphore(m_semaphore); }
bool qvSemaphore::release() { return m_semaphore && Plat_ReleaseSemaphore(m_semaphore); }
