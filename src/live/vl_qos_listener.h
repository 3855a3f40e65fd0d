#pragma once
// The game's listener for a quality-of-service probe batch: up to 50 probed peers, the first
// reply of each in arrival order, and the count of failed probes.
#include <cstdint>

#include "online/qvNet/qvSecurityID.h"
#include "online/qvSocket/qvQoS/qvQoSProbeListener.h"

constexpr int32_t VL_QOS_MAX_PROBES = 50;

struct vlQoSProbeEntry {
  qvReference<qvCommonAddr> remote;  // null: unused
  qvSecurityID id;
  uint8_t callerData[16];
};

class vlQoSMultiProbeListener : public qvQoSProbeListener {
 public:
  vlQoSMultiProbeListener();
  ~vlQoSMultiProbeListener() override;
  vlQoSMultiProbeListener(const vlQoSMultiProbeListener&) = delete;
  vlQoSMultiProbeListener& operator=(const vlQoSMultiProbeListener&) = delete;
  void onProbeReply(const qvQoSProbeInfo& info) override;
  void onProbeFailed(qvReference<qvCommonAddr> remote) override;

  vlQoSProbeEntry entries[VL_QOS_MAX_PROBES];
  uint8_t replied[VL_QOS_MAX_PROBES];
  uint32_t probesSent;
  qvQoSProbeInfo results[VL_QOS_MAX_PROBES];
  qvSecurityID resultIds[VL_QOS_MAX_PROBES];
  uint32_t replies;
  uint32_t failures;
};

// 0 while answers are outstanding, 1 when every probe answered, 2 when more came than were sent.
int32_t vlQoSMultiProbeListener_GetCompletion(const vlQoSMultiProbeListener* listener);
void vlQoSMultiProbeListener_Reset(vlQoSMultiProbeListener* listener);
