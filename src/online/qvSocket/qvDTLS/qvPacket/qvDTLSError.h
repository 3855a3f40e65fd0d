#pragma once
// ERROR (15 bytes): why the sender refuses a handshake, and the security id concerned.
#include "online/qvNet/qvSecurityID.h"
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSHeader.h"

constexpr uint32_t QV_DTLS_ERROR_SIZE = 15;

enum qvDTLSErrorType : uint8_t {
  QV_DTLS_ERROR_BAD_SECURITY_ID = 0,  // the responder has no key for the id
  QV_DTLS_ERROR_UNREADABLE = 255,     // what a reader records when the type byte is missing
};

class qvDTLSError : public qvDTLSHeader {
 public:
  qvDTLSError();
  qvDTLSError(uint16_t vtag, uint8_t errorType, const qvSecurityID& id);

  bool serialize(uint8_t* buffer, uint32_t capacity, uint32_t offset, uint32_t* end) const override;
  bool deserialize(const uint8_t* buffer, uint32_t length, uint32_t offset, uint32_t* end) override;

  uint8_t m_errorType;
  qvSecurityID m_securityID;
};
