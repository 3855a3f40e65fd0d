#pragma once
// The association cookie: the four tags of a handshake under an HMAC-SHA1 tag keyed by a
// process-wide secret, so the answering side keeps no state between INIT and COOKIE-ECHO.
#include <cstdint>

#include "online/qvCore/qvRefCountedObject.h"

constexpr uint32_t QV_COOKIE_SIZE = 40;

class qvCookie : public qvRefCountedObject {
 public:
  qvCookie() : m_localTag(0), m_peerTag(0), m_tieLocalTag(0), m_tiePeerTag(0) {}
  qvCookie(uint32_t localTag, uint32_t peerTag, uint32_t tieLocalTag, uint32_t tiePeerTag)
      : m_localTag(localTag), m_peerTag(peerTag), m_tieLocalTag(tieLocalTag), m_tiePeerTag(tiePeerTag) {}

  // 40, or 0 when the length is short or the key could not be had.
  uint32_t serialize(uint8_t* buffer, uint32_t length) const;
  uint32_t getSerializedSize() const { return QV_COOKIE_SIZE; }
  // Verifies the tag; advances the offset by 40 on success.
  bool deserialize(const uint8_t* data, uint32_t length, uint32_t* offset);

  uint32_t getLocalTag() const { return m_localTag; }
  uint32_t getPeerTag() const { return m_peerTag; }
  uint32_t getTieLocalTag() const { return m_tieLocalTag; }
  uint32_t getTiePeerTag() const { return m_tiePeerTag; }

 private:
  uint32_t m_localTag;
  uint32_t m_peerTag;
  uint32_t m_tieLocalTag;
  uint32_t m_tiePeerTag;
};
