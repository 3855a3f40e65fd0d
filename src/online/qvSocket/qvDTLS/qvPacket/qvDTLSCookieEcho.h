#pragma once
// COOKIE-ECHO (189 bytes): the initiator returns the INIT-ACK it got, with its own common
// address (kept raw, 37 bytes) and its public key.
#include "online/qvCore/qvCrypto/qvECCKey.h"
#include "online/qvNet/qvCommonAddr.h"
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSInitAck.h"

constexpr uint32_t QV_DTLS_COOKIE_ECHO_SIZE = 189;
constexpr uint32_t QV_DTLS_PUBLIC_KEY_SIZE = QV_ECC_EXPORT_SIZE;

class qvDTLSCookieEcho : public qvDTLSHeader {
 public:
  qvDTLSCookieEcho();
  // Fills the public key from eccKey; a failed export is logged and the datagram still
  // goes out (the responder then fails the key agreement).
  qvDTLSCookieEcho(uint16_t vtag, const qvDTLSInitAck& initAck, const qvCommonAddr& localAddr, qvECCKey* eccKey);

  bool serialize(uint8_t* buffer, uint32_t capacity, uint32_t offset, uint32_t* end) const override;
  bool deserialize(const uint8_t* buffer, uint32_t length, uint32_t offset, uint32_t* end) override;

  qvDTLSInitAck m_initAck;
  uint8_t m_commonAddr[QV_COMMON_ADDR_SERIALIZED_SIZE];
  qvSecurityID m_securityID;
  uint8_t m_publicKey[QV_DTLS_PUBLIC_KEY_SIZE];
};

// Exports the key padded with zeros to QV_DTLS_PUBLIC_KEY_SIZE bytes; false (out zeroed)
// when the export fails or does not give exactly that size.
bool qvDTLSExportPublicKey(qvECCKey* eccKey, uint8_t out[QV_DTLS_PUBLIC_KEY_SIZE]);
