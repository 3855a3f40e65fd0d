/*
 * Resolves a host name on a worker thread and publishes the outcome through one status word.
 * start() sets the status to pending and launches run(), which stores the addresses and then tries
 * to move the status to done or failed. pump() and cancelLookup() compete for the same move with a
 * compare-and-swap, so exactly one outcome wins. quit() must follow each lookup, even a failed
 * one, before start() is accepted again.
 */
#include "online/qvNet/qvGetHostByName.h"

#include <cstring>

#include "online/qvPlatform/qvLog.h"
#include "platform/socket.h"

#define QV_LOG_FILE "qvNet/qvGetHostByName"

namespace {
constexpr const char* kChannel = "qvnet/qvgethostbyname";

bool StartsWithLetter(const char* name) {
  char c = name[0];
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
}  // namespace

void qvGetHostByNameConfig::sanityCheckConfig() const {
  // Both limits are inside the range: 1 and 40 seconds pass without a warning.
  if (m_timeout > 40.0f || m_timeout < 1.0f) {
    QV_LOG_WARN(kChannel, "Lookup timeout set to %f seconds. This is outside the normal recommended range",
                static_cast<double>(m_timeout));
  }
}

qvGetHostByName::qvGetHostByName(int32_t stackSize)
    : m_status(QV_GHBN_UNINITIALIZED), m_thread(nullptr), m_timeout(0.0f), m_numAddresses(0),
      m_stackSize(stackSize) {}

qvGetHostByName::~qvGetHostByName() {
  if (getStatus() != QV_GHBN_UNINITIALIZED || m_thread) {
    quit();
  }
}

bool qvGetHostByName::start(const char* hostName, float timeout) {
  if (getStatus() != QV_GHBN_UNINITIALIZED) {
    QV_LOG_WARN(kChannel, "Cannot start a host name lookup unless class is in the uninitialized state.");
    return false;
  }
  const char* name = hostName ? hostName : "";
  m_thread = new qvThread(this, m_stackSize > 0 ? static_cast<uint32_t>(m_stackSize) : 0u);
  m_timeout = timeout;
  m_stopwatch.reset();
  m_stopwatch.start();
  qvGetHostByNameConfig config;
  config.m_timeout = timeout;
  config.sanityCheckConfig();
  Plat_AtomicStore32(&m_numAddresses, 0);
  // Must be set before the thread starts, because run() returns at once unless it finds the status
  // pending.
  Plat_AtomicStore32(&m_status, QV_GHBN_PENDING);
  // The length includes the terminator, since run() reads the argument block as a C string.
  if (!m_thread || !m_thread->start(name, static_cast<uint32_t>(strlen(name) + 1))) {
    // The status does not go back to uninitialized, so quit() is needed here too before another
    // start().
    Plat_AtomicStore32(&m_status, QV_GHBN_THREAD_FAILED);
    QV_LOG_ERROR(kChannel, "Failed to start host name lookup thread for %s.", name);
    return false;
  }
  QV_LOG_INFO(kChannel, "Lookup started for %s.", name);
  return true;
}

int32_t qvGetHostByName::run(void* arguments) {
  if (getStatus() != QV_GHBN_PENDING) {
    QV_LOG_WARN(kChannel, "Host name lookup thread cannot be started unless a request is pending.");
    return 0;
  }
  const char* name = arguments ? static_cast<const char*>(arguments) : "";
  int32_t count = static_cast<int32_t>(resolve(name, m_addresses, QV_GHBN_MAX_ADDRESSES));
  // Stored before the status changes, because getNumAddresses() relies on the count as soon as it
  // sees done.
  Plat_AtomicStore32(&m_numAddresses, count);
  // Only a lookup still pending takes the result: after a cancel or time-out it is dropped.
  Plat_AtomicCompareSwap32(&m_status, QV_GHBN_PENDING, count > 0 ? QV_GHBN_DONE : QV_GHBN_FAILED);
  return 0;
}

uint32_t qvGetHostByName::resolve(const char* name, qvInAddr* out, uint32_t max) {
  uint32_t count = 0;
  // The first character picks the path: a letter goes to the system resolver, anything else has to
  // be dotted IPv4 text. A name such as "1host" is therefore never looked up and gives no address.
  if (StartsWithLetter(name)) {
    PlatSocketAddress found[QV_GHBN_MAX_ADDRESSES];
    int32_t n = Plat_ResolveHostName(name, PLAT_AF_INET, 0, found, static_cast<int32_t>(QV_GHBN_MAX_ADDRESSES));
    // A zero or negative n skips the loop, so a failed lookup counts as no addresses.
    for (int32_t i = 0; i < n && count < max; ++i) {
      if (found[i].family == PLAT_AF_INET) {
        out[count++] = qvInAddr::fromBytes(found[i].bytes);
      }
    }
  } else if (max > 0) {
    // Strict dotted text; the all-ones address parses like any other.
    uint8_t bytes[4];
    if (Plat_ParseIPv4(name, bytes)) {
      out[count++] = qvInAddr::fromBytes(bytes);
    }
  }
  return count;
}

void qvGetHostByName::pump() {
  if (getStatus() != QV_GHBN_PENDING) {
    QV_LOG_INFO(kChannel, "Pumping class while no active lookup. This is perfectly safe but not necessary.");
    return;
  }
  // The swap settles the race with run(): if the worker finished just before, the status is no
  // longer pending and its result stands. The time-out does not stop the thread, which is joined
  // in quit().
  if (m_stopwatch.getElapsedTimeInSeconds() > m_timeout &&
      Plat_AtomicCompareSwap32(&m_status, QV_GHBN_PENDING, QV_GHBN_TIMED_OUT) == QV_GHBN_PENDING) {
    QV_LOG_ERROR(kChannel, "Lookup has timed out after %f seconds, cancelling thread.",
                 static_cast<double>(m_timeout));
  }
}

void qvGetHostByName::cancelLookup() {
  if (Plat_AtomicCompareSwap32(&m_status, QV_GHBN_PENDING, QV_GHBN_CANCELLED) != QV_GHBN_PENDING) {
    QV_LOG_WARN(kChannel, "No pending lookup to cancel");
  }
}

// Cancels a pending lookup first so its result is dropped, then joins the worker. The call can
// block for as long as the system resolver does.
void qvGetHostByName::quit() {
  if (getStatus() == QV_GHBN_UNINITIALIZED && !m_thread) {
    return;
  }
  if (getStatus() == QV_GHBN_PENDING) {
    cancelLookup();
  }
  if (m_thread) {
    m_thread->join();
    delete m_thread;
    m_thread = nullptr;
  } else {
    QV_LOG_ERROR(kChannel, "Thread pointer already null during quit, this is unexpected.");
  }
  Plat_AtomicStore32(&m_numAddresses, 0);
  m_stopwatch.reset();
  // Set last, after the join, when the worker can no longer touch the members that the next
  // start() reuses.
  Plat_AtomicStore32(&m_status, QV_GHBN_UNINITIALIZED);
}

uint32_t qvGetHostByName::getNumAddresses() const {
  return getStatus() == QV_GHBN_DONE ? static_cast<uint32_t>(Plat_AtomicLoad32(&m_numAddresses)) : 0u;
}

// Before the status is done the count reads as 0, so an index the worker may still be writing is
// never read.
qvInAddr qvGetHostByName::getAddressAt(uint32_t i) const {
  if (i < getNumAddresses()) {
    return m_addresses[i];
  }
  if (i < QV_GHBN_MAX_ADDRESSES) {
    QV_LOG_WARN(kChannel, "No address at index %u , blank qvInAddr returned", i);
  } else {
    QV_LOG_WARN(kChannel, "Address at index %u is outside the array , blank qvInAddr returned", i);
  }
  return qvInAddr();
}
