#pragma once
// Finds the address at which a remote peer (known by its common address) can be reached,
// and reports it to a listener. Lives inside the socket router, which offers it the
// datagrams of kinds 10 to 19.
#include <cstdint>

#include "online/qvCore/qvContainers/qvArray.h"
#include "online/qvSocket/qvNAT/qvNATTravListener.h"
#include "online/qvSocket/qvPacketInterceptor.h"
#include "online/qvSocket/qvQoS/qvServiceBandwidthArbitrator.h"

class qvNATTravClient : public qvPacketInterceptor {
 public:
  qvNATTravClient();
  ~qvNATTravClient() override;

  bool init(qvSocket* socket, qvServiceBandwidthArbitrator* arbitrator, const qvReference<qvCommonAddr>& local);
  bool setupIntroducers(const qvArray<qvAddr>& introducers);
  bool connect(const qvReference<qvCommonAddr>& remote, qvNATTravListener* listener, bool throttled);
  void cancelConnect(const qvReference<qvCommonAddr>& remote);
  bool isConnecting(const qvReference<qvCommonAddr>& remote) const;
  void pump();
  bool acceptPacket(qvSocket* socket, qvAddr from, const uint8_t* data, uint32_t length, uint8_t kind) override;
  bool quit();

 private:
  qvSocket* m_socket;
  qvServiceBandwidthArbitrator* m_arbitrator;
  qvReference<qvCommonAddr> m_local;
  uint32_t m_state;
};
