/*
 * Reads and writes the refusal message, keeping a usable error type even when the datagram is cut
 * short.
 */
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSError.h"

#include "online/qvCore/qvContainers/qvBytePacker.h"

// Starting as UNREADABLE means that a datagram too short for its header leaves a fresh object with
// that type, as deserialize returns before touching it.
qvDTLSError::qvDTLSError() : qvDTLSHeader(QV_DTLS_ERROR, 0), m_errorType(QV_DTLS_ERROR_UNREADABLE) {}

qvDTLSError::qvDTLSError(uint16_t vtag, uint8_t errorType, const qvSecurityID& id)
    : qvDTLSHeader(QV_DTLS_ERROR, vtag), m_errorType(errorType), m_securityID(id) {}

bool qvDTLSError::serialize(uint8_t* buffer, uint32_t capacity, uint32_t offset, uint32_t* end) const {
  uint32_t at = offset;
  bool ok = writeHeader(buffer, capacity, at, &at) && qvBytePacker::appendUInt8(buffer, capacity, at, &at, m_errorType) &&
            qvBytePacker::appendBuffer(buffer, capacity, at, &at, m_securityID.getBytes(), QV_SECURITY_ID_SIZE);
  *end = ok ? at : offset;
  return ok;
}

bool qvDTLSError::deserialize(const uint8_t* buffer, uint32_t length, uint32_t offset, uint32_t* end) {
  uint32_t at = offset;
  if (!readHeader(buffer, length, at, &at)) {
    *end = offset;
    return false;
  }
  // The type is set explicitly here because a reused object could still hold an older one. If only
  // the id is missing, the type just read is kept although the result is false.
  if (!qvBytePacker::removeUInt8(buffer, length, at, &at, &m_errorType)) {
    m_errorType = QV_DTLS_ERROR_UNREADABLE;
    *end = offset;
    return false;
  }
  bool ok = qvBytePacker::removeBuffer(buffer, length, at, &at, m_securityID.getBytes(), QV_SECURITY_ID_SIZE);
  *end = ok ? at : offset;
  return ok;
}
