#pragma once
// The byte budget shared by NAT traversal and the quality-of-service probe.
#include <cstdint>

class qvServiceBandwidthArbitrator {
 public:
  qvServiceBandwidthArbitrator();
  // True while the budget is positive.
  bool allowed() const;
  void consume(uint32_t bytes);

 private:
  int32_t m_budget;
};
