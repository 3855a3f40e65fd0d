#include "online/qvConnection/qvPacket/qvCookie.h"

#include "online/qvCore/qvContainers/qvBytePacker.h"
#include "online/qvCore/qvCrypto/qvHMac.h"
#include "online/qvCore/qvUtilities/qvRandom.h"
#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvConnection/qvPacket/qvCookie"

namespace {
constexpr const char* kChannel = "qvConnection/packet";
constexpr uint32_t kTagSize = 20;
constexpr uint32_t kKeySize = 20;

uint8_t g_cookieKey[kKeySize];
bool g_cookieKeyReady = false;

// The key is drawn once per process; without a random source no cookie is made or
// accepted, rather than tagging with a key anyone could know.
const uint8_t* CookieKey() {
  if (!g_cookieKeyReady) {
    qvRandomSource* source = qvGetRandomSourceInstance();
    if (!source || !source->getRandomUBytes(g_cookieKey, static_cast<int32_t>(kKeySize))) {
      QV_LOG_ERROR(kChannel, "No random source for the cookie key.");
      return nullptr;
    }
    g_cookieKeyReady = true;
  }
  return g_cookieKey;
}

bool ComputeTag(const uint8_t* body, uint8_t* tag) {
  const uint8_t* key = CookieKey();
  if (!key) {
    return false;
  }
  qvHMacSHA1 hmac(key, kKeySize);
  uint32_t n = kTagSize;
  return hmac.process(body, QV_COOKIE_SIZE - kTagSize) && hmac.getData(tag, &n) && n == kTagSize;
}
}  // namespace

uint32_t qvCookie::serialize(uint8_t* buffer, uint32_t length) const {
  if (!buffer) {
    return QV_COOKIE_SIZE;
  }
  if (length < QV_COOKIE_SIZE) {
    return 0;
  }
  uint32_t at = kTagSize;
  qvBytePacker::appendUInt32(buffer, length, at, &at, 0);
  qvBytePacker::appendUInt32(buffer, length, at, &at, m_localTag);
  qvBytePacker::appendUInt32(buffer, length, at, &at, m_peerTag);
  qvBytePacker::appendUInt32(buffer, length, at, &at, m_tiePeerTag);
  qvBytePacker::appendUInt32(buffer, length, at, &at, m_tieLocalTag);
  if (!ComputeTag(buffer + kTagSize, buffer)) {
    return 0;
  }
  return QV_COOKIE_SIZE;
}

bool qvCookie::deserialize(const uint8_t* data, uint32_t length, uint32_t* offset) {
  if (!data || !offset || *offset > length || length - *offset < QV_COOKIE_SIZE) {
    return false;
  }
  const uint8_t* cookie = data + *offset;
  uint8_t tag[kTagSize];
  if (!ComputeTag(cookie + kTagSize, tag)) {
    return false;
  }
  uint8_t diff = 0;  // compared in full, whatever byte differs
  for (uint32_t i = 0; i < kTagSize; ++i) {
    diff |= static_cast<uint8_t>(tag[i] ^ cookie[i]);
  }
  if (diff != 0) {
    QV_LOG_WARN(kChannel, "cookie failed HMac test.");
    return false;
  }
  uint32_t at = kTagSize + 4;
  qvBytePacker::removeUInt32(cookie, QV_COOKIE_SIZE, at, &at, &m_localTag);
  qvBytePacker::removeUInt32(cookie, QV_COOKIE_SIZE, at, &at, &m_peerTag);
  qvBytePacker::removeUInt32(cookie, QV_COOKIE_SIZE, at, &at, &m_tiePeerTag);
  qvBytePacker::removeUInt32(cookie, QV_COOKIE_SIZE, at, &at, &m_tieLocalTag);
  *offset += QV_COOKIE_SIZE;
  return true;
}
