/*
 * Keeps a signed byte budget that sends draw down, possibly below zero, and allocations raise
 * again.
 */
#include "online/qvSocket/qvQoS/qvServiceBandwidthArbitrator.h"

qvServiceBandwidthArbitrator::qvServiceBandwidthArbitrator() : m_budget(0), m_spent(false) {}

void qvServiceBandwidthArbitrator::reset() {
  m_budget = 0;
  m_spent = false;
}

void qvServiceBandwidthArbitrator::allocate(uint32_t bytes) {
  // Zero must leave here, as it would be the divisor below.
  if (bytes == 0) {
    m_spent = false;
    return;
  }
  int32_t a = static_cast<int32_t>(bytes > 0x7fffffffu ? 0x7fffffffu : bytes);
  // With allocations of 409, a budget of -50 becomes 359, while one of 100 becomes 509 only if
  // something was consumed since the last allocation.
  int32_t q = m_budget / a;
  // An unused budget of two allocations or more is not topped up further.
  if (q < 2 && (m_budget <= 0 || m_spent)) {
    int64_t sum = static_cast<int64_t>(m_budget) + a;
    m_budget = sum > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(sum);
  }
  m_spent = false;
}

bool qvServiceBandwidthArbitrator::allowed(uint32_t /*bytes*/) const { return m_budget > 0; }

void qvServiceBandwidthArbitrator::consume(uint32_t bytes) {
  int64_t left = static_cast<int64_t>(m_budget) - bytes;
  m_budget = left < INT32_MIN ? INT32_MIN : static_cast<int32_t>(left);
  m_spent = true;
}
