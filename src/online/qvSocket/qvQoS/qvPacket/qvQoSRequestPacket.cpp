#include "online/qvSocket/qvQoS/qvPacket/qvQoSRequestPacket.h"

#include "online/qvCore/qvContainers/qvBytePacker.h"

bool qvQoS_AppendUInt64(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset, uint64_t value) {
  return qvBytePacker::appendUInt32(buffer, size, offset, newOffset, static_cast<uint32_t>(value)) &&
         qvBytePacker::appendUInt32(buffer, size, *newOffset, newOffset, static_cast<uint32_t>(value >> 32));
}

bool qvQoS_RemoveUInt64(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset, uint64_t* value) {
  uint32_t low = 0;
  uint32_t high = 0;
  if (!qvBytePacker::removeUInt32(buffer, size, offset, newOffset, &low) ||
      !qvBytePacker::removeUInt32(buffer, size, *newOffset, newOffset, &high)) {
    return false;
  }
  *value = static_cast<uint64_t>(high) << 32 | low;
  return true;
}

bool qvQoSRequestPacket::serialize(uint8_t* buffer, uint32_t size, uint32_t* length) const {
  uint32_t at = 0;
  bool ok = qvBytePacker::appendUInt8(buffer, size, at, &at, QV_QOS_REQUEST_KIND) &&
            qvQoS_AppendUInt64(buffer, size, at, &at, timestamp) &&
            qvBytePacker::appendUInt32(buffer, size, at, &at, probeId) &&
            qvBytePacker::appendUInt32(buffer, size, at, &at, securityIdPrefix);
  if (ok && length) {
    *length = at;
  }
  return ok;
}

bool qvQoSRequestPacket::deserialize(const uint8_t* buffer, uint32_t size, uint32_t* used) {
  uint32_t at = 0;
  uint8_t kind = 0;
  if (!qvBytePacker::removeUInt8(buffer, size, at, &at, &kind) || kind != QV_QOS_REQUEST_KIND ||
      !qvQoS_RemoveUInt64(buffer, size, at, &at, &timestamp) ||
      !qvBytePacker::removeUInt32(buffer, size, at, &at, &probeId) ||
      !qvBytePacker::removeUInt32(buffer, size, at, &at, &securityIdPrefix)) {
    return false;
  }
  *used = at;
  return true;
}
