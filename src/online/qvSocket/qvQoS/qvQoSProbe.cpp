/*
 * Measures the round trip to peers and answers the probes of others over one socket. probe() parks
 * an entry in m_waiting under its remote address; the NAT traversal callback moves it to m_probes
 * with a working address and a fresh probe id; pump() then sends its request until handleReply()
 * matches a reply or the sends run out. Incoming datagrams enter through acceptPacket(), which
 * sorts them by kind, and requests are answered from the one reply template. Both directions draw
 * on the same arbitrator budget, filled first by init() and then by pump(), so init() must have
 * succeeded before probes can start.
 */
#include "online/qvSocket/qvQoS/qvQoSProbe.h"

#include <cstring>

#include "online/qvPlatform/qvLog.h"
#include "platform/clock.h"

#define QV_LOG_FILE "qvSocket/qvQoS/qvQoSProbe"

namespace {
const char* const kChannel = "qvSocket/qos";
// Bounds a serialized request or reply; setReplyData() derives its largest payload from it.
constexpr uint32_t kBufferSize = 1288;
constexpr float kAllocationInterval = 0.2f;
constexpr float kResendInterval = 0.9f;
// With sends at 0, 0.9, 1.8 and 2.7 seconds, a probe without an answer fails after 3.6 seconds at
// the earliest, in the pump() that finds it due for a fifth send.
constexpr uint32_t kMaxSends = 4;

struct AddrText {
  explicit AddrText(const qvAddr& addr) { addr.toString(text, sizeof(text)); }
  char text[QV_ADDR_STRING_SIZE] = {};
};

struct RemoteText {
  explicit RemoteText(const qvReference<qvCommonAddr>& ref) { qvCommonAddrToString(ref, text, sizeof(text)); }
  char text[256] = {};
};
}  // namespace

// Mixes the bytes of the pointer, not of the address it refers to, so two objects with equal
// contents normally hash apart. The multiplication wraps modulo 2^32.
uint32_t qvCommonAddrRefHashingClass::getHash(const qvReference<qvCommonAddr>& ref) {
  uintptr_t value = reinterpret_cast<uintptr_t>(ref.get());
  uint8_t bytes[sizeof(value)];
  memcpy(bytes, &value, sizeof(value));
  uint32_t h = bytes[0];
  for (uint32_t i = 1; i < sizeof(bytes); ++i) {
    h = (h * 16777619u) ^ bytes[i];
  }
  return h;
}

// Builds the value from the lowest byte up whatever the host's byte order: bytes 01 02 03 04 give
// 0x04030201. Both ends therefore compare the same number.
uint32_t qvQoSProbe::securityIdPrefix(const qvSecurityID& id) {
  const uint8_t* b = id.getBytes();
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

qvQoSProbe::qvQoSProbe()
    : m_bandwidth(0),
      m_socket(nullptr),
      m_natTravClient(nullptr),
      m_arbitrator(nullptr),
      m_nextProbeId(0),
      m_listening(0),
      m_status(0),
      m_waiting(4, 0.75f),
      m_probes(4, 0.75f) {}

qvQoSProbe::~qvQoSProbe() {
  m_waiting.clear();
  m_probes.clear();
}

// Arguments are checked before any member changes, so a refused call leaves the object as it was.
// The three pointers are borrowed: quit() drops them without deleting anything, and they must stay
// valid until then.
bool qvQoSProbe::init(qvSocket* socket, qvNATTravClient* natTravClient, qvServiceBandwidthArbitrator* arbitrator) {
  if (m_status != 0) {
    QV_LOG_ERROR(kChannel, "Cannot call init multiple times.");
    return false;
  }
  if (!socket) {
    QV_LOG_ERROR(kChannel, "A valid socket pointer is required by this class");
    return false;
  }
  if (!natTravClient) {
    QV_LOG_ERROR(kChannel, "A valid NAT trav pointer is required by this class");
    return false;
  }
  if (!arbitrator) {
    QV_LOG_ERROR(kChannel, "A valid service bandwidth arbitrator pointer is required by this class");
    return false;
  }
  m_bandwidth = 16384;
  m_socket = socket;
  m_natTravClient = natTravClient;
  m_arbitrator = arbitrator;
  m_nextProbeId = 0;
  m_registered.clear();
  // Requests go unanswered until setListening() or setRepliesDisabled() switches this on.
  m_listening = 0;
  m_allocation.start();
  m_arbitrator->reset();
  // The first share is granted at once, so a probe need not wait out an interval: 16384 / 8 * 0.2
  // is 409.6, cut to 409 bytes.
  m_arbitrator->allocate(static_cast<uint32_t>(static_cast<float>(m_bandwidth) / 8.0f * kAllocationInterval));
  m_status = 1;
  return true;
}

void qvQoSProbe::pump() {
  if (m_status != 1) {
    QV_LOG_WARN(kChannel, "Cannot pump class before it has been initialized.");
    return;
  }
  // At most one share is granted per call however long the gap was, so pumping less often than
  // every 0.2 seconds lowers the real rate.
  if (m_allocation.getElapsedTimeInSeconds() > kAllocationInterval) {
    m_arbitrator->allocate(static_cast<uint32_t>(static_cast<float>(m_bandwidth) / 8.0f * kAllocationInterval));
    m_allocation.start();
  }
  if (m_probes.getCount() == 0 || !m_arbitrator->allowed(0)) {
    return;
  }
  // Ids are gathered here and removed after the loop, so the map does not change under its
  // iterator.
  qvArray<uint32_t> failed;
  for (ProbeMap::Iterator it = m_probes.begin(); it.isValid() && m_arbitrator->allowed(0); it.next()) {
    qvQoSProbeEntryWrapper& entry = it.getValue();
    // A new entry goes out without waiting, because its stopwatch starts only with the first send.
    if (entry.sendCount != 0 && entry.lastSend.getElapsedTimeInSeconds() <= kResendInterval) {
      continue;
    }
    if (entry.sendCount >= kMaxSends) {
      RemoteText text(entry.remote);
      QV_LOG_WARN(kChannel, " QOS retries exceeded: QoS failed to %s ", text.text);
      failed.pushBack(it.getKey());
      continue;
    }
    qvQoSRequestPacket request;
    request.timestamp = Plat_PerformanceCounter();
    // The map key serves as the probe id and stays the same over resends, so a reply to any of the
    // sends completes the probe.
    request.probeId = it.getKey();
    request.securityIdPrefix = securityIdPrefix(entry.id);
    uint8_t buffer[kBufferSize];
    uint32_t length = 0;
    if (!request.serialize(buffer, sizeof(buffer), &length)) {
      QV_LOG_WARN(kChannel, "Failed to put the probe packet into a buffer.");
      break;
    }
    // Ends the whole pass, not just this entry. The send is not counted, so the entry is still due
    // at a later pump().
    if (!m_arbitrator->allowed(length + QV_BANDWIDTH_HEADER_BYTES)) {
      QV_LOG_INFO(kChannel, " bandwidth arbitration prevents the sending of anymore data right now");
      break;
    }
    AddrText to(entry.addr);
    QV_LOG_INFO(kChannel, " Sending QOS packet to %s ", to.text);
    if (m_socket->sendTo(entry.addr, buffer, length) < 0) {
      QV_LOG_WARN(kChannel, " Failed to send QOS packet");
    }
    // Counted, timed and charged even when sendTo() failed, so a socket that keeps refusing uses
    // up the four sends instead of holding the probe forever.
    ++entry.sendCount;
    entry.lastSend.start();
    m_arbitrator->consume(length + QV_BANDWIDTH_HEADER_BYTES);
  }
  // An earlier listener may have called cancelProbes(), hence the fresh lookup. The entry is
  // copied and removed before its own callback, so the listener can start or cancel probes without
  // pulling the entry away from under this code.
  for (uint32_t i = 0; i < failed.getSize(); ++i) {
    qvQoSProbeEntryWrapper* found = m_probes.find(failed[i]);
    if (!found) {
      continue;
    }
    qvQoSProbeEntryWrapper entry = *found;
    m_probes.remove(failed[i]);
    if (entry.listener) {
      entry.listener->onProbeFailed(entry.remote);
    }
  }
}

// Returning true claims the datagram, and the router then stops offering it to other interceptors.
// Kinds 42 to 49 belong to the range but are refused with a warning. The whole datagram must be
// used: a 17-byte request followed by one extra byte is rejected.
bool qvQoSProbe::acceptPacket(qvSocket* /*socket*/, qvAddr from, const uint8_t* data, uint32_t length,
                              uint8_t kind) {
  if (m_status != 1 || kind < 40 || kind > 49) {
    return false;
  }
  AddrText source(from);
  QV_LOG_INFO(kChannel, "Received QoS packet from %s with type %u", source.text, static_cast<uint32_t>(kind));
  uint32_t used = 0;
  if (kind == QV_QOS_REQUEST_KIND) {
    qvQoSRequestPacket request;
    if (request.deserialize(data, length, &used) && used == length) {
      return handleRequest(request, from);
    }
    return false;
  }
  if (kind == QV_QOS_REPLY_KIND) {
    qvQoSReplyPacket reply;
    if (reply.deserialize(data, length, &used) && used == length) {
      return handleReply(reply, from);
    }
    return false;
  }
  QV_LOG_WARN(kChannel, "Got packet with invalid type.");
  return false;
}

bool qvQoSProbe::isRegistered(uint32_t prefix) const {
  for (uint32_t i = 0; i < m_registered.getSize(); ++i) {
    if (m_registered[i] == prefix) {
      return true;
    }
  }
  return false;
}

bool qvQoSProbe::handleRequest(const qvQoSRequestPacket& request, const qvAddr& from) {
  // Claimed as handled although nothing is sent.
  if (m_listening == 0) {
    return true;
  }
  if (m_status == 0) {
    QV_LOG_WARN(kChannel, "Cannot handle request when in uninitialized state");
    return false;
  }
  bool registered = isRegistered(request.securityIdPrefix);
  // A request over budget is dropped without a warning, unlike one with an unknown prefix; the
  // requester's resends give it another chance.
  if (m_arbitrator->allowed(0) && registered &&
      m_arbitrator->allowed(m_template.getSerializedSize() + QV_BANDWIDTH_HEADER_BYTES)) {
    // The template is shared by all replies. Only these two fields follow the request, and the
    // echoed timestamp is the requester's own counter value; data and the enabled mark stay until
    // they are set anew.
    m_template.probeId = request.probeId;
    m_template.timestamp = request.timestamp;
    uint8_t buffer[kBufferSize];
    uint32_t length = 0;
    if (!m_template.serialize(buffer, sizeof(buffer), &length)) {
      QV_LOG_WARN(kChannel, "Failed to put the reply packet into a buffer.");
      return false;
    }
    if (!m_arbitrator->allowed(length + QV_BANDWIDTH_HEADER_BYTES)) {
      return false;
    }
    // Only a reply that went out is charged, while pump() charges failed sends too.
    if (m_socket->sendTo(from, buffer, length) > 0) {
      m_arbitrator->consume(length + QV_BANDWIDTH_HEADER_BYTES);
      return true;
    }
    QV_LOG_WARN(kChannel, "Failed to send reply.");
    return false;
  }
  if (!registered) {
    QV_LOG_WARN(kChannel, "Received a packet with invalid security ID. Dropping.");
  }
  return false;
}

bool qvQoSProbe::handleReply(const qvQoSReplyPacket& reply, const qvAddr& from) {
  if (m_status == 0) {
    QV_LOG_WARN(kChannel, "Cannot handle request when in uninitialized state");
    return false;
  }
  qvQoSProbeEntryWrapper* found = m_probes.find(reply.probeId);
  if (!found) {
    QV_LOG_WARN(kChannel, "Received probe reply with invalid id.");
    return false;
  }
  // The reply must come from the address the request was sent to. On a mismatch the entry stays,
  // so the real peer can still complete the probe.
  if (found->addr != from) {
    QV_LOG_WARN(kChannel, "Received probe reply with spoofed id?");
    return false;
  }
  // Removing the entry before the callback means that later replies to resends find no id, and the
  // listener hears one result.
  qvQoSProbeEntryWrapper entry = *found;
  m_probes.remove(reply.probeId);
  qvQoSProbeInfo info;
  info.remote = entry.remote;
  info.addr = entry.addr;
  info.latency = reply.getLatency();
  info.data = reply.getData();
  info.dataSize = reply.getDataSize();
  info.disabled = reply.enabled == 0;
  if (entry.listener) {
    entry.listener->onProbeReply(info);
  }
  return true;
}

// Gives every probe waiting on this remote its own id, so two probes of one peer are sent,
// answered and timed out separately. They go out with a later pump(), not from here.
void qvQoSProbe::onNATAddrDiscovery(qvReference<qvCommonAddr> remote, const qvAddr& discovered) {
  qvArray<qvQoSProbeEntryWrapper>* waiting = m_waiting.find(remote);
  if (!waiting) {
    QV_LOG_INFO(kChannel, "Received NAT Traversal success for unrecognized address.");
    return;
  }
  for (uint32_t i = 0; i < waiting->getSize(); ++i) {
    qvQoSProbeEntryWrapper entry = (*waiting)[i];
    entry.addr = discovered;
    m_probes.insert(m_nextProbeId, entry);
    ++m_nextProbeId;
  }
  m_waiting.remove(remote);
}

void qvQoSProbe::onNATAddrDiscoveryFailed(qvReference<qvCommonAddr> remote) {
  qvArray<qvQoSProbeEntryWrapper>* found = m_waiting.find(remote);
  if (!found) {
    QV_LOG_INFO(kChannel, "Received NAT Traversal failure for unrecognized address.");
    return;
  }
  // The list is copied out and its entry removed before the callbacks, so a listener that probes
  // the same remote again starts a new list and does not alter the one being walked.
  qvArray<qvQoSProbeEntryWrapper> waiting = *found;
  m_waiting.remove(remote);
  RemoteText text(remote);
  QV_LOG_INFO(kChannel, " NAT addr discovery failed to %s . QoS has therefore failed", text.text);
  for (uint32_t i = 0; i < waiting.getSize(); ++i) {
    if (waiting[i].listener) {
      waiting[i].listener->onProbeFailed(remote);
    }
  }
}

// Stops the traversals behind waiting entries, then empties both maps. Entries still there at that
// point vanish without a call to their listeners.
void qvQoSProbe::cancelProbes() {
  if (m_status == 1) {
    qvArray<qvReference<qvCommonAddr>> remotes;
    for (WaitingMap::Iterator it = m_waiting.begin(); it.isValid(); it.next()) {
      remotes.pushBack(it.getKey());
    }
    for (uint32_t i = 0; i < remotes.getSize(); ++i) {
      m_natTravClient->cancelConnect(remotes[i]);
    }
  } else {
    QV_LOG_WARN(kChannel, "Cannot cancel probes when class is uninitialized.");
  }
  m_waiting.clear();
  m_probes.clear();
}

bool qvQoSProbe::quit() {
  if (m_status == 0) {
    return false;
  }
  // Must come before the status and pointers are reset, because traversals are cancelled only in
  // status 1 and through m_natTravClient.
  cancelProbes();
  m_status = 0;
  m_socket = nullptr;
  m_natTravClient = nullptr;
  m_arbitrator = nullptr;
  return true;
}

// Also switches listening on, since otherwise handleRequest() would send nothing at all and the
// peer could not learn that replies are disabled.
void qvQoSProbe::setRepliesDisabled() {
  m_listening = 1;
  m_template.enabled = 0;
  m_template.clearCachedSize();
}

// After true, the listener hears the outcome from a later reply or failure unless the probe is
// cancelled; a traversal failure may even reach it before this returns.
bool qvQoSProbe::probe(const qvReference<qvCommonAddr>& remote, const qvSecurityID& id, const qvSecurityKey& key,
                       qvQoSProbeListener* listener) {
  if (m_status != 1 || remote.isNull() || !listener) {
    return false;
  }
  qvQoSProbeEntryWrapper entry;
  entry.remote = remote;
  entry.id = id;
  entry.key = key;
  entry.listener = listener;
  // The entry waits before the traversal starts: a cached traversal answers at once.
  qvArray<qvQoSProbeEntryWrapper>* waiting = m_waiting.find(remote);
  if (waiting) {
    if (!waiting->pushBack(entry)) {
      return false;
    }
  } else {
    qvArray<qvQoSProbeEntryWrapper> list;
    if (!list.pushBack(entry) || !m_waiting.insert(remote, list)) {
      return false;
    }
  }
  if (m_natTravClient->connect(remote, this, true)) {
    return true;
  }
  // Refused: take back only this probe's entry.
  waiting = m_waiting.find(remote);
  // Looked up again because connect() may have called back and removed the list, which would leave
  // the earlier pointer stale. This probe's entry was appended, so it is the last one.
  if (waiting && !waiting->isEmpty()) {
    waiting->removeAt(waiting->getSize() - 1);
    if (waiting->isEmpty()) {
      m_waiting.remove(remote);
    }
  }
  return false;
}

// A prefix is stored once. Registering it twice succeeds both times, but a single
// unregisterSecurityID() undoes both.
bool qvQoSProbe::registerSecurityID(const qvSecurityID& id) {
  uint32_t prefix = securityIdPrefix(id);
  if (isRegistered(prefix)) {
    return true;
  }
  return m_registered.pushBack(prefix);
}

bool qvQoSProbe::unregisterSecurityID(const qvSecurityID& id) {
  uint32_t prefix = securityIdPrefix(id);
  for (uint32_t i = 0; i < m_registered.getSize(); ++i) {
    if (m_registered[i] == prefix) {
      m_registered.removeAt(i);
      return true;
    }
  }
  return false;
}

bool qvQoSProbe::setReplyData(const uint8_t* data, uint32_t size) {
  // Leaves room for the header, so that header and data together fit the buffer handleRequest()
  // serializes into.
  if (size > kBufferSize - QV_QOS_REPLY_HEADER_SIZE) {
    return false;
  }
  if (!m_template.setData(data, size)) {
    return false;
  }
  // Set only after the data was accepted. Listening is a separate switch and is not touched here.
  m_template.enabled = 1;
  return true;
}
