#pragma once
// One HTTP request at a time on a worker thread of its own, so the thread that pumps the
// lobby never blocks on a transfer; the caller polls the status.
#include <atomic>
#include <cstdint>

#include "online/qvCore/qvThreads/qvThread.h"

enum qvHTTPStatus : int32_t {
  QV_HTTP_STATUS_IDLE = 0,
  QV_HTTP_STATUS_IN_PROGRESS = 1,
  QV_HTTP_STATUS_DONE = 2,
  QV_HTTP_STATUS_FAILED = 3,
  QV_HTTP_STATUS_NOT_STARTED = 5,
};

enum qvHTTPOperation : int32_t {
  QV_HTTP_OPERATION_NONE = 0,
  QV_HTTP_OPERATION_PUT = 1,
  QV_HTTP_OPERATION_GET = 2,
  QV_HTTP_OPERATION_DELETE = 3,
  QV_HTTP_OPERATION_COPY = 4,
};

constexpr uint32_t QV_MAX_SERVER_HOST_SIZE = 384;
// libcurl with TLS needs far more than a small default stack.
constexpr uint32_t QV_HTTP_THREAD_STACK_SIZE = 256 * 1024;

class qvHTTPWrapperBase : public qvRunnable {
 public:
  qvHTTPWrapperBase();
  ~qvHTTPWrapperBase() override;

  int32_t getStatus() const { return m_status.load(); }
  int32_t getOperation() const { return m_operation.load(); }
  // Ends and deletes the worker thread; the next request starts a new one.
  void stopThread();
  bool hasThread() const { return m_thread != nullptr; }

  // Splits an http(s) URL: host (at most QV_MAX_SERVER_HOST_SIZE bytes with the
  // terminator), path (points at the first '/' after the host) and port.
  static bool parseURL(const char* url, char* host, const char** path, uint16_t* port);
  // The port written after the host, or 0.
  static uint16_t getPortFromURL(const char* url);

  int32_t run(void* arguments) override;

 protected:
  bool startAsyncOperation(int32_t operation);
  virtual bool hasPreparedRequest() const = 0;
  virtual void performOperation() = 0;

  qvMutex m_mutex;
  qvSemaphore m_semaphore;
  qvThread* m_thread;
  bool m_threadStop;
  std::atomic<int32_t> m_status;
  std::atomic<int32_t> m_operation;
};
