#include "online/qvConnection/qvPacket/qvSAckChunk.h"

#include "online/qvCore/qvContainers/qvBytePacker.h"
#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvConnection/qvPacket/qvSAckChunk"

namespace {
constexpr const char* kChannel = "qvConnection/chunks";
}

qvSAckChunk::qvSAckChunk() : qvChunk(QV_CT_SACK), m_flags(0), m_cumulative(0), m_credit(0) {}

qvSAckChunk::qvSAckChunk(int64_t credit, uint8_t flags)
    : qvChunk(QV_CT_SACK), m_flags(flags), m_cumulative(0), m_credit(credit) {}

bool qvSAckChunk::addGapBlock(int32_t start, int32_t end) { return m_gapBlocks.pushBack(qvGapBlock{start, end}); }

uint32_t qvSAckChunk::serialize(uint8_t* buffer, uint32_t length) const {
  uint32_t count = m_gapBlocks.getSize();
  if (count > 0xFFFFu) {
    return 0;
  }
  uint32_t credit = m_credit < 0 ? 0u : (m_credit > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(m_credit));
  uint32_t at = qvChunk::serialize(buffer, length);
  if (at == 0 || !qvBytePacker::appendUInt8(buffer, length, at, &at, m_flags) ||
      !qvBytePacker::appendUInt16(buffer, length, at, &at, 0) ||
      !qvBytePacker::appendUInt8(buffer, length, at, &at, 0) ||
      !qvBytePacker::appendUInt16(buffer, length, at, &at, m_cumulative) ||
      !qvBytePacker::appendUInt32(buffer, length, at, &at, credit) ||
      !qvBytePacker::appendUInt16(buffer, length, at, &at, static_cast<uint16_t>(count)) ||
      !qvBytePacker::appendUInt16(buffer, length, at, &at, 0)) {
    return 0;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!qvBytePacker::appendUInt16(buffer, length, at, &at, static_cast<uint16_t>(m_gapBlocks[i].start)) ||
        !qvBytePacker::appendUInt16(buffer, length, at, &at, static_cast<uint16_t>(m_gapBlocks[i].end))) {
      return 0;
    }
  }
  return at;
}

bool qvSAckChunk::deserialize(const uint8_t* data, uint32_t length, uint32_t* offset) {
  if (!data || !offset) {
    return false;
  }
  uint32_t at = *offset;
  uint8_t type = 0;
  uint16_t ignored = 0;
  uint32_t credit = 0;
  uint16_t count = 0;
  if (!qvBytePacker::removeUInt8(data, length, at, &at, &type) ||
      !qvBytePacker::removeUInt8(data, length, at, &at, &m_flags) ||
      !qvBytePacker::removeUInt16(data, length, at, &at, &ignored) ||
      !qvBytePacker::skipBytes(data, length, at, &at, 1) ||
      !qvBytePacker::removeUInt16(data, length, at, &at, &m_cumulative) ||
      !qvBytePacker::removeUInt32(data, length, at, &at, &credit) ||
      !qvBytePacker::removeUInt16(data, length, at, &at, &count) ||
      !qvBytePacker::skipBytes(data, length, at, &at, 2)) {
    return false;
  }
  // All blocks must be there before any is stored.
  if (static_cast<uint64_t>(count) * 4u > length - at) {
    return false;
  }
  m_type = type;
  m_credit = credit;
  m_gapBlocks.clear();
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t start = 0;
    uint16_t end = 0;
    qvBytePacker::removeUInt16(data, length, at, &at, &start);
    qvBytePacker::removeUInt16(data, length, at, &at, &end);
    QV_LOG_INFO(kChannel, "gap ack: %hu-%hu", start, end);
    if (!addGapBlock(start, end)) {
      return false;
    }
  }
  *offset = at;
  return true;
}
