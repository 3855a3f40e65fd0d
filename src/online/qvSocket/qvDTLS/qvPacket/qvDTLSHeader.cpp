/*
 * Supplies the 6-byte front shared by the handshake, error and data packets: kind, version, vtag
 * and counter. Derived packets call writeHeader or readHeader first and go on from the offset it
 * returns, while the virtual serialize also serves to measure a packet.
 */
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSHeader.h"

#include "online/qvCore/qvContainers/qvBytePacker.h"

qvDTLSHeader::qvDTLSHeader() : m_kind(0), m_version(QV_DTLS_VERSION), m_vtag(0), m_counter(0) {}

qvDTLSHeader::qvDTLSHeader(uint8_t kind, uint16_t vtag, uint16_t counter)
    : m_kind(kind), m_version(QV_DTLS_VERSION), m_vtag(vtag), m_counter(counter) {}

qvDTLSHeader::~qvDTLSHeader() {}

bool qvDTLSHeader::writeHeader(uint8_t* buffer, uint32_t capacity, uint32_t offset, uint32_t* end) const {
  uint32_t at = offset;
  bool ok = qvBytePacker::appendUInt8(buffer, capacity, at, &at, m_kind) &&
            qvBytePacker::appendUInt8(buffer, capacity, at, &at, m_version) &&
            qvBytePacker::appendUInt16(buffer, capacity, at, &at, m_vtag) &&
            qvBytePacker::appendUInt16(buffer, capacity, at, &at, m_counter);
  *end = ok ? at : offset;
  return ok;
}

// Kind and version are stored as found and not compared with expected values, so after a read
// m_kind is what the datagram states, not what the constructor set.
bool qvDTLSHeader::readHeader(const uint8_t* buffer, uint32_t length, uint32_t offset, uint32_t* end) {
  *end = offset;
  if (!buffer) {
    return false;  // the packer would only count
  }
  uint32_t at = offset;
  bool ok = qvBytePacker::removeUInt8(buffer, length, at, &at, &m_kind) &&
            qvBytePacker::removeUInt8(buffer, length, at, &at, &m_version) &&
            qvBytePacker::removeUInt16(buffer, length, at, &at, &m_vtag) &&
            qvBytePacker::removeUInt16(buffer, length, at, &at, &m_counter);
  *end = ok ? at : offset;
  return ok;
}

bool qvDTLSHeader::serialize(uint8_t* buffer, uint32_t capacity, uint32_t offset, uint32_t* end) const {
  return writeHeader(buffer, capacity, offset, end);
}

bool qvDTLSHeader::deserialize(const uint8_t* buffer, uint32_t length, uint32_t offset, uint32_t* end) {
  return readHeader(buffer, length, offset, end);
}

// A null buffer makes the packer count without writing. The virtual call picks the derived
// packet's layout, so a COOKIE-ACK gives 114, while a DATA packet gives 16, its front without
// ciphertext or tail.
uint32_t qvDTLSHeader::getSize() const {
  uint32_t end = 0;
  serialize(nullptr, 0, 0, &end);
  return end;
}
