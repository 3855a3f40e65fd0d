/*
 * Brings up the peer network: binds the game socket, works out this machine's common address, and
 * starts the router and connection store on it. Without discovery start() does all this in one
 * call; with it, the status stays pending and repeated pump() calls drive UPnP, the host lookups
 * and then the IP and NAT discovery clients. These stages share m_params, where the bound port and
 * socket are recorded, and m_resolved, the list of discovery servers. A failure is kept in
 * m_status until stop() tears everything down, which must come before another start().
 */
#include "online/qvNet/qvNetImpl.h"

#include "online/qvCore/qvUtilities/qvRandom.h"
#include "online/qvCore/qvUtilities/qvSingletonRegistry.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvPlatform/qvLog.h"
#include "online/qvSocket/qvNAT/qvIPDiscoveryClient.h"
#include "online/qvSocket/qvNAT/qvNATTypeDiscoveryClient.h"
#include "platform/thread.h"

#define QV_LOG_FILE "qvNet/qvNetImpl"

namespace {
constexpr const char* kChannel = "qvnet/qvnetimpl";
constexpr uint32_t kPortSearchCount = 100;
// New ports after a UPnP collision lie 0 to 2999 above the default port.
constexpr uint32_t kCollisionPortRange = 3000;
constexpr uint32_t kReceiveBufferSize = 1288;
// In seconds. With the sleep below, stop() makes about 50 rounds at most before it gives up
// waiting.
constexpr float kStopTimeout = 1.0f;
constexpr uint32_t kStopSleepMs = 20;

// Made-up regional servers; hosts always bring their own list.
const char* const kDefaultHostNames[] = {"stun-eu.invalid", "stun-us-east.invalid", "stun-us-west.invalid",
                                         "stun-ap.invalid"};

void AddrText(const qvAddr& addr, char (&text)[QV_ADDR_STRING_SIZE]) {
  text[0] = 0;
  addr.toString(text, sizeof(text));
}

void InAddrText(const qvInAddr& addr, char (&text)[QV_ADDR_STRING_SIZE]) {
  text[0] = 0;
  addr.toString(text, sizeof(text));
}
}  // namespace

// As built, discovery is off and no local address is listed, so start() fails until the caller
// adds an address or enables discovery.
qvNetStartParams::qvNetStartParams()
    : m_enableDiscovery(false), m_port(QV_NET_DEFAULT_PORT), m_stunPort(QV_NET_DEFAULT_PORT),
      m_natType(QV_NAT_UNKNOWN), m_bindAnyAddr(true), m_lookupStackSize(0) {
  for (const char* name : kDefaultHostNames) {
    m_hostNames.pushBack(qvString(name));
  }
}

qvNetImpl::qvNetImpl()
    : m_router(nullptr), m_status(QV_NET_STATUS_UNINITIALIZED), m_ipDiscovery(nullptr), m_natDiscovery(nullptr),
      m_lookup(nullptr), m_discoveryIndex(0), m_hostIndex(0), m_collisionCount(0) {}

// A failed start() can leave a socket, router or lookup behind, so each is tested as well as the
// status.
qvNetImpl::~qvNetImpl() {
  if (m_status != QV_NET_STATUS_UNINITIALIZED || m_router || m_params.m_socket.isValid() || m_lookup ||
      m_upnp.getState() != QV_UPNP_IDLE) {
    stop();
  }
}

bool qvNetImpl::getBindAddr(qvAddr* out) const {
  if (!out) {
    return false;
  }
  if (m_params.m_bindAnyAddr) {
    out->set(qvInAddr::fromFamily(QV_AF_INET), m_params.m_port);
    return true;
  }
  if (m_params.m_localAddresses.getSize() > 1) {
    QV_LOG_WARN(kChannel, "When binding to a specific IP, entries in m_localAddresses other than the zeroth are ignored");
  }
  if (m_params.m_localAddresses.isEmpty()) {
    QV_LOG_ERROR(kChannel, "When binding to a specific IP, m_localAddresses should not be empty");
    return false;
  }
  out->set(m_params.m_localAddresses[0], m_params.m_port);
  return true;
}

// Binds throwaway sockets to up to 100 ports in a row: from 5000 it tries 5000 to 5099. The port
// found is released again and not reserved, so the real bind in start() can still fail and is
// checked there.
bool qvNetImpl::findFreePort(qvAddr* address) {
  if (!address) {
    return false;
  }
  for (uint32_t i = 0; i < kPortSearchCount; ++i) {
    // The sum is cut to 16 bits, so 65535 + 1 becomes 0, and binding to port 0 lets the system
    // choose one.
    uint16_t port = static_cast<uint16_t>(address->getPort() + i);
    qvReference<qvSocket> probe(new qvSocket());
    if (probe.isNull() || !probe->create(false, true)) {
      // Ends the search at once: a socket that cannot be created has nothing to do with the port
      // number.
      QV_LOG_WARN(kChannel, "Create socket failed ");
      return false;
    }
    qvNetResult r = probe->bind(qvAddr(address->getAddress(), port));
    if (r == QV_NET_SUCCESS) {
      if (!probe->close()) {
        QV_LOG_WARN(kChannel, "Socket failed to close with an error");
      }
      address->setPort(port);
      return true;
    }
    // A failed bind already closed the system socket, so close is expected to fail here.
    bool closed = probe->close();
    if (r == QV_NET_ADDRESS_IN_USE) {
      if (closed) {
        QV_LOG_WARN(kChannel, "Socket bind failed, but subsequent close succeeded!");
      }
    } else if (!closed) {
      QV_LOG_WARN(kChannel, "Socket failed to close with an error");
    }
  }
  return false;
}

// Joins each local IP to the port in m_params, so it must run after start() has stored the port
// really bound.
void qvNetImpl::localAddressList(qvArray<qvAddr>* out) const {
  out->clear();
  for (uint32_t i = 0; i < m_params.m_localAddresses.getSize(); ++i) {
    out->pushBack(qvAddr(m_params.m_localAddresses[i], m_params.m_port));
  }
}

// The last step of each successful start. The router must be initialised before the store that is
// built on it, and the status becomes started only once both work. A failure leaves the router
// allocated for stop() to remove; introducers may be null.
bool qvNetImpl::startRouter(const qvReference<qvCommonAddr>& local, const qvArray<qvAddr>* introducers) {
  if (local.isNull() || !m_router ||
      !m_router->init(m_params.m_socket.get(), local, m_params.m_socketRouterConfig)) {
    QV_LOG_WARN(kChannel, "Failed to initialize the socket router");
    m_status = QV_NET_STATUS_SOCKET_FAILED;
    return false;
  }
  if (introducers) {
    m_router->setupIntroducers(*introducers);
  }
  if (!m_store.init(m_router, qvConnectionStoreConfig())) {
    QV_LOG_WARN(kChannel, "Failed to initialize the connection store");
    m_status = QV_NET_STATUS_SOCKET_FAILED;
    return false;
  }
  m_status = QV_NET_STATUS_STARTED;
  return true;
}

bool qvNetImpl::start(const qvNetStartParams& params) {
  // Failure states are refused as well, so a caller that retries has to call stop() first.
  if (m_status != QV_NET_STATUS_UNINITIALIZED) {
    QV_LOG_WARN(kChannel, "qvNet can only be started when in the uninitialized state. Call stop() to reset");
    return false;
  }
  // Kept as a copy because the port and socket in it are replaced below.
  m_params = params;
  qvAddr bindAddr;
  if (!getBindAddr(&bindAddr)) {
    QV_LOG_WARN(kChannel, "Failed to configure bind address");
    m_status = QV_NET_STATUS_NO_ADDRESS;
    return false;
  }
  uint16_t requested = m_params.m_port;
  if (!findFreePort(&bindAddr)) {
    QV_LOG_WARN(kChannel, "Failed to find a free port");
    m_status = QV_NET_STATUS_SOCKET_FAILED;
    return false;
  }
  // A socket supplied by the caller is used as it is. A new one is stored only if create()
  // succeeds, so the null test below covers both ways of having no socket.
  if (m_params.m_socket.isNull()) {
    qvReference<qvSocket> created(new qvSocket());
    if (created.isValid() && created->create(false, true)) {
      m_params.m_socket = created;
    }
  }
  if (m_params.m_socket.isNull() || m_params.m_socket->bind(bindAddr) != QV_NET_SUCCESS) {
    QV_LOG_WARN(kChannel, "Failed to bind");
    m_status = QV_NET_STATUS_SOCKET_FAILED;
    return false;
  }
  qvAddr bound;
  // Asks the socket for its port, since binding to port 0 leaves the choice to the system. This
  // value is what UPnP is given and what the local addresses carry.
  m_params.m_port = m_params.m_socket->getLocalAddr(&bound) ? bound.getPort() : bindAddr.getPort();
  QV_LOG_INFO(kChannel, "Requested port %u, using port %u", static_cast<uint32_t>(requested),
              static_cast<uint32_t>(m_params.m_port));

  // Only allocated here: its init() needs the common address, which is not known until discovery
  // ends.
  m_router = new qvSocketRouter();

  if (m_params.m_enableDiscovery) {
    m_status = QV_NET_STATUS_PENDING;
    m_discoveryIndex = 0;
    m_hostIndex = 0;
    m_lookup = new qvGetHostByName(m_params.m_lookupStackSize);
    // Without any name there is nothing to look up: the same failure as a lookup that
    // could not be started.
    if (!m_lookup || m_params.m_hostNames.isEmpty() ||
        !m_lookup->start(m_params.m_hostNames[0].getBuffer(), m_params.m_getHostByNameConfig.m_timeout)) {
      QV_LOG_WARN(kChannel, "Failed to start DNS lookup task.");
      m_status = QV_NET_STATUS_LOOKUP_FAILED;
      return false;
    }
    // A UPnP failure is logged but does not fail the start, because the discovery servers can
    // still report the public address.
    if (!m_upnp.init(m_params.m_port, &m_params.m_localAddresses, m_params.m_UPnPConfig)) {
      QV_LOG_ERROR(kChannel, "UPnP module failed to start.");
    }
    return true;
  }

  if (m_params.m_localAddresses.isEmpty()) {
    // Not started: without a local address there is no common address for the router.
    QV_LOG_WARN(kChannel, "No local address specified when starting qvNet. See qvNetStartParams.");
    m_status = QV_NET_STATUS_NO_ADDRESS;
    return false;
  }
  qvArray<qvAddr> locals;
  localAddressList(&locals);
  // With a blank public address, the first local address becomes the main address and so the one
  // that is hashed.
  qvReference<qvCommonAddr> local(new qvCommonAddr(locals, qvAddr(), QV_NAT_OPEN));
  return startRouter(local, nullptr);
}

// Starts again on another port with otherwise the same settings. The result of start() is not
// returned; it shows in m_status.
void qvNetImpl::restart(uint16_t port, bool mapNothing) {
  // Copied before stop(), which clears the address and host lists in m_params.
  qvNetStartParams params = m_params;
  params.m_port = port;
  // stop() closes the old socket, so the copy must drop it for start() to create a fresh one.
  params.m_socket.release();
  if (mapNothing) {
    params.m_UPnPConfig.runMode = 1;
  }
  stop();
  start(params);
}

// Advances UPnP and handles a port collision by restarting on another port. *restarted tells
// pump() that the state it was working on has been replaced.
void qvNetImpl::pumpUPnP(bool* restarted) {
  *restarted = false;
  if (m_upnp.isRunning()) {
    m_upnp.pump();
  }
  if (m_upnp.getState() != QV_UPNP_FINISHED || m_upnp.getPortStatus() != QV_UPNP_PORT_COLLISION) {
    return;
  }
  ++m_collisionCount;
  *restarted = true;
  // Up to the limit each collision moves to a random port. One more returns to the default port
  // with mapNothing set, which ends the series.
  if (m_collisionCount <= QV_NET_MAX_UPNP_COLLISIONS) {
    uint32_t value = 0;
    qvRandomSource* random = qvGetRandomSourceInstance();
    if (!random || !random->getRandomUInt32(&value)) {
      // Without a random number the offset is 0, so the default port itself is tried.
      value = 0;
    }
    // For example, a value of 7001 gives 7001 % 3000 = 1001, so the new port is the default plus
    // 1001.
    uint16_t port = static_cast<uint16_t>(QV_NET_DEFAULT_PORT + value % kCollisionPortRange);
    QV_LOG_INFO(kChannel, "UPnP Mapping collision found. New port Selected: %d", static_cast<int32_t>(port));
    restart(port, false);
    return;
  }
  m_upnp.quit(true);
  QV_LOG_WARN(kChannel, "UPnP stopping after %u port collisions. ", m_collisionCount);
  restart(QV_NET_DEFAULT_PORT, true);
}

// Looks up the host names one after another with a single lookup object and gathers their
// addresses in m_resolved. When the last name is done the object is deleted; a null m_lookup is
// how pump() knows that this stage is over.
void qvNetImpl::pumpLookup() {
  if (!m_lookup) {
    return;
  }
  int32_t status = m_lookup->getStatus();
  if (status == QV_GHBN_PENDING) {
    m_lookup->pump();
    return;
  }
  const char* host = m_hostIndex < m_params.m_hostNames.getSize() ? m_params.m_hostNames[m_hostIndex].getBuffer() : "";
  if (status == QV_GHBN_DONE) {
    uint32_t count = m_lookup->getNumAddresses();
    for (uint32_t i = 0; i < count; ++i) {
      // The lookup yields bare IPs, so the STUN port is added here. As all entries share that
      // port, the duplicate test below in effect compares IPs.
      qvAddr addr(m_lookup->getAddressAt(i), m_params.m_stunPort);
      char text[QV_ADDR_STRING_SIZE];
      InAddrText(addr.getAddress(), text);
      bool duplicate = false;
      for (uint32_t j = 0; j < m_resolved.getSize() && !duplicate; ++j) {
        duplicate = m_resolved[j] == addr;
      }
      if (duplicate) {
        QV_LOG_INFO(kChannel, "Duplicate IP %s for Host: %s ignored", text, host);
      } else {
        m_resolved.pushBack(addr);
        QV_LOG_INFO(kChannel, "Adding IP %s for Host: %s ", text, host);
      }
    }
  } else {
    // A name that fails or times out is not fatal; the next one is still tried, and an empty list
    // matters only in beginDiscovery().
    QV_LOG_WARN(kChannel, "No IP found for Host: %s ", host);
  }
  ++m_hostIndex;
  if (m_hostIndex < m_params.m_hostNames.getSize()) {
    // Required before the object can be started again. After a time-out it also waits for the old
    // worker, so this pump can block until the system resolver returns.
    m_lookup->quit();
    if (!m_lookup->start(m_params.m_hostNames[m_hostIndex].getBuffer(), m_params.m_getHostByNameConfig.m_timeout)) {
      QV_LOG_WARN(kChannel, "Failed to start DNS lookup task.");
      // Ends the whole start, even if earlier names have already given addresses.
      m_status = QV_NET_STATUS_LOOKUP_FAILED;
    }
    return;
  }
  m_lookup->quit();
  delete m_lookup;
  m_lookup = nullptr;
}

// Only logs whether UPnP and the given address agree; the result changes no state. Without an
// external address from UPnP it does nothing.
void qvNetImpl::compareWithUPnP(const qvAddr& publicAddr, const char* mismatch) {
  qvAddr external;
  if (!m_upnp.getExternalAddr(&external)) {
    return;
  }
  if (external == publicAddr) {
    QV_LOG_INFO(kChannel, "UPnP mapping confirmed.");
  } else {
    QV_LOG_INFO(kChannel, "%s", mismatch);
  }
}

// Creates both clients for the server at m_discoveryIndex, which must be inside m_resolved. Both
// are initialised even if the first fails, so that each failure is logged. On failure they stay
// allocated until stop(), and no further server is tried.
bool qvNetImpl::startDiscoveryClients() {
  const qvAddr& server = m_resolved[m_discoveryIndex];
  m_ipDiscovery = new qvIPDiscoveryClient();
  m_natDiscovery = new qvNATTypeDiscoveryClient();
  bool ok = true;
  if (!m_ipDiscovery->init(m_params.m_socket.get(), server, qvIPDiscoveryConfig())) {
    QV_LOG_WARN(kChannel, "Failed to start IP discovery");
    ok = false;
  }
  if (!m_natDiscovery->init(m_params.m_socket.get(), server, qvNATTypeDiscoveryConfig())) {
    QV_LOG_WARN(kChannel, "Failed to start NAT type discovery");
    ok = false;
  }
  if (!ok) {
    m_status = QV_NET_STATUS_DISCOVERY_FAILED;
  }
  return ok;
}

void qvNetImpl::destroyDiscoveryClients() {
  if (m_ipDiscovery) {
    m_ipDiscovery->reset();
    delete m_ipDiscovery;
    m_ipDiscovery = nullptr;
  }
  if (m_natDiscovery) {
    m_natDiscovery->quit();
    delete m_natDiscovery;
    m_natDiscovery = nullptr;
  }
}

// Chooses how the public address is found once lookups and UPnP are over. An address set by the
// caller wins: the router starts at once with it and the caller's NAT type, without introducers.
void qvNetImpl::beginDiscovery() {
  if (m_params.m_publicAddress.isValid()) {
    qvArray<qvAddr> locals;
    localAddressList(&locals);
    char text[QV_ADDR_STRING_SIZE];
    AddrText(m_params.m_publicAddress, text);
    QV_LOG_INFO(kChannel, "Public IP overriding specified. Disabling STUN. Public address: %s.", text);
    compareWithUPnP(m_params.m_publicAddress, "Public IP specified does not match the one detected through UPnP.");
    qvReference<qvCommonAddr> local(new qvCommonAddr(locals, m_params.m_publicAddress, m_params.m_natType));
    startRouter(local, nullptr);
    return;
  }
  // Not a single name gave an address, so there is no server to ask.
  if (m_resolved.isEmpty()) {
    for (uint32_t i = 0; i < m_params.m_hostNames.getSize(); ++i) {
      QV_LOG_WARN(kChannel, "Failed to lookup address %s", m_params.m_hostNames[i].getBuffer());
    }
    m_status = QV_NET_STATUS_DISCOVERY_FAILED;
    return;
  }
  // A failure needs no handling here, because the call has already set m_status.
  startDiscoveryClients();
}

// Takes at most one datagram per call and offers it to both clients, which judge for themselves
// whether it is theirs. Until the clients exist, whatever arrives is read and dropped.
void qvNetImpl::pumpDiscovery(bool allResolved) {
  uint8_t buffer[kReceiveBufferSize];
  qvAddr from;
  int32_t n = m_params.m_socket->receiveFrom(&from, buffer, sizeof(buffer));
  if (m_ipDiscovery) {
    // Called whatever n is, so the client also runs on pumps where nothing arrived.
    m_ipDiscovery->pump(from, buffer, n);
  }
  if (m_natDiscovery) {
    m_natDiscovery->pump(from, buffer, n);
  }
  bool ipDone = m_ipDiscovery && m_ipDiscovery->getStatus() != QV_IPD_RUNNING;
  bool natDone = m_natDiscovery && !m_natDiscovery->isRunning();
  // Waits until both clients have ended, even if one has already failed, so a server is judged
  // once on both results.
  if (!allResolved || !ipDone || !natDone) {
    return;
  }
  if (m_ipDiscovery->getStatus() == QV_IPD_SUCCEEDED && m_natDiscovery->getState() == QV_NTDC_COMPLETE) {
    qvArray<qvAddr> locals;
    localAddressList(&locals);
    // Address and NAT type are copied out here because the clients are deleted before the router
    // starts.
    qvAddr publicAddr = m_ipDiscovery->getPublicAddress();
    int32_t natType = static_cast<int32_t>(m_natDiscovery->getNATType());
    compareWithUPnP(publicAddr,
                    "External IP detected through STUN server does not match the one detected through UPnP. "
                    "Possible Nested NATs.");
    qvReference<qvCommonAddr> local(new qvCommonAddr(locals, publicAddr, natType));
    destroyDiscoveryClients();
    // The server that answered goes first: it is the introducer most likely to work.
    qvArray<qvAddr> introducers = m_resolved;
    // Swaps the two entries: with servers A, B, C and index 2 the order becomes C, B, A.
    if (m_discoveryIndex != 0 && m_discoveryIndex < introducers.getSize()) {
      qvAddr first = introducers[0];
      introducers[0] = introducers[m_discoveryIndex];
      introducers[m_discoveryIndex] = first;
    }
    startRouter(local, &introducers);
    return;
  }
  // If either test failed, both are repeated from the start with new clients on the next address.
  // After the last one the whole discovery fails.
  if (m_discoveryIndex + 1 < m_resolved.getSize()) {
    QV_LOG_INFO(kChannel, "Trying next IP address for IP and NAT discovery.");
    ++m_discoveryIndex;
    destroyDiscoveryClients();
    startDiscoveryClients();
    return;
  }
  for (uint32_t i = 0; i < m_params.m_hostNames.getSize(); ++i) {
    QV_LOG_WARN(kChannel, "Failed to do IP and NAT discovery using %s", m_params.m_hostNames[i].getBuffer());
  }
  m_status = QV_NET_STATUS_DISCOVERY_FAILED;
}

// Drives a start with discovery and does nothing in any other state. UPnP comes first because a
// collision there restarts everything, then the lookups, then discovery.
void qvNetImpl::pump() {
  if (!m_params.m_enableDiscovery || m_status != QV_NET_STATUS_PENDING) {
    return;
  }
  // Taken before pumpLookup() advances m_hostIndex, so it is still false on the pump that ends the
  // last lookup, and discovery can conclude on the next one at the earliest.
  bool allResolved = m_hostIndex == m_params.m_hostNames.getSize();
  bool restarted = false;
  pumpUPnP(&restarted);
  if (restarted) {
    return;  // a fresh start on another port: its own pumps take over
  }
  pumpLookup();
  if (m_status != QV_NET_STATUS_PENDING) {
    return;
  }
  bool collision = m_upnp.getState() == QV_UPNP_FINISHED && m_upnp.getPortStatus() == QV_UPNP_PORT_COLLISION;
  // Waits for UPnP as well as the lookups, so that its external address is there to compare. This
  // runs once per start: beginDiscovery() either creates the clients or moves the status on from
  // pending.
  if (!m_lookup && !m_upnp.isRunning() && !collision && !m_ipDiscovery && !m_natDiscovery) {
    beginDiscovery();
  }
  // Tested again because beginDiscovery() may have started the router, which then uses this
  // socket; reading here would take its packets.
  if (m_status == QV_NET_STATUS_PENDING && m_params.m_socket.isValid()) {
    pumpDiscovery(allResolved);
  }
}

// Tears everything down from any state and returns to uninitialised. It blocks while the store and
// UPnP close, for about a second at most, plus the wait for a lookup worker.
void qvNetImpl::stop() {
  if (m_upnp.getState() != QV_UPNP_IDLE) {
    m_upnp.quit(false);
  }
  m_store.startShutdown(0);
  qvStopwatch stopwatch;
  stopwatch.start();
  for (;;) {
    bool storeActive = m_store.getState() != QV_CS_UNINITIALISED;
    // Traffic has to keep flowing here, since the store needs to send and receive to finish its
    // shutdown.
    if (storeActive) {
      receiveAll();
      m_store.dispatchMessages();
      sendAll();
    }
    bool upnpActive = m_upnp.getState() != QV_UPNP_IDLE;
    if (upnpActive) {
      m_upnp.pump();
    }
    // Past the limit, both get a second call with the other argument and the loop ends without
    // waiting for them.
    if (stopwatch.getElapsedTimeInSeconds() > kStopTimeout) {
      m_store.startShutdown(1);
      m_upnp.quit(true);
      break;
    }
    if (!storeActive && !upnpActive) {
      break;
    }
    Plat_Sleep(kStopSleepMs);
  }

  // Goes after the store that was built on it and before the socket it was given.
  if (m_router) {
    m_router->quit();
    delete m_router;
    m_router = nullptr;
  }
  if (m_params.m_socket.isValid()) {
    if (!m_params.m_socket->close()) {
      QV_LOG_WARN(kChannel, "Game socket failed to close with an error");
    }
    m_params.m_socket.release();
  }
  destroyDiscoveryClients();
  if (m_lookup) {
    // Joins the worker, so a system lookup still in progress delays the return beyond the loop's
    // time limit.
    m_lookup->quit();
    delete m_lookup;
    m_lookup = nullptr;
  }

  // m_collisionCount is left alone on purpose: pumpUPnP() restarts through here, and a reset would
  // keep its collision limit from ever being reached.
  m_status = QV_NET_STATUS_UNINITIALIZED;
  m_discoveryIndex = 0;
  m_hostIndex = 0;
  m_params.m_localAddresses.clear();
  m_params.m_hostNames.clear();
  m_resolved.clear();
}

// Null until start() has created the router, and again after stop().
qvReference<qvCommonAddr> qvNetImpl::getLocalCommonAddr() const {
  if (!m_router) {
    return qvReference<qvCommonAddr>();
  }
  return m_router->getLocalCommonAddr();
}

// A failure is logged and returned but does not change m_status; sendAll() works the same way.
bool qvNetImpl::receiveAll() {
  bool ok = m_store.receiveAll();
  if (!ok) {
    QV_LOG_WARN(kChannel, "Failed to receive data for all connections in the connection store");
  }
  return ok;
}

bool qvNetImpl::sendAll() {
  bool ok = m_store.flushAll();
  if (!ok) {
    QV_LOG_WARN(kChannel, "Failed to flush all connections in the connection store");
  }
  return ok;
}

namespace {
// The shared instance, accessed with atomic operations because threads may ask for it at the same
// time.
qvNetImpl* volatile s_netImpl = nullptr;

void DestroyNetImpl(void* object) {
  qvNetImpl* expected = static_cast<qvNetImpl*>(object);
  // Cleared before the delete so that no later caller is handed the dead object, and only if it
  // still points to this one.
  __atomic_compare_exchange_n(&s_netImpl, &expected, nullptr, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  delete static_cast<qvNetImpl*>(object);
}
}  // namespace

// Creates the shared instance on first use. It can return null, so callers must check.
qvNetImpl* qvGetNetImplInstance() {
  qvNetImpl* current = __atomic_load_n(&s_netImpl, __ATOMIC_ACQUIRE);
  if (current) {
    return current;
  }
  // While singletons are being destroyed a new instance is refused, as it would come too late for
  // the registry's clean-up.
  if (qvSingletonRegistry::isDestroying()) {
    return nullptr;
  }
  qvNetImpl* created = new qvNetImpl;
  if (!created) {
    return nullptr;
  }
  qvNetImpl* expected = nullptr;
  // If two threads get here together, only one swap succeeds. The failed swap loads the winner's
  // pointer into expected, which is returned after the spare object is deleted.
  if (!__atomic_compare_exchange_n(&s_netImpl, &expected, created, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    delete created;  // another thread won the race
    return expected;
  }
  // An unregistered instance would not be destroyed with the other singletons, so it is withdrawn
  // and the call fails.
  if (!qvSingletonRegistry::registerSingleton(created, &DestroyNetImpl)) {
    __atomic_store_n(&s_netImpl, nullptr, __ATOMIC_SEQ_CST);
    delete created;
    return nullptr;
  }
  return created;
}
