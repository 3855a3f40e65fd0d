#include "online/qvLobby/qvMatchMaking/qvMatchMakingInfo.h"

#include <cstring>

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvLobby/qvMatchMaking/qvMatchMakingInfo"

bool qvSessionID::deserialize(qvReference<qvByteBuffer> buffer) {
  if (!buffer) {
    return false;
  }
  uint8_t bytes[QV_SECURITY_ID_SIZE];
  uint32_t length = 0;
  if (!qvReadBlobCut(*buffer, bytes, sizeof(bytes), &length)) {
    return false;
  }
  memcpy(id.getBytes(), bytes, length < sizeof(bytes) ? length : sizeof(bytes));
  return true;
}

bool qvSessionID::serialize(qvByteBuffer& buffer) const { return buffer.writeBlob(id.getBytes(), QV_SECURITY_ID_SIZE); }

qvMatchMakingInfo::qvMatchMakingInfo() : m_hostAddrSize(0), gameMode(0), maxPublicSlots(0), filledPublicSlots(0) {
  memset(hostAddr, 0, sizeof(hostAddr));
}

bool qvMatchMakingInfo::deserialize(qvReference<qvByteBuffer> buffer) {
  bool ok = buffer.isValid();
  if (ok) {
    uint32_t length = 0;
    ok = qvReadBlobCut(*buffer, hostAddr, sizeof(hostAddr), &length);
    if (ok) {
      m_hostAddrSize = length;
    }
  }
  if (ok) {
    uint8_t bytes[QV_SECURITY_ID_SIZE];
    uint32_t length = 0;
    ok = qvReadBlobCut(*buffer, bytes, sizeof(bytes), &length);
    if (ok) {
      memcpy(sessionID.getBytes(), bytes, length < sizeof(bytes) ? length : sizeof(bytes));
    }
  }
  ok = ok && buffer->readUInt32(&gameMode) && buffer->readUInt32(&maxPublicSlots) &&
       buffer->readUInt32(&filledPublicSlots);
  if (!ok) {
    QV_LOG_ERROR("match making info", "Deserialization failed");
  }
  return ok;
}

bool qvMatchMakingInfo::serialize(qvByteBuffer& buffer) const {
  uint32_t n = m_hostAddrSize < QV_HOST_ADDR_CAPACITY ? m_hostAddrSize : QV_HOST_ADDR_CAPACITY;
  return buffer.writeBlob(hostAddr, n) && buffer.writeUInt32(gameMode) && buffer.writeUInt32(maxPublicSlots);
}

void qvMatchMakingInfo::setHostAddr(qvReference<qvCommonAddr> addr) {
  memset(hostAddr, 0, sizeof(hostAddr));
  m_hostAddrSize = 0;
  if (addr && addr->serialize(hostAddr, QV_COMMON_ADDR_SERIALIZED_SIZE)) {
    m_hostAddrSize = QV_COMMON_ADDR_SERIALIZED_SIZE;
  }
}

qvReference<qvCommonAddr> qvMatchMakingInfo::getHostAddrAsCommonAddr(qvReference<qvCommonAddr> localAddr) const {
  if (m_hostAddrSize != QV_COMMON_ADDR_SERIALIZED_SIZE) {
    QV_LOG_ERROR("match making info", "m_hostAddrSize != QV_COMMON_ADDR_SERIALIZED_SIZE, ");
    return qvReference<qvCommonAddr>();
  }
  if (!localAddr) {
    QV_LOG_WARN("match making info", "localCommonAddr not set. ");
  }
  qvReference<qvCommonAddr> result = new qvCommonAddr();
  if (result && !result->deserialize(localAddr, hostAddr, QV_COMMON_ADDR_SERIALIZED_SIZE)) {
    result.release();
  }
  return result;
}

qvSessionInvite::qvSessionInvite() : senderID(0), attachmentSize(0) {
  memset(senderName, 0, sizeof(senderName));
  memset(attachment, 0, sizeof(attachment));
}

bool qvSessionInvite::deserialize(qvReference<qvByteBuffer> buffer) {
  bool ok = buffer && buffer->readUInt64(&senderID) && buffer->readString(senderName, sizeof(senderName)) &&
            sessionID.deserialize(buffer);
  if (ok) {
    attachmentSize = sizeof(attachment);
    uint32_t length = 0;
    ok = qvReadBlobCut(*buffer, attachment, sizeof(attachment), &length);
    if (ok) {
      attachmentSize = length;
    }
  }
  if (!ok) {
    QV_LOG_ERROR("session invite", "Deserialization failed");
  }
  return ok;
}

bool qvPerformanceValue::deserialize(qvReference<qvByteBuffer> buffer) {
  bool ok = buffer && buffer->readUInt64(&value1) && buffer->readInt64(&value2);
  if (!ok) {
    QV_LOG_ERROR("err", "Deserialization failed");
  }
  return ok;
}

bool qvPerformanceValue::serialize(qvByteBuffer& buffer) const {
  return buffer.writeUInt64(value1) && buffer.writeInt64(value2);
}
