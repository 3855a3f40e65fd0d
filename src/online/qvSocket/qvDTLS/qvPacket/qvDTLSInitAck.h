#pragma once
// INIT-ACK (38 bytes). Bytes 6 to 37 are the cookie: the responder keeps no state for an
// INIT and instead authenticates the cookie with a MAC keyed by a process-wide secret.
#include "online/qvNet/qvInAddr.h"
#include "online/qvNet/qvSecurityID.h"
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSHeader.h"

constexpr uint32_t QV_DTLS_INIT_ACK_SIZE = 38;
constexpr uint32_t QV_DTLS_COOKIE_SECRET_SIZE = 16;

class qvDTLSInitAck : public qvDTLSHeader {
 public:
  qvDTLSInitAck();

  bool serialize(uint8_t* buffer, uint32_t capacity, uint32_t offset, uint32_t* end) const override;
  bool deserialize(const uint8_t* buffer, uint32_t length, uint32_t offset, uint32_t* end) override;

  // The first 4 bytes of HMAC-SHA-256 over the timestamp, the five tags and the peer
  // address (the MAC field and the security id are not covered).
  bool computeCookieMac(const uint8_t secret[QV_DTLS_COOKIE_SECRET_SIZE], uint8_t mac[4]) const;

  uint32_t m_timestamp;
  uint8_t m_cookieMac[4];
  uint16_t m_initiateTag;
  uint16_t m_cookieResponderTag;
  uint16_t m_cookieInitiatorTag;
  uint16_t m_tieTagLocal;
  uint16_t m_tieTagPeer;
  qvAddr m_peerAddr;
  qvSecurityID m_securityID;
};
