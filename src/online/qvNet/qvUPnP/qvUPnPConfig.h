#pragma once
#include <cstdint>

#include "online/qvNet/qvInAddr.h"

struct qvUPnPConfig {
  float discoveryTimeout = 3.0f;  // seconds one SSDP attempt collects answers
  float responseTimeout = 10.0f;  // seconds a device may take to answer a sent request
  float connectTimeout = 5.0f;    // seconds the TCP connection may take
  uint32_t runMode = 0;           // 0 map the port; 1 only read the external address
  uint32_t discoveryRetries = 1;  // SSDP attempts after the first
  bool disabled = false;
  qvInAddr gatewayAddr;           // blank: the first device that answers
  bool ignoreOtherDevices = false;
  // Only warns.
  void sanityCheckConfig() const;
};
