/*
 * Measures time as the difference between two readings of the performance counter, both shifted by
 * one process-wide test offset.
 */
#include "online/qvCore/qvUtilities/qvStopwatch.h"

#include <atomic>

#include "platform/clock.h"

namespace {

// Counter ticks added by advanceAllForTest; 0 outside tests.
std::atomic<int64_t> g_testOffset{0};

int64_t now() { return static_cast<int64_t>(Plat_PerformanceCounter()) + g_testOffset.load(); }

}  // namespace

void qvStopwatch::advanceAllForTest(float seconds) {
  uint64_t frequency = Plat_PerformanceFrequency();
  // Seconds become ticks: at 10,000,000 ticks a second, 2.5 adds 25,000,000.
  g_testOffset.fetch_add(static_cast<int64_t>(static_cast<double>(seconds) * static_cast<double>(frequency)));
}

void qvStopwatch::start() {
  m_start = now();
  if (m_start == 0) {
    m_start = 1;  // 0 means "not started"
  }
}

float qvStopwatch::getElapsedTimeInSeconds() const {
  if (m_start == 0) {
    return 0.0f;
  }
  int64_t current = now();
  uint64_t frequency = Plat_PerformanceFrequency();
  if (frequency == 0) {
    return 0.0f;
  }
  // Subtracting whole ticks first keeps short intervals exact even when the counter itself is
  // large.
  return static_cast<float>(static_cast<double>(current - m_start) / static_cast<double>(frequency));
}
