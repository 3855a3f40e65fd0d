/*
 * Converts the discovery requests and replies to and from bytes. Requests have one layout, written
 * and read field by field; replies go through ReadHeader and WriteHeader, which settle the
 * version, and the version then decides whether two filler bytes follow the mapped address. The
 * serializers set *length only on success. The readers ignore bytes after the last field.
 */
#include "online/qvSocket/qvNAT/qvDiscoveryPackets.h"

#include "online/qvCore/qvContainers/qvBytePacker.h"

namespace {
// Kind, then the version: at offset 1 (version 2) or, after a padding byte, at offset 2
// (version 1). *at is left after the version.
bool ReadHeader(const uint8_t* buffer, uint32_t size, uint8_t low, uint8_t high, uint8_t* kind, uint16_t* version,
                uint32_t* at) {
  *at = 0;
  if (!qvBytePacker::removeUInt8(buffer, size, *at, at, kind) || *kind < low || *kind > high ||
      !qvBytePacker::removeUInt16(buffer, size, *at, at, version)) {
    return false;
  }
  // Trying offset 1 first is unambiguous. A version 1 reply starts with kind, 0, 1, 0, so the
  // little-endian read at offset 1 gives 256, not 2, and the second read at offset 2 gives 1.
  if (*version == 2) {
    return true;
  }
  *at = 2;
  return qvBytePacker::removeUInt16(buffer, size, *at, at, version) && *version == 1;
}

bool WriteHeader(uint8_t* buffer, uint32_t size, uint8_t kind, uint16_t version, uint32_t* at) {
  *at = 0;
  if (!qvBytePacker::appendUInt8(buffer, size, *at, at, kind)) {
    return false;
  }
  // Only version 1 gets the padding byte. Another value is written in the version 2 layout, and
  // ReadHeader accepts it only if it is 2.
  if (version == 1 && !qvBytePacker::appendUInt8(buffer, size, *at, at, 0)) {
    return false;
  }
  return qvBytePacker::appendUInt16(buffer, size, *at, at, version);
}
}  // namespace

bool qvIPDiscoveryPacket::serialize(uint8_t* buffer, uint32_t size, uint32_t* length) const {
  uint32_t at = 0;
  if (!qvBytePacker::appendUInt8(buffer, size, at, &at, kind) ||
      !qvBytePacker::appendUInt16(buffer, size, at, &at, version)) {
    return false;
  }
  *length = at;
  return true;
}

bool qvIPDiscoveryPacket::deserialize(const uint8_t* buffer, uint32_t size) {
  // The kind must match, but the version is stored as read; judging it is up to the caller.
  uint32_t at = 0;
  return qvBytePacker::removeUInt8(buffer, size, at, &at, &kind) && kind == QV_IP_DISCOVERY_KIND &&
         qvBytePacker::removeUInt16(buffer, size, at, &at, &version);
}

bool qvIPDiscoveryReplyPacket::serialize(uint8_t* buffer, uint32_t size, uint32_t* length) const {
  uint32_t at = 0;
  if (!WriteHeader(buffer, size, kind, version, &at) || !mapped.serialize(buffer, size, at, &at)) {
    return false;
  }
  // Two zero bytes fill up the version 1 reply: 4 + 6 + 2 = 12 bytes, against 3 + 6 = 9 in version
  // 2.
  if (version == 1 && !qvBytePacker::appendUInt16(buffer, size, at, &at, 0)) {
    return false;
  }
  *length = at;
  return true;
}

bool qvIPDiscoveryReplyPacket::deserialize(const uint8_t* buffer, uint32_t size) {
  uint32_t at = 0;
  if (!ReadHeader(buffer, size, 30, 39, &kind, &version, &at) || !mapped.deserialize(buffer, size, at, &at)) {
    return false;
  }
  // ReadHeader let through only 1 or 2, so this is version 1, and a reply without its two filler
  // bytes is refused.
  return version == 2 || qvBytePacker::skipBytes(buffer, size, at, &at, 2);
}

bool qvNATTypeDiscoveryPacket::serialize(uint8_t* buffer, uint32_t size, uint32_t* length) const {
  uint32_t at = 0;
  if (!qvBytePacker::appendUInt8(buffer, size, at, &at, kind) ||
      !qvBytePacker::appendUInt16(buffer, size, at, &at, version) ||
      !qvBytePacker::appendUInt8(buffer, size, at, &at, selector)) {
    return false;
  }
  *length = at;
  return true;
}

bool qvNATTypeDiscoveryPacket::deserialize(const uint8_t* buffer, uint32_t size) {
  uint32_t at = 0;
  return qvBytePacker::removeUInt8(buffer, size, at, &at, &kind) && kind == QV_NAT_TYPE_DISCOVERY_KIND &&
         qvBytePacker::removeUInt16(buffer, size, at, &at, &version) &&
         qvBytePacker::removeUInt8(buffer, size, at, &at, &selector);
}

bool qvNATTypeDiscoveryReplyPacket::serialize(uint8_t* buffer, uint32_t size, uint32_t* length) const {
  uint32_t at = 0;
  if (!WriteHeader(buffer, size, kind, version, &at) || !mapped.serialize(buffer, size, at, &at)) {
    return false;
  }
  if (version == 1 && !qvBytePacker::appendUInt16(buffer, size, at, &at, 0)) {
    return false;
  }
  if (!alternate.serialize(buffer, size, at, &at)) {
    return false;
  }
  *length = at;
  return true;
}

bool qvNATTypeDiscoveryReplyPacket::deserialize(const uint8_t* buffer, uint32_t size) {
  uint32_t at = 0;
  if (!ReadHeader(buffer, size, 20, 29, &kind, &version, &at) || !mapped.deserialize(buffer, size, at, &at)) {
    return false;
  }
  // In version 1 the filler sits between the two addresses; without this skip, alternate would be
  // read two bytes too early.
  if (version == 1 && !qvBytePacker::skipBytes(buffer, size, at, &at, 2)) {
    return false;
  }
  return alternate.deserialize(buffer, size, at, &at);
}
