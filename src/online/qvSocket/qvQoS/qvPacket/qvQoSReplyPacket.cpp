#include "online/qvSocket/qvQoS/qvPacket/qvQoSReplyPacket.h"

#include "online/qvCore/qvContainers/qvBytePacker.h"
#include "online/qvPlatform/qvLog.h"
#include "online/qvSocket/qvQoS/qvPacket/qvQoSRequestPacket.h"
#include "platform/clock.h"

#define QV_LOG_FILE "qvSocket/qvQoS/qvPacket/qvQoSReplyPacket"

namespace {
const char* const kChannel = "qvSocket/qos";
}

qvQoSReplyPacket::qvQoSReplyPacket() : probeId(0), timestamp(0), enabled(1), m_cachedSize(0) {}

bool qvQoSReplyPacket::setData(const uint8_t* data, uint32_t size) {
  qvArray<uint8_t> copy;
  for (uint32_t i = 0; i < size; ++i) {
    if (!copy.pushBack(data[i])) {
      return false;
    }
  }
  m_data = copy;
  m_cachedSize = 0;
  return m_data.getSize() == size;
}

uint32_t qvQoSReplyPacket::getSerializedSize() {
  if (m_cachedSize == 0) {
    m_cachedSize = QV_QOS_REPLY_HEADER_SIZE + m_data.getSize();
  }
  return m_cachedSize;
}

bool qvQoSReplyPacket::serialize(uint8_t* buffer, uint32_t size, uint32_t* length) const {
  uint32_t at = 0;
  bool ok = qvBytePacker::appendUInt8(buffer, size, at, &at, QV_QOS_REPLY_KIND) &&
            qvBytePacker::appendUInt32(buffer, size, at, &at, probeId) &&
            qvQoS_AppendUInt64(buffer, size, at, &at, timestamp) &&
            qvBytePacker::appendUInt8(buffer, size, at, &at, enabled) &&
            qvBytePacker::appendUInt32(buffer, size, at, &at, m_data.getSize());
  if (ok && m_data.getSize() > 0) {
    ok = qvBytePacker::appendBuffer(buffer, size, at, &at, m_data.getData(), m_data.getSize());
  }
  if (ok && length) {
    *length = at;
  }
  return ok;
}

bool qvQoSReplyPacket::deserialize(const uint8_t* buffer, uint32_t size, uint32_t* used) {
  uint32_t at = 0;
  uint8_t kind = 0;
  uint32_t dataSize = 0;
  if (!qvBytePacker::removeUInt8(buffer, size, at, &at, &kind) || kind != QV_QOS_REPLY_KIND ||
      !qvBytePacker::removeUInt32(buffer, size, at, &at, &probeId) ||
      !qvQoS_RemoveUInt64(buffer, size, at, &at, &timestamp) ||
      !qvBytePacker::removeUInt8(buffer, size, at, &at, &enabled) ||
      !qvBytePacker::removeUInt32(buffer, size, at, &at, &dataSize)) {
    return false;
  }
  if (size - at != dataSize) {
    QV_LOG_WARN(kChannel, "Received a packet with invalid dataSize!");
    return false;
  }
  if (!setData(buffer + at, dataSize)) {
    QV_LOG_WARN(kChannel, "Failed to allocate data buffer.");
    return false;
  }
  *used = at + dataSize;
  return true;
}

float qvQoSReplyPacket::getLatency() const {
  uint64_t frequency = Plat_PerformanceFrequency();
  if (frequency == 0) {
    return 0.0f;
  }
  int64_t delta = static_cast<int64_t>(Plat_PerformanceCounter() - timestamp);
  return static_cast<float>(static_cast<double>(delta) / static_cast<double>(frequency));
}
