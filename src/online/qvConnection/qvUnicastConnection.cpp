/*
 * Drives one peer association as a state machine. Handlers called from receive never produce
 * output themselves: they change m_state and append replies to m_controlQueue, which getDataToSend
 * empties before it asks the windows for data. User messages wait in the send windows between send
 * and getDataToSend, and in the receive windows between receive and getMessage. Resends,
 * heartbeats and the time-out after silence are acted on inside getDataToSend, so it has to be
 * called regularly even when the application has nothing to send.
 */
#include "online/qvConnection/qvUnicastConnection.h"

#include "online/qvConnection/qvPacket/qvCookie.h"
#include "online/qvConnection/qvPacket/qvCookieEchoChunk.h"
#include "online/qvConnection/qvPacket/qvSAckChunk.h"
#include "online/qvCore/qvUtilities/qvRandom.h"
#include "online/qvPlatform/qvLog.h"
#include "online/qvSocket/qvAddressMap.h"

#define QV_LOG_FILE "qvConnection/qvUnicastConnection"

namespace {
constexpr const char* kChannel = "qvConnection/connections";

// Every datagram also carries the IP and UDP headers.
constexpr uint32_t kDatagramOverhead = 28;
// The first send counts too. With half a second between sends, the sixth attempt is refused after
// about 2.5 seconds, and getDataToSend then closes the connection.
constexpr uint8_t kMaxSends = 5;
constexpr float kResendTime = 0.5f;
// Longer than the 2.5 seconds of counted resends, which leaves time for outstanding data to be
// acknowledged before the shutdown is cut off.
constexpr float kShutdownGuardTime = 5.0f;
constexpr float kReceiveTimeout = 9.0f;
// Several heartbeats fit into the 9 seconds of permitted silence, so a single lost datagram does
// not end an idle connection.
constexpr float kHeartbeatTime = 1.8f;
constexpr float kMinRTO = 0.02f;
constexpr float kMaxRTO = 2.0f;

uint32_t NewTag() {
  uint32_t tag = 0;
  qvRandomSource* source = qvGetRandomSourceInstance();
  if (!source || !source->getRandomUInt32(&tag)) {
    return 0;  // a tag of 0 is refused by every peer, so the handshake fails visibly
  }
  return tag;
}

// The log formats print tags with %d, so a tag above 0x7FFFFFFF appears there as a negative
// number.
int32_t AsInt(uint32_t v) { return static_cast<int32_t>(v); }

// The average gives the newest size half the weight: sizes 100, 200 and 50 leave it at 100, 150
// and 100. An average of 0 means no sample yet, and the sum is taken in 64 bits so that it cannot
// overflow.
void UpdateSizeStats(uint32_t size, uint32_t* average, uint32_t* largest, uint32_t* smallest) {
  *average = *average == 0 ? size : static_cast<uint32_t>((static_cast<uint64_t>(*average) + size) / 2);
  if (size > *largest) {
    *largest = size;
  }
  if (size < *smallest) {
    *smallest = size;
  }
}
}  // namespace

// Both window pointers must be null before the body runs, because reset() deletes whatever they
// hold.
qvUnicastConnection::qvUnicastConnection(qvAddressMap* addressMap)
    : m_reliableSendWindow(nullptr),
      m_reliableReceiveWindow(nullptr),
      m_state(QV_UC_CLOSED),
      m_localTag(0),
      m_peerTag(0),
      m_initSends(0),
      m_cookieEchoSends(0),
      m_shutdownSends(0),
      m_smoothedRTT(0.0f),
      m_rttVariation(0.0f),
      m_addressMap(addressMap) {
  if (!m_addressMap) {
    QV_LOG_ERROR(kChannel, "Addr map pointer not initialised.");
  }
  reset();
}

qvUnicastConnection::~qvUnicastConnection() {
  delete m_reliableSendWindow;
  delete m_reliableReceiveWindow;
}

// Drops what belongs to a single association: windows, queued control chunks, send counters, tags
// and the RTT estimate. m_state and m_stats are left alone, so the caller chooses the next state
// and the traffic totals carry on across a peer restart.
void qvUnicastConnection::reset() {
  delete m_reliableSendWindow;
  m_reliableSendWindow = nullptr;
  delete m_reliableReceiveWindow;
  m_reliableReceiveWindow = nullptr;
  m_controlQueue.clear();
  m_unreliableSendWindow.reset();
  m_unreliableReceiveWindow.reset();
  // Both idle clocks restart here, otherwise a new association would be measured from the traffic
  // of the old one.
  m_lastSend.start();
  m_lastReceive.start();
  m_initSends = 0;
  m_cookieEchoSends = 0;
  m_shutdownSends = 0;
  // The tag is drawn once per reset and not per INIT, so a resent INIT still carries the tag that
  // an INIT-ACK to an earlier one will match.
  m_localTag = NewTag();
  m_peerTag = 0;
  m_smoothedRTT = 0.0f;
  m_rttVariation = 0.0f;
}

int32_t qvUnicastConnection::getStatus() {
  switch (m_state) {
    case QV_UC_CLOSED: return QV_DISCONNECTED;
    case QV_UC_COOKIE_WAIT:
    case QV_UC_COOKIE_ECHOED: return QV_CONNECTING;
    case QV_UC_ESTABLISHED: return QV_CONNECTED;
    case QV_UC_SHUTDOWN_PENDING:
    case QV_UC_SHUTDOWN_SENT:
    case QV_UC_SHUTDOWN_RECEIVED:
    case QV_UC_SHUTDOWN_ACK_SENT: return QV_DISCONNECTING;
    default:
      QV_LOG_WARN(kChannel, "Unknown state");
      return QV_DISCONNECTED;
  }
}

bool qvUnicastConnection::connect() {
  // The order of the tests matters: an INIT is queued and counted only when the connection is
  // closed and the base class has agreed. It leaves with the next getDataToSend.
  if (m_state == QV_UC_CLOSED && qvConnection::connect() && sendInit()) {
    m_state = QV_UC_COOKIE_WAIT;
    return true;
  }
  QV_LOG_WARN(kChannel, "failed to connect!");
  return false;
}

// An unfinished handshake is simply dropped. An established connection first goes to
// SHUTDOWN_PENDING, where getDataToSend keeps delivering reliable data and sends SHUTDOWN once all
// of it is acknowledged. In the other states the call does nothing, so repeating it does not
// extend the guard.
void qvUnicastConnection::disconnect() {
  if (m_state == QV_UC_COOKIE_WAIT || m_state == QV_UC_COOKIE_ECHOED) {
    close();
  } else if (m_state == QV_UC_ESTABLISHED) {
    m_state = QV_UC_SHUTDOWN_PENDING;
    m_shutdownGuard.start();
  }
}

void qvUnicastConnection::close() {
  if (m_state == QV_UC_CLOSED) {
    return;
  }
  // The old state decides whether this is reported as a failed connect or as a disconnect, so
  // m_state may only be overwritten afterwards.
  if (m_state == QV_UC_COOKIE_WAIT || m_state == QV_UC_COOKIE_ECHOED) {
    notifyConnect(false);
  } else {
    notifyDisconnect();
  }
  m_state = QV_UC_CLOSED;
}

// ---- control chunks

bool qvUnicastConnection::queueControl(qvChunk* chunk, bool sendAlone) {
  ControlEntry entry;
  entry.chunk = chunk;  // owns a fresh chunk from here, so a failed push frees it
  // Only the INIT-ACK is queued with this flag; other control chunks may share a packet with each
  // other and with data.
  entry.sendAlone = sendAlone;
  return chunk && m_controlQueue.pushBack(entry);
}

bool qvUnicastConnection::sendInit() {
  int32_t state = m_state;
  // The counter stops at the limit, so repeated attempts never wrap it back to 0.
  if (m_initSends >= kMaxSends) {
    return false;
  }
  ++m_initSends;
  // Restarted on each send, so the next resend is timed from the latest INIT.
  m_initTimer.start();
  queueControl(new qvInitChunk(m_localTag), false);
  QV_LOG_INFO(kChannel, "uc::sending init: m_localTag: %d", AsInt(m_localTag));
  return state == QV_UC_CLOSED || state == QV_UC_COOKIE_WAIT;
}

// Answers an INIT with a cookie that carries all four tags, from which handleCookieEcho later
// decides what the echo means. Suppose the tags are 10 (local) and 20 (peer) and an INIT with tag
// 30 arrives while established: a new tag, say 40, is offered, and the cookie holds 40, 30, 10,
// 20. The current association keeps 10 and 20 until that cookie comes back.
bool qvUnicastConnection::sendInitAck(const qvInitChunk* init) {
  uint32_t a = init->getInitiateTag();
  uint32_t offered = m_localTag;
  uint32_t tieLocal = 0;
  uint32_t tiePeer = 0;
  switch (m_state) {
    case QV_UC_CLOSED:
    case QV_UC_SHUTDOWN_ACK_SENT: m_peerTag = a; break;
    // Both ends started at the same time. Offering the tag of our own INIT again lets the two
    // handshakes end in the same association.
    case QV_UC_COOKIE_WAIT: break;
    case QV_UC_COOKIE_ECHOED:
      tieLocal = m_localTag;
      tiePeer = m_peerTag;
      break;
    case QV_UC_ESTABLISHED:
    case QV_UC_SHUTDOWN_PENDING:
    case QV_UC_SHUTDOWN_SENT:
    case QV_UC_SHUTDOWN_RECEIVED:
      // A fresh tag is what sets a restart apart from a repeated echo, which would carry the
      // current m_localTag.
      offered = NewTag();
      tieLocal = m_localTag;
      tiePeer = m_peerTag;
      break;
    default:
      QV_LOG_WARN(kChannel, "qvUnicastConnection::sendInitAck(): Failed to send init ack.");
      return false;
  }
  qvReference<qvCookie> cookie(new qvCookie(offered, a, tieLocal, tiePeer));
  // The INIT's own tag goes along as the packet tag, since m_peerTag may still name the peer's
  // earlier association.
  queueControl(new qvInitAckChunk(offered, cookie.get(), a), true);
  QV_LOG_INFO(kChannel, "uc::sending init ack: m_localTag/localTag/m_peerTag: %d/%d/%d", AsInt(m_localTag),
              AsInt(offered), AsInt(m_peerTag));
  return true;
}

bool qvUnicastConnection::sendCookieEcho(qvInitAckChunk* initAck) {
  // Kept so that getDataToSend can echo the same cookie again when m_cookieEchoTimer runs out.
  m_initAck = initAck;
  if (m_cookieEchoSends >= kMaxSends) {
    return false;
  }
  ++m_cookieEchoSends;
  qvByteBuffer* cookie = initAck ? initAck->getCookieData() : nullptr;
  // Without cookie bytes there is nothing to echo and no timer would ever resend it; the
  // INIT-ACK is refused and the INIT resends go on instead.
  if (!cookie || cookie->getSize() == 0) {
    return false;
  }
  m_cookieEchoTimer.start();
  queueControl(new qvCookieEchoChunk(cookie), false);
  QV_LOG_INFO(kChannel, "uc::sending cookie echo: m_localTag/m_peerTag: %d/%d", AsInt(m_localTag), AsInt(m_peerTag));
  return true;
}

// Neither timed nor counted. If the COOKIE-ACK is lost, the peer repeats its COOKIE-ECHO and
// handleCookieEcho queues another one.
bool qvUnicastConnection::sendCookieAck() {
  queueControl(new qvCookieAckChunk(), false);
  QV_LOG_INFO(kChannel, "uc::sending cookie ack: m_localTag/m_peerTag: %d/%d", AsInt(m_localTag), AsInt(m_peerTag));
  return true;
}

bool qvUnicastConnection::sendShutdown() {
  if (m_shutdownSends >= kMaxSends) {
    return false;
  }
  // The counter is shared with sendShutdownAck: two SHUTDOWNs sent before the peer's own SHUTDOWN
  // arrives leave three SHUTDOWN-ACKs.
  ++m_shutdownSends;
  QV_LOG_INFO(kChannel, "uc::sending shutdown (%u/%u)", static_cast<unsigned>(m_shutdownSends),
              static_cast<unsigned>(kMaxSends));
  queueControl(new qvShutdownChunk(), false);
  m_shutdownTimer.start();
  return true;
}

// The answer to a packet that arrives after our SHUTDOWN: the peer may still be finishing
// its own data, and a burst of its resends must not use up the resend limit (that would
// close the association under data not yet acknowledged). The shutdown guard bounds it.
void qvUnicastConnection::repeatShutdown() {
  // One waiting SHUTDOWN answers every packet that arrives before it goes out: a burst of
  // datagrams (garbage included) must not queue one each.
  for (uint32_t i = 0; i < m_controlQueue.getSize(); ++i) {
    if (m_controlQueue[i].chunk->getType() == QV_CT_SHUTDOWN) {
      return;
    }
  }
  QV_LOG_INFO(kChannel, "uc::sending shutdown (%u/%u)", static_cast<unsigned>(m_shutdownSends),
              static_cast<unsigned>(kMaxSends));
  queueControl(new qvShutdownChunk(), false);
  // Restarting the timer also puts off the next counted resend for as long as the peer keeps
  // sending.
  m_shutdownTimer.start();
}

bool qvUnicastConnection::sendShutdownAck() {
  if (m_shutdownSends >= kMaxSends) {
    return false;
  }
  ++m_shutdownSends;
  QV_LOG_INFO(kChannel, "uc::sending shutdown ack (%u/%u)", static_cast<unsigned>(m_shutdownSends),
              static_cast<unsigned>(kMaxSends));
  queueControl(new qvShutdownAckChunk(), false);
  m_shutdownTimer.start();
  return true;
}

// Sent once without a timer. If it is lost, the peer's SHUTDOWN-ACK resends reach their limit and
// the peer closes by itself.
bool qvUnicastConnection::sendShutdownComplete() {
  QV_LOG_INFO(kChannel, "uc::sending shutdown complete");
  queueControl(new qvShutdownCompleteChunk(), false);
  return true;
}

bool qvUnicastConnection::takePeerCommonAddr() {
  if (!m_addressMap) {
    QV_LOG_ERROR(kChannel, "Addr map pointer not initialised.");
    return false;
  }
  // A handle the map cannot resolve leaves the address empty; the map logs why.
  qvReference<qvCommonAddr> addr;
  if (m_addressMap->addrToCommonAddr(m_addrHandle, &addr, nullptr)) {
    m_commonAddr = addr;
  }
  return true;
}

// ---- receiving

bool qvUnicastConnection::receive(const uint8_t* data, uint32_t length) {
  // The guard is started only by disconnect and handleShutdown, so during normal operation this
  // test relies on a stopwatch that was never started staying below the limit.
  if (m_shutdownGuard.getElapsedTimeInSeconds() > kShutdownGuardTime) {
    close();
    return false;
  }
  if (length == 0 || !data) {
    QV_LOG_WARN(kChannel, "Received zero size packet passed.");
    return false;
  }
  bool result = false;
  qvPacket packet;
  bool valid = packet.deserialize(data, length);
  // Counted before the validity check, so unreadable datagrams add to the bytes but not to the
  // packets. The size statistics leave out the header overhead: a datagram of 100 bytes adds 128
  // here and enters the average as 100.
  m_stats.m_bytesReceived += length + kDatagramOverhead;
  if (!valid) {
    QV_LOG_WARN(kChannel, "qvUnicastConnection::receive(): Invalid packet received.");
  } else {
    ++m_stats.m_packetsReceived;
    UpdateSizeStats(length, &m_stats.m_averageReceivedSize, &m_stats.m_largestReceived, &m_stats.m_smallestReceived);

    qvReference<qvChunk> chunk;
    bool inHand = packet.getNextChunk(&chunk);
    if (inHand) {
      // The handshake chunks carry their own checks of the tags.
      bool handshake = true;
      switch (chunk->getType()) {
        case QV_CT_INIT: result = handleInit(static_cast<qvInitChunk*>(chunk.get())); break;
        case QV_CT_INIT_ACK:
          result = handleInitAck(static_cast<qvInitAckChunk*>(chunk.get()), packet.getTag());
          break;
        case QV_CT_COOKIE_ECHO: result = handleCookieEcho(chunk.get()); break;
        case QV_CT_COOKIE_ACK: result = handleCookieAck(packet.getTag()); break;
        default: handshake = false; break;
      }
      // An accepted handshake chunk is finished. A refused one stays in hand and is passed over by
      // the default case below, so that chunks bundled behind it are still read if the tag
      // matches.
      if (handshake && result) {
        inHand = false;
      }
    }
    // Tested after the handshake chunk, because a COOKIE-ECHO may just have set m_localTag. Data
    // bundled behind it under the new tag is then accepted from the same datagram.
    if (packet.getTag() == m_localTag) {
      while (inHand || packet.getNextChunk(&chunk)) {
        inHand = false;
        switch (chunk->getType()) {
          // Each known chunk overwrites result, so the return value describes the last of them and
          // not the whole datagram.
          case QV_CT_DATA: result = handleData(static_cast<qvDataChunk*>(chunk.get())); break;
          case QV_CT_SACK: result = handleSAck(static_cast<qvSAckChunk*>(chunk.get())); break;
          case QV_CT_HEARTBEAT: result = handleHeartbeat(); break;
          case QV_CT_HEARTBEAT_ACK: result = handleHeartbeatAck(); break;
          case QV_CT_SHUTDOWN: result = handleShutdown(); break;
          case QV_CT_SHUTDOWN_ACK: result = handleShutdownAck(); break;
          case QV_CT_SHUTDOWN_COMPLETE: result = handleShutdownComplete(); break;
          default: break;
        }
      }
    }
    if (result) {
      // A datagram that ends in a refusal does not restart the clock here, so it does not by
      // itself keep a silent connection open.
      m_lastReceive.start();
    }
  }
  // Looked at after the handlers, so a SHUTDOWN-ACK that has just closed the connection is not
  // answered with another SHUTDOWN.
  if (m_state == QV_UC_SHUTDOWN_SENT) {
    repeatShutdown();
  }
  return result;
}

bool qvUnicastConnection::handleInit(const qvInitChunk* chunk) {
  if (!takePeerCommonAddr()) {
    return false;
  }
  // 0 cannot serve as a tag: NewTag returns it on failure, and a cookie without tie tags holds it
  // in their place.
  if (chunk->getInitiateTag() == 0) {
    QV_LOG_WARN(kChannel, "handleInit: invalid init tag (%u)", chunk->getInitiateTag());
    return false;
  }
  QV_LOG_INFO(kChannel, "uc::handling init: m_localTag: %d", AsInt(m_localTag));
  return sendInitAck(chunk);
}

bool qvUnicastConnection::handleInitAck(qvInitAckChunk* chunk, uint32_t packetTag) {
  // A resent INIT can bring a second INIT-ACK. By then the state is COOKIE_ECHOED, and the late
  // one must not replace m_peerTag.
  if (m_state != QV_UC_COOKIE_WAIT) {
    return false;
  }
  if (packetTag != m_localTag) {
    QV_LOG_WARN(kChannel, "Invalid verification tag on init ack.");
    return false;
  }
  m_peerTag = chunk->getInitiateTag();
  if (m_peerTag == 0) {
    QV_LOG_WARN(kChannel, "handleInitAck: invalid init tag (%u)", m_peerTag);
    return false;
  }
  QV_LOG_INFO(kChannel, "uc::handling init ack: m_localTag/m_peerTag: %d/%d", AsInt(m_localTag), AsInt(m_peerTag));
  // The INIT timer stops only once the echo is queued. After a refusal the state stays COOKIE_WAIT
  // and the INIT resends continue.
  if (!sendCookieEcho(chunk)) {
    return false;
  }
  m_initTimer.reset();
  m_state = QV_UC_COOKIE_ECHOED;
  return true;
}

bool qvUnicastConnection::handleCookieEcho(qvChunk* chunk) {
  qvCookie* cookie = static_cast<qvCookieEchoChunk*>(chunk)->getCookie();
  if (!cookie) {
    return false;
  }
  // The cookie's four tags are compared with the current pair to tell apart a first connect, a
  // peer restart, a repeated or crossing handshake and a stale echo.
  uint32_t l = cookie->getLocalTag();
  uint32_t p = cookie->getPeerTag();
  uint32_t tl = cookie->getTieLocalTag();
  uint32_t tp = cookie->getTiePeerTag();

  if (m_state == QV_UC_CLOSED) {
    if (!takePeerCommonAddr()) {
      return false;
    }
    // Both tags are taken from the cookie, because another INIT may have changed m_peerTag since
    // this cookie was made.
    m_localTag = l;
    m_peerTag = p;
    QV_LOG_INFO(kChannel, "uc::handling cookie echo: m_localTag/m_peerTag: %d/%d", AsInt(m_localTag),
                AsInt(m_peerTag));
    if (!sendCookieAck()) {
      return false;
    }
    m_state = QV_UC_ESTABLISHED;
    notifyConnect(true);
    return true;
  }

  // With current tags 10 and 20, a cookie of 40, 30, 10, 20 passes: both new tags differ, and the
  // tie tags show that it was made during this very association.
  if (l != m_localTag && p != m_peerTag && tl == m_localTag && tp == m_peerTag) {
    // The peer restarted: a new association in place of the old one.
    uint32_t oldPeerTag = m_peerTag;
    // This must come before sendCookieAck, since it empties the control queue and would discard
    // the acknowledgement. It also replaces the tags, which are then set from the cookie.
    reset();
    sendCookieAck();
    QV_LOG_INFO(kChannel, "uc::handling cookie echo: m_localTag/m_peerTag: %d/%d", AsInt(m_localTag),
                AsInt(oldPeerTag));
    if (!takePeerCommonAddr()) {
      return false;
    }
    m_localTag = l;
    m_peerTag = p;
    m_state = QV_UC_ESTABLISHED;
    notifyReconnect();
    return true;
  }

  // If ends with tags 10 and 20 both send an INIT, this one offers 10 again, and the returning
  // cookie holds 10 and 20. A repeated echo while established also lands here and gets a new
  // COOKIE-ACK without a second connect notification.
  if (l == m_localTag) {
    // Both ends met the same association (a crossing start, or the COOKIE-ACK was lost).
    if (m_state != QV_UC_ESTABLISHED) {
      m_state = QV_UC_ESTABLISHED;
      notifyConnect(true);
    }
    m_peerTag = p;  // unchanged when the peer's tag already matches
    // Our own handshake may still be resending. Left running, either timer would reach its send
    // limit and make getDataToSend close a working connection.
    m_initTimer.reset();
    m_cookieEchoTimer.reset();
    return sendCookieAck();
  }

  // A stale cookie of another association.
  return p != m_peerTag;
}

bool qvUnicastConnection::handleCookieAck(uint32_t packetTag) {
  if (packetTag != m_localTag) {
    QV_LOG_WARN(kChannel, "Invalid verification tag on cookie ack. (%u)", packetTag);
    return false;
  }
  if (m_state != QV_UC_COOKIE_ECHOED) {
    QV_LOG_WARN(kChannel, "Cookie ack received in invalid state: %u", static_cast<unsigned>(m_state));
    return false;
  }
  QV_LOG_INFO(kChannel, "uc::handling cookie ack: m_localTag/m_peerTag: %d/%d", AsInt(m_localTag), AsInt(m_peerTag));
  // Set before the notification, so a getStatus call made during it already returns QV_CONNECTED.
  m_state = QV_UC_ESTABLISHED;
  notifyConnect(true);
  m_cookieEchoTimer.reset();
  return true;
}

bool qvUnicastConnection::handleData(qvDataChunk* chunk) {
  if (!chunk->isReliable()) {
    return m_unreliableReceiveWindow.add(chunk);
  }
  // Created with the first reliable chunk. Until then the null pointer tells getMessage and
  // getDataToSend that there is nothing to read or acknowledge.
  if (!m_reliableReceiveWindow) {
    m_reliableReceiveWindow = new qvReliableReceiveWindow();
  }
  if (!m_reliableReceiveWindow->add(chunk)) {
    QV_LOG_WARN(kChannel, "receive window full.");
    return false;
  }
  return true;
}

bool qvUnicastConnection::handleSAck(const qvSAckChunk* chunk) {
  if (!m_reliableSendWindow) {
    QV_LOG_WARN(kChannel, "invalid stream id.");
    return false;
  }
  float sample = 0.0f;
  if (!m_reliableSendWindow->handleAck(chunk, &sample)) {
    QV_LOG_WARN(kChannel, "Unable to handle ack. disconnecting connection.");
    disconnect();
    return false;
  }
  updateRTT(sample);
  return true;
}

// Keeps a smoothed RTT and its variation and derives the resend time-out from them. A first sample
// of 0.1 s gives 0.1 and 0.05, so the time-out is 0.2 s. A second of 0.2 s gives a variation of
// 0.0625 and an RTT of 0.1125, so 0.2375 s.
void qvUnicastConnection::updateRTT(float sample) {
  if (sample > 0.0f) {
    if (m_smoothedRTT == 0.0f && m_rttVariation == 0.0f) {
      m_smoothedRTT = sample;
      m_rttVariation = sample * 0.5f;
    } else {
      float diff = m_smoothedRTT - sample;
      if (diff < 0.0f) {
        diff = -diff;
      }
      // The variation is updated first, because its difference must be measured against the RTT
      // from before this sample.
      m_rttVariation = m_rttVariation * 0.75f + diff * 0.25f;
      m_smoothedRTT = m_smoothedRTT * 0.875f + sample * 0.125f;
    }
  }
  m_stats.m_lastRTT = m_smoothedRTT;
  if (m_stats.m_largestRTT == 0.0f && m_stats.m_smallestRTT == 0.0f) {
    m_stats.m_largestRTT = m_smoothedRTT;
    m_stats.m_smallestRTT = m_smoothedRTT;
  } else {
    if (m_smoothedRTT > m_stats.m_largestRTT) {
      m_stats.m_largestRTT = m_smoothedRTT;
    }
    if (m_smoothedRTT < m_stats.m_smallestRTT) {
      m_stats.m_smallestRTT = m_smoothedRTT;
    }
  }
  // Without a variation yet the time-out stays at its ceiling. The stand-in is used only
  // here, so a later first sample still starts the estimate afresh.
  float variation = m_rttVariation == 0.0f ? 100.0f : m_rttVariation;
  float rto = m_smoothedRTT + 2.0f * variation;
  if (rto < kMinRTO) {
    rto = kMinRTO;
  }
  if (rto > kMaxRTO) {
    rto = kMaxRTO;
  }
  // The send window must exist here; handleSAck, the only caller, has checked it.
  m_reliableSendWindow->setRTO(rto);
}

// Without a window no reliable message has been queued since the last reset, which counts as
// everything acknowledged.
bool qvUnicastConnection::allReliableAcked() const { return !m_reliableSendWindow || m_reliableSendWindow->allAcked(); }

bool qvUnicastConnection::handleHeartbeat() {
  // Restarted here as well as in receive, so the heartbeat still counts when a later chunk of the
  // same datagram is refused.
  m_lastReceive.start();
  // With control chunks queued or reliable data outstanding, other traffic is still due, and no
  // separate answer is queued.
  if (m_controlQueue.isEmpty() && allReliableAcked()) {
    queueControl(new qvHeartbeatAckChunk(), false);
  }
  return true;
}

bool qvUnicastConnection::handleHeartbeatAck() {
  m_lastReceive.start();
  return true;
}

bool qvUnicastConnection::handleShutdown() {
  if (m_state == QV_UC_ESTABLISHED) {
    QV_LOG_INFO(kChannel, "uc::handling shutdown (a)");
    // No answer is queued yet: getDataToSend sends the SHUTDOWN-ACK once our own reliable data is
    // acknowledged and a packet stays empty.
    m_state = QV_UC_SHUTDOWN_RECEIVED;
  } else if (m_state == QV_UC_SHUTDOWN_SENT) {
    QV_LOG_INFO(kChannel, "uc::handling shutdown (b)");
    m_state = QV_UC_SHUTDOWN_RECEIVED;
    if (!sendShutdownAck()) {
      return true;
    }
  } else {
    QV_LOG_WARN(kChannel, "uc::handling shutdown (c) - unexpected (%u)!", static_cast<unsigned>(m_state));
    return true;
  }
  QV_LOG_INFO(kChannel, "uc::handling shutdown.");
  m_shutdownGuard.start();
  return true;
}

bool qvUnicastConnection::handleShutdownAck() {
  if (m_state == QV_UC_SHUTDOWN_SENT || m_state == QV_UC_SHUTDOWN_ACK_SENT) {
    QV_LOG_INFO(kChannel, m_state == QV_UC_SHUTDOWN_SENT ? "uc::handling shutdown ack (a)"
                                                         : "uc::handling shutdown ack (b)");
    // Closing does not clear the control queue, and getDataToSend empties that queue in every
    // state, so the SHUTDOWN-COMPLETE still goes out afterwards.
    sendShutdownComplete();
    close();
    m_shutdownTimer.reset();
    return true;
  }
  QV_LOG_INFO(kChannel, "uc::handling shutdown ack (c) - unexpected (%u).", static_cast<unsigned>(m_state));
  return false;
}

bool qvUnicastConnection::handleShutdownComplete() {
  if (m_state == QV_UC_SHUTDOWN_ACK_SENT) {
    QV_LOG_INFO(kChannel, "uc::handling shutdown complete (a)");
    m_shutdownTimer.reset();
    close();
    return true;
  }
  QV_LOG_WARN(kChannel, "uc::handling shutdown complete (b) - unexpected!");
  return false;
}

// ---- user data

bool qvUnicastConnection::send(qvMessage* message, bool reliable) {
  // The shutdown states take no new messages, otherwise the reliable window might never run empty
  // and the SHUTDOWN would not be sent.
  if (m_state != QV_UC_ESTABLISHED) {
    QV_LOG_WARN(kChannel, "connection not established.");
    return false;
  }
  if (!message) {
    return false;
  }
  uint32_t size = 0;
  if (message->hasBitBuffer()) {
    size += message->getBitBuffer()->getDataSize();
  }
  if (message->hasByteBuffer()) {
    size += message->getByteBuffer()->getDataSize();
  }
  if (size > QV_MESSAGE_MAX_SIZE) {
    QV_LOG_WARN(kChannel, "Message size > QV_MAX_MESSAGE_SIZE (%u > %u).", size, QV_MESSAGE_MAX_SIZE);
    return false;
  }
  qvReference<qvDataChunk> chunk(new qvDataChunk(message, reliable));
  if (!chunk) {
    return false;
  }
  // Parts of 128 bytes or more take longer length fields: such a chunk may not fit even an
  // empty packet, and would wait for ever at the head of its window.
  qvPacket probe(m_peerTag, QV_PACKET_SEND_BUFFER_SIZE);
  if (!probe.addChunk(chunk.get())) {
    QV_LOG_WARN(kChannel, "Message does not fit one packet (%u bytes of chunk).", chunk->getSerializedSize());
    return false;
  }
  if (reliable) {
    if (!m_reliableSendWindow) {
      m_reliableSendWindow = new qvReliableSendWindow();
    }
    if (!m_reliableSendWindow->add(chunk.get())) {
      QV_LOG_WARN(kChannel, "Failed to add message to reliable send window.");
      return false;
    }
    return true;
  }
  return m_unreliableSendWindow.add(chunk.get());
}

bool qvUnicastConnection::getMessage(qvReference<qvMessage>* message) {
  if (!message) {
    return false;
  }
  qvReference<qvDataChunk> chunk;
  // Reliable messages come first; an unreliable one is returned only when no reliable one is ready
  // in sequence.
  if (m_reliableReceiveWindow) {
    chunk = m_reliableReceiveWindow->getNextToRead();
  }
  if (!chunk) {
    chunk = m_unreliableReceiveWindow.getNextToRead();
  }
  if (!chunk) {
    return false;
  }
  *message = chunk->getMessage();
  return true;
}

// ---- sending

qvReference<qvChunk> qvUnicastConnection::popControl() {
  // The queue must not be empty, or n - 1 would wrap. The first chunk is held before the shift
  // overwrites it: A, B, C becomes B, C, C, and the last entry is then removed.
  qvReference<qvChunk> chunk = m_controlQueue[0].chunk;
  uint32_t n = m_controlQueue.getSize();
  for (uint32_t i = 1; i < n; ++i) {
    m_controlQueue[i - 1] = m_controlQueue[i];
  }
  m_controlQueue.removeAt(n - 1);
  return chunk;
}

// Builds at most one datagram per call, in a fixed order: due resends, control chunks, window
// data, shutdown steps, then a heartbeat if the packet is still empty. A return of 0 means there
// is nothing to send.
uint32_t qvUnicastConnection::getDataToSend(uint8_t* buffer, uint32_t length) {
  qvPacket packet(m_peerTag, length);
  if (m_shutdownGuard.getElapsedTimeInSeconds() > kShutdownGuardTime) {
    close();
    return 0;
  }

  // Resends are looked at only when no control chunk is waiting, so one that has not left yet is
  // not queued twice. At most one timer is served per call.
  if (m_controlQueue.isEmpty()) {
    bool sent = true;
    if (m_initTimer.getElapsedTimeInSeconds() > kResendTime) {
      sent = sendInit();
    } else if (m_cookieEchoTimer.getElapsedTimeInSeconds() > kResendTime) {
      sent = sendCookieEcho(m_initAck.get());
    } else if (m_shutdownTimer.getElapsedTimeInSeconds() > kResendTime) {
      if (m_state == QV_UC_SHUTDOWN_SENT) {
        sent = sendShutdown();
      } else if (m_state == QV_UC_SHUTDOWN_RECEIVED || m_state == QV_UC_SHUTDOWN_ACK_SENT) {
        sent = sendShutdownAck();
      }
    }
    if (!sent) {
      close();
    }
  }

  while (!m_controlQueue.isEmpty()) {
    if (m_controlQueue[0].sendAlone) {
      // The INIT-ACK travels alone, under the tag of the INIT it answers.
      qvReference<qvChunk> bundled;
      // Chunks already packed go to the back of the queue. From COOKIE-ACK, INIT-ACK the queue
      // becomes INIT-ACK, COOKIE-ACK: the INIT-ACK leaves now and the other with a later call.
      while (packet.getNextChunk(&bundled)) {
        queueControl(bundled.get(), false);
      }
      qvReference<qvChunk> chunk = popControl();
      uint32_t tag = chunk->getType() == QV_CT_INIT_ACK
                         ? static_cast<const qvInitAckChunk*>(chunk.get())->getInitiatorTag()
                         : m_peerTag;
      qvPacket alone(tag, length);
      if (!alone.addChunk(chunk.get())) {
        QV_LOG_ERROR(kChannel, "buffer overflow!");
        return 0;
      }
      return alone.serialize(buffer, length);
    }
    // An entry is removed only after the packet has taken it, so one that does not fit stays first
    // for the next datagram.
    if (!packet.addChunk(m_controlQueue[0].chunk.get())) {
      break;
    }
    popControl();
  }

  // Relies on the numeric order of the states: 3 to 6 still exchange data, while SHUTDOWN_ACK_SENT
  // is 7 and left to its resend limit.
  if (m_state >= QV_UC_ESTABLISHED && m_state <= QV_UC_SHUTDOWN_RECEIVED) {
    if (m_lastReceive.getElapsedTimeInSeconds() > kReceiveTimeout) {
      QV_LOG_WARN(kChannel, "qvUnicastConnection: Connection timed out.");
      close();
    } else {
      // Acknowledgements are packed before data, so a full send window cannot crowd them out.
      if (m_reliableReceiveWindow) {
        m_reliableReceiveWindow->getDataToSend(&packet);
      }
      if (m_reliableSendWindow) {
        m_reliableSendWindow->getDataToSend(&packet);
      }
      m_unreliableSendWindow.getDataToSend(&packet);
    }
  }

  // The shutdown moves on only when nothing was packed and no reliable data is outstanding. The
  // chunk queued here leaves with the next call, as the control loop has already run; this call
  // returns 0.
  if (packet.isEmpty() && allReliableAcked()) {
    if (m_state == QV_UC_SHUTDOWN_PENDING) {
      if (sendShutdown()) {
        m_state = QV_UC_SHUTDOWN_SENT;
      } else {
        close();
      }
    } else if (m_state == QV_UC_SHUTDOWN_RECEIVED) {
      if (sendShutdownAck()) {
        m_state = QV_UC_SHUTDOWN_ACK_SENT;
      } else {
        close();
      }
    }
  }

  // Any other packet already shows the peer that this end is alive, so a heartbeat is added only
  // to an empty one.
  if (m_state == QV_UC_ESTABLISHED && packet.isEmpty()) {
    float idle = m_lastSend.getElapsedTimeInSeconds();
    if (idle > kHeartbeatTime) {
      QV_LOG_INFO(kChannel, "Sending Heartbeat. Last send %.2fs ago.", static_cast<double>(idle));
      qvReference<qvChunk> heartbeat(new qvHeartbeatChunk());
      if (heartbeat) {
        packet.addChunk(heartbeat.get());
      }
    }
  }

  if (packet.isEmpty()) {
    return 0;
  }
  uint32_t size = packet.serialize(buffer, length);
  if (size == 0 || size > length) {
    QV_LOG_ERROR(kChannel, "buffer overflow!");
  }
  m_lastSend.start();
  if (size != 0) {
    m_stats.m_bytesSent += size + kDatagramOverhead;
    ++m_stats.m_packetsSent;
    UpdateSizeStats(size, &m_stats.m_averageSentSize, &m_stats.m_largestSent, &m_stats.m_smallestSent);
  }
  return size;
}
