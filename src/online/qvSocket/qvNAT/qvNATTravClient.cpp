/*
 * Finds an address at which a peer answers, by sending it tagged requests and taking the source
 * address of the reply. connect() opens a record keyed by the peer's hash and asks the peer's own
 * addresses; pump() repeats requests and moves the record through up to three stages, the second
 * by way of an introducer. acceptPacket() takes incoming datagrams, answers requests and matches
 * replies to records. Results go to a process-wide cache that connect() asks first. m_state is 0
 * before init() and after quit(), 1 when idle and 2 once a record was added.
 */
#include "online/qvSocket/qvNAT/qvNATTravClient.h"

#include <cstring>

#include "online/qvCore/qvCrypto/qvHMac.h"
#include "online/qvCore/qvThreads/qvThread.h"
#include "online/qvCore/qvUtilities/qvRandom.h"
#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvSocket/qvNAT/qvNATTravClient"

namespace {
const char* const kChannel = "qvSocket/nat";
constexpr float kRetryInterval = 0.9f;
constexpr float kKeepAliveInterval = 15.0f;
constexpr float kThrottledLimit = 20.0f;
constexpr uint32_t kBufferSize = 1288;

// A ring of the latest results, shared by the clients of the process: hashes[i] belongs to
// addrs[i], and index is the slot written next. The mutex guards this struct only; the methods
// here take no lock for a client's own map and state, so calls on one client must not overlap.
struct TraversalCache {
  qvMutex mutex;
  uint32_t hashes[QV_NATTRAV_CACHE_SIZE] = {};
  qvAddr addrs[QV_NATTRAV_CACHE_SIZE];
  uint32_t index = 0;
  bool wrapped = false;
};

// Created on first use, before any client runs (the first connect or init).
TraversalCache& Cache() {
  static TraversalCache cache;
  return cache;
}

struct RemoteText {
  explicit RemoteText(const qvReference<qvCommonAddr>& ref) { qvCommonAddrToString(ref, text, sizeof(text)); }
  char text[256] = {};
};

struct AddrText {
  explicit AddrText(const qvAddr& addr) { addr.toString(text, sizeof(text)); }
  char text[QV_ADDR_STRING_SIZE] = {};
};
}  // namespace

bool qvNATTravClient::findCachedAddr(uint32_t hash, qvAddr* out) {
  TraversalCache& cache = Cache();
  cache.mutex.lock();
  // Until the first wrap only the slots below index are filled: after 3 additions to a larger
  // cache, slots 0 to 2. After it the whole array counts, and index marks the oldest entry.
  uint32_t count = cache.wrapped ? QV_NATTRAV_CACHE_SIZE : cache.index;
  bool found = false;
  for (uint32_t i = 0; i < count; ++i) {
    if (cache.hashes[i] == hash) {
      *out = cache.addrs[i];
      found = true;
      break;
    }
  }
  cache.mutex.unlock();
  return found;
}

void qvNATTravClient::cacheAddr(uint32_t hash, const qvAddr& addr) {
  TraversalCache& cache = Cache();
  cache.mutex.lock();
  cache.hashes[cache.index] = hash;
  cache.addrs[cache.index] = addr;
  if (++cache.index >= QV_NATTRAV_CACHE_SIZE) {
    cache.index = 0;
    cache.wrapped = true;
  }
  cache.mutex.unlock();
}

void qvNATTravClient::clearCache() {
  TraversalCache& cache = Cache();
  cache.mutex.lock();
  // Resetting the counters is enough, as lookups then search 0 slots and the old entries are out
  // of reach.
  cache.index = 0;
  cache.wrapped = false;
  cache.mutex.unlock();
}

qvNATTravClient::qvNATTravClient()
    : m_arbitrator(nullptr), m_socket(nullptr), m_pending(4, 0.75f), m_key{}, m_state(0), m_packetSize(0) {
  // Creating the cache inside the constructor makes it outlive even a static client: statics are
  // destroyed in reverse order of completed construction, and the destructor still needs the
  // cache.
  Cache();
  qvNATTravPacket probe;
  uint8_t buffer[kBufferSize];
  // The size of a default packet is kept so that the arbitrator can be asked before a real one is
  // built. This holds as long as the size does not depend on the field values.
  probe.serialize(buffer, sizeof(buffer), &m_packetSize);
}

qvNATTravClient::~qvNATTravClient() {
  qvArray<qvNATTravClientData> left;
  // The records are copied out and the map emptied before the callbacks, so a listener that calls
  // isConnecting() gets false for its peer.
  for (PendingMap::Iterator it = m_pending.begin(); it.isValid(); it.next()) {
    left.pushBack(it.getValue());
  }
  m_pending.clear();
  for (uint32_t i = 0; i < left.getSize(); ++i) {
    RemoteText text(left[i].remote);
    QV_LOG_INFO(kChannel, "NAT traversal to %s failed.", text.text);
    notifyFailure(left[i]);
  }
  clearCache();
  m_local.release();
  m_introducers.clear();
  memset(m_key, 0, sizeof(m_key));
}

bool qvNATTravClient::init(qvSocket* socket, qvServiceBandwidthArbitrator* arbitrator,
                           const qvReference<qvCommonAddr>& local) {
  if (m_state != 0) {
    QV_LOG_ERROR(kChannel, "Cannot call init multiple times.");
    return false;
  }
  if (!socket) {
    QV_LOG_ERROR(kChannel, "A valid socket pointer is required by this class");
    return false;
  }
  if (!arbitrator) {
    QV_LOG_ERROR(kChannel, "A valid service bandwidth arbitrator pointer is required by this class");
    return false;
  }
  if (local.isNull()) {
    QV_LOG_ERROR(kChannel, "A valid local common addr ref is required by this class");
    return false;
  }
  qvRandomSource* random = qvGetRandomSourceInstance();
  // Each init() draws a new key, so replies to requests sent under an earlier key no longer
  // verify.
  if (!random || !random->getRandomUBytes(m_key, static_cast<int32_t>(sizeof(m_key)))) {
    // Without a secret key the replies could be forged by anyone.
    QV_LOG_ERROR(kChannel, "Failed to create the traversal key.");
    return false;
  }
  m_socket = socket;
  m_arbitrator = arbitrator;
  m_local = local;
  // The introducer list is still empty here, since setupIntroducers() refuses in state 0 and
  // quit() clears it. The call therefore just starts the keep-alive stopwatch and returns true.
  bool sent = sendKeepAlive();
  m_state = 1;
  return sent;
}

bool qvNATTravClient::setupIntroducers(const qvArray<qvAddr>& introducers) {
  if (m_state == 0) {
    return false;
  }
  if (!m_introducers.isEmpty()) {
    QV_LOG_WARN(kChannel, "Overwriting existing introducer entries.");
  }
  m_introducers = introducers;
  return true;
}

bool qvNATTravClient::isIntroducer(const qvAddr& from) const {
  for (uint32_t i = 0; i < m_introducers.getSize(); ++i) {
    if (m_introducers[i] == from) {
      return true;
    }
  }
  return false;
}

bool qvNATTravClient::connect(const qvReference<qvCommonAddr>& remote, qvNATTravListener* listener, bool throttled) {
  if (remote.isNull() || !listener) {
    return false;
  }
  uint32_t hash = remote->getHash();
  qvAddr cached;
  // A hit is reported from inside this call, so the listener must be ready before connect() is
  // entered. The cache comes before the state check, so a known address is served even without
  // init().
  if (findCachedAddr(hash, &cached)) {
    QV_LOG_INFO(kChannel, "Cached Nat traversal - skipping 2nd attempt (1st attempt worked)");
    listener->onNATAddrDiscovery(remote, cached);
    return true;
  }
  if (m_state == 0) {
    QV_LOG_WARN(kChannel, "Cannot call connect until this class has been initialized.");
    return false;
  }
  if (qvNATTravClientData* existing = m_pending.find(hash)) {
    // A record has room for two listeners. The second joins the running traversal, with its stage,
    // counter and throttled setting unchanged; its own throttled argument is not used.
    if (existing->secondListener) {
      RemoteText text(remote);
      QV_LOG_WARN(kChannel, "Third connect request to %s. Ignoring.", text.text);
      return false;
    }
    existing->secondListener = listener;
    return true;
  }
  qvNATTravClientData data;
  data.stage = 1;
  data.counter = 0;
  data.local = m_local;
  data.remote = remote;
  data.listener = listener;
  data.throttled = throttled;
  data.lastSend.start();
  data.created.start();
  char dump[512] = {};
  qvCommonAddrDump(remote, dump, sizeof(dump));
  QV_LOG_INFO(kChannel, "Starting NAT trav to %s", dump);
  // The send raises counter to 1 and restarts lastSend in data before the record goes into the
  // map. A failure is no reason to stop, because pump() tries again after the retry interval.
  if (!sendStage1(data)) {
    QV_LOG_INFO(kChannel, "Initial stage 1 send failed. Continuing anyway");
  }
  if (!m_pending.insert(hash, data)) {
    RemoteText text(remote);
    QV_LOG_ERROR(kChannel, "Failed to put address in map.");
    QV_LOG_INFO(kChannel, "%s", text.text);
    return false;
  }
  m_state = 2;
  return true;
}

void qvNATTravClient::cancelConnect(const qvReference<qvCommonAddr>& remote) {
  if (remote.isNull()) {
    QV_LOG_INFO(kChannel, "Connect canceled to null common addr ref.");
    return;
  }
  qvNATTravClientData* found = m_pending.find(remote->getHash());
  if (!found) {
    RemoteText text(remote);
    QV_LOG_WARN(kChannel, "Connect canceled to unknown remote host %s. Ignoring.", text.text);
    return;
  }
  // found points into the map, so the record is copied before remove(). Both listeners are then
  // told of the failure.
  qvNATTravClientData data = *found;
  m_pending.remove(remote->getHash());
  notifyFailure(data);
}

bool qvNATTravClient::isConnecting(const qvReference<qvCommonAddr>& remote) const {
  return remote.isValid() && m_pending.contains(remote->getHash());
}

bool qvNATTravClient::computeTag(qvNATTravPacket& packet) const {
  uint8_t input[16];
  // The tag is an HMAC under this client's own key, so only this client can check it. A peer
  // changes the kind and sends the rest back, so tagInput() must give the same bytes for a request
  // and its reply, or no reply would verify.
  if (!packet.tagInput(input)) {
    return false;
  }
  qvHMacSHA256 hmac(m_key, sizeof(m_key));
  uint32_t length = QV_NATTRAV_TAG_SIZE;
  if (!hmac.isReady() || !hmac.process(input, sizeof(input)) || !hmac.getData(packet.tag, &length) ||
      length != QV_NATTRAV_TAG_SIZE) {
    return false;
  }
  return true;
}

bool qvNATTravClient::sendKeepAlive() {
  // Restarted first, so an empty list or a failed send also waits the full 15 seconds for the next
  // attempt.
  m_keepAlive.start();
  if (m_introducers.isEmpty()) {
    return true;
  }
  QV_LOG_INFO(kChannel, "Sending keep alive to introducer(s).");
  qvNATTravPacket packet;
  packet.kind = QV_NATTRAV_KEEP_ALIVE;
  uint8_t buffer[kBufferSize];
  uint32_t length = 0;
  if (!packet.serialize(buffer, sizeof(buffer), &length)) {
    return false;
  }
  bool ok = true;
  for (uint32_t i = 0; i < m_introducers.getSize(); ++i) {
    if (m_socket->sendTo(m_introducers[i], buffer, length) != static_cast<qvNetResult>(length)) {
      QV_LOG_WARN(kChannel, "Failed to send. Invalid socket?");
      ok = false;
    }
  }
  return ok;
}

bool qvNATTravClient::sendStage1(qvNATTravClientData& data) {
  // Restarted even when the arbitrator refuses, so a throttled record asks again only after the
  // retry interval. A refusal leaves counter alone and does not use up a round.
  data.lastSend.start();
  if (data.throttled && !m_arbitrator->allowed(m_packetSize + QV_BANDWIDTH_HEADER_BYTES)) {
    return false;
  }
  ++data.counter;
  qvArray<qvAddr> destinations = data.remote->getLocalAddrs();
  if (data.remote->getPublicAddr().isValid()) {
    destinations.pushBack(data.remote->getPublicAddr());
  }
  bool ok = true;
  for (uint32_t i = 0; i < destinations.getSize(); ++i) {
    qvNATTravPacket packet;
    packet.kind = QV_NATTRAV_INTRO_REQUEST;
    // The identifier names the wanted peer. A local address may belong to a different host on this
    // network, and that host ignores the request because the hash is not its own.
    packet.identifier = data.remote->getHash();
    packet.addr1 = m_local->getLocalAddr(0);
    packet.addr2 = destinations[i];
    if (!computeTag(packet)) {
      QV_LOG_INFO(kChannel, "Failed to do hmac.");
      continue;
    }
    uint8_t buffer[kBufferSize];
    uint32_t length = 0;
    if (!packet.serialize(buffer, sizeof(buffer), &length)) {
      ok = false;
      continue;
    }
    if (data.throttled) {
      m_arbitrator->consume(length + QV_BANDWIDTH_HEADER_BYTES);
    }
    AddrText to(destinations[i]);
    if (m_socket->sendTo(destinations[i], buffer, length) != static_cast<qvNetResult>(length)) {
      QV_LOG_WARN(kChannel, "Failed to send. Invalid socket?");
      ok = false;
    } else {
      QV_LOG_INFO(kChannel, "sent INTRO REQ to %s", to.text);
    }
  }
  return ok;
}

bool qvNATTravClient::sendStage2(qvNATTravClientData& data) {
  if (data.throttled && !m_arbitrator->allowed(m_packetSize + QV_BANDWIDTH_HEADER_BYTES)) {
    return false;
  }
  data.lastSend.start();
  ++data.counter;
  if (m_introducers.isEmpty()) {
    return false;
  }
  qvNATTravPacket packet;
  packet.kind = QV_NATTRAV_INTRO_VIA_INTRODUCER;
  packet.identifier = data.remote->getHash();
  // The peer answers a relayed request at addr1, so this must be the public address and not the
  // local one used in stage 1. Only the first introducer is asked.
  packet.addr1 = m_local->getPublicAddr();
  packet.addr2 = data.remote->getPublicAddr();
  uint8_t buffer[kBufferSize];
  uint32_t length = 0;
  if (!computeTag(packet)) {
    QV_LOG_INFO(kChannel, "Failed to do hmac.");
    return false;
  }
  if (!packet.serialize(buffer, sizeof(buffer), &length)) {
    return false;
  }
  if (data.throttled) {
    m_arbitrator->consume(length + QV_BANDWIDTH_HEADER_BYTES);
  }
  if (m_socket->sendTo(m_introducers[0], buffer, length) != static_cast<qvNetResult>(length)) {
    QV_LOG_WARN(kChannel, "Failed to send. Invalid socket?");
    return false;
  }
  AddrText introducer(m_introducers[0]);
  AddrText remote(packet.addr2);
  AddrText local(packet.addr1);
  QV_LOG_INFO(kChannel, "sent INTRO NAT req to %s for %s from %s", introducer.text, remote.text, local.text);
  return true;
}

void qvNATTravClient::notifySuccess(const qvNATTravClientData& data, const qvAddr& discovered) {
  if (data.listener) {
    data.listener->onNATAddrDiscovery(data.remote, discovered);
  }
  if (data.secondListener) {
    data.secondListener->onNATAddrDiscovery(data.remote, discovered);
  }
}

void qvNATTravClient::notifyFailure(const qvNATTravClientData& data) {
  if (data.listener) {
    data.listener->onNATAddrDiscoveryFailed(data.remote);
  }
  if (data.secondListener) {
    data.secondListener->onNATAddrDiscoveryFailed(data.remote);
  }
}

void qvNATTravClient::pump() {
  if (m_state == 0) {
    return;
  }
  if (m_keepAlive.getElapsedTimeInSeconds() > kKeepAliveInterval) {
    sendKeepAlive();
  }
  // Keys are collected and the records removed after the loop, so the map is not changed under its
  // iterator.
  qvArray<uint32_t> failed;
  for (PendingMap::Iterator it = m_pending.begin(); it.isValid(); it.next()) {
    qvNATTravClientData& data = it.getValue();
    RemoteText text(data.remote);
    float pending = data.created.getElapsedTimeInSeconds();
    // A refused stage 1 send does not raise counter, so a throttled record could otherwise stay in
    // that stage without end. The limit counts from connect(), across all stages.
    if (data.throttled && pending > kThrottledLimit) {
      AddrText publicAddr(data.remote->getPublicAddr());
      QV_LOG_WARN(kChannel,
                  "Request to %s has been pending for too long (%f seconds). Allocated bandwidth inconsistent with "
                  "request rate.",
                  publicAddr.text, static_cast<double>(pending));
      failed.pushBack(it.getKey());
      continue;
    }
    float since = data.lastSend.getElapsedTimeInSeconds();
    if (since <= kRetryInterval) {
      continue;
    }
    QV_LOG_INFO(kChannel, "%f seconds since last send, retrying..", static_cast<double>(since));
    switch (data.stage) {
      case 1:
        // connect() made the first send, so counter is 1 at the first timeout. Timeouts at 1, 2
        // and 3 send again and the one at 4 moves on: four rounds, about 3.6 seconds when nothing
        // is refused.
        if (data.counter < 4) {
          QV_LOG_INFO(kChannel, "Request timed out. Retrying. (stage 1)");
          QV_LOG_INFO(kChannel, "%s", text.text);
          sendStage1(data);
        } else if (data.remote->getPublicAddr().isValid() && !m_introducers.isEmpty()) {
          QV_LOG_INFO(kChannel, "Stage 1 failed. Starting stage 2.");
          QV_LOG_INFO(kChannel, "%s", text.text);
          // Each stage counts its own sends, so counter starts again at 0 before the first one.
          data.counter = 0;
          data.stage = 2;
          sendStage2(data);
        } else {
          // Reached when the peer has no public address or no introducer is set, since stage 2
          // needs both.
          QV_LOG_WARN(kChannel, "Address lookup failed. (Stage 1 failed. No public address so finished.)");
          QV_LOG_INFO(kChannel, "%s", text.text);
          failed.pushBack(it.getKey());
        }
        break;
      case 2:
        if (data.counter++ < 5) {
          QV_LOG_INFO(kChannel, "Request timed out. Retrying. (stage 2)");
          QV_LOG_INFO(kChannel, "%s", text.text);
          sendStage2(data);
        } else {
          QV_LOG_INFO(kChannel, "Stage 2 failed. Starting stage 3.");
          QV_LOG_INFO(kChannel, "%s", text.text);
          data.counter = 0;
          data.stage = 3;
          sendStage3(data);
        }
        break;
      case 3:
        if (data.counter < 4) {
          QV_LOG_INFO(kChannel, "Request timed out. Retrying. (stage 3)");
          QV_LOG_INFO(kChannel, "%s", text.text);
          sendStage3(data);
        } else {
          QV_LOG_INFO(kChannel, "NAT traversal failed. (Stage 3 failed)");
          QV_LOG_INFO(kChannel, "%s", text.text);
          failed.pushBack(it.getKey());
        }
        break;
      default:
        QV_LOG_WARN(kChannel, "Invalid state.");
        break;
    }
  }
  // Records leave the map before their listeners hear of it, so a listener may start a
  // new traversal to the same peer.
  for (uint32_t i = 0; i < failed.getSize(); ++i) {
    // Looked up again by key, because a listener called earlier in this loop may have cancelled
    // this record.
    qvNATTravClientData* found = m_pending.find(failed[i]);
    if (!found) {
      continue;
    }
    qvNATTravClientData data = *found;
    m_pending.remove(failed[i]);
    notifyFailure(data);
  }
  if (m_state != 0 && m_pending.getCount() == 0) {
    m_state = 1;
  }
}

bool qvNATTravClient::acceptPacket(qvSocket* /*socket*/, qvAddr from, const uint8_t* data, uint32_t length,
                                   uint8_t kind) {
  // Kinds 10 to 19 belong to this protocol. False means the datagram was not taken; true means it
  // was parsed, even if receiveFrom() then drops it.
  if (m_state == 0 || kind < 10 || kind > 19) {
    return false;
  }
  qvNATTravPacket packet;
  uint32_t used = 0;
  if (!packet.deserialize(data, length, &used)) {
    return false;
  }
  receiveFrom(from, packet);
  return true;
}

void qvNATTravClient::receiveFrom(const qvAddr& from, qvNATTravPacket& packet) {
  uint8_t buffer[kBufferSize];
  uint32_t length = 0;
  AddrText source(from);
  switch (packet.kind) {
    case QV_NATTRAV_INTRO_VIA_INTRODUCER:
      QV_LOG_WARN(kChannel, "Received server packet in client code.");
      break;
    case QV_NATTRAV_RELAYED_INTRO: {
      // Only an introducer this client was given may make it answer an address named in
      // the packet; anyone else could aim the reply at a third host.
      if (!isIntroducer(from)) {
        QV_LOG_WARN(kChannel, "Relayed request from %s, which is not an introducer. Dropping.", source.text);
        break;
      }
      // Only the kind changes. Identifier, addresses and tag go back as they came, because the
      // requester needs them to verify the reply and find its record.
      packet.kind = QV_NATTRAV_INTRO_REPLY;
      AddrText to(packet.addr1);
      if (!packet.serialize(buffer, sizeof(buffer), &length)) {
        QV_LOG_ERROR(kChannel, "Cannot serialize the packet.");
        break;
      }
      qvNetResult r = m_socket->sendTo(packet.addr1, buffer, length);
      if (r < 1) {
        QV_LOG_ERROR(kChannel, "Failed to send INTRO REPLY to %s. Socket error %i", to.text, r);
      } else {
        QV_LOG_INFO(kChannel, "sent INTRO REPLY to %s", to.text);
      }
      break;
    }
    case QV_NATTRAV_INTRO_REQUEST: {
      if (packet.identifier != m_local->getHash()) {
        QV_LOG_INFO(kChannel, "ignored request from %s", source.text);
        break;
      }
      packet.kind = QV_NATTRAV_INTRO_REPLY;
      if (!packet.serialize(buffer, sizeof(buffer), &length)) {
        QV_LOG_ERROR(kChannel, "Cannot serialze the packet.");
        break;
      }
      // The answer goes to the observed source, not to addr1, which in stage 1 holds the
      // requester's local address.
      qvNetResult r = m_socket->sendTo(from, buffer, length);
      if (r < 1) {
        QV_LOG_ERROR(kChannel, "Failed to send INTRO REPLY to %s. Socket error %i", source.text, r);
      } else {
        QV_LOG_INFO(kChannel, "sent INTRO REPLY to %s", source.text);
      }
      break;
    }
    case QV_NATTRAV_INTRO_REPLY: {
      QV_LOG_INFO(kChannel, "Received NAT Trav reply.");
      uint8_t received[QV_NATTRAV_TAG_SIZE];
      // computeTag() overwrites packet.tag, so the received tag is saved first for the comparison.
      memcpy(received, packet.tag, sizeof(received));
      if (!computeTag(packet) || memcmp(received, packet.tag, sizeof(received)) != 0) {
        QV_LOG_WARN(kChannel, "Packet was tampered with, discarding.");
        break;
      }
      AddrText target(packet.addr2);
      QV_LOG_INFO(kChannel, "discovered addr for %s: %s", target.text, source.text);
      // Stage 1 asks several addresses of one peer, so several valid replies may come. The first
      // one takes the record out and decides the address; the later ones end here.
      qvNATTravClientData* found = m_pending.find(packet.identifier);
      if (!found) {
        QV_LOG_INFO(kChannel,
                    "Failed to find identifier in callback table. This is ok if we have already received a reply for "
                    "this search.");
        break;
      }
      qvNATTravClientData data = *found;
      m_pending.remove(packet.identifier);
      // The result is the address the reply came from, not addr2. It is cached before the
      // callbacks, so a listener that calls connect() for this peer again gets it at once.
      cacheAddr(data.remote->getHash(), from);
      notifySuccess(data, from);
      break;
    }
    default:
      break;
  }
}

bool qvNATTravClient::quit() {
  if (m_state == 0) {
    return false;
  }
  // Records exist only in state 2: connect() sets it after an insert, and pump() goes back to 1
  // only when the map is empty.
  if (m_state == 2) {
    for (PendingMap::Iterator it = m_pending.begin(); it.isValid(); it.next()) {
      RemoteText text(it.getValue().remote);
      QV_LOG_INFO(kChannel, "NAT traversal to %s failed.", text.text);
    }
    // The records go without a callback: their listeners may not outlive the client's
    // owner, and the destructor would otherwise call them.
    m_pending.clear();
  }
  m_socket = nullptr;
  m_arbitrator = nullptr;
  m_introducers.clear();
  // State 0 allows a new init(). The cache is kept, so addresses found earlier remain available to
  // connect().
  m_state = 0;
  return true;
}
