/*
 * Carries application data over one socket through a DTLS association for each remote endpoint. On
 * the way out, connect() records a pending handle and starts NAT traversal, onNATAddrDiscovery()
 * turns it into an association, and pump() drives it and removes it once closed. On the way in,
 * receiveFrom() reads datagrams and processPacket() hands them to associations or, for other
 * kinds, to the interceptors. m_associations owns its raw pointers, so taking an entry out and
 * deleting the association go together. Nothing connects, sends or receives before init() has
 * succeeded, and a key removed from m_keyMap closes its associations through
 * onSecurityKeyRemoved().
 */
#include "online/qvSocket/qvSocketRouter.h"

#include <cstring>

#include "online/qvCore/qvMemory/qvMemory.h"
#include "online/qvPlatform/qvLog.h"
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSCookieEcho.h"
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSError.h"
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSInit.h"

#define QV_LOG_FILE "qvSocket/qvSocketRouter"

namespace {
constexpr const char* kChannel = "qvSocket/qvSocketRouter";

struct AddrText {
  explicit AddrText(const qvAddr& a) { a.toString(text, sizeof(text)); }
  char text[QV_ADDR_STRING_SIZE];
};

struct IdText {
  explicit IdText(const qvSecurityID& id) { id.toString(text, sizeof(text)); }
  char text[32];
};

struct DumpText {
  DumpText(const qvReference<qvCommonAddr>& addr, bool shortForm) {
    // Emptied first, so the log gets a valid string even if the formatter writes nothing.
    text[0] = 0;
    if (shortForm) {
      qvCommonAddrToString(addr, text, sizeof(text));
    } else {
      qvCommonAddrDump(addr, text, sizeof(text));
    }
  }
  char text[512];
};

// The security id a handshake datagram names, by kind; false when it does not parse.
bool HandshakeSecurityID(uint8_t kind, const uint8_t* data, uint32_t length, qvSecurityID* id) {
  uint32_t end = 0;
  switch (kind) {
    case QV_DTLS_INIT: {
      qvDTLSInit p;
      if (!p.deserialize(data, length, 0, &end)) {
        return false;
      }
      *id = p.m_securityID;
      return true;
    }
    case QV_DTLS_INIT_ACK: {
      qvDTLSInitAck p;
      if (!p.deserialize(data, length, 0, &end)) {
        return false;
      }
      *id = p.m_securityID;
      return true;
    }
    case QV_DTLS_COOKIE_ECHO: {
      qvDTLSCookieEcho p;
      if (!p.deserialize(data, length, 0, &end)) {
        return false;
      }
      *id = p.m_securityID;
      return true;
    }
    case QV_DTLS_COOKIE_ACK: {
      qvDTLSCookieAck p;
      if (!p.deserialize(data, length, 0, &end)) {
        return false;
      }
      *id = p.m_securityID;
      return true;
    }
    case QV_DTLS_ERROR: {
      qvDTLSError p;
      if (!p.deserialize(data, length, 0, &end)) {
        return false;
      }
      *id = p.m_securityID;
      return true;
    }
    default:
      return false;
  }
}
}  // namespace

qvSocketRouter::qvSocketRouter()
    : m_socket(nullptr),
      m_initState(QV_ROUTER_UNINITIALIZED),
      m_associations(4, 0.75f),
      m_packetBuffer(nullptr),
      m_pendingConnects(4, 0.75f),
      m_refusedAssociations(0) {}

// The associations hold pointers to the router's key map, ECC key and address map, so they are
// deleted here in the body, while those members still exist.
qvSocketRouter::~qvSocketRouter() {
  if (m_keyMap.getListener() == this) {
    m_keyMap.setListener(nullptr);
  }
  destroyAllAssociations();
}

void qvSocketRouter::destroyAllAssociations() {
  // The map holds plain pointers, so the objects are deleted before the entries are dropped.
  for (AssociationMap::Iterator it = m_associations.begin(); it.isValid(); it.next()) {
    delete it.getValue();
  }
  m_associations.clear();
}

qvDTLSAssociation* qvSocketRouter::createAssociation(const qvAddr& peer, const qvReference<qvAddrHandle>& handle) {
  return new qvDTLSAssociation(m_socket, &m_keyMap, &m_eccKey, peer, handle, m_localCommonAddr, &m_addressMap,
                               m_config.receiveTimeout, m_config.keepAliveInterval);
}

// Asks whether memory is there without reserving any, and counts refusals. Callers ask before they
// change state or answer a peer, so a shortage costs one attempt and leaves nothing half done.
bool qvSocketRouter::roomForAssociation() {
  // The association and what comes with it: the peer's handle and common address, and the
  // growth of the maps that hold them.
  constexpr size_t kReserve = sizeof(qvDTLSAssociation) + 2048;
  if (qvMemory::canAllocate(kReserve)) {
    return true;
  }
  ++m_refusedAssociations;
  return false;
}

qvDTLSAssociation* qvSocketRouter::findAssociation(const qvEndpoint& endpoint) const {
  qvDTLSAssociation** found = m_associations.find(endpoint);
  return found ? *found : nullptr;
}

// Buffered packets are filed under the endpoint's hash. Storing, flushing and clearing must all
// use this key or they would miss each other. The cast keeps the bits: 0xFFFFFFFF becomes -1.
int32_t qvSocketRouter::bufferKey(const qvEndpoint& endpoint) {
  return static_cast<int32_t>(qvEndpointHashingClass::getHash(endpoint));
}

void qvSocketRouter::dropBuffered(const qvEndpoint& endpoint) {
  if (m_packetBuffer) {
    m_packetBuffer->clear(bufferKey(endpoint));
  }
}

// Arguments are checked before anything changes. If a part fails to start, the state becomes
// QV_ROUTER_INIT_FAILED, which blocks another init() until quit() has brought the router back to
// uninitialized.
bool qvSocketRouter::init(qvSocket* socket, const qvReference<qvCommonAddr>& localCommonAddr,
                          const qvSocketRouterConfig& config) {
  if (m_initState != QV_ROUTER_UNINITIALIZED) {
    QV_LOG_WARN(kChannel, "init() called multiple times.");
    return false;
  }
  if (!socket) {
    QV_LOG_ERROR(kChannel, "A valid socket pointer is required by this class");
    return false;
  }
  if (localCommonAddr.isNull()) {
    QV_LOG_ERROR(kChannel, "A valid local common addr ref is required by this class");
    return false;
  }
  m_socket = socket;
  m_localCommonAddr = localCommonAddr;
  // An ECC key from an earlier init() is used again, since quit() does not reset it. The chain
  // stops at the first failure, so the probe is not started on a traversal client that failed.
  bool ok = m_eccKey.isInitialized() || m_eccKey.init();
  ok = ok && m_natTravClient.init(socket, &m_bandwidthArbitrator, localCommonAddr);
  ok = ok && m_qosProbe.init(socket, &m_natTravClient, &m_bandwidthArbitrator);
  if (!ok) {
    QV_LOG_ERROR(kChannel, "Socket Router initialization failed.");
    m_initState = QV_ROUTER_INIT_FAILED;
    return false;
  }
  // Set before the registrations, because registerInterceptor() refuses in any other state. The
  // order of the two calls is the order in which datagrams are offered.
  m_initState = QV_ROUTER_INITIALIZED;
  registerInterceptor(&m_natTravClient);
  registerInterceptor(&m_qosProbe);
  m_keyMap.setListener(this);
  m_config = config;
  m_config.sanityCheckConfig();
  return true;
}

// Also works after a failed init(), and is then the way back to a state in which init() is
// accepted.
bool qvSocketRouter::quit() {
  if (m_initState == QV_ROUTER_UNINITIALIZED) {
    return false;
  }
  // Detached before m_keyMap.clear() below, which would otherwise announce each key to a router
  // that is already being taken down.
  if (m_keyMap.getListener() == this) {
    m_keyMap.setListener(nullptr);
  }
  destroyAllAssociations();
  if (m_packetBuffer) {
    m_packetBuffer->reset();
  }
  m_socket = nullptr;
  // Both parts are stopped before their results are combined, so a failure of the first does not
  // skip the second.
  bool natOk = m_natTravClient.quit();
  bool qosOk = m_qosProbe.quit();
  unregisterInterceptor(&m_natTravClient);
  unregisterInterceptor(&m_qosProbe);
  m_interceptors.clear();
  m_pendingConnects.clear();
  m_keyMap.clear();
  m_config.setDefaults();
  m_initState = QV_ROUTER_UNINITIALIZED;
  return natOk && qosOk;
}

// The pointer is borrowed, and the interceptor must outlive its registration. Registering one
// twice would offer it the same datagram twice.
void qvSocketRouter::registerInterceptor(qvPacketInterceptor* interceptor) {
  if (m_initState != QV_ROUTER_INITIALIZED) {
    QV_LOG_ERROR(kChannel, "Cannot register interceptors until this class is initialized");
    return;
  }
  if (interceptor) {
    m_interceptors.pushBack(interceptor);
  }
}

void qvSocketRouter::unregisterInterceptor(qvPacketInterceptor* interceptor) {
  // Rebuilt so the order of the rest is kept (removeAt would move the last one).
  qvArray<qvPacketInterceptor*> kept;
  for (uint32_t i = 0; i < m_interceptors.getSize(); ++i) {
    if (m_interceptors[i] != interceptor) {
      kept.pushBack(m_interceptors[i]);
    }
  }
  m_interceptors = kept;
}

bool qvSocketRouter::setupIntroducers(const qvArray<qvAddr>& introducers) {
  if (m_initState != QV_ROUTER_INITIALIZED) {
    return false;
  }
  return m_natTravClient.setupIntroducers(introducers);
}

// ---- receiving ----

int32_t qvSocketRouter::receiveFrom(qvReference<qvAddrHandle>* handle, void* buffer, uint32_t size) {
  // Reports that nothing is there rather than an error, so a caller that polls too early simply
  // sees no data.
  if (m_initState != QV_ROUTER_INITIALIZED || !m_socket) {
    QV_LOG_WARN(kChannel, "Cannot receive data before class has been initialized");
    return QV_NET_WOULD_BLOCK;
  }
  if (!buffer || size == 0) {
    return QV_NET_INVALID_ARGUMENT;
  }
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  // Stays true for datagrams used up inside the router, such as handshake steps, so one call can
  // read many of them. The loop ends when there is a result for the caller or an error that is not
  // read past.
  bool keepReading = true;
  // Counts over this one call, so the limit on resets starts afresh with the next.
  uint32_t resets = 0;
  for (;;) {
    qvAddr sender;
    int32_t n = m_socket->receiveFrom(&sender, bytes, size);
    if (n > 0) {
      n = processPacket(handle, sender, bytes, size, n, &keepReading);
    } else if (n < 0) {
      // n keeps the socket's error code, and the caller gets that code if the loop ends here.
      processError(sender, n, &resets, &keepReading);
    } else {
      QV_LOG_ERROR(kChannel, "socket receiveFrom returned 0 ");
      return 0;
    }
    if (!keepReading) {
      return n;
    }
  }
}

// Sorts a datagram by its first byte, which exists because n is above zero. The returned value
// reaches the caller only when *keepReading has been cleared; otherwise the loop drops it and
// reads on.
int32_t qvSocketRouter::processPacket(qvReference<qvAddrHandle>* handle, const qvAddr& from, uint8_t* buffer,
                                      uint32_t size, int32_t n, bool* keepReading) {
  int32_t result = n;
  const uint32_t length = static_cast<uint32_t>(n);
  const uint8_t kind = buffer[0];
  switch (kind) {
    case QV_DTLS_INIT:
    case QV_DTLS_COOKIE_ECHO:
    case QV_DTLS_ERROR: {
      qvSecurityID id;
      if (!HandshakeSecurityID(kind, buffer, length, &id)) {
        break;
      }
      // An association already open for this address and id goes first. Only when none takes the
      // datagram is it treated as coming from a new peer.
      if (tryToFindConnection(from, id, buffer, size, n, handle, &result)) {
        break;
      }
      acceptIncoming(from, id, buffer, size, n, handle, &result, keepReading);
      break;
    }
    // Acknowledgements answer something this side sent, so only an existing association can use
    // them. Without a match they are dropped and create nothing.
    case QV_DTLS_INIT_ACK:
    case QV_DTLS_COOKIE_ACK: {
      qvSecurityID id;
      if (!HandshakeSecurityID(kind, buffer, length, &id)) {
        break;
      }
      deliverToConnection(from, id, true, buffer, size, n, handle, &result);
      break;
    }
    case QV_DTLS_DATA: {
      // Data is matched by the sender's address alone, so the blank id is never compared. Delivery
      // ends the read loop and hands the payload to the caller; data that no association accepts
      // is skipped.
      bool delivered = deliverToConnection(from, qvSecurityID(), false, buffer, size, n, handle, &result);
      *keepReading = !delivered;
      break;
    }
    // Read and dropped here; it is passed neither to an association nor to the interceptors.
    case QV_DTLS_KEEP_ALIVE:
      break;
    default:
      // Offered in order of registration until one claims it. A kind nobody claims is dropped
      // silently.
      for (uint32_t i = 0; i < m_interceptors.getSize(); ++i) {
        if (m_interceptors[i]->acceptPacket(m_socket, from, buffer, length, kind)) {
          break;
        }
      }
      break;
  }
  return result;
}

// A handshake datagram no association took: a transient association answers it without
// keeping state; only a valid COOKIE-ECHO makes a lasting association.
void qvSocketRouter::acceptIncoming(const qvAddr& from, const qvSecurityID& id, uint8_t* buffer, uint32_t size,
                                    int32_t n, qvReference<qvAddrHandle>* handle, int32_t* result,
                                    bool* keepReading) {
  // The caller may pass no handle at all; the associations then start from an empty reference.
  qvReference<qvAddrHandle> handleCopy;
  if (handle) {
    handleCopy = *handle;
  }
  const uint32_t length = static_cast<uint32_t>(n);
  // The datagram is kept: the lasting association reads it again after the transient one.
  uint8_t copy[QV_DTLS_MAX_DATAGRAM_SIZE];
  // An echo too long for the copy is not treated as a handshake: the transient association still
  // sees it, but no lasting one is made from it.
  bool handshake = buffer[0] == QV_DTLS_COOKIE_ECHO && length <= sizeof(copy);
  if (handshake) {
    memcpy(copy, buffer, length);
    // The echo names its sender's peer address and id without proving them. A peer that is
    // connected already (from another address: the same one went to its association) keeps
    // its handle; answering would point that handle at this sender.
    qvDTLSCookieEcho echo;
    uint32_t end = 0;
    qvReference<qvCommonAddr> claimed(new qvCommonAddr());
    if (echo.deserialize(buffer, length, 0, &end) && claimed.isValid() &&
        claimed->deserialize(m_localCommonAddr, echo.m_commonAddr, QV_COMMON_ADDR_SERIALIZED_SIZE) &&
        m_associations.contains(qvEndpoint(claimed, echo.m_securityID))) {
      AddrText fromText(from);
      QV_LOG_WARN(kChannel, "Cookie echo from %s names a peer that is connected elsewhere. Ignoring.", fromText.text);
      return;
    }
  }
  // Refused before the transient answers (it would register the peer's handle and tell the
  // peer that the link is up); the peer's resends try again once memory is free.
  if (handshake && !roomForAssociation()) {
    return;
  }
  qvDTLSAssociation transient(m_socket, &m_keyMap, &m_eccKey, from, handleCopy, m_localCommonAddr, &m_addressMap,
                              m_config.receiveTimeout, m_config.keepAliveInterval);
  qvReference<qvAddrHandle> ignored;
  // Output goes into the same buffer the input is read from, so the datagram cannot be read from
  // there a second time. That is why the echo was copied.
  transient.receiveFrom(from, buffer, length, &ignored, buffer, size);
  // An INIT or ERROR ends here, and so does an echo that the transient association did not accept.
  // The transient is a local and disappears on return.
  if (!handshake || transient.getStatus() != QV_DTLS_STATUS_ESTABLISHED) {
    return;
  }
  qvDTLSAssociation* association = createAssociation(from, handleCopy);
  if (!association) {
    QV_LOG_ERROR(kChannel, "Out of memory for a new DTLS association.");
    return;
  }
  // The lasting association goes through the echo itself to become established; no state is taken
  // over from the transient one.
  int32_t r = association->receiveFrom(from, copy, length, handle, buffer, size);
  IdText idText(id);
  AddrText fromText(from);
  QV_LOG_INFO(kChannel, "New incoming DTLS connection from %ssecID %s.", fromText.text, idText.text);
  const qvReference<qvAddrHandle>& made = association->getAddrHandle();
  // insert() is tested last, so in each failing case the association is not in the map and must be
  // deleted here. The key is the endpoint of the handle the association ended up with, which is
  // what sendTo() later looks up.
  if (association->getStatus() != QV_DTLS_STATUS_ESTABLISHED || made.isNull() ||
      !m_associations.insert(made->getEndpoint(), association)) {
    QV_LOG_ERROR(kChannel, "New DTLS with secID %s NOT added to the list.", idText.text);
    DumpText dump(made.isValid() ? made->getEndpoint().getCommonAddr() : qvReference<qvCommonAddr>(), false);
    QV_LOG_ERROR(kChannel, "addrString %s", dump.text);
    delete association;
    return;
  }
  // A result of zero or more ends the read loop and goes to the caller. After a negative one the
  // new association stays and reading continues.
  if (r >= 0) {
    *result = r;
    *keepReading = false;
  }
}

// Tries the associations whose handle has the sender's address, and their id too if compareId is
// set. A negative result moves on to the next match, so among several associations with one
// address the datagram ends at the first that accepts it. *result is written only on success.
bool qvSocketRouter::deliverToConnection(const qvAddr& from, const qvSecurityID& id, bool compareId, uint8_t* buffer,
                                         uint32_t size, int32_t n, qvReference<qvAddrHandle>* handle,
                                         int32_t* result) {
  for (AssociationMap::Iterator it = m_associations.begin(); it.isValid(); it.next()) {
    qvDTLSAssociation* association = it.getValue();
    const qvReference<qvAddrHandle>& h = association->getAddrHandle();
    // An association that has no handle yet has no address to compare.
    if (h.isNull() || h->getRealAddr() != from) {
      continue;
    }
    if (compareId && it.getKey().getSecurityID() != id) {
      continue;
    }
    int32_t r = association->receiveFrom(from, buffer, static_cast<uint32_t>(n), handle, buffer, size);
    if (r >= 0) {
      *result = r;
      return true;
    }
  }
  return false;
}

// Differs from deliverToConnection() in two ways: a handshake step that yields no data also counts
// as taken, and an association whose endpoint changed during the step is moved to its new key.
bool qvSocketRouter::tryToFindConnection(const qvAddr& from, const qvSecurityID& id, uint8_t* buffer, uint32_t size,
                                         int32_t n, qvReference<qvAddrHandle>* handle, int32_t* result) {
  for (AssociationMap::Iterator it = m_associations.begin(); it.isValid(); it.next()) {
    qvDTLSAssociation* association = it.getValue();
    // Held by value, so the old handle stays alive for the comparison and the log even if the
    // association replaces its own.
    qvReference<qvAddrHandle> before = association->getAddrHandle();
    if (before.isNull() || before->getRealAddr() != from || it.getKey().getSecurityID() != id) {
      continue;
    }
    int32_t r = association->receiveFrom(from, buffer, static_cast<uint32_t>(n), handle, buffer, size);
    if (r < 0 && r != QV_NET_WOULD_BLOCK) {
      continue;
    }
    *result = r;
    // Copied, because remove() below destroys the entry the iterator's key belongs to.
    const qvEndpoint oldKey = it.getKey();
    const qvReference<qvAddrHandle>& after = association->getAddrHandle();
    // An association filed under (A, id) that now has a handle for (B, id) must move to the second
    // key; otherwise findAssociation() with the new handle would not find it.
    if (after.get() != before.get() && after.isValid() && after->getEndpoint() != oldKey) {
      char oldText[64];
      char newText[64];
      qvReference<qvCommonAddr> oldAddr = before->getEndpoint().getCommonAddr();
      qvReference<qvCommonAddr> newAddr = after->getEndpoint().getCommonAddr();
      qvAddr blank;
      (oldAddr.isValid() ? oldAddr->getPublicAddr() : blank).toString(oldText, sizeof(oldText));
      (newAddr.isValid() ? newAddr->getPublicAddr() : blank).toString(newText, sizeof(newText));
      QV_LOG_INFO(kChannel,
                  "DTLS Association has changed its endpoint. Remote common addr has changed (old public address %s, "
                  "new %s).",
                  oldText, newText);
      // Changes the map in the middle of the walk, which works because the method returns without
      // using the iterator again.
      bool removed = m_associations.remove(oldKey);
      if (!m_associations.insert(after->getEndpoint(), association)) {
        IdText idText(id);
        DumpText dump(newAddr, false);
        QV_LOG_ERROR(kChannel, "Failed to move DTLS with secID %s.", idText.text);
        QV_LOG_ERROR(kChannel, "addrString %s", dump.text);
        // Deleted only if the old entry is gone. If it could not be removed, the map still points
        // to the association.
        if (removed) {
          delete association;
        }
      }
    }
    return true;
  }
  return false;
}

// Decides whether the read loop goes on after a socket error. Reading stops unless the error is a
// connection reset within the limit.
void qvSocketRouter::processError(const qvAddr& from, int32_t code, uint32_t* resets, bool* keepReading) {
  *keepReading = false;
  switch (code) {
    case QV_NET_WOULD_BLOCK:
      break;
    case QV_NET_CONNECTION_RESET: {
      char text[100];
      from.toString(text, sizeof(text));
      // Depending on the configuration a reset is only logged, or the sender's address is
      // unregistered from the address map. Either way it counts towards the limit.
      if (m_config.ignoreConnectionReset) {
        QV_LOG_INFO(kChannel, "Connection reset packet received for %s. Ignoring.", text);
      } else {
        m_addressMap.unregisterRealAddr(from);
      }
      // Compares the count before this reset: with a limit of 3, three resets are read past and
      // the fourth ends the loop. The limit keeps a stream of resets from holding the caller here.
      uint32_t before = (*resets)++;
      if (before < m_config.maxConnectionResets) {
        *keepReading = true;
      } else {
        QV_LOG_WARN(kChannel, "Exiting receiveAll loop after receiving %u connection resets.", *resets);
        QV_LOG_WARN(kChannel, "Last reset was received for addr %s ", text);
      }
      break;
    }
    case QV_NET_MSG_SIZE:
      QV_LOG_WARN(kChannel, "Couldn't receive message. Buffer too small?");
      break;
    case 0:
    case 1:
      QV_LOG_ERROR(kChannel, "These cannot occur");
      break;
    default:
      if (code >= -13 && code <= -1) {
        QV_LOG_WARN(kChannel, "Encountered error: %i while receiving from the socket router ", code);
      }
      break;
  }
}

// ---- upkeep ----

void qvSocketRouter::pump() {
  if (m_initState != QV_ROUTER_INITIALIZED) {
    return;
  }
  // Both run before the associations are walked, because a traversal that succeeds calls
  // onNATAddrDiscovery(), which inserts into that map.
  m_natTravClient.pump();
  m_qosProbe.pump();
  qvArray<qvEndpoint> closed;
  for (AssociationMap::Iterator it = m_associations.begin(); it.isValid(); it.next()) {
    qvDTLSAssociation* association = it.getValue();
    association->pump();
    if (association->getStatus() != QV_DTLS_STATUS_CLOSED) {
      continue;
    }
    const qvReference<qvAddrHandle>& h = association->getAddrHandle();
    IdText idText(it.getKey().getSecurityID());
    AddrText real(h.isValid() ? h->getRealAddr() : qvAddr());
    QV_LOG_INFO(kChannel, "DTLS closed. Removing address %s on security ID %s.", real.text, idText.text);
    // The key is only noted here; the entry is removed after the walk, so the iterator stays
    // valid.
    closed.pushBack(it.getKey());
    if (h.isValid()) {
      // From now on getStatus() reports the handle as lost, and connect() accepts it for a new
      // start. This happens while the association, and with it the reference h, still exists.
      h->setStatus(QV_ADDR_UNREGISTERED);
      m_addressMap.unregisterAddr(h);
    }
    // Packets that waited for this link must not go out on a later one to the same endpoint.
    dropBuffered(it.getKey());
  }
  for (uint32_t i = 0; i < closed.getSize(); ++i) {
    qvDTLSAssociation** found = m_associations.find(closed[i]);
    if (found) {
      delete *found;
      m_associations.remove(closed[i]);
    }
  }
}

// ---- connecting ----

bool qvSocketRouter::connect(const qvReference<qvAddrHandle>& handle) {
  if (m_initState != QV_ROUTER_INITIALIZED) {
    QV_LOG_WARN(kChannel, "Cannot connect before class has been initialized");
    return false;
  }
  if (handle.isNull()) {
    QV_LOG_WARN(kChannel, "Cannot connect using null addr handle ref");
    return false;
  }
  const qvEndpoint& endpoint = handle->getEndpoint();
  qvReference<qvCommonAddr> remote = endpoint.getCommonAddr();
  DumpText dump(remote, false);
  IdText idText(endpoint.getSecurityID());
  QV_LOG_INFO(kChannel, "\tConnecting to address.");
  QV_LOG_INFO(kChannel, "%s", dump.text);
  QV_LOG_INFO(kChannel, "Using security ID: %s", idText.text);
  // Only a warning; the traversal starts without the key.
  if (!m_keyMap.contains(endpoint.getSecurityID())) {
    QV_LOG_WARN(kChannel, "Security ID is not registered. ");
  }
  // Only a handle without a usable address goes on to the traversal. A resolved one returns false,
  // so false here does not by itself mean that the peer cannot be reached.
  switch (handle->getStatus()) {
    case QV_ADDR_RESOLVED:
      QV_LOG_INFO(kChannel, "Address already resolved. Nothing to do.");
      return false;
    case QV_ADDR_ERROR:
      QV_LOG_INFO(kChannel, "Address resolution failed. Trying again.");
      break;
    case QV_ADDR_UNREGISTERED:
      QV_LOG_INFO(kChannel, "Address has been unregistered. Starting again.");
      break;
    case QV_ADDR_NOT_CONSTRUCTED:
    case QV_ADDR_NOT_RESOLVED:
      QV_LOG_INFO(kChannel, "Address not resolved. Sending to NAT Trav.");
      break;
    default:
      return false;
  }
  // A refused insert is taken to mean that a connect to this endpoint is already pending. Its
  // traversal is cancelled and the entry replaced, so the address found later is written to the
  // newest handle.
  if (!m_pendingConnects.insert(endpoint, handle)) {
    QV_LOG_WARN(kChannel, "Remote addr already exists in map");
    QV_LOG_INFO(kChannel, "Cancelling existing NAT Trav if any....");
    m_natTravClient.cancelConnect(remote);
    QV_LOG_INFO(kChannel, "Removing addr from map .... and re-adding");
    m_pendingConnects.remove(endpoint);
    if (!m_pendingConnects.insert(endpoint, handle)) {
      QV_LOG_ERROR(kChannel, "Repeated failure to add addr to map");
      return false;
    }
  }
  return m_natTravClient.connect(remote, this, false);
}

void qvSocketRouter::onNATAddrDiscovery(qvReference<qvCommonAddr> remote, const qvAddr& discovered) {
  if (m_initState != QV_ROUTER_INITIALIZED) {
    QV_LOG_WARN(kChannel, "Cannot react to NAT addr discovery event before class has been initialized");
    return;
  }
  qvArray<qvEndpoint> keys;
  qvArray<qvReference<qvAddrHandle>> handles;
  // Traversal works per common address, while pending connects are filed by address and security
  // id. One discovery can therefore finish several: with (A, id1) and (A, id2) pending, both go on
  // from here. Addresses are compared by value, since the callback may bring a different object.
  for (PendingMap::Iterator it = m_pendingConnects.begin(); it.isValid(); it.next()) {
    qvReference<qvCommonAddr> addr = it.getKey().getCommonAddr();
    if (remote.isValid() && addr.isValid() && *addr == *remote) {
      keys.pushBack(it.getKey());
      handles.pushBack(it.getValue());
    }
  }
  if (keys.isEmpty()) {
    DumpText text(remote, true);
    QV_LOG_ERROR(kChannel, "address lookup failed.");
    QV_LOG_INFO(kChannel, "%s", text.text);
    return;
  }
  for (uint32_t i = 0; i < keys.getSize(); ++i) {
    // Removed before the steps that can fail, so a connect that gets no further does not stay
    // pending.
    m_pendingConnects.remove(keys[i]);
    qvReference<qvAddrHandle> handle = handles[i];
    if (handle.isNull()) {
      continue;
    }
    // The handle gets the new address even when the association below turns out to exist already.
    handle->setRealAddr(discovered);
    if (m_associations.contains(handle->getEndpoint())) {
      QV_LOG_WARN(kChannel, "already connected.");
      continue;
    }
    AddrText real(discovered);
    if (!roomForAssociation()) {
      QV_LOG_WARN(kChannel, "No memory for a DTLS conn to %s.", real.text);
      // Lets getStatus() report the link as lost and connect() try the handle again.
      handle->setStatus(QV_ADDR_ERROR);
      continue;
    }
    QV_LOG_INFO(kChannel, "Address lookup succeeded. Creating DTLS conn to %s.", real.text);
    qvDTLSAssociation* association = createAssociation(discovered, handle);
    if (!association) {
      QV_LOG_ERROR(kChannel, "Out of memory for a new DTLS association.");
      continue;
    }
    association->connect();
    // The map becomes the owner only if the insert succeeds; otherwise the association is deleted
    // here.
    if (!m_associations.insert(keys[i], association)) {
      IdText idText(keys[i].getSecurityID());
      QV_LOG_ERROR(kChannel, "New DTLS with secID %s NOT added to the list.", idText.text);
      QV_LOG_ERROR(kChannel, "Address: %s", real.text);
      delete association;
    }
  }
}

void qvSocketRouter::onNATAddrDiscoveryFailed(qvReference<qvCommonAddr> remote) {
  DumpText local(m_localCommonAddr, false);
  DumpText other(remote, false);
  QV_LOG_INFO(kChannel, "Address lookup failed from");
  QV_LOG_INFO(kChannel, "NAT Discovery Failed - Local addr:");
  QV_LOG_INFO(kChannel, "%s", local.text);
  QV_LOG_INFO(kChannel, "NAT Discovery Failed - Remote addr:");
  QV_LOG_INFO(kChannel, "%s", other.text);
  qvArray<qvEndpoint> keys;
  for (PendingMap::Iterator it = m_pendingConnects.begin(); it.isValid(); it.next()) {
    qvReference<qvCommonAddr> addr = it.getKey().getCommonAddr();
    if (remote.isValid() && addr.isValid() && *addr == *remote) {
      keys.pushBack(it.getKey());
      const qvReference<qvAddrHandle>& handle = it.getValue();
      // Only a handle still waiting for its address is marked as failed; one that has moved to
      // another status meanwhile keeps it.
      if (handle.isValid() && handle->getStatus() == QV_ADDR_NOT_RESOLVED) {
        handle->setStatus(QV_ADDR_ERROR);
      }
    }
  }
  if (keys.isEmpty()) {
    QV_LOG_ERROR(kChannel, "address lookup failed.");
    return;
  }
  // Packets buffered during the traversal are discarded too, because no association will come to
  // flush them. Removal waits until the walk over the pending map is over.
  for (uint32_t i = 0; i < keys.getSize(); ++i) {
    dropBuffered(keys[i]);
    m_pendingConnects.remove(keys[i]);
  }
}

bool qvSocketRouter::disconnect(const qvReference<qvAddrHandle>& handle) {
  if (m_initState != QV_ROUTER_INITIALIZED) {
    QV_LOG_WARN(kChannel, "Cannot disconnect unless class is initialized");
    return false;
  }
  if (handle.isNull()) {
    QV_LOG_WARN(kChannel, "Cannot disconnect using null addr handle ref");
    return false;
  }
  // The caller may pass the reference returned by an association's getAddrHandle(), which goes
  // away with the delete below. This copy keeps the handle alive to the end.
  qvReference<qvAddrHandle> keep(handle);
  qvArray<qvEndpoint> keys;
  for (AssociationMap::Iterator it = m_associations.begin(); it.isValid(); it.next()) {
    const qvReference<qvAddrHandle>& h = it.getValue()->getAddrHandle();
    // Matched by handle and not looked up by endpoint, so more than one association can turn up;
    // all that match are closed.
    if (h.isValid() && *h == *keep) {
      keys.pushBack(it.getKey());
    }
  }
  if (keys.getSize() > 1) {
    QV_LOG_ERROR(kChannel, "More than one DTLS connection found for an addrHandle");
  }
  for (uint32_t i = 0; i < keys.getSize(); ++i) {
    qvDTLSAssociation** found = m_associations.find(keys[i]);
    if (found) {
      delete *found;
      m_associations.remove(keys[i]);
    }
  }
  dropBuffered(keep->getEndpoint());
  // Runs even when no association was found, and its result is the return value: true speaks of
  // the address map, not of a link that was closed.
  return m_addressMap.unregisterAddr(keep);
}

int32_t qvSocketRouter::getStatus(const qvReference<qvAddrHandle>& handle) {
  if (handle.isNull()) {
    QV_LOG_WARN(kChannel, "Cannot get status of null addr handle ref");
    return QV_SOCKET_LOST;
  }
  switch (handle->getStatus()) {
    case QV_ADDR_NOT_RESOLVED:
      // An unresolved handle counts as pending only while a traversal for its address is running.
      return m_natTravClient.isConnecting(handle->getEndpoint().getCommonAddr()) ? QV_SOCKET_PENDING
                                                                                 : QV_SOCKET_LOST;
    case QV_ADDR_ERROR:
    case QV_ADDR_UNREGISTERED:
      return QV_SOCKET_LOST;
    case QV_ADDR_RESOLVED: {
      qvDTLSAssociation* association = findAssociation(handle->getEndpoint());
      if (association) {
        // The association's status is passed on unchanged as a socket status, so the values of the
        // two sets must stay in step.
        return association->getStatus();
      }
      char text[22];
      qvAddrHandleRefToString(handle, text, sizeof(text));
      QV_LOG_ERROR(kChannel, "DTLS not found for %s", text);
      return QV_SOCKET_LOST;
    }
    default:
      return QV_SOCKET_IDLE;
  }
}

int32_t qvSocketRouter::sendTo(const qvReference<qvAddrHandle>& handle, const void* data, uint32_t length) {
  if (m_initState != QV_ROUTER_INITIALIZED) {
    QV_LOG_WARN(kChannel, "Cannot send data before class has been initialized");
    return QV_NET_ERROR;
  }
  if (handle.isNull()) {
    QV_LOG_WARN(kChannel, "Cannot send data to null addr handle ref");
    return QV_NET_ERROR;
  }
  const qvEndpoint& endpoint = handle->getEndpoint();
  qvDTLSAssociation* association = findAssociation(endpoint);
  if (m_packetBuffer) {
    // The same key is used during traversal, handshake and after it, so packets stored before an
    // association exists are found once it is established.
    int32_t key = bufferKey(endpoint);
    if (association) {
      switch (association->getStatus()) {
        case QV_DTLS_STATUS_ESTABLISHED:
          // Older packets are flushed before the new one is sent, which keeps them in front of it.
          m_packetBuffer->flush(key, association, handle->getRealAddr());
          break;
        case QV_DTLS_STATUS_HANDSHAKING:
          // A stored packet is reported as sent in full. If the buffer refuses it, the code falls
          // through and the association itself decides what becomes of it.
          if (m_packetBuffer->bufferPacket(key, data, length)) {
            return static_cast<int32_t>(length);
          }
          break;
        default:
          // In any other status the stored packets are given up before the send is tried.
          m_packetBuffer->clear(key);
          break;
      }
    } else if (m_natTravClient.isConnecting(endpoint.getCommonAddr()) &&
               m_packetBuffer->bufferPacket(key, data, length)) {
      return static_cast<int32_t>(length);
    }
  }
  if (association) {
    return association->sendTo(handle->getRealAddr(), data, length);
  }
  DumpText text(endpoint.getCommonAddr(), true);
  QV_LOG_ERROR(kChannel, "Not established! Call connect() first.");
  QV_LOG_INFO(kChannel, "%s", text.text);
  return QV_NET_ERROR;
}

// Closes the associations that use the removed id. Both unregisterKey() and clear() of the key map
// call this before the key is erased. Keys are collected first, since removal during the walk
// would disturb the iterator.
void qvSocketRouter::onSecurityKeyRemoved(const qvSecurityID& id) {
  qvArray<qvEndpoint> keys;
  for (AssociationMap::Iterator it = m_associations.begin(); it.isValid(); it.next()) {
    if (it.getValue()->getSecurityID() == id) {
      keys.pushBack(it.getKey());
    }
  }
  for (uint32_t i = 0; i < keys.getSize(); ++i) {
    qvDTLSAssociation** found = m_associations.find(keys[i]);
    if (!found) {
      continue;
    }
    qvDTLSAssociation* association = *found;
    // Taken as a reference of its own, because the handle is still needed after the association
    // that held it is deleted.
    qvReference<qvAddrHandle> handle = association->getAddrHandle();
    // Taken out of the map before the delete, so the map never holds a pointer to a destroyed
    // association.
    m_associations.remove(keys[i]);
    delete association;
    if (handle.isValid()) {
      // Marks the handle so that getStatus() reports the link as lost, then drops its address and
      // the packets still waiting for it.
      handle->setStatus(QV_ADDR_UNREGISTERED);
      m_addressMap.unregisterAddr(handle);
      dropBuffered(handle->getEndpoint());
    }
  }
}
