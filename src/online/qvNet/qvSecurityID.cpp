#include "online/qvNet/qvSecurityID.h"

#include <cstring>

namespace {
int32_t HexText(const uint8_t* bytes, uint32_t count, char* buffer, uint32_t size) {
  static const char kDigits[] = "0123456789abcdef";
  char text[3 * 16 + 1];
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (i > 0 && i % 4 == 0) {
      text[n++] = ' ';
    }
    text[n++] = kDigits[bytes[i] >> 4];
    text[n++] = kDigits[bytes[i] & 15];
  }
  text[n] = 0;
  if (buffer && size) {
    uint32_t copy = n < size - 1 ? n : size - 1;
    memcpy(buffer, text, copy);
    buffer[copy] = 0;
  }
  return static_cast<int32_t>(n);
}
}  // namespace

qvSecurityID::qvSecurityID() { memset(m_bytes, 0x01, sizeof(m_bytes)); }
qvSecurityID::qvSecurityID(const uint8_t bytes[QV_SECURITY_ID_SIZE]) { memcpy(m_bytes, bytes, sizeof(m_bytes)); }
bool qvSecurityID::operator==(const qvSecurityID& other) const {
  return memcmp(m_bytes, other.m_bytes, sizeof(m_bytes)) == 0;
}
int32_t qvSecurityID::toString(char* buffer, uint32_t size) const {
  return HexText(m_bytes, QV_SECURITY_ID_SIZE, buffer, size);
}

qvSecurityKey::qvSecurityKey() { memset(m_bytes, 0x01, sizeof(m_bytes)); }
qvSecurityKey::qvSecurityKey(const uint8_t bytes[QV_SECURITY_KEY_SIZE]) { memcpy(m_bytes, bytes, sizeof(m_bytes)); }
bool qvSecurityKey::operator==(const qvSecurityKey& other) const {
  return memcmp(m_bytes, other.m_bytes, sizeof(m_bytes)) == 0;
}
int32_t qvSecurityKey::toString(char* buffer, uint32_t size) const {
  return HexText(m_bytes, QV_SECURITY_KEY_SIZE, buffer, size);
}

uint32_t qvHashingClass::getHash(const qvSecurityID& id) {
  const uint8_t* b = id.getBytes();
  uint32_t h = b[0];
  for (uint32_t i = 1; i < QV_SECURITY_ID_SIZE; ++i) {
    h = (h * 16777619u) ^ b[i];
  }
  return h;
}
