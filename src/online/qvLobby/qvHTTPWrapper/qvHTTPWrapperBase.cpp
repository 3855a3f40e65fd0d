/*
 * Runs HTTP requests one at a time on a worker thread that is created on first use and waits on a
 * semaphore between requests. A derived class prepares a request and calls startAsyncOperation,
 * which wakes the worker; run then calls performOperation back in the derived class. Status and
 * operation are atomics, so they can be polled without the mutex, which guards the creation and
 * removal of the thread. The URL helpers are static and share none of that state.
 */
#include "online/qvLobby/qvHTTPWrapper/qvHTTPWrapperBase.h"

#include <cstdlib>
#include <cstring>

#include "online/qvCore/qvUtilities/qvStringUtils.h"
#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvLobby/qvHTTPWrapper/qvHTTPWrapperBase"

namespace {
constexpr const char* kChannel = "http";
}

qvHTTPWrapperBase::qvHTTPWrapperBase()
    : m_semaphore(0, 1), m_thread(nullptr), m_threadStop(false), m_status(QV_HTTP_STATUS_IDLE),
      m_operation(QV_HTTP_OPERATION_NONE) {}

qvHTTPWrapperBase::~qvHTTPWrapperBase() { stopThread(); }

bool qvHTTPWrapperBase::startAsyncOperation(int32_t operation) {
  bool running = false;
  m_mutex.lock();
  if (!m_threadStop) {
    if (m_thread == nullptr) {
      m_thread = new qvThread(this, QV_HTTP_THREAD_STACK_SIZE);
      if (!m_thread->start(nullptr, 0)) {
        delete m_thread;
        // Reset to null so that the check below reports failure and the next request tries to
        // create a thread again.
        m_thread = nullptr;
      }
    }
    running = m_thread != nullptr && m_thread->isRunning();
  }
  m_mutex.unlock();
  if (!running) {
    QV_LOG_ERROR(kChannel, "Unable to start thread for HTTP operations");
    m_operation.store(QV_HTTP_OPERATION_NONE);
    m_status.store(QV_HTTP_STATUS_FAILED);
    return false;
  }
  // Both values are stored before the release. Once woken, the worker may finish at once, and a
  // later store here would overwrite its result.
  m_status.store(QV_HTTP_STATUS_IN_PROGRESS);
  m_operation.store(operation);
  m_semaphore.release();
  return true;
}

void qvHTTPWrapperBase::stopThread() {
  m_mutex.lock();
  if (m_thread != nullptr && !m_threadStop) {
    m_threadStop = true;
    qvRunnable::stop();
    // The mutex is not held during the join. The stop flag keeps startAsyncOperation from creating
    // or using a thread in the meantime.
    m_mutex.unlock();
    m_semaphore.release();
    m_thread->join();
    m_mutex.lock();
    delete m_thread;
    m_thread = nullptr;
    m_threadStop = false;
    clearStop();
  }
  m_mutex.unlock();
}

int32_t qvHTTPWrapperBase::run(void*) {
  do {
    m_semaphore.wait();
    // stopThread also releases the semaphore, so a wake-up does not imply that a request is
    // waiting.
    if (hasPreparedRequest()) {
      performOperation();
      m_operation.store(QV_HTTP_OPERATION_NONE);
    }
  } while (!isStopRequested());
  return 0;
}

bool qvHTTPWrapperBase::parseURL(const char* url, char* host, const char** path, uint16_t* port) {
  if (url == nullptr || std::strncmp(url, "http", 4) != 0) {
    QV_LOG_ERROR(kChannel, "URL was not of expected form. expected: http(s)://serverName:port/resource\nactual: %s",
                 url != nullptr ? url : "(null)");
    return false;
  }
  const char* colon = std::strchr(url, ':');
  // The host begins after "://", which must really be there.
  if (colon == nullptr || std::strncmp(colon, "://", 3) != 0) {
    QV_LOG_ERROR(kChannel, "URL was not of expected form. expected: proto://serverName:port/resource\nactual: %s", url);
    return false;
  }
  const char* hostStart = colon + 3;
  const char* slash = std::strchr(hostStart, '/');
  if (slash == nullptr) {
    QV_LOG_ERROR(kChannel, "URL was not of expected form. expected: proto://serverName:port/resource\nactual: %s", url);
    return false;
  }
  const char* portColon = std::strchr(hostStart, ':');
  const char* hostEnd = slash;
  uint16_t value = 0;
  if (portColon != nullptr) {
    long parsed = std::atol(portColon + 1);
    if (portColon <= hostStart || portColon > slash || parsed <= 0 || parsed > 65535) {
      QV_LOG_ERROR(kChannel, "URL was not of expected form. expected: proto://serverName:port/resource\nactual: %s",
                   url);
      return false;
    }
    value = static_cast<uint16_t>(parsed);
    hostEnd = portColon;
  } else {
    value = std::strncmp(url, "https://", 8) == 0 ? 443 : 80;
  }
  size_t hostLength = static_cast<size_t>(hostEnd - hostStart);
  // The terminator counts, so the longest host accepted is 383 characters. The outputs are written
  // only after this last check, so a rejected URL leaves them untouched.
  if (hostLength + 1 > QV_MAX_SERVER_HOST_SIZE) {
    QV_LOG_ERROR(kChannel, "URL host greater than QV_MAX_SERVER_HOST_SIZE. ('%s')", url);
    return false;
  }
  if (host != nullptr) {
    std::memcpy(host, hostStart, hostLength);
    host[hostLength] = '\0';
  }
  if (path != nullptr) *path = slash;
  if (port != nullptr) *port = value;
  return true;
}

uint16_t qvHTTPWrapperBase::getPortFromURL(const char* url) {
  if (url == nullptr) return 0;
  const char* start = std::strstr(url, "://");
  start = start != nullptr ? start + 3 : url;
  const char* colon = std::strchr(start, ':');
  if (colon == nullptr) return 0;
  long value = std::atol(colon + 1);
  return value >= 1 && value <= 65535 ? static_cast<uint16_t>(value) : 0;
}
