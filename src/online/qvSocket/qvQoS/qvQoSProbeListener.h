#pragma once
// What the caller of a quality-of-service probe hears: the first reply with its latency and
// the data the peer attached, or that the probe failed.
#include <cstdint>

#include "online/qvNet/qvCommonAddr.h"

struct qvQoSProbeInfo {
  qvReference<qvCommonAddr> remote;
  qvAddr addr;
  float latency = 0.0f;
  // Valid only during the callback.
  const uint8_t* data = nullptr;
  uint32_t dataSize = 0;
  bool disabled = false;
};

class qvQoSProbeListener {
 public:
  virtual ~qvQoSProbeListener() {}
  virtual void onProbeReply(const qvQoSProbeInfo& info) = 0;
  virtual void onProbeFailed(qvReference<qvCommonAddr> remote) = 0;
};
