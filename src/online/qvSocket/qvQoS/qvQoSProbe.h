#pragma once
// The quality-of-service probe on the game socket (datagram kinds 40 to 49): measures the
// round trip to peers (a working address first comes from NAT traversal, then up to four
// timestamped requests 0.9 s apart) and answers the probes of others that name a
// registered security id, attaching the data of its reply template. Sending is paced by
// the bandwidth arbitrator it shares with throttled NAT traversals.
#include <cstdint>

#include "online/qvCore/qvContainers/qvArray.h"
#include "online/qvCore/qvContainers/qvHashMap.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvNet/qvSecurityID.h"
#include "online/qvSocket/qvNAT/qvNATTravClient.h"
#include "online/qvSocket/qvQoS/qvPacket/qvQoSReplyPacket.h"
#include "online/qvSocket/qvQoS/qvPacket/qvQoSRequestPacket.h"
#include "online/qvSocket/qvQoS/qvQoSProbeListener.h"

// Keys a map by the identity of the referenced object.
class qvCommonAddrRefHashingClass {
 public:
  static uint32_t getHash(const qvReference<qvCommonAddr>& ref);
};

class qvQoSProbe : public qvNATTravListener, public qvPacketInterceptor {
 public:
  struct qvQoSProbeEntryWrapper {
    qvReference<qvCommonAddr> remote;
    qvSecurityID id;
    qvSecurityKey key;
    qvQoSProbeListener* listener = nullptr;
    qvAddr addr;
    uint32_t sendCount = 0;
    qvStopwatch lastSend;
  };

  qvQoSProbe();
  ~qvQoSProbe() override;
  qvQoSProbe(const qvQoSProbe&) = delete;
  qvQoSProbe& operator=(const qvQoSProbe&) = delete;

  bool init(qvSocket* socket, qvNATTravClient* natTravClient, qvServiceBandwidthArbitrator* arbitrator);
  void pump();
  bool acceptPacket(qvSocket* socket, qvAddr from, const uint8_t* data, uint32_t length, uint8_t kind) override;
  bool handleRequest(const qvQoSRequestPacket& request, const qvAddr& from);
  bool handleReply(const qvQoSReplyPacket& reply, const qvAddr& from);
  void onNATAddrDiscovery(qvReference<qvCommonAddr> remote, const qvAddr& discovered) override;
  void onNATAddrDiscoveryFailed(qvReference<qvCommonAddr> remote) override;
  void cancelProbes();
  bool quit();
  // Answers go on, without data and marked disabled.
  void setRepliesDisabled();

  // Starts a probe of a peer's session; the listener hears the first reply or the failure.
  bool probe(const qvReference<qvCommonAddr>& remote, const qvSecurityID& id, const qvSecurityKey& key,
             qvQoSProbeListener* listener);
  // Requests that name one of these sessions are answered (while listening).
  bool registerSecurityID(const qvSecurityID& id);
  bool unregisterSecurityID(const qvSecurityID& id);
  // The data attached to replies; it also marks the replies enabled.
  bool setReplyData(const uint8_t* data, uint32_t size);
  void setListening(bool listening) { m_listening = listening ? 1 : 0; }

  uint32_t getStatus() const { return m_status; }
  uint32_t getWaitingCount() const { return m_waiting.getCount(); }
  uint32_t getProbeCount() const { return m_probes.getCount(); }

  static uint32_t securityIdPrefix(const qvSecurityID& id);

 private:
  using WaitingMap = qvHashMap<qvReference<qvCommonAddr>, qvArray<qvQoSProbeEntryWrapper>, qvCommonAddrRefHashingClass>;
  using ProbeMap = qvHashMap<uint32_t, qvQoSProbeEntryWrapper, qvUInt32HashingClass>;

  bool isRegistered(uint32_t prefix) const;

  uint32_t m_bandwidth;
  qvSocket* m_socket;
  qvNATTravClient* m_natTravClient;
  qvServiceBandwidthArbitrator* m_arbitrator;
  uint32_t m_nextProbeId;
  qvStopwatch m_allocation;
  qvArray<uint32_t> m_registered;
  qvQoSReplyPacket m_template;
  uint32_t m_listening;
  uint32_t m_status;
  WaitingMap m_waiting;
  ProbeMap m_probes;
};
