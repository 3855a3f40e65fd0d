#include "online/qvConnection/qvPacket/qvPacket.h"

#include "online/qvConnection/qvPacket/qvCookieEchoChunk.h"
#include "online/qvConnection/qvPacket/qvSAckChunk.h"
#include "online/qvCore/qvContainers/qvBytePacker.h"
#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvConnection/qvPacket/qvPacket"

namespace {
constexpr const char* kChannel = "qvConnection/packet";

qvChunk* NewChunk(uint8_t type) {
  switch (type) {
    case QV_CT_INIT: return new qvInitChunk();
    case QV_CT_INIT_ACK: return new qvInitAckChunk();
    case QV_CT_SACK: return new qvSAckChunk();
    case QV_CT_HEARTBEAT: return new qvHeartbeatChunk();
    case QV_CT_HEARTBEAT_ACK: return new qvHeartbeatAckChunk();
    case QV_CT_SHUTDOWN: return new qvShutdownChunk();
    case QV_CT_SHUTDOWN_ACK: return new qvShutdownAckChunk();
    case QV_CT_SHUTDOWN_COMPLETE: return new qvShutdownCompleteChunk();
    case QV_CT_COOKIE_ECHO: return new qvCookieEchoChunk();
    case QV_CT_COOKIE_ACK: return new qvCookieAckChunk();
    default: return nullptr;
  }
}
}  // namespace

qvPacket::qvPacket() : m_tag(0), m_next(0), m_capacity(0), m_currentSize(QV_PACKET_HEADER_SIZE) {}

qvPacket::qvPacket(uint32_t verificationTag, uint32_t bufferLength)
    : m_tag(verificationTag),
      m_next(0),
      m_capacity(bufferLength > QV_PACKET_HEADER_SIZE ? bufferLength - QV_PACKET_HEADER_SIZE : 0),
      m_currentSize(QV_PACKET_HEADER_SIZE) {}

qvPacket::~qvPacket() {}

bool qvPacket::addChunk(qvChunk* chunk) {
  if (!chunk) {
    return false;
  }
  uint32_t size = chunk->getSerializedSize();
  if (size == 0 || size > m_capacity || m_currentSize > m_capacity - size) {
    return false;
  }
  if (!m_chunks.pushBack(qvReference<qvChunk>(chunk))) {
    return false;
  }
  m_currentSize += size;
  return true;
}

uint32_t qvPacket::serialize(uint8_t* buffer, uint32_t length) const {
  if (!buffer || length < QV_PACKET_HEADER_SIZE) {
    return 0;
  }
  uint32_t at = 2;
  qvBytePacker::appendUInt32(buffer, length, at, &at, m_tag);
  uint64_t sectionLength = 4;
  uint32_t used = 0;  // full sizes written so far
  for (uint32_t i = m_next; i < m_chunks.getSize(); ++i) {
    const qvChunk* chunk = m_chunks[i].get();
    uint32_t size = chunk->getSerializedSize();
    if (size == 0 || length - QV_PACKET_HEADER_SIZE - used < size) {
      QV_LOG_WARN(kChannel, "Buffer not big enough for all chunks.");
      return 0;
    }
    uint32_t written = chunk->serialize(buffer + at, length - at);
    if (written == 0) {
      QV_LOG_WARN(kChannel, "Buffer not big enough for all chunks.");
      return 0;
    }
    at += written;
    used += size;
    sectionLength += written;
  }
  for (uint32_t i = m_next; i < m_chunks.getSize(); ++i) {
    if (m_chunks[i]->getType() == QV_CT_DATA) {
      const qvDataChunk* data = static_cast<const qvDataChunk*>(m_chunks[i].get());
      at += data->serializeData(buffer + at, length - at);
    }
  }
  if (sectionLength > 0xFFFFu) {
    QV_LOG_ERROR(kChannel, "Encrypted data section size too big to fit in qvUInt16.");
    return 0;
  }
  uint32_t ignored = 0;
  qvBytePacker::appendUInt16(buffer, length, 0, &ignored, static_cast<uint16_t>(sectionLength));
  return at;
}

bool qvPacket::deserialize(const uint8_t* data, uint32_t length) {
  if (!data || length <= QV_PACKET_HEADER_SIZE) {
    return false;
  }
  uint16_t sectionLength = 0;
  uint32_t at = 0;
  qvBytePacker::removeUInt16(data, length, 0, &at, &sectionLength);
  if (sectionLength < 4 || sectionLength > length - 2) {
    return false;
  }
  const uint8_t* section = data + 2;
  const uint8_t* dataSection = section + sectionLength;
  uint32_t dataSectionLength = length - 2 - sectionLength;
  uint32_t offset = 0;
  qvBytePacker::removeUInt32(section, sectionLength, 0, &offset, &m_tag);
  uint32_t dataOffset = 0;
  for (uint32_t entries = 0; offset < sectionLength && entries < QV_PACKET_MAX_ENTRIES; ++entries) {
    uint8_t type = section[offset];
    if (type == QV_CT_PADDING) {
      ++offset;
      continue;
    }
    if (type == QV_CT_ABORT || type == QV_CT_ERROR) {
      QV_LOG_WARN(kChannel, type == QV_CT_ABORT ? "Not implemented! (QV_CT_ABORT)" : "Not implemented! (QV_CT_ERROR)");
      return true;
    }
    qvReference<qvChunk> chunk;
    bool read = false;
    if (type == QV_CT_DATA) {
      qvReference<qvDataChunk> dataChunk(new qvDataChunk());
      read = dataChunk &&
             dataChunk->deserializeWithData(section, sectionLength, &offset, dataSection, dataSectionLength, &dataOffset);
      chunk = dataChunk;
    } else {
      qvChunk* made = NewChunk(type);
      if (!made) {
        QV_LOG_WARN(kChannel, "unknown chunk type.");
        return false;
      }
      chunk = made;
      read = chunk->deserialize(section, sectionLength, &offset);
    }
    if (!read || !m_chunks.pushBack(chunk)) {
      QV_LOG_WARN(kChannel, "Chunk deserialization failed.");
      return false;
    }
  }
  return true;
}

bool qvPacket::getNextChunk(qvReference<qvChunk>* out) {
  if (!out || m_next >= m_chunks.getSize()) {
    return false;
  }
  *out = m_chunks[m_next];
  m_chunks[m_next].release();
  ++m_next;
  if (m_next == m_chunks.getSize()) {
    m_chunks.clear();
    m_next = 0;
  }
  return true;
}
