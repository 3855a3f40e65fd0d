#include "online/qvLobby/qvTaskResult.h"

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvLobby/qvRemoteTaskManager/qvTaskResult"

bool qvReadBlobCut(qvByteBuffer& buffer, void* out, uint32_t capacity, uint32_t* length) {
  uint32_t blobLength = 0;
  if (!buffer.readDataType(QV_TYPE_BLOB) || !buffer.readUInt32(&blobLength)) {
    return false;
  }
  uint32_t left = buffer.getSize() - buffer.getReadOffset();
  if (blobLength > left) {
    QV_LOG_WARN("core/bytebuffer", "Reading BLOB (%u bytes): only %u bytes left in the buffer.", blobLength, left);
    return false;
  }
  uint32_t n = blobLength < capacity ? blobLength : capacity;
  if (n && (!out || !buffer.read(out, n))) {
    return false;
  }
  if (blobLength > capacity) {
    QV_LOG_WARN("core/bytebuffer", "Reading BLOB (%u bytes) buffer too small (%u bytes).", blobLength, capacity);
    uint8_t scratch[256];
    for (uint32_t rest = blobLength - n; rest > 0;) {
      uint32_t step = rest < sizeof(scratch) ? rest : static_cast<uint32_t>(sizeof(scratch));
      if (!buffer.read(scratch, step)) {
        return false;
      }
      rest -= step;
    }
  }
  if (length) {
    *length = blobLength;
  }
  return true;
}
