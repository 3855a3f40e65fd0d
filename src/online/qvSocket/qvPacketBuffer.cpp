#include "online/qvSocket/qvPacketBuffer.h"

#include "online/qvCore/qvContainers/qvBytePacker.h"
#include "online/qvPlatform/qvLog.h"
#include "online/qvSocket/qvDTLS/qvDTLSAssociation.h"

#define QV_LOG_FILE "qvSocket/qvPacketBuffer"

namespace {
constexpr const char* kChannel = "qvSocket/socketbuffer";
}

bool qvPacketBufferInternal::bufferPacket(const void* payload, uint32_t length) {
  if (static_cast<uint64_t>(m_used) + 4u + length >= QV_SENDTO_BUFFER_SIZE) {
    QV_LOG_WARN(kChannel,
                "Failed to buffer packet, not enough room in buffer. \t\t\t\t\t\t\tConsider increasing "
                "QV_SENDTO_BUFFER_SIZE");
    return false;
  }
  uint32_t at = m_used;
  qvBytePacker::appendUInt32(m_data, sizeof(m_data), at, &at, length);
  qvBytePacker::appendBuffer(m_data, sizeof(m_data), at, &at, payload, length);
  m_used = at;
  return true;
}

int32_t qvPacketBufferInternal::flushBuffer(qvDTLSAssociation* association, const qvAddr& address) {
  int32_t total = 0;
  uint32_t at = 0;
  while (at < m_used && association) {
    uint32_t length = 0;
    if (!qvBytePacker::removeUInt32(m_data, m_used, at, &at, &length) || length > m_used - at) {
      break;
    }
    int32_t sent = association->sendTo(address, m_data + at, length);
    if (sent < 0) {
      char text[QV_ADDR_STRING_SIZE];
      address.toString(text, sizeof(text));
      QV_LOG_WARN(kChannel, "Failed to send buffered packet to %s, error %d", text, sent);
      break;
    }
    total += sent;
    at += length;
  }
  clear();
  return total;
}

qvPacketBufferInternal* qvPacketBuffer::find(int32_t key, bool mayTakeFree) {
  qvPacketBufferInternal* freeBuffer = nullptr;
  for (uint32_t i = 0; i < QV_MAX_BUFFERED_CONNECTIONS; ++i) {
    if (m_buffers[i].getConnectionKey() == key) {
      return &m_buffers[i];
    }
    if (mayTakeFree && !freeBuffer && m_buffers[i].getConnectionKey() == 0) {
      freeBuffer = &m_buffers[i];
    }
  }
  return freeBuffer;
}

bool qvPacketBuffer::holds(int32_t key) const {
  for (uint32_t i = 0; i < QV_MAX_BUFFERED_CONNECTIONS; ++i) {
    if (key != 0 && m_buffers[i].getConnectionKey() == key) {
      return true;
    }
  }
  return false;
}

bool qvPacketBuffer::bufferPacket(int32_t key, const void* payload, uint32_t length) {
  qvPacketBufferInternal* buffer = find(key, true);
  if (!buffer) {
    QV_LOG_WARN(kChannel,
                "Failed to buffer packet, no empty buffers for new connection. \t\t\tConsider increasing "
                "QV_MAX_BUFFERED_CONNECTIONS");
    return false;
  }
  if (buffer->getConnectionKey() == 0) {
    buffer->setConnectionKey(key);
    ++m_inUse;
  }
  return buffer->bufferPacket(payload, length);
}

int32_t qvPacketBuffer::flush(int32_t key, qvDTLSAssociation* association, const qvAddr& address) {
  if (m_inUse == 0 || key == 0) {
    return 0;
  }
  qvPacketBufferInternal* buffer = find(key, false);
  if (!buffer) {
    return 0;
  }
  int32_t result = buffer->flushBuffer(association, address);
  --m_inUse;
  return result;
}

void qvPacketBuffer::clear(int32_t key) {
  if (key == 0) {
    return;
  }
  qvPacketBufferInternal* buffer = find(key, false);
  if (buffer) {
    buffer->clear();
    --m_inUse;
  }
}

void qvPacketBuffer::reset() {
  for (uint32_t i = 0; i < QV_MAX_BUFFERED_CONNECTIONS; ++i) {
    m_buffers[i].clear();
  }
  m_inUse = 0;
}
