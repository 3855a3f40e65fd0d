#pragma once
// The NAT traversal datagram (29 bytes): kind, version 2, a 10-byte tag over the
// identifier and both addresses, the identifier (hash of the target's common address) and
// two addresses in their 6-byte form.
#include <cstdint>

#include "online/qvNet/qvInAddr.h"

enum qvNATTravPacketKind : uint8_t {
  QV_NATTRAV_INTRO_VIA_INTRODUCER = 10,
  QV_NATTRAV_RELAYED_INTRO = 11,
  QV_NATTRAV_INTRO_REPLY = 12,
  QV_NATTRAV_INTRO_REQUEST = 13,
  QV_NATTRAV_KEEP_ALIVE = 14,
};

constexpr uint32_t QV_NATTRAV_PACKET_SIZE = 29;
constexpr uint32_t QV_NATTRAV_TAG_SIZE = 10;
constexpr uint16_t QV_NATTRAV_VERSION = 2;

class qvNATTravPacket {
 public:
  qvNATTravPacket();

  bool serialize(uint8_t* buffer, uint32_t size, uint32_t* length) const;
  // Rejects versions 0 and 1 and kinds outside 10 to 19; *used is the bytes read.
  bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t* used);
  // The bytes the tag covers: identifier (4, little-endian), address 1, address 2.
  bool tagInput(uint8_t out[16]) const;

  uint8_t kind;
  uint16_t version;
  uint8_t tag[QV_NATTRAV_TAG_SIZE];
  uint32_t identifier;
  qvAddr addr1;
  qvAddr addr2;
};
