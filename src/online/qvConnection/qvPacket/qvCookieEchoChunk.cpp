#include "online/qvConnection/qvPacket/qvCookieEchoChunk.h"

#include "online/qvCore/qvContainers/qvBytePacker.h"
#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvConnection/qvPacket/qvCookieEchoChunk"

namespace {
constexpr const char* kChannel = "qvConnection/packet";
}

qvCookieEchoChunk::qvCookieEchoChunk() : qvChunk(QV_CT_COOKIE_ECHO), m_flags(0) {}

qvCookieEchoChunk::qvCookieEchoChunk(qvByteBuffer* rawCookie)
    : qvChunk(QV_CT_COOKIE_ECHO), m_flags(0), m_rawCookie(rawCookie) {}

qvCookieEchoChunk::qvCookieEchoChunk(qvCookie* cookie) : qvChunk(QV_CT_COOKIE_ECHO), m_flags(0), m_cookie(cookie) {}

qvCookieEchoChunk::~qvCookieEchoChunk() {}

uint32_t qvCookieEchoChunk::serialize(uint8_t* buffer, uint32_t length) const {
  if (!m_rawCookie && !m_cookie) {
    return 0;
  }
  uint32_t at = qvChunk::serialize(buffer, length);
  if (at == 0 || !qvBytePacker::appendUInt8(buffer, length, at, &at, m_flags)) {
    return 0;
  }
  uint32_t lengthAt = at;
  if (m_rawCookie) {
    uint32_t c = m_rawCookie->getSize();
    if (c > 0xFFFFu || !qvBytePacker::appendUInt16(buffer, length, at, &at, static_cast<uint16_t>(c)) ||
        (c && !qvBytePacker::appendBuffer(buffer, length, at, &at, m_rawCookie->getData(), c))) {
      return 0;
    }
    return at;
  }
  if (!qvBytePacker::appendUInt16(buffer, length, at, &at, 0)) {
    return 0;
  }
  uint32_t c = QV_COOKIE_SIZE;
  if (buffer) {
    if (at > length) {
      return 0;
    }
    c = m_cookie->serialize(buffer + at, length - at);
    if (c == 0) {
      return 0;
    }
    uint32_t ignored = 0;
    qvBytePacker::appendUInt16(buffer, length, lengthAt, &ignored, static_cast<uint16_t>(c));
  }
  return at + c;
}

bool qvCookieEchoChunk::deserialize(const uint8_t* data, uint32_t length, uint32_t* offset) {
  if (!data || !offset) {
    return false;
  }
  uint32_t at = *offset;
  uint8_t type = 0;
  uint16_t c = 0;
  if (!qvBytePacker::removeUInt8(data, length, at, &at, &type) ||
      !qvBytePacker::removeUInt8(data, length, at, &at, &m_flags) ||
      !qvBytePacker::removeUInt16(data, length, at, &at, &c)) {
    return false;
  }
  m_type = type;
  qvReference<qvCookie> cookie(new qvCookie());
  uint32_t start = at;
  if (!cookie || !cookie->deserialize(data, length, &at)) {
    return false;
  }
  if (at - start != c) {
    QV_LOG_WARN(kChannel, "Invalid cookie echo.");
    return false;
  }
  m_cookie = cookie;
  *offset = at;
  return true;
}
