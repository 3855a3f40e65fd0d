#include "online/qvCore/qvUtilities/qvStopwatch.h"

#include "platform/clock.h"

void qvStopwatch::start() {
  m_start = static_cast<int64_t>(Plat_PerformanceCounter());
  if (m_start == 0) {
    m_start = 1;  // 0 means "not started"
  }
}

float qvStopwatch::getElapsedTimeInSeconds() const {
  if (m_start == 0) {
    return 0.0f;
  }
  int64_t now = static_cast<int64_t>(Plat_PerformanceCounter());
  uint64_t frequency = Plat_PerformanceFrequency();
  if (frequency == 0) {
    return 0.0f;
  }
  return static_cast<float>(static_cast<double>(now - m_start) / static_cast<double>(frequency));
}
