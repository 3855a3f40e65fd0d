#pragma once
// The byte buffer a lobby message is built or received in. Its block keeps 14 bytes of room
// in front of the data and 24 behind it, so the lobby connection writes the frame header
// before the payload and pads and encrypts it where it lies, without copying.
#include <cstdint>

#include "online/qvCore/qvContainers/qvByteBuffer.h"

constexpr uint32_t QV_TASK_BUFFER_HEADER_ROOM = 14;
constexpr uint32_t QV_TASK_BUFFER_TRAILER_ROOM = 24;

class qvTaskByteBuffer : public qvByteBuffer {
 public:
  // size 0 starts in sizing mode (it only counts what is written until allocateBuffer).
  qvTaskByteBuffer(uint32_t size, bool typeChecked);
  // Copies size bytes when data is given (else zeroed); the copy counts as written.
  qvTaskByteBuffer(const void* data, uint32_t size, bool typeChecked);
  ~qvTaskByteBuffer() override;

  bool allocateBuffer() override;

  // The first byte of the header room in use (null without a block).
  uint8_t* getHeaderRoom() const;
  uint32_t getHeaderRoomSize() const { return m_headerRoom; }
  void setHeaderRoom(uint32_t bytes) { m_headerRoom = bytes < QV_TASK_BUFFER_HEADER_ROOM ? bytes : QV_TASK_BUFFER_HEADER_ROOM; }
  uint32_t getTrailerRoom() const { return m_trailerRoom; }
  uint32_t getBlockSize() const { return m_blockSize; }
  // Marks the first n data bytes as written (a received message fills its data directly).
  void setDataSize(uint32_t n);

 private:
  uint8_t* m_block;
  uint32_t m_blockSize;
  uint32_t m_headerRoom;
  uint32_t m_trailerRoom;
};
