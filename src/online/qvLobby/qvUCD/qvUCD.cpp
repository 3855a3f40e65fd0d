/*
 * Reads the server's public key from a task reply and imports it into the qvUCD that owns the
 * record; availability follows the last import.
 */
#include "online/qvLobby/qvUCD/qvUCD.h"

#include <cstring>

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvLobby/qvUCD/qvUCD"

qvUCDPublicKeyInfo::qvUCDPublicKeyInfo() : owner(nullptr) { memset(keyData, 0, sizeof(keyData)); }

bool qvUCDPublicKeyInfo::deserialize(qvReference<qvByteBuffer> buffer) {
  uint32_t length = 0;
  if (!buffer || !qvReadBlobCut(*buffer, keyData, sizeof(keyData), &length)) {
    QV_LOG_ERROR("qvUCDPublicKeyInfo", "Key Deserialization failed");
    return false;
  }
  if (!owner) {
    return false;
  }
  // length is the blob's full size, not what was stored: a 200-byte blob leaves 140 bytes in
  // keyData, so 140 is passed on.
  uint32_t n = length < sizeof(keyData) ? length : static_cast<uint32_t>(sizeof(keyData));
  return owner->setPublicKey(keyData, n);
}

qvUCD::qvUCD() : available(false) { keyInfo.owner = this; }

bool qvUCD::setPublicKey(const uint8_t* data, uint32_t length) {
  // Cleared first, so null data also withdraws a key imported earlier.
  available = false;
  if (!data) {
    return false;
  }
  available = key.importKey(data, length);
  if (!available) {
    QV_LOG_WARN("qvUCD", "Unable to import server public key - UCD will be unavailable");
  }
  return available;
}
