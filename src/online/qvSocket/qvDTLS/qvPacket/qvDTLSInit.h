#pragma once
// INIT (16 bytes): the initiator's tag and the security id it wants to speak under.
#include "online/qvNet/qvSecurityID.h"
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSHeader.h"

constexpr uint32_t QV_DTLS_INIT_SIZE = 16;

class qvDTLSInit : public qvDTLSHeader {
 public:
  qvDTLSInit();
  qvDTLSInit(uint16_t initTag, const qvSecurityID& id);

  bool serialize(uint8_t* buffer, uint32_t capacity, uint32_t offset, uint32_t* end) const override;
  bool deserialize(const uint8_t* buffer, uint32_t length, uint32_t offset, uint32_t* end) override;

  uint16_t m_initTag;
  qvSecurityID m_securityID;
};
