#include "online/qvLobby/qvTaskByteBuffer.h"

#include <cstring>

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvLobby/qvRemoteTaskManager/qvTaskByteBuffer"

namespace {
constexpr const char* kChannel = "core/taskbytebuffer";
}

qvTaskByteBuffer::qvTaskByteBuffer(uint32_t size, bool typeChecked)
    : qvByteBuffer(0u, typeChecked), m_block(nullptr), m_blockSize(0), m_headerRoom(0), m_trailerRoom(QV_TASK_BUFFER_TRAILER_ROOM) {
  m_size = size;
  if (size > 0) {
    allocateBuffer();
  }
}

qvTaskByteBuffer::qvTaskByteBuffer(const void* data, uint32_t size, bool typeChecked) : qvTaskByteBuffer(size, typeChecked) {
  if (m_data) {
    if (data) {
      memcpy(m_data, data, size);
    } else {
      memset(m_data, 0, size);
    }
    m_writePos = m_data + size;
  }
}

qvTaskByteBuffer::~qvTaskByteBuffer() {
  qvMemory::deallocate(m_block);
  m_block = nullptr;
  m_data = nullptr;
}

bool qvTaskByteBuffer::allocateBuffer() {
  if (m_block) {
    QV_LOG_WARN(kChannel, "Buffer already allocated.");
    return false;
  }
  if (m_size > UINT32_MAX - QV_TASK_BUFFER_HEADER_ROOM - QV_TASK_BUFFER_TRAILER_ROOM) {
    m_allocationFailed = true;
    return false;
  }
  uint32_t blockSize = m_size + QV_TASK_BUFFER_HEADER_ROOM + QV_TASK_BUFFER_TRAILER_ROOM;
  m_block = static_cast<uint8_t*>(qvMemory::allocate(blockSize));
  if (!m_block) {
    QV_LOG_ERROR(kChannel, "Unable to allocate %u bytes.", blockSize);
    m_allocationFailed = true;
    return false;
  }
  memset(m_block, 0, blockSize);
  m_blockSize = blockSize;
  m_headerRoom = QV_TASK_BUFFER_HEADER_ROOM;
  m_data = m_block + QV_TASK_BUFFER_HEADER_ROOM;
  m_readPos = m_data;
  m_writePos = m_data;
  m_ownsData = false;  // the block is this class's to free
  return true;
}

uint8_t* qvTaskByteBuffer::getHeaderRoom() const {
  return m_block ? m_block + QV_TASK_BUFFER_HEADER_ROOM - m_headerRoom : nullptr;
}

void qvTaskByteBuffer::setDataSize(uint32_t n) {
  if (m_data) {
    m_writePos = m_data + (n < m_size ? n : m_size);
  }
}
