/*
 * Declares the handshake's closing message, which a sender fills through the second constructor
 * and a receiver fills by deserializing into a default one.
 */
#pragma once
// COOKIE-ACK (114 bytes): the responder's public key and the link's security id.
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSCookieEcho.h"

// The header takes 6 bytes, the public key 100 and the security id 8.
constexpr uint32_t QV_DTLS_COOKIE_ACK_SIZE = 114;

class qvDTLSCookieAck : public qvDTLSHeader {
 public:
  qvDTLSCookieAck();
  qvDTLSCookieAck(uint16_t vtag, const uint8_t publicKey[QV_DTLS_PUBLIC_KEY_SIZE], const qvSecurityID& id);

  bool serialize(uint8_t* buffer, uint32_t capacity, uint32_t offset, uint32_t* end) const override;
  bool deserialize(const uint8_t* buffer, uint32_t length, uint32_t offset, uint32_t* end) override;

  uint8_t m_publicKey[QV_DTLS_PUBLIC_KEY_SIZE];
  qvSecurityID m_securityID;
};
