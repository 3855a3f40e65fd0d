#pragma once
#include <cstdint>

struct qvNATTypeDiscoveryConfig {
  uint32_t maxResends = 5;
  float sendTimeout = 0.5f;  // seconds
  // Only warns.
  void sanityCheckConfig() const;
};
