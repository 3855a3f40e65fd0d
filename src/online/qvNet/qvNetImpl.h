#pragma once
// The network layer: binds the game's UDP socket, learns the machine's own common address
// (from the configured local addresses, or through discovery servers and UPnP), and hands
// socket and address to the socket router. Everything runs on the thread that calls it,
// except the host-name lookups, which have a worker thread each.
#include <cstdint>

#include "online/qvConnection/qvConnectionStore.h"
#include "online/qvCore/qvContainers/qvArray.h"
#include "online/qvCore/qvContainers/qvString.h"
#include "online/qvCore/qvMemory/qvMemory.h"
#include "online/qvCore/qvReference.h"
#include "online/qvCore/qvSockets/qvSocket.h"
#include "online/qvNet/qvCommonAddr.h"
#include "online/qvNet/qvGetHostByName.h"
#include "online/qvNet/qvUPnP/qvUPnP.h"
#include "online/qvSocket/qvSocketRouter.h"
#include "online/qvSocket/qvSocketRouterConfig.h"

class qvIPDiscoveryClient;
class qvNATTypeDiscoveryClient;

constexpr uint16_t QV_NET_DEFAULT_PORT = 3074;

struct qvNetStartParams {
  qvNetStartParams();

  bool m_enableDiscovery;
  uint16_t m_port;
  qvReference<qvSocket> m_socket;  // null: start creates the game socket
  qvArray<qvString> m_hostNames;   // discovery servers, asked in order
  uint16_t m_stunPort;
  qvArray<qvInAddr> m_localAddresses;
  qvAddr m_publicAddress;  // valid: taken as given, no discovery
  int32_t m_natType;       // used with m_publicAddress
  qvGetHostByNameConfig m_getHostByNameConfig;
  qvUPnPConfig m_UPnPConfig;
  bool m_bindAnyAddr;
  int32_t m_lookupStackSize;  // 0: the system's default
  qvSocketRouterConfig m_socketRouterConfig;
};

enum qvNetStatus : int32_t {
  QV_NET_STATUS_UNINITIALIZED = 0,
  QV_NET_STATUS_PENDING = 1,  // discovery under way
  QV_NET_STATUS_STARTED = 2,
  QV_NET_STATUS_LOOKUP_FAILED = -1,
  QV_NET_STATUS_DISCOVERY_FAILED = -2,
  QV_NET_STATUS_SOCKET_FAILED = -3,
  QV_NET_STATUS_NO_ADDRESS = -4,  // no bind address, or no local address for the common address
};

// UPnP collisions that restart on a random port before UPnP gives up mapping.
constexpr uint32_t QV_NET_MAX_UPNP_COLLISIONS = 20;

class qvNetImpl {
 public:
  qvNetImpl();
  virtual ~qvNetImpl();
  qvNetImpl(const qvNetImpl&) = delete;
  qvNetImpl& operator=(const qvNetImpl&) = delete;

  // True only when the layer is started (status 2) or discovery is under way (status 1).
  bool start(const qvNetStartParams& params);
  void pump();
  void stop();
  int32_t getStatus() const { return m_status; }
  qvSocketRouter* getSocketRouter() const { return m_router; }
  // Null without a router.
  qvReference<qvCommonAddr> getLocalCommonAddr() const;
  bool receiveAll();
  bool sendAll();
  // The first free port of the 100 from the address's port on; stores it in the address.
  bool findFreePort(qvAddr* address);
  bool getBindAddr(qvAddr* out) const;

  const qvNetStartParams& getStartParams() const { return m_params; }
  const qvArray<qvAddr>& getResolvedServers() const { return m_resolved; }
  uint32_t getCollisionCount() const { return m_collisionCount; }

  static void* operator new(size_t size) noexcept { return qvMemory::allocate(size); }
  static void operator delete(void* p) noexcept { qvMemory::deallocate(p); }

 private:
  void localAddressList(qvArray<qvAddr>* out) const;
  // Router and connection store over the common address; false (status -3) when either
  // could not be set up.
  bool startRouter(const qvReference<qvCommonAddr>& local, const qvArray<qvAddr>* introducers);
  bool startDiscoveryClients();
  void destroyDiscoveryClients();
  void restart(uint16_t port, bool mapNothing);
  void pumpUPnP(bool* restarted);
  void pumpLookup();
  void beginDiscovery();
  void pumpDiscovery(bool allResolved);
  void compareWithUPnP(const qvAddr& publicAddr, const char* mismatch);

  qvNetStartParams m_params;
  qvConnectionStore m_store;
  qvSocketRouter* m_router;
  int32_t m_status;
  qvIPDiscoveryClient* m_ipDiscovery;
  qvNATTypeDiscoveryClient* m_natDiscovery;
  qvGetHostByName* m_lookup;
  qvUPnP m_upnp;
  qvArray<qvAddr> m_resolved;
  uint32_t m_discoveryIndex;
  uint32_t m_hostIndex;
  uint32_t m_collisionCount;  // survives stop and start
};

// The process's network layer, created on first use and handed to the singleton registry;
// null when the registry is already being destroyed or memory is short.
qvNetImpl* qvGetNetImplInstance();
