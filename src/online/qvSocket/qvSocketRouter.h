#pragma once
// The secure side of the single UDP game socket. Every datagram read from the socket is
// routed by its first byte: kinds 1 to 7 belong to the secure associations (one per peer
// endpoint), any other kind is offered to the registered interceptors (NAT traversal,
// quality-of-service probes). Delivers decrypted DATA with the sender's address handle and
// encrypts outgoing data through the destination's association.
//
// Payloads through sendTo and receiveFrom begin with a UInt16 length L: the L bytes after
// it are encrypted, any bytes after those travel unencrypted but authenticated.
#include <cstdint>

#include "online/qvCore/qvContainers/qvArray.h"
#include "online/qvCore/qvContainers/qvHashMap.h"
#include "online/qvCore/qvCrypto/qvECCKey.h"
#include "online/qvSocket/qvAddressMap.h"
#include "online/qvSocket/qvDTLS/qvDTLSAssociation.h"
#include "online/qvSocket/qvNAT/qvNATTravClient.h"
#include "online/qvSocket/qvPacketBuffer.h"
#include "online/qvSocket/qvPacketInterceptor.h"
#include "online/qvSocket/qvQoS/qvQoSProbe.h"
#include "online/qvSocket/qvSecurityKeyMap.h"
#include "online/qvSocket/qvSocketRouterConfig.h"

enum qvSocketStatus : int32_t {
  QV_SOCKET_IDLE = 0,
  QV_SOCKET_PENDING = 1,
  QV_SOCKET_CONNECTED = 2,
  QV_SOCKET_LOST = 3,
};

enum qvSocketRouterInitState : int32_t {
  QV_ROUTER_UNINITIALIZED = 0,
  QV_ROUTER_INITIALIZED = 1,
  QV_ROUTER_INIT_FAILED = 2,
};

class qvSocketRouter : public qvNATTravListener, public qvSecurityKeyMapListener {
 public:
  qvSocketRouter();
  ~qvSocketRouter() override;
  qvSocketRouter(const qvSocketRouter&) = delete;
  qvSocketRouter& operator=(const qvSocketRouter&) = delete;

  void onNATAddrDiscovery(qvReference<qvCommonAddr> remote, const qvAddr& discovered) override;
  void onNATAddrDiscoveryFailed(qvReference<qvCommonAddr> remote) override;

  virtual bool init(qvSocket* socket, const qvReference<qvCommonAddr>& localCommonAddr,
                    const qvSocketRouterConfig& config);
  // Drives NAT traversal, the probe and every association; removes closed associations.
  virtual void pump();
  virtual bool quit();
  // Starts (or restarts) NAT traversal for the handle's peer; an association follows once
  // the peer's real address is known.
  virtual bool connect(const qvReference<qvAddrHandle>& handle);
  // Destroys the handle's associations without telling the peer and unregisters it.
  virtual bool disconnect(const qvReference<qvAddrHandle>& handle);
  virtual int32_t getInitState() const { return m_initState; }
  virtual int32_t getStatus(const qvReference<qvAddrHandle>& handle);
  virtual int32_t sendTo(const qvReference<qvAddrHandle>& handle, const void* data, uint32_t length);
  // One decrypted DATA payload (with the sender's handle), -2 when nothing is waiting, 0 on
  // a zero-length read, another negative socket result on errors.
  virtual int32_t receiveFrom(qvReference<qvAddrHandle>* handle, void* buffer, uint32_t size);

  void onSecurityKeyRemoved(const qvSecurityID& id) override;

  void registerInterceptor(qvPacketInterceptor* interceptor);
  void unregisterInterceptor(qvPacketInterceptor* interceptor);
  bool setupIntroducers(const qvArray<qvAddr>& introducers);

  qvSecurityKeyMap* getKeyMap() { return &m_keyMap; }
  qvAddressMap* getAddressMap() { return &m_addressMap; }
  const qvReference<qvCommonAddr>& getLocalCommonAddr() const { return m_localCommonAddr; }
  qvQoSProbe* getQoSProbe() { return &m_qosProbe; }
  qvNATTravClient* getNATTravClient() { return &m_natTravClient; }
  // The optional buffering hook (nothing attaches one in the game; null detaches).
  void setPacketBuffer(qvPacketBuffer* buffer) { m_packetBuffer = buffer; }
  uint32_t getAssociationCount() const { return m_associations.getCount(); }
  // New associations refused so far because the library's memory could not hold them.
  uint32_t getRefusedAssociationCount() const { return m_refusedAssociations; }
  // The association of an endpoint, or null.
  qvDTLSAssociation* findAssociation(const qvEndpoint& endpoint) const;

 private:
  using AssociationMap = qvHashMap<qvEndpoint, qvDTLSAssociation*, qvEndpointHashingClass>;
  using PendingMap = qvHashMap<qvEndpoint, qvReference<qvAddrHandle>, qvEndpointHashingClass>;

  int32_t processPacket(qvReference<qvAddrHandle>* handle, const qvAddr& from, uint8_t* buffer, uint32_t size,
                        int32_t n, bool* keepReading);
  void processError(const qvAddr& from, int32_t code, uint32_t* resets, bool* keepReading);
  bool deliverToConnection(const qvAddr& from, const qvSecurityID& id, bool compareId, uint8_t* buffer, uint32_t size,
                           int32_t n, qvReference<qvAddrHandle>* handle, int32_t* result);
  bool tryToFindConnection(const qvAddr& from, const qvSecurityID& id, uint8_t* buffer, uint32_t size, int32_t n,
                           qvReference<qvAddrHandle>* handle, int32_t* result);
  void acceptIncoming(const qvAddr& from, const qvSecurityID& id, uint8_t* buffer, uint32_t size, int32_t n,
                      qvReference<qvAddrHandle>* handle, int32_t* result, bool* keepReading);
  qvDTLSAssociation* createAssociation(const qvAddr& peer, const qvReference<qvAddrHandle>& handle);
  // False (and counted) when the memory cannot take on one more association.
  bool roomForAssociation();
  static int32_t bufferKey(const qvEndpoint& endpoint);
  void dropBuffered(const qvEndpoint& endpoint);
  void destroyAllAssociations();

  qvSocket* m_socket;
  qvArray<qvPacketInterceptor*> m_interceptors;
  int32_t m_initState;
  qvSocketRouterConfig m_config;
  qvReference<qvCommonAddr> m_localCommonAddr;
  qvAddressMap m_addressMap;
  qvSecurityKeyMap m_keyMap;
  qvNATTravClient m_natTravClient;
  qvECCKey m_eccKey;
  qvServiceBandwidthArbitrator m_bandwidthArbitrator;
  AssociationMap m_associations;
  qvPacketBuffer* m_packetBuffer;
  qvQoSProbe m_qosProbe;
  PendingMap m_pendingConnects;
  uint32_t m_refusedAssociations;
};
