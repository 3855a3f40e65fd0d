#pragma once
// Finds the address at which a remote peer (known by its common address) can be reached,
// and reports it to a listener: tagged intro requests at every known address of the peer
// (stage 1), a request relayed by an introducer (stage 2), then direct requests again
// (stage 3). Lives inside the socket router, which offers it the datagrams of kinds 10
// to 19. Successful traversals are remembered process-wide.
#include <cstdint>

#include "online/qvCore/qvContainers/qvArray.h"
#include "online/qvCore/qvContainers/qvHashMap.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvSocket/qvNAT/qvNATTravListener.h"
#include "online/qvSocket/qvNAT/qvNATTravPacket.h"
#include "online/qvSocket/qvPacketInterceptor.h"
#include "online/qvSocket/qvQoS/qvServiceBandwidthArbitrator.h"

constexpr uint32_t QV_NATTRAV_KEY_SIZE = 28;
constexpr uint32_t QV_NATTRAV_CACHE_SIZE = 50;

// One pending traversal.
struct qvNATTravClientData {
  uint32_t stage = 1;
  qvReference<qvCommonAddr> local;
  qvReference<qvCommonAddr> remote;
  qvNATTravListener* listener = nullptr;
  qvNATTravListener* secondListener = nullptr;
  uint32_t counter = 0;
  qvStopwatch lastSend;
  bool throttled = false;
  qvStopwatch created;
};

class qvUInt32HashingClass {
 public:
  static uint32_t getHash(uint32_t key) { return key; }
};

class qvNATTravClient : public qvPacketInterceptor {
 public:
  qvNATTravClient();
  ~qvNATTravClient() override;
  qvNATTravClient(const qvNATTravClient&) = delete;
  qvNATTravClient& operator=(const qvNATTravClient&) = delete;

  bool init(qvSocket* socket, qvServiceBandwidthArbitrator* arbitrator, const qvReference<qvCommonAddr>& local);
  // Relayed requests (kind 11) are taken only from these addresses.
  bool setupIntroducers(const qvArray<qvAddr>& introducers);
  bool connect(const qvReference<qvCommonAddr>& remote, qvNATTravListener* listener, bool throttled);
  void cancelConnect(const qvReference<qvCommonAddr>& remote);
  bool isConnecting(const qvReference<qvCommonAddr>& remote) const;
  void pump();
  bool acceptPacket(qvSocket* socket, qvAddr from, const uint8_t* data, uint32_t length, uint8_t kind) override;
  void receiveFrom(const qvAddr& from, qvNATTravPacket& packet);
  bool quit();

  uint32_t getState() const { return m_state; }
  uint32_t getPendingCount() const { return m_pending.getCount(); }

  // The process-wide cache of traversals that worked.
  static bool findCachedAddr(uint32_t hash, qvAddr* out);
  static void cacheAddr(uint32_t hash, const qvAddr& addr);
  static void clearCache();

 private:
  using PendingMap = qvHashMap<uint32_t, qvNATTravClientData, qvUInt32HashingClass>;

  bool sendKeepAlive();
  bool sendStage1(qvNATTravClientData& data);
  bool sendStage2(qvNATTravClientData& data);
  bool sendStage3(qvNATTravClientData& data) { return sendStage1(data); }
  bool computeTag(qvNATTravPacket& packet) const;
  bool isIntroducer(const qvAddr& from) const;
  void notifySuccess(const qvNATTravClientData& data, const qvAddr& discovered);
  void notifyFailure(const qvNATTravClientData& data);

  qvServiceBandwidthArbitrator* m_arbitrator;
  qvArray<qvAddr> m_introducers;
  qvSocket* m_socket;
  PendingMap m_pending;
  qvStopwatch m_keepAlive;
  uint8_t m_key[QV_NATTRAV_KEY_SIZE];
  uint32_t m_state;
  qvReference<qvCommonAddr> m_local;
  uint32_t m_packetSize;
};
