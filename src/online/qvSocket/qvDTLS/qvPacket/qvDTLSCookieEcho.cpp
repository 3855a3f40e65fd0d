/*
 * Builds and parses the initiator's second handshake message, and exports the local public key
 * into its fixed-size field. The message nests a whole INIT-ACK, header included, so that the
 * responder gets its own cookie back unchanged.
 */
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSCookieEcho.h"

#include <cstring>

#include "online/qvCore/qvContainers/qvBytePacker.h"
#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvSocket/qvDTLS/qvPacket/qvDTLSCookieEcho"

bool qvDTLSExportPublicKey(qvECCKey* eccKey, uint8_t out[QV_DTLS_PUBLIC_KEY_SIZE]) {
  memset(out, 0, QV_DTLS_PUBLIC_KEY_SIZE);
  if (!eccKey || !eccKey->isInitialized()) {
    return false;
  }
  // length goes in as the room available and comes back as the size exported, which must fill the
  // field exactly.
  uint32_t length = QV_DTLS_PUBLIC_KEY_SIZE;
  if (!eccKey->exportKey(out, &length) || length != QV_DTLS_PUBLIC_KEY_SIZE) {
    // A failed export may have written part of the key, so the buffer is cleared again.
    memset(out, 0, QV_DTLS_PUBLIC_KEY_SIZE);
    return false;
  }
  return true;
}

qvDTLSCookieEcho::qvDTLSCookieEcho() : qvDTLSHeader(QV_DTLS_COOKIE_ECHO, 0) {
  memset(m_commonAddr, 0, sizeof(m_commonAddr));
  memset(m_publicKey, 0, sizeof(m_publicKey));
}

// The security id is taken from the INIT-ACK and so travels twice, once nested and once in this
// packet's own field. The address field is zeroed first so that bytes its serializer leaves alone
// have a fixed value.
qvDTLSCookieEcho::qvDTLSCookieEcho(uint16_t vtag, const qvDTLSInitAck& initAck, const qvCommonAddr& localAddr,
                                   qvECCKey* eccKey)
    : qvDTLSHeader(QV_DTLS_COOKIE_ECHO, vtag), m_initAck(initAck), m_securityID(initAck.m_securityID) {
  memset(m_commonAddr, 0, sizeof(m_commonAddr));
  localAddr.serialize(m_commonAddr, sizeof(m_commonAddr));
  if (!qvDTLSExportPublicKey(eccKey, m_publicKey)) {
    QV_LOG_WARN("dtls cookie echo", "problem with key");
  }
}

bool qvDTLSCookieEcho::serialize(uint8_t* buffer, uint32_t capacity, uint32_t offset, uint32_t* end) const {
  uint32_t at = offset;
  bool ok = writeHeader(buffer, capacity, at, &at) && m_initAck.serialize(buffer, capacity, at, &at) &&
            qvBytePacker::appendBuffer(buffer, capacity, at, &at, m_commonAddr, sizeof(m_commonAddr)) &&
            qvBytePacker::appendBuffer(buffer, capacity, at, &at, m_securityID.getBytes(), QV_SECURITY_ID_SIZE) &&
            qvBytePacker::appendBuffer(buffer, capacity, at, &at, m_publicKey, sizeof(m_publicKey));
  *end = ok ? at : offset;
  return ok;
}

bool qvDTLSCookieEcho::deserialize(const uint8_t* buffer, uint32_t length, uint32_t offset, uint32_t* end) {
  uint32_t at = offset;
  // Each part starts where the one before ended: the INIT-ACK at byte 6, the address at 44, the id
  // at 81 and the key at 89, ending at 189. On failure the members read so far keep their new
  // values, so the object is meaningful only after true.
  bool ok = readHeader(buffer, length, at, &at) && m_initAck.deserialize(buffer, length, at, &at) &&
            qvBytePacker::removeBuffer(buffer, length, at, &at, m_commonAddr, sizeof(m_commonAddr)) &&
            qvBytePacker::removeBuffer(buffer, length, at, &at, m_securityID.getBytes(), QV_SECURITY_ID_SIZE) &&
            qvBytePacker::removeBuffer(buffer, length, at, &at, m_publicKey, sizeof(m_publicKey));
  *end = ok ? at : offset;
  return ok;
}
