#pragma once
// Settings of the socket router, copied by value at init.
#include <cstdint>

class qvSocketRouterConfig {
 public:
  qvSocketRouterConfig();
  // Only warns about values outside the recommended ranges.
  void sanityCheckConfig() const;
  void setDefaults();

  bool ignoreConnectionReset;    // else a reset unregisters every handle at that address
  float receiveTimeout;          // seconds without traffic before an association closes
  float keepAliveInterval;       // seconds without sending before a keep-alive; <= 0: none
  uint32_t maxConnectionResets;  // resets tolerated within one receive call
};
