/*
 * Reads and writes the message that ends the handshake by carrying the responder's public key back
 * to the initiator. Both directions go through the header helpers and the byte packer in the same
 * field order, with a running offset that reaches the caller through *end when every part fits.
 */
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSCookieAck.h"

#include <cstring>

#include "online/qvCore/qvContainers/qvBytePacker.h"

qvDTLSCookieAck::qvDTLSCookieAck() : qvDTLSHeader(QV_DTLS_COOKIE_ACK, 0) { memset(m_publicKey, 0, sizeof(m_publicKey)); }

qvDTLSCookieAck::qvDTLSCookieAck(uint16_t vtag, const uint8_t publicKey[QV_DTLS_PUBLIC_KEY_SIZE], const qvSecurityID& id)
    : qvDTLSHeader(QV_DTLS_COOKIE_ACK, vtag), m_securityID(id) {
  memcpy(m_publicKey, publicKey, sizeof(m_publicKey));
}

// The && chain stops at the first part that does not fit. Earlier parts may already be in the
// buffer then, but *end goes back to offset.
bool qvDTLSCookieAck::serialize(uint8_t* buffer, uint32_t capacity, uint32_t offset, uint32_t* end) const {
  uint32_t at = offset;
  bool ok = writeHeader(buffer, capacity, at, &at) &&
            qvBytePacker::appendBuffer(buffer, capacity, at, &at, m_publicKey, sizeof(m_publicKey)) &&
            qvBytePacker::appendBuffer(buffer, capacity, at, &at, m_securityID.getBytes(), QV_SECURITY_ID_SIZE);
  *end = ok ? at : offset;
  return ok;
}

bool qvDTLSCookieAck::deserialize(const uint8_t* buffer, uint32_t length, uint32_t offset, uint32_t* end) {
  uint32_t at = offset;
  // This order must match serialize, as the fields carry no markers of their own.
  bool ok = readHeader(buffer, length, at, &at) &&
            qvBytePacker::removeBuffer(buffer, length, at, &at, m_publicKey, sizeof(m_publicKey)) &&
            qvBytePacker::removeBuffer(buffer, length, at, &at, m_securityID.getBytes(), QV_SECURITY_ID_SIZE);
  *end = ok ? at : offset;
  return ok;
}
