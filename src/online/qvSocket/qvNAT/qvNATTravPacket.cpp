#include "online/qvSocket/qvNAT/qvNATTravPacket.h"

#include <cstring>

#include "online/qvCore/qvContainers/qvBytePacker.h"

qvNATTravPacket::qvNATTravPacket() : kind(0), version(QV_NATTRAV_VERSION), tag{}, identifier(0) {}

bool qvNATTravPacket::serialize(uint8_t* buffer, uint32_t size, uint32_t* length) const {
  uint32_t at = 0;
  bool ok = qvBytePacker::appendUInt8(buffer, size, at, &at, kind) &&
            qvBytePacker::appendUInt16(buffer, size, at, &at, version) &&
            qvBytePacker::appendBuffer(buffer, size, at, &at, tag, QV_NATTRAV_TAG_SIZE) &&
            qvBytePacker::appendUInt32(buffer, size, at, &at, identifier) && addr1.serialize(buffer, size, at, &at) &&
            addr2.serialize(buffer, size, at, &at);
  if (ok && length) {
    *length = at;
  }
  return ok;
}

bool qvNATTravPacket::deserialize(const uint8_t* buffer, uint32_t size, uint32_t* used) {
  uint32_t at = 0;
  if (!qvBytePacker::removeUInt8(buffer, size, at, &at, &kind) ||
      !qvBytePacker::removeUInt16(buffer, size, at, &at, &version) || version < QV_NATTRAV_VERSION ||
      kind < 10 || kind > 19 || !qvBytePacker::removeBuffer(buffer, size, at, &at, tag, QV_NATTRAV_TAG_SIZE) ||
      !qvBytePacker::removeUInt32(buffer, size, at, &at, &identifier) || !addr1.deserialize(buffer, size, at, &at) ||
      !addr2.deserialize(buffer, size, at, &at)) {
    return false;
  }
  if (used) {
    *used = at;
  }
  return true;
}

bool qvNATTravPacket::tagInput(uint8_t out[16]) const {
  uint32_t at = 0;
  return qvBytePacker::appendUInt32(out, 16, at, &at, identifier) && addr1.serialize(out, 16, at, &at) &&
         addr2.serialize(out, 16, at, &at);
}
