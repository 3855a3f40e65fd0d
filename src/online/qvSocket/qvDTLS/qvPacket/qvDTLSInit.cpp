/*
 * Packs and unpacks the INIT datagram: header, tag and raw security id follow each other without
 * gaps, 6 + 2 + 8 = 16 bytes. The two methods must keep the same field order.
 */
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSInit.h"

#include "online/qvCore/qvContainers/qvBytePacker.h"

qvDTLSInit::qvDTLSInit() : qvDTLSHeader(QV_DTLS_INIT, 0), m_initTag(0) {}

qvDTLSInit::qvDTLSInit(uint16_t initTag, const qvSecurityID& id)
    : qvDTLSHeader(QV_DTLS_INIT, 0), m_initTag(initTag), m_securityID(id) {}

bool qvDTLSInit::serialize(uint8_t* buffer, uint32_t capacity, uint32_t offset, uint32_t* end) const {
  uint32_t at = offset;
  bool ok = writeHeader(buffer, capacity, at, &at) && qvBytePacker::appendUInt16(buffer, capacity, at, &at, m_initTag) &&
            qvBytePacker::appendBuffer(buffer, capacity, at, &at, m_securityID.getBytes(), QV_SECURITY_ID_SIZE);
  *end = ok ? at : offset;
  return ok;
}

bool qvDTLSInit::deserialize(const uint8_t* buffer, uint32_t length, uint32_t offset, uint32_t* end) {
  uint32_t at = offset;
  // Members are filled as the chain runs: input that ends inside the security id returns false
  // with m_initTag already overwritten.
  bool ok = readHeader(buffer, length, at, &at) && qvBytePacker::removeUInt16(buffer, length, at, &at, &m_initTag) &&
            qvBytePacker::removeBuffer(buffer, length, at, &at, m_securityID.getBytes(), QV_SECURITY_ID_SIZE);
  *end = ok ? at : offset;
  return ok;
}
