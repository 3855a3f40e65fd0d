#pragma once
// Holds payloads for peers whose secure association is not established yet and sends them
// once it is. Fixed storage: QV_MAX_BUFFERED_CONNECTIONS destinations of
// QV_SENDTO_BUFFER_SIZE bytes each, records of a UInt32 length and the payload.
#include <cstdint>

#include "online/qvNet/qvInAddr.h"

class qvDTLSAssociation;

constexpr uint32_t QV_SENDTO_BUFFER_SIZE = 1024;
constexpr uint32_t QV_MAX_BUFFERED_CONNECTIONS = 10;

class qvPacketBufferInternal {
 public:
  qvPacketBufferInternal() : m_used(0), m_connectionKey(0) {}
  bool bufferPacket(const void* payload, uint32_t length);
  // Sends the records in order; stops at the first failure; empties the buffer in any case.
  // The sum of the non-negative send results.
  int32_t flushBuffer(qvDTLSAssociation* association, const qvAddr& address);
  void clear() {
    m_used = 0;
    m_connectionKey = 0;
  }
  int32_t getConnectionKey() const { return m_connectionKey; }
  void setConnectionKey(int32_t key) { m_connectionKey = key; }
  uint32_t getUsed() const { return m_used; }

 private:
  uint8_t m_data[QV_SENDTO_BUFFER_SIZE];
  uint32_t m_used;
  int32_t m_connectionKey;  // 0: free
};

class qvPacketBuffer {
 public:
  qvPacketBuffer() : m_inUse(0) {}
  // Keys are expected to be non-zero (0 marks a free buffer).
  bool bufferPacket(int32_t key, const void* payload, uint32_t length);
  int32_t flush(int32_t key, qvDTLSAssociation* association, const qvAddr& address);
  void clear(int32_t key);
  void reset();
  uint32_t getInUse() const { return m_inUse; }
  bool holds(int32_t key) const;

 private:
  qvPacketBufferInternal* find(int32_t key, bool mayTakeFree);

  qvPacketBufferInternal m_buffers[QV_MAX_BUFFERED_CONNECTIONS];
  uint32_t m_inUse;
};
