#pragma once
// The quality-of-service probe on the game socket (datagram kinds 40 to 49).
#include <cstdint>

#include "online/qvSocket/qvNAT/qvNATTravClient.h"

class qvQoSProbe : public qvPacketInterceptor {
 public:
  qvQoSProbe();
  ~qvQoSProbe() override;

  bool init(qvSocket* socket, qvNATTravClient* natTravClient, qvServiceBandwidthArbitrator* arbitrator);
  void pump();
  bool acceptPacket(qvSocket* socket, qvAddr from, const uint8_t* data, uint32_t length, uint8_t kind) override;
  bool quit();
  void setRepliesDisabled(bool disabled);

 private:
  qvSocket* m_socket;
  bool m_initialized;
  bool m_repliesDisabled;
};
