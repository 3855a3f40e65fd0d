#pragma once
// Host-name lookup on a short-lived worker thread: the system resolver blocks, so the main
// thread starts the lookup and polls it with pump. Only the status word is shared while the
// worker runs; the addresses are read once the status says done.
#include <cstdint>

#include "online/qvCore/qvMemory/qvMemory.h"
#include "online/qvCore/qvThreads/qvThread.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvNet/qvInAddr.h"

struct qvGetHostByNameConfig {
  float m_timeout = 10.0f;  // seconds one lookup may take
  // Only warns.
  void sanityCheckConfig() const;
};

enum qvGetHostByNameStatus : int32_t {
  QV_GHBN_UNINITIALIZED = 0,
  QV_GHBN_PENDING = 1,
  QV_GHBN_DONE = 2,
  QV_GHBN_FAILED = 3,  // no address
  QV_GHBN_CANCELLED = 4,
  QV_GHBN_TIMED_OUT = 5,
  QV_GHBN_THREAD_FAILED = 6,
};

constexpr uint32_t QV_GHBN_MAX_ADDRESSES = 4;

class qvGetHostByName : public qvRunnable {
 public:
  explicit qvGetHostByName(int32_t stackSize = 0);
  // Waits for a worker that is still resolving.
  ~qvGetHostByName() override;
  qvGetHostByName(const qvGetHostByName&) = delete;
  qvGetHostByName& operator=(const qvGetHostByName&) = delete;

  bool start(const char* hostName, float timeout);
  bool start(const char* hostName, const qvGetHostByNameConfig& config) { return start(hostName, config.m_timeout); }
  // Main thread: checks the time-out of a pending lookup.
  void pump();
  // The system lookup cannot be interrupted: the worker runs on, its result is dropped.
  void cancelLookup();
  // Back to uninitialised; waits for the worker.
  void quit();
  int32_t getStatus() const { return Plat_AtomicLoad32(&m_status); }
  // 0 unless the lookup is done.
  uint32_t getNumAddresses() const;
  // A blank address (with a warning) when there is none at i.
  qvInAddr getAddressAt(uint32_t i) const;

  // The worker: resolves the name in the argument block.
  int32_t run(void* arguments) override;

  static void* operator new(size_t size) noexcept { return qvMemory::allocate(size); }
  static void operator delete(void* p) noexcept { qvMemory::deallocate(p); }

 protected:
  // The blocking part of the worker: up to max addresses of the name; their count.
  virtual uint32_t resolve(const char* name, qvInAddr* out, uint32_t max);

 private:
  volatile int32_t m_status;
  qvThread* m_thread;
  float m_timeout;
  qvStopwatch m_stopwatch;
  qvInAddr m_addresses[QV_GHBN_MAX_ADDRESSES];
  volatile int32_t m_numAddresses;
  int32_t m_stackSize;
};
