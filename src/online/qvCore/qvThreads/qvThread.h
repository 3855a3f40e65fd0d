#pragma once
// A thread that runs one runnable object, the library's mutex and semaphore.
#include <cstdint>

#include "online/qvCore/qvRefCountedObject.h"

struct PlatThread;
struct PlatMutex;
struct PlatSemaphore;

class qvRunnable {
 public:
  virtual ~qvRunnable() {}
  // Runs on the new thread with the thread's copy of the argument block.
  virtual int32_t run(void* arguments) = 0;
  virtual void stop() { Plat_AtomicStore32(&m_stopFlag, 1); }
  bool isStopRequested() const { return Plat_AtomicLoad32(&m_stopFlag) != 0; }
  void clearStop() { Plat_AtomicStore32(&m_stopFlag, 0); }

 private:
  volatile int32_t m_stopFlag = 0;
};

class qvThread {
 public:
  qvThread(qvRunnable* runnable, uint32_t stackSize);
  // Asks the runnable to stop and waits for it: the system thread never outlives this.
  ~qvThread();
  qvThread(const qvThread&) = delete;
  qvThread& operator=(const qvThread&) = delete;

  // False without a runnable, while running, or when the thread could not be made.
  bool start(const void* data, uint32_t length);
  void join();
  bool isRunning() const { return Plat_AtomicLoad32(&m_running) != 0; }
  int32_t getExitCode() const { return m_exitCode; }

 private:
  static void threadMain(void* self);

  qvRunnable* m_runnable;
  void* m_arguments;
  PlatThread* m_thread;
  volatile int32_t m_running;
  uint32_t m_stackSize;
  int32_t m_exitCode;
};

class qvMutex {
 public:
  qvMutex();
  ~qvMutex();
  qvMutex(const qvMutex&) = delete;
  qvMutex& operator=(const qvMutex&) = delete;
  void lock();
  void unlock();
  bool isValid() const { return m_mutex != nullptr; }

 private:
  PlatMutex* m_mutex;
};

class qvSemaphore {
 public:
  qvSemaphore(int32_t initialCount, int32_t maximumCount);
  // Releases once first, so a thread still waiting wakes up.
  ~qvSemaphore();
  qvSemaphore(const qvSemaphore&) = delete;
  qvSemaphore& operator=(const qvSemaphore&) = delete;
  bool wait();
  bool release();
  bool isValid() const { return m_semaphore != nullptr; }

 private:
  PlatSemaphore* m_semaphore;
};
