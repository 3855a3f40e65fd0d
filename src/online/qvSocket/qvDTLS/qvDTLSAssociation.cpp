/*
 * Runs one peer link over datagrams: a four-message cookie handshake, then encrypted, numbered
 * data. The initiator passes through connect, handleInitAck and handleCookieAck, the responder
 * through handleInit and handleCookieEcho, and one object can meet both paths when the two ends
 * connect at once. receiveFrom sorts incoming datagrams to the handlers, while pump must be called
 * regularly for resends, keep-alives and timeouts. They share m_state, the two tags, the derived
 * key and the sequence numbers; data flows only while m_state is established.
 */
#include "online/qvSocket/qvDTLS/qvDTLSAssociation.h"

#include <cinttypes>
#include <cstring>

#include "online/qvCore/qvContainers/qvBytePacker.h"
#include "online/qvCore/qvCrypto/qvHash.h"
#include "online/qvCore/qvUtilities/qvRandom.h"
#include "online/qvPlatform/qvLog.h"
#include "platform/clock.h"

#define QV_LOG_FILE "qvSocket/qvDTLS/qvDTLSAssociation"

namespace {
constexpr const char* kChannel = "qvSocket/dtls";
// Seconds before pump repeats an INIT or a COOKIE ECHO. The elapsed time must exceed this, so the
// real spacing also depends on how often pump runs.
constexpr float kResendInterval = 1.0f;

// Keys every cookie MAC of the process; drawn once from the system random source.
uint8_t s_cookieSecret[QV_DTLS_COOKIE_SECRET_SIZE];
// Set only after a successful draw, so a failed random source is tried again on the next call.
// Once drawn, the secret has to stay the same, or checkCookieValidity would refuse cookies that
// are still on their way back.
bool s_cookieSecretDrawn = false;

uint32_t SystemTickCount() { return Plat_SystemMilliseconds(); }
// One clock for the whole process. It both stamps cookies in sendInitAck and ages them in
// checkCookieValidity, so changing it during a handshake makes the computed ages meaningless.
qvDTLSAssociation::TickCountFunction s_tickCount = &SystemTickCount;

bool EnsureCookieSecret() {
  if (s_cookieSecretDrawn) {
    return true;
  }
  qvRandomSource* source = qvGetRandomSourceInstance();
  if (!source || !source->getRandomUBytes(s_cookieSecret, sizeof(s_cookieSecret))) {
    QV_LOG_ERROR(kChannel, "No cookie secret: the random source failed.");
    return false;
  }
  s_cookieSecretDrawn = true;
  return true;
}

// Draws 32 bits and keeps the low 16: 0x00012345 gives the tag 0x2345. Zero is a possible tag, so
// success is told by the return value and not by the tag.
bool RandomTag(uint16_t* tag) {
  qvRandomSource* source = qvGetRandomSourceInstance();
  uint32_t value = 0;
  if (!source || !source->getRandomUInt32(&value)) {
    QV_LOG_ERROR(kChannel, "No verification tag: the random source failed.");
    return false;
  }
  *tag = static_cast<uint16_t>(value);
  return true;
}

// Reads the eight id bytes as a little-endian number for log lines. Byte 7 is shifted in first and
// ends up on top: bytes 01 02 followed by six zeros give 0x0201.
uint64_t IdNumber(const qvSecurityID& id) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) {
    v = (v << 8) | id.getBytes()[i];
  }
  return v;
}

// Holds an address as text for the length of a log call. The buffer is part of the object, so the
// text pointer is good only while the object is in scope.
struct AddrText {
  explicit AddrText(const qvAddr& a) { a.toString(text, sizeof(text)); }
  char text[QV_ADDR_STRING_SIZE];
};
}  // namespace

void qvDTLSAssociation::setTickCountFunction(TickCountFunction function) {
  s_tickCount = function ? function : &SystemTickCount;
}

qvDTLSAssociation::qvDTLSAssociation(qvSocket* socket, qvSecurityKeyMap* keyMap, qvECCKey* eccKey,
                                     const qvAddr& peerAddr, const qvReference<qvAddrHandle>& handle,
                                     const qvReference<qvCommonAddr>& localCommonAddr, qvAddressMap* addressMap,
                                     float receiveTimeout, float keepAliveInterval)
    : m_socket(socket),
      m_keyMap(keyMap),
      m_eccKey(eccKey),
      m_peerAddr(peerAddr),
      m_addrHandle(handle),
      m_state(QV_DTLS_STATE_CLOSED),
      m_initResends(0),
      m_cookieResends(0),
      m_localTag(0),
      m_peerTag(0),
      m_receiveWindow(qvSequenceNumber(-1)),
      m_localCommonAddr(localCommonAddr),
      m_addressMap(addressMap),
      m_receiveTimeout(receiveTimeout),
      m_keepAliveInterval(keepAliveInterval),
      m_tagsValid(false) {
  memset(m_derivedKey, 0, sizeof(m_derivedKey));
  // The result can be ignored here because sendInitAck and checkCookieValidity both ask again
  // before they use the secret.
  EnsureCookieSecret();
  reset();
}

qvDTLSAssociation::~qvDTLSAssociation() {
  // Written through a volatile pointer so that the compiler keeps these stores, although the
  // object is never read again.
  volatile uint8_t* wipe = m_derivedKey;
  for (uint32_t i = 0; i < sizeof(m_derivedKey); ++i) {
    wipe[i] = 0;
  }
}

// Starts a new round of tags, counters, sequence numbers and timers. It leaves m_state, the
// derived key and the address handle alone, which handleCookieEcho relies on when it calls this
// after deriving a new key.
void qvDTLSAssociation::reset() {
  m_initResends = 0;
  m_cookieResends = 0;
  m_sendSequence = qvSequenceNumber(0);
  // A failed draw is remembered in m_tagsValid, and connect and sendInitAck then refuse to start
  // or answer a handshake.
  m_tagsValid = RandomTag(&m_localTag);
  if (!m_tagsValid) {
    m_localTag = 0;
  }
  m_peerTag = 0;
  m_receiveWindow = qvSequenceNumberWindow(qvSequenceNumber(-1));
  m_lastReceiveTimer.start();
  m_lastSendTimer.start();
}

void qvDTLSAssociation::connect() {
  if (!m_tagsValid) {
    QV_LOG_ERROR(kChannel, "Cannot connect without a verification tag.");
    return;
  }
  sendInit();
  m_state = QV_DTLS_STATE_INIT_SENT;
}

int32_t qvDTLSAssociation::getStatus() const {
  switch (m_state) {
    case QV_DTLS_STATE_INIT_SENT:
    case QV_DTLS_STATE_COOKIE_ECHO_SENT:
      return QV_DTLS_STATUS_HANDSHAKING;
    case QV_DTLS_STATE_ESTABLISHED:
      return QV_DTLS_STATUS_ESTABLISHED;
    default:
      return QV_DTLS_STATUS_CLOSED;
  }
}

// Serializes a handshake or header-only packet and returns what the socket returns, or
// QV_NET_ERROR when there is no socket or the packet does not fit. Data packets go through
// sendData instead, which needs the key and cipher.
int32_t qvDTLSAssociation::sendPacket(const qvAddr& to, const qvDTLSHeader& packet) {
  uint8_t buffer[QV_DTLS_MAX_DATAGRAM_SIZE];
  uint32_t end = 0;
  if (!m_socket || !packet.serialize(buffer, sizeof(buffer), 0, &end)) {
    return QV_NET_ERROR;
  }
  return m_socket->sendTo(to, buffer, end);
}

// Derives the link key from two inputs: the secret agreed with the peer's public key and the
// security key that the key map holds for the id. Both ends must therefore hold the same security
// key for the id to reach the same result. False means that the link must not be marked
// established.
bool qvDTLSAssociation::calculateSharedKey(const uint8_t* peerPublicKey, const qvSecurityID& id) {
  qvSecurityKey key;
  if (!m_keyMap || !m_keyMap->get(id, &key)) {
    QV_LOG_WARN(kChannel, "secID (0x%" PRIx64 ") not in keymap.", IdNumber(id));
    return false;
  }
  uint8_t secret[44];
  memset(secret, 0, sizeof(secret));
  bool ok = true;
  if (!m_eccKey || !m_eccKey->generateSharedSecret(peerPublicKey, QV_DTLS_PUBLIC_KEY_SIZE, secret, 28)) {
    QV_LOG_WARN(kChannel, "Couldn't generate shared key");
    ok = false;
  }
  uint8_t digest[QV_DTLS_KEY_SIZE];
  if (ok) {
    // The hash input is the 28 bytes of the agreed secret followed directly by the security key.
    // This order and the lengths are part of the protocol, since the peer has to hash identical
    // bytes.
    memcpy(secret + 28, key.getBytes(), QV_SECURITY_KEY_SIZE);
    qvHashSHA256 sha;
    uint32_t size = sizeof(digest);
    if (!sha.hash(secret, sizeof(secret), digest, &size) || size != sizeof(digest)) {
      QV_LOG_WARN(kChannel, "Unable to hash the shared secret.");
      ok = false;
    }
  }
  if (ok) {
    memcpy(m_derivedKey, digest, sizeof(m_derivedKey));
    // The cipher is set up with the first 16 bytes only; the data packets are given the whole
    // derived key as well as the cipher.
    ok = m_cipher.init(m_derivedKey, 16);
  }
  // Reached on success and on failure after the buffers exist, so neither the joined secret nor
  // the digest stays on the stack. The one earlier return comes before they are filled.
  volatile uint8_t* wipe = secret;
  for (uint32_t i = 0; i < sizeof(secret); ++i) {
    wipe[i] = 0;
  }
  volatile uint8_t* wipeDigest = digest;
  for (uint32_t i = 0; i < sizeof(digest); ++i) {
    wipeDigest[i] = 0;
  }
  return ok;
}

bool qvDTLSAssociation::checkCookieValidity(const qvAddr& from, const qvDTLSCookieEcho& echo) {
  if (!EnsureCookieSecret()) {
    return false;
  }
  uint32_t now = s_tickCount();
  uint32_t stamp = echo.m_initAck.m_timestamp;
  uint32_t ageMs = now >= stamp ? now - stamp : now + 0xFFFFFFFFu - stamp;
  // Division drops the fraction, so a cookie of 2500 ms counts as 2 seconds. As the test is
  // "greater than", a cookie is still accepted during the whole second that follows the lifetime
  // limit.
  uint32_t age = ageMs / 1000u;
  if (age > QV_DTLS_COOKIE_LIFETIME_SECONDS) {
    QV_LOG_WARN(kChannel, "Cookie expired. Age: %us", age);
    return false;
  }
  // The cookie names the address that the INIT ACK went to, so the echo has to come from the same
  // one. A peer whose address changed in between must begin again with an INIT.
  if (echo.m_initAck.m_peerAddr != from) {
    QV_LOG_WARN(kChannel, "Wrong peer address");
    return false;
  }
  uint8_t mac[4];
  // Recomputed from the echoed fields with the process-wide secret. That lets an association check
  // a cookie that another association of the same process issued.
  if (!echo.m_initAck.computeCookieMac(s_cookieSecret, mac)) {
    return false;
  }
  uint32_t expected = 0;
  uint32_t got = 0;
  // Both MACs are read with the same call, so the byte order does not affect whether they are
  // equal.
  qvBytePacker::removeUInt32(mac, 4, 0, nullptr, &expected);
  qvBytePacker::removeUInt32(echo.m_initAck.m_cookieMac, 4, 0, nullptr, &got);
  if (expected != got) {
    QV_LOG_WARN(kChannel, "HMac Verification failed.");
    return false;
  }
  return true;
}

// ---- initiator side ----

void qvDTLSAssociation::sendInit() {
  // The counter is read before it is raised, so the first INIT has n = 0 and the limit counts
  // repeats only. If the limit were 4, n from 0 to 4 would send and the sixth call would close the
  // association.
  uint32_t n = m_initResends++;
  if (n > QV_DTLS_MAX_RESENDS) {
    QV_LOG_WARN(kChannel, "sending init: too many retries m_initResends (%d) > (%d), closing", static_cast<int>(n + 1),
                static_cast<int>(QV_DTLS_MAX_RESENDS));
    m_state = QV_DTLS_STATE_CLOSED;
    return;
  }
  qvSecurityID id;
  if (m_addrHandle.isValid()) {
    id = m_addrHandle->getEndpoint().getSecurityID();
  }
  qvDTLSInit init(m_localTag, id);
  sendPacket(m_peerAddr, init);
  // Restarted whether or not the send worked; a lost or failed INIT is simply repeated by pump.
  m_initResendTimer.start();
  QV_LOG_INFO(kChannel, "sending init: secID: %" PRIx64 " m_localTag: %d", IdNumber(id), m_localTag);
}

int32_t qvDTLSAssociation::handleInitAck(const qvAddr& from, const uint8_t* datagram, uint32_t length) {
  // A late or repeated INIT ACK is dropped here, so it cannot replace the peer tag or the stored
  // cookie once the echo is under way.
  if (m_state != QV_DTLS_STATE_INIT_SENT) {
    return QV_NET_WOULD_BLOCK;
  }
  qvDTLSInitAck ack;
  uint32_t end = 0;
  if (!ack.deserialize(datagram, length, 0, &end)) {
    QV_LOG_WARN(kChannel, "Failed to deserialize init ack .Ignoring");
    return QV_NET_WOULD_BLOCK;
  }
  // The responder copies the tag of our INIT into m_vtag, so a mismatch means that the reply
  // belongs to another attempt.
  if (ack.m_vtag != m_localTag) {
    QV_LOG_WARN(kChannel, "Received init ack with invalid vtag. Ignoring");
    return QV_NET_WOULD_BLOCK;
  }
  // The whole INIT ACK is kept because each COOKIE ECHO, including the repeats sent by pump, has
  // to return the cookie in it. The peer tag must be stored before sendCookieEcho, which stamps it
  // on the packet.
  m_initAck = ack;
  m_peerTag = ack.m_initiateTag;
  QV_LOG_INFO(kChannel, "handling init ack: m_localTag/m_peerTag: %d/%d", m_localTag, m_peerTag);
  sendCookieEcho(from);
  m_lastReceiveTimer.start();
  m_state = QV_DTLS_STATE_COOKIE_ECHO_SENT;
  return QV_NET_WOULD_BLOCK;
}

void qvDTLSAssociation::sendCookieEcho(const qvAddr& to) {
  uint32_t n = m_cookieResends++;
  if (n > QV_DTLS_MAX_RESENDS) {
    QV_LOG_WARN(kChannel, "sending cookie echo: too many retries, closing. m_cookieResends (%d) > (%d)",
                static_cast<int>(n + 1), static_cast<int>(QV_DTLS_MAX_RESENDS));
    m_state = QV_DTLS_STATE_CLOSED;
    return;
  }
  qvCommonAddr blank;
  // Without a local common address a default one is sent, so the echo always has that field.
  const qvCommonAddr& local = m_localCommonAddr.isValid() ? *m_localCommonAddr : blank;
  qvDTLSCookieEcho echo(m_peerTag, m_initAck, local, m_eccKey);
  int32_t sent = sendPacket(to, echo);
  if (sent < 0) {
    QV_LOG_ERROR(kChannel, "Failed to send cookie echo");
  } else {
    QV_LOG_INFO(kChannel, "sending cookie echo: m_localTag/m_peerTag: %d/%d", m_localTag, m_peerTag);
    m_state = QV_DTLS_STATE_COOKIE_ECHO_SENT;
  }
  // Also restarted after a failed send. The attempt has been counted, and pump tries again after
  // the resend interval until the limit closes the association.
  m_cookieResendTimer.start();
}

int32_t qvDTLSAssociation::handleCookieAck(const qvAddr& /*from*/, const uint8_t* datagram, uint32_t length) {
  qvDTLSCookieAck ack;
  uint32_t end = 0;
  if (!ack.deserialize(datagram, length, 0, &end)) {
    QV_LOG_WARN(kChannel, "Failed to deserialize cookie ack. Ignoring");
    return QV_NET_WOULD_BLOCK;
  }
  if (ack.m_vtag != m_localTag) {
    QV_LOG_WARN(kChannel, "Received cookie ack with invalid vtag. Ignoring");
    return QV_NET_WOULD_BLOCK;
  }
  // Only COOKIE_ECHO_SENT may derive keys. An ack repeated on an established link stops here, so
  // it cannot replace the key or restart the timers.
  if (m_state == QV_DTLS_STATE_CLOSED || m_state == QV_DTLS_STATE_INIT_SENT) {
    QV_LOG_INFO(kChannel, "Received cookie ack when in unexpected state %u. ", static_cast<unsigned>(m_state));
  } else if (m_state == QV_DTLS_STATE_ESTABLISHED) {
    QV_LOG_INFO(kChannel, "Received cookie ack for already established DTLS, ignoring.");
  } else if (calculateSharedKey(ack.m_publicKey, ack.m_securityID)) {
    m_lastReceiveTimer.start();
    m_state = QV_DTLS_STATE_ESTABLISHED;
    m_lastSendTimer.start();
    QV_LOG_INFO(kChannel, "handled cookie ack. DTLS established.");
    // The id comes from the responder's ack and may differ from the one sent in the INIT; it is
    // the id whose security key went into the link key.
    m_securityID = ack.m_securityID;
  } else {
    // The state stays COOKIE_ECHO_SENT, so pump keeps repeating the echo until an ack works, the
    // resend limit is reached or the receive timeout ends it.
    AddrText peer(m_peerAddr);
    QV_LOG_WARN(kChannel, "Failed to calculate shared key for %s ", peer.text);
  }
  return QV_NET_WOULD_BLOCK;
}

// ---- responder side ----

int32_t qvDTLSAssociation::handleInit(const qvAddr& from, const uint8_t* datagram, uint32_t length) {
  qvDTLSInit init;
  uint32_t end = 0;
  if (!init.deserialize(datagram, length, 0, &end)) {
    QV_LOG_WARN(kChannel, "bad init packet.");
    return QV_NET_WOULD_BLOCK;
  }
  QV_LOG_INFO(kChannel, "handling init: secID: %" PRIx64 " m_localTag: %d, init->m_initTag: %d",
              IdNumber(init.m_securityID), m_localTag, init.m_initTag);
  // Answering does not change m_state in any state. The association moves on only when the cookie
  // comes back in a COOKIE ECHO.
  sendInitAck(from, init);
  m_lastReceiveTimer.start();
  return QV_NET_WOULD_BLOCK;
}

// Answers an INIT with a cookie that holds what handleCookieEcho will need later: both tags, the
// tie tags, the time and the peer's address. The tie tags record the tags in use when the INIT
// came; zeros mean that there was no such pair. With local tag 7 and an INIT tag of 9 in the
// closed state, the cookie carries responder 7, initiator 9 and ties 0 and 0.
void qvDTLSAssociation::sendInitAck(const qvAddr& to, const qvDTLSInit& init) {
  if (!m_tagsValid || !EnsureCookieSecret()) {
    QV_LOG_ERROR(kChannel, "Cannot answer init without secrets.");
    return;
  }
  uint16_t initiateTag = m_localTag;
  uint16_t tieLocal = 0;
  uint16_t tiePeer = 0;
  switch (m_state) {
    case QV_DTLS_STATE_CLOSED:
      m_peerTag = init.m_initTag;
      break;
    case QV_DTLS_STATE_INIT_SENT:
      break;
    case QV_DTLS_STATE_COOKIE_ECHO_SENT:
      tieLocal = m_localTag;
      tiePeer = m_peerTag;
      break;
    case QV_DTLS_STATE_ESTABLISHED:
      // An established link keeps its own tags in use, so the possible new link gets a fresh tag
      // that lives only in the cookie. The old pair goes into the tie tags, by which
      // handleCookieEcho recognizes a restarted peer.
      if (!RandomTag(&initiateTag)) {
        return;
      }
      tieLocal = m_localTag;
      tiePeer = m_peerTag;
      break;
    default:
      return;
  }
  qvDTLSInitAck ack;
  ack.m_vtag = init.m_initTag;
  ack.m_initiateTag = initiateTag;
  ack.m_cookieResponderTag = initiateTag;
  ack.m_cookieInitiatorTag = init.m_initTag;
  ack.m_tieTagLocal = tieLocal;
  ack.m_tieTagPeer = tiePeer;
  ack.m_timestamp = s_tickCount();
  ack.m_peerAddr = to;
  ack.m_securityID = init.m_securityID;
  // Computed last, when the other fields of the cookie have their final values. Changing one that
  // the MAC covers after this point would make the echo fail its check.
  if (!ack.computeCookieMac(s_cookieSecret, ack.m_cookieMac)) {
    QV_LOG_ERROR(kChannel, "Cannot compute the cookie MAC.");
    return;
  }
  if (sendPacket(to, ack) != static_cast<int32_t>(QV_DTLS_INIT_ACK_SIZE)) {
    QV_LOG_WARN(kChannel, "problem with socket?");
  }
  QV_LOG_INFO(kChannel, "sending init ack: m_localTag/localTag/m_peerTag: %d/%d/%d", m_localTag, initiateTag,
              m_peerTag);
}

// Ties the association to the shared handle of the peer and marks that handle resolved, without
// which pump would close the link. It must run before sendCookieAck, which takes the link's id
// from the handle. On failure the previous handle and address stay in place.
bool qvDTLSAssociation::establishResponder(const qvAddr& from, const qvReference<qvCommonAddr>& peerCommonAddr,
                                           const qvSecurityID& id) {
  qvReference<qvAddrHandle> handle;
  if (!m_addressMap || !m_addressMap->registerAddr(peerCommonAddr, id, &handle) || handle.isNull()) {
    QV_LOG_ERROR(kChannel, "Cannot register the peer's addr handle.");
    return false;
  }
  m_addrHandle = handle;
  m_addrHandle->setRealAddr(from);
  m_peerAddr = from;
  return true;
}

int32_t qvDTLSAssociation::handleCookieEcho(const qvAddr& from, const uint8_t* datagram, uint32_t length) {
  qvDTLSCookieEcho echo;
  uint32_t end = 0;
  if (!echo.deserialize(datagram, length, 0, &end)) {
    return QV_NET_WOULD_BLOCK;
  }
  if (!checkCookieValidity(from, echo)) {
    QV_LOG_WARN(kChannel, "Received bad cookie. Ignoring.");
    return QV_NET_WOULD_BLOCK;
  }
  const uint16_t r = echo.m_initAck.m_cookieResponderTag;
  const uint16_t i = echo.m_initAck.m_cookieInitiatorTag;
  const uint16_t tl = echo.m_initAck.m_tieTagLocal;
  const uint16_t tp = echo.m_initAck.m_tieTagPeer;
  const qvSecurityID id = echo.m_securityID;
  qvReference<qvCommonAddr> peerCommonAddr(new qvCommonAddr());
  // An unreadable address ends the call before any tag, key or state has been touched.
  if (peerCommonAddr.isNull() ||
      !peerCommonAddr->deserialize(m_localCommonAddr, echo.m_commonAddr, QV_COMMON_ADDR_SERIALIZED_SIZE)) {
    return QV_NET_WOULD_BLOCK;
  }
  // A missing key map counts as an unknown id.
  const bool known = m_keyMap && m_keyMap->contains(id);

  if (m_state == QV_DTLS_STATE_CLOSED) {
    // Both tags are taken from the checked cookie, not from what the last INIT left behind, so
    // another INIT arriving in between does no harm. They are set before the id is tested because
    // sendError stamps m_peerTag on its packet.
    m_localTag = r;
    m_peerTag = i;
    if (!known) {
      QV_LOG_WARN(kChannel, "secID (0x%" PRIx64 ") not in keymap.", IdNumber(id));
      sendError(from, id, QV_DTLS_ERROR_BAD_SECURITY_ID);
      m_state = QV_DTLS_STATE_CLOSED;
      m_lastReceiveTimer.start();
      return QV_NET_WOULD_BLOCK;
    }
    if (!calculateSharedKey(echo.m_publicKey, id)) {
      QV_LOG_WARN(kChannel, "Failed to generate shared secret");
      return QV_NET_WOULD_BLOCK;
    }
    if (!establishResponder(from, peerCommonAddr, id)) {
      return QV_NET_WOULD_BLOCK;
    }
    QV_LOG_INFO(kChannel, "handling cookie echo (expected): m_localTag/m_peerTag: %d/%d", m_localTag, m_peerTag);
    sendCookieAck(from, id);
    m_state = QV_DTLS_STATE_ESTABLISHED;
    m_lastSendTimer.start();
    QV_LOG_INFO(kChannel, "DTLS established.");
    QV_LOG_INFO(kChannel, "secID (0x%" PRIx64 ").", IdNumber(id));
    m_securityID = id;
    m_lastReceiveTimer.start();
    return QV_NET_WOULD_BLOCK;
  }

  // From here on the association already has tags, and comparing them with the cookie tells the
  // cases apart. For a link with tags 7 and 9, a restarted peer's INIT with tag 20 is answered
  // with, say, responder tag 12 and ties 7 and 9. The echo then has r = 12, i = 20, tl = 7 and tp
  // = 9, which is case A.
  if (r != m_localTag && i != m_peerTag && tl == m_localTag && tp == m_peerTag) {
    // A: the peer restarted.
    if (!known) {
      m_localTag = r;
      m_peerTag = i;
      QV_LOG_WARN(kChannel, "secID (0x%" PRIx64 ") not in keymap.", IdNumber(id));
      sendError(from, id, QV_DTLS_ERROR_BAD_SECURITY_ID);
      m_state = QV_DTLS_STATE_CLOSED;
      m_lastReceiveTimer.start();
      return QV_NET_WOULD_BLOCK;
    }
    if (!calculateSharedKey(echo.m_publicKey, id)) {
      QV_LOG_WARN(kChannel, "Failed to generate shared secret");
      return QV_NET_WOULD_BLOCK;
    }
    // Follows the key derivation, so a failure there leaves the old tags and sequence numbers in
    // place. The new key needs fresh numbering in both directions. As reset also draws a random
    // local tag, the cookie's tags have to be assigned after it.
    reset();
    m_localTag = r;
    m_peerTag = i;
    if (!establishResponder(from, peerCommonAddr, id)) {
      return QV_NET_WOULD_BLOCK;
    }
    sendCookieAck(from, id);
    QV_LOG_INFO(kChannel, "handling cookie echo (A): m_localTag/m_peerTag: %d/%d", m_localTag, m_peerTag);
  } else if (r == m_localTag && (i != m_peerTag || tp == 0)) {
    // B: crossed set-up.
    if (m_addrHandle.isNull() || m_addrHandle->getStatus() != QV_ADDR_RESOLVED) {
      QV_LOG_WARN(kChannel, "Invalid addr handle!");
    }
    // Example: both ends sent an INIT, ours with tag 7 and the peer's with tag 9. Our INIT ACK
    // kept tag 7 and had zero tie tags, so r = 7 matches and tp is 0. The peer's tag is learned
    // only here, and must be stored before an error or ack is sent with it.
    m_peerTag = i;
    QV_LOG_INFO(kChannel, "handling cookie echo (B): m_localTag/m_peerTag: %d/%d", m_localTag, m_peerTag);
    if (!known) {
      QV_LOG_WARN(kChannel, "secID (0x%" PRIx64 ") not in keymap.", IdNumber(id));
      sendError(from, id, QV_DTLS_ERROR_BAD_SECURITY_ID);
      m_state = QV_DTLS_STATE_CLOSED;
      m_lastReceiveTimer.start();
      return QV_NET_WOULD_BLOCK;
    }
    if (!calculateSharedKey(echo.m_publicKey, id)) {
      QV_LOG_WARN(kChannel, "Failed to generate shared secret.");
      return QV_NET_WOULD_BLOCK;
    }
    if (!establishResponder(from, peerCommonAddr, id)) {
      return QV_NET_WOULD_BLOCK;
    }
    sendCookieAck(from, id);
  } else if (r != m_localTag && i == m_peerTag) {
    // C: a stale cookie.
    QV_LOG_INFO(kChannel, "handling cookie echo (C): m_localTag/m_peerTag: %d/%d", m_localTag, m_peerTag);
    // The echo passed the cookie check, so it counts as a sign of life, but tags, keys and state
    // stay as they are.
    m_lastReceiveTimer.start();
    return QV_NET_WOULD_BLOCK;
  } else if (r == m_localTag && i == m_peerTag && tp != 0) {
    // D: a duplicate. An association that is not yet established has no keys, which a
    // crossed set-up can reach here: derive them rather than claim a link without them.
    if (m_state != QV_DTLS_STATE_ESTABLISHED) {
      // An established link skips this block and keeps its key and sequence numbers; a repeated
      // echo must not restart them.
      if (!known || !calculateSharedKey(echo.m_publicKey, id)) {
        QV_LOG_WARN(kChannel, "Failed to generate shared secret.");
        return QV_NET_WOULD_BLOCK;
      }
      if (!establishResponder(from, peerCommonAddr, id)) {
        return QV_NET_WOULD_BLOCK;
      }
    } else if (m_securityID != id) {
      QV_LOG_WARN(kChannel,
                  "Received cookie echo in state D, but local secID doesn't match the cookie one. This connection is "
                  "unlikely to work.");
    }
    m_state = QV_DTLS_STATE_ESTABLISHED;
    m_lastSendTimer.start();
    QV_LOG_INFO(kChannel, "handling cookie echo (D): m_localTag/m_peerTag: %d/%d", m_localTag, m_peerTag);
    // The peer repeats its echo until an ack arrives, so a duplicate is answered again in case the
    // first ack was lost.
    sendCookieAck(from, id);
    m_securityID = id;
    m_lastReceiveTimer.start();
    return QV_NET_WOULD_BLOCK;
  } else {
    QV_LOG_INFO(kChannel, "handling cookie echo (E): m_localTag/m_peerTag: %d/%d", m_localTag, m_peerTag);
    m_lastReceiveTimer.start();
    return QV_NET_WOULD_BLOCK;
  }
  // A and B end here: the link is established.
  m_state = QV_DTLS_STATE_ESTABLISHED;
  // Keep-alives are timed from the last send, and the ack sent just above counts as one.
  m_lastSendTimer.start();
  QV_LOG_INFO(kChannel, "DTLS established.");
  QV_LOG_INFO(kChannel, "secID (0x%" PRIx64 ").", IdNumber(id));
  m_securityID = id;
  m_lastReceiveTimer.start();
  return QV_NET_WOULD_BLOCK;
}

void qvDTLSAssociation::sendCookieAck(const qvAddr& to, const qvSecurityID& id) {
  uint8_t publicKey[QV_DTLS_PUBLIC_KEY_SIZE];
  if (!qvDTLSExportPublicKey(m_eccKey, publicKey)) {
    QV_LOG_WARN(kChannel, "problem with dh key");
  }
  // The initiator looks up its security key by the id in this ack, so it has to be the id of the
  // link. The handle's id is preferred, and the argument serves only when no handle is set.
  qvSecurityID linkId = m_addrHandle.isValid() ? m_addrHandle->getEndpoint().getSecurityID() : id;
  qvDTLSCookieAck ack(m_peerTag, publicKey, linkId);
  sendPacket(to, ack);
  QV_LOG_INFO(kChannel, "sending cookie ack: m_localTag/m_peerTag: %d/%d", m_localTag, m_peerTag);
}

void qvDTLSAssociation::sendError(const qvAddr& to, const qvSecurityID& id, uint8_t errorType) {
  qvDTLSError error(m_peerTag, errorType, id);
  sendPacket(to, error);
  QV_LOG_INFO(kChannel, "sending error: etype: %d", errorType);
}

int32_t qvDTLSAssociation::handleError(const qvAddr& from, const uint8_t* datagram, uint32_t length) {
  qvDTLSError error;
  uint32_t end = 0;
  // An error must carry our local tag; otherwise it is dropped without a log line.
  if (!error.deserialize(datagram, length, 0, &end) || error.m_vtag != m_localTag) {
    return QV_NET_WOULD_BLOCK;
  }
  AddrText sender(from);
  if (error.m_errorType != QV_DTLS_ERROR_BAD_SECURITY_ID) {
    QV_LOG_WARN(kChannel, "Received unrecognized error message from %s. Ignoring.", sender.text);
    return QV_NET_WOULD_BLOCK;
  }
  // An ERROR carries no authentication: it may end a handshake, never an established link.
  if (m_state == QV_DTLS_STATE_ESTABLISHED) {
    QV_LOG_WARN(kChannel, "Received bad_security_id error from %s for an established association. Ignoring.",
                sender.text);
    return QV_NET_WOULD_BLOCK;
  }
  QV_LOG_WARN(kChannel, "Received bad_security_id error reset from %s. Closing the association.", sender.text);
  m_state = QV_DTLS_STATE_CLOSED;
  return QV_NET_WOULD_BLOCK;
}

// ---- data ----

int32_t qvDTLSAssociation::sendTo(const qvAddr& to, const void* data, uint32_t length) {
  // The data goes to the address given by the caller, not to m_peerAddr. Before the link is
  // established nothing is queued: the caller gets an error and has to send again later.
  if (m_state == QV_DTLS_STATE_ESTABLISHED) {
    return sendData(to, data, length);
  }
  if (m_state >= QV_DTLS_STATE_CLOSED && m_state <= QV_DTLS_STATE_COOKIE_ECHO_SENT) {
    QV_LOG_WARN(kChannel, "not connected. Cannot send.");
  }
  return QV_NET_ERROR;
}

int32_t qvDTLSAssociation::sendData(const qvAddr& to, const void* data, uint32_t length) {
  if (length > QV_DTLS_MAX_SEND_LENGTH) {
    return QV_NET_MSG_SIZE;
  }
  // Raised before use, so the first packet after reset has number 1. A number is used up even if
  // the packet cannot be built or sent, and so is never used twice under one key.
  m_sendSequence++;
  // The header has room for the low 16 bits only, so number 65537 travels as 1. The full value is
  // passed to serialize separately.
  qvDTLSData packet(m_peerTag, static_cast<uint16_t>(m_sendSequence.getValue()));
  uint8_t buffer[QV_DTLS_MAX_DATAGRAM_SIZE];
  uint32_t end = 0;
  if (!packet.serialize(buffer, sizeof(buffer), 0, &end, m_sendSequence.getValue(), m_derivedKey,
                        static_cast<const uint8_t*>(data), length, &m_cipher)) {
    QV_LOG_WARN(kChannel, "Packet creation failed.");
    return QV_NET_ERROR;
  }
  if (!m_socket) {
    return QV_NET_ERROR;
  }
  int32_t sent = m_socket->sendTo(to, buffer, end);
  m_lastSendTimer.start();
  return sent;
}

// Checks the tag, then enters the number in the receive window. The second step changes state, so
// call it once per packet: a repeated call would present the same number again.
bool qvDTLSAssociation::verify(const qvDTLSData& data) {
  if (data.m_vtag != m_localTag) {
    QV_LOG_WARN(kChannel, "vtag (%i) not the same as local tag (%i).", data.m_vtag, m_localTag);
    return false;
  }
  // Read before update, which may move the window's last number; the log line needs the old one.
  int32_t previous = m_receiveWindow.getLast().getValue();
  switch (m_receiveWindow.update(data.m_sequence)) {
    case QV_SEQ_NEWER:
    case QV_SEQ_OLDER:
      return true;
    case QV_SEQ_MUCH_NEWER:
      QV_LOG_INFO(kChannel, "New sequence number (%u) much larger than last (%u).",
                  static_cast<uint32_t>(data.m_sequence.getValue()), static_cast<uint32_t>(previous));
      return true;
    default:
      QV_LOG_WARN(kChannel, "invalid seq num.");
      return false;
  }
}

int32_t qvDTLSAssociation::handleData(const qvAddr& /*from*/, const uint8_t* datagram, uint32_t length,
                                      qvReference<qvAddrHandle>* outHandle, uint8_t* output,
                                      uint32_t outputCapacity) {
  if (m_state != QV_DTLS_STATE_ESTABLISHED) {
    return QV_NET_WOULD_BLOCK;
  }
  if (m_addrHandle.isNull() || m_addrHandle->getEndpoint().getCommonAddr().isNull()) {
    QV_LOG_WARN(kChannel, "Receiving data before m_addrHandle is set!!");
    return QV_NET_WOULD_BLOCK;
  }
  qvDTLSData data;
  uint32_t end = 0;
  uint32_t outputLength = 0;
  // The last received number is passed in because the packet carries only 16 bits of its own. The
  // output buffer is handed over before verify has run, so callers must go by the return value and
  // not by the buffer's contents.
  if (!data.deserialize(datagram, length, 0, &end, m_receiveWindow.getLast(), m_derivedKey, output, outputCapacity,
                        &outputLength, &m_cipher)) {
    return QV_NET_WOULD_BLOCK;
  }
  // Runs only after deserialize has succeeded, so a packet that fails there cannot move the
  // receive window.
  if (!verify(data)) {
    return QV_NET_WOULD_BLOCK;
  }
  if (outHandle) {
    *outHandle = m_addrHandle;
  }
  m_lastReceiveTimer.start();
  return static_cast<int32_t>(outputLength);
}

// Reads the header only to learn the packet kind; the chosen handler parses the datagram again
// from the start. Handshake packets are used up here and give QV_NET_WOULD_BLOCK, meaning that
// there is nothing for the caller. Only a data packet can return a length and set outHandle.
int32_t qvDTLSAssociation::receiveFrom(const qvAddr& from, const uint8_t* datagram, uint32_t length,
                                       qvReference<qvAddrHandle>* outHandle, uint8_t* output,
                                       uint32_t outputCapacity) {
  qvDTLSHeader header;
  uint32_t end = 0;
  if (!datagram || !header.deserialize(datagram, length, 0, &end)) {
    return QV_NET_WOULD_BLOCK;
  }
  switch (header.m_kind) {
    case QV_DTLS_INIT:
      return handleInit(from, datagram, length);
    case QV_DTLS_INIT_ACK:
      return handleInitAck(from, datagram, length);
    case QV_DTLS_COOKIE_ECHO:
      return handleCookieEcho(from, datagram, length);
    case QV_DTLS_COOKIE_ACK:
      return handleCookieAck(from, datagram, length);
    case QV_DTLS_ERROR:
      return handleError(from, datagram, length);
    case QV_DTLS_DATA:
      return handleData(from, datagram, length, outHandle, output, outputCapacity);
    default:
      return QV_NET_WOULD_BLOCK;
  }
}

void qvDTLSAssociation::sendKeepAlive() {
  qvDTLSHeader keepAlive(QV_DTLS_KEEP_ALIVE, m_peerTag);
  sendPacket(m_peerAddr, keepAlive);
  m_lastSendTimer.start();
}

// Does the timed work of the link; no other method repeats a lost packet or notices silence. An
// initiator's handle must be resolved before the first call, since other statuses close the
// association here. An association without a handle skips that test.
void qvDTLSAssociation::pump() {
  if (m_addrHandle.isValid()) {
    // The address text is made only for the lines that print it (a pump runs every frame).
    switch (m_addrHandle->getStatus()) {
      case QV_ADDR_RESOLVED:
        break;
      case QV_ADDR_NOT_CONSTRUCTED: {
        AddrText real(m_addrHandle->getRealAddr());
        QV_LOG_WARN(kChannel, "Address not constructed (%s). Shouldn't be here. Closing.", real.text);
        m_state = QV_DTLS_STATE_CLOSED;
        break;
      }
      case QV_ADDR_NOT_RESOLVED: {
        AddrText real(m_addrHandle->getRealAddr());
        QV_LOG_WARN(kChannel, "Address not resolved (%s). Shouldn't be here. Closing.", real.text);
        m_state = QV_DTLS_STATE_CLOSED;
        break;
      }
      case QV_ADDR_ERROR:
        QV_LOG_WARN(kChannel, "Address error.");
        m_state = QV_DTLS_STATE_CLOSED;
        break;
      case QV_ADDR_UNREGISTERED:
        QV_LOG_INFO(kChannel, "Address unregistered. Closing DTLS.");
        m_state = QV_DTLS_STATE_CLOSED;
        break;
      default:
        break;
    }
  }
  float quiet = m_lastReceiveTimer.getElapsedTimeInSeconds();
  // Measured from the last accepted packet or from reset, so a handshake that gets no answer can
  // also end here before its resends run out.
  if (quiet > m_receiveTimeout) {
    QV_LOG_WARN(kChannel,
                "DTLS receive timeout. %f seconds have elapsed which exceeds the timeout value of %f. Closing.",
                static_cast<double>(quiet), static_cast<double>(m_receiveTimeout));
    m_state = QV_DTLS_STATE_CLOSED;
    return;
  }
  switch (m_state) {
    case QV_DTLS_STATE_INIT_SENT:
      if (m_initResendTimer.getElapsedTimeInSeconds() > kResendInterval) {
        sendInit();
      }
      break;
    case QV_DTLS_STATE_COOKIE_ECHO_SENT:
      if (m_cookieResendTimer.getElapsedTimeInSeconds() > kResendInterval) {
        sendCookieEcho(m_peerAddr);
      }
      break;
    case QV_DTLS_STATE_ESTABLISHED:
      // An interval of zero or less turns keep-alives off. Since sendData restarts the timer, they
      // go out only when the link has had nothing to send for that long.
      if (m_keepAliveInterval > 0.0f && m_lastSendTimer.getElapsedTimeInSeconds() > m_keepAliveInterval) {
        sendKeepAlive();
      }
      break;
    default:
      break;
  }
}
