#pragma once
// COOKIE-ECHO: carries the INIT-ACK's cookie back, unchanged, to the side that made it.
#include <cstdint>

#include "online/qvConnection/qvPacket/qvChunk.h"
#include "online/qvConnection/qvPacket/qvCookie.h"

class qvCookieEchoChunk : public qvChunk {
 public:
  qvCookieEchoChunk();  // for reading
  explicit qvCookieEchoChunk(qvByteBuffer* rawCookie);
  explicit qvCookieEchoChunk(qvCookie* cookie);
  ~qvCookieEchoChunk() override;
  uint32_t serialize(uint8_t* buffer, uint32_t length) const override;
  bool deserialize(const uint8_t* data, uint32_t length, uint32_t* offset) override;
  // The verified cookie of a received chunk.
  qvCookie* getCookie() const { return m_cookie.get(); }

 private:
  uint8_t m_flags;
  qvReference<qvCookie> m_cookie;
  qvReference<qvByteBuffer> m_rawCookie;
};
