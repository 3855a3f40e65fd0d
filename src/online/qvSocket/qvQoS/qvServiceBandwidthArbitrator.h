#pragma once
// The byte budget shared by throttled NAT traversals and the quality-of-service probe.
// Allocations top it up; a send is allowed while it is positive, so one datagram may drive
// it negative and later sends wait until allocations have paid the debt.
#include <cstdint>

class qvServiceBandwidthArbitrator {
 public:
  qvServiceBandwidthArbitrator();
  void reset();
  void allocate(uint32_t bytes);
  // True while the budget is positive, whatever the byte count.
  bool allowed(uint32_t bytes) const;
  void consume(uint32_t bytes);
  int32_t getBudget() const { return m_budget; }

 private:
  int32_t m_budget;
  bool m_spent;
};

// What a datagram costs the budget beyond its own bytes (IP and UDP headers).
constexpr uint32_t QV_BANDWIDTH_HEADER_BYTES = 28;
