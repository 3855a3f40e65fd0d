#pragma once
// The datagrams of IP discovery (request kind 30, replies 30 to 39) and NAT type discovery
// (request kind 20, replies 20 to 29) with a discovery server. Replies come in version 2
// and in the older version 1 layout, which has a padding byte before the version.
#include <cstdint>

#include "online/qvNet/qvInAddr.h"

constexpr uint8_t QV_IP_DISCOVERY_KIND = 30;
constexpr uint8_t QV_NAT_TYPE_DISCOVERY_KIND = 20;
constexpr uint8_t QV_NAT_TYPE_DISCOVERY_REPLY_KIND = 21;
constexpr uint16_t QV_DISCOVERY_VERSION = 2;

// Test selectors of the NAT type request.
constexpr uint8_t QV_NTDC_TEST1_SELECTOR = 0;
constexpr uint8_t QV_NTDC_TEST2_SELECTOR = 3;
constexpr uint8_t QV_NTDC_TEST3_SELECTOR = 2;

class qvIPDiscoveryPacket {
 public:
  bool serialize(uint8_t* buffer, uint32_t size, uint32_t* length) const;
  bool deserialize(const uint8_t* buffer, uint32_t size);
  uint8_t kind = QV_IP_DISCOVERY_KIND;
  uint16_t version = QV_DISCOVERY_VERSION;
};

class qvIPDiscoveryReplyPacket {
 public:
  // Version 2 unless version is 1.
  bool serialize(uint8_t* buffer, uint32_t size, uint32_t* length) const;
  bool deserialize(const uint8_t* buffer, uint32_t size);
  uint8_t kind = 31;
  uint16_t version = QV_DISCOVERY_VERSION;
  qvAddr mapped;
};

class qvNATTypeDiscoveryPacket {
 public:
  bool serialize(uint8_t* buffer, uint32_t size, uint32_t* length) const;
  bool deserialize(const uint8_t* buffer, uint32_t size);
  uint8_t kind = QV_NAT_TYPE_DISCOVERY_KIND;
  uint16_t version = QV_DISCOVERY_VERSION;
  uint8_t selector = 0;
};

class qvNATTypeDiscoveryReplyPacket {
 public:
  bool serialize(uint8_t* buffer, uint32_t size, uint32_t* length) const;
  bool deserialize(const uint8_t* buffer, uint32_t size);
  uint8_t kind = QV_NAT_TYPE_DISCOVERY_REPLY_KIND;
  uint16_t version = QV_DISCOVERY_VERSION;
  qvAddr mapped;
  qvAddr alternate;
};
