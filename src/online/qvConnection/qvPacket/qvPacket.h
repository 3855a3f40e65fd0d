#pragma once
// One connection packet, the whole payload of one datagram: a 6-byte header (chunk-section
// length and verification tag), the chunks back to back, then the byte parts of the DATA
// chunks in chunk order.
#include <cstdint>

#include "online/qvConnection/qvPacket/qvChunk.h"
#include "online/qvCore/qvContainers/qvArray.h"

constexpr uint32_t QV_PACKET_HEADER_SIZE = 6;
// The buffer a connection is given for one packet to send.
constexpr uint32_t QV_PACKET_SEND_BUFFER_SIZE = 1264;
constexpr uint32_t QV_PACKET_MAX_ENTRIES = 100;

class qvPacket {
 public:
  qvPacket();  // for reading
  qvPacket(uint32_t verificationTag, uint32_t bufferLength);  // for writing
  ~qvPacket();
  qvPacket(const qvPacket&) = delete;
  qvPacket& operator=(const qvPacket&) = delete;

  // False (packet unchanged) when the chunk's full size does not fit what is left.
  bool addChunk(qvChunk* chunk);
  // Total bytes written, 0 on failure.
  uint32_t serialize(uint8_t* buffer, uint32_t length) const;
  bool deserialize(const uint8_t* data, uint32_t length);

  uint32_t getTag() const { return m_tag; }
  // Moves the first chunk out; false when none is left.
  bool getNextChunk(qvReference<qvChunk>* out);
  bool isEmpty() const { return m_next >= m_chunks.getSize(); }
  uint32_t getCurrentSize() const { return m_currentSize; }
  uint32_t getCapacity() const { return m_capacity; }

 private:
  uint32_t m_tag;
  qvArray<qvReference<qvChunk>> m_chunks;
  uint32_t m_next;  // first chunk not yet taken
  uint32_t m_capacity;
  uint32_t m_currentSize;
};
