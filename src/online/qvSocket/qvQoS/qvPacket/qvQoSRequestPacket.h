#pragma once
// The probe request (kind 40, 17 bytes): the requester's counter value at sending, its probe
// id and the first four bytes of the probed session's security id.
#include <cstdint>

constexpr uint8_t QV_QOS_REQUEST_KIND = 40;
constexpr uint8_t QV_QOS_REPLY_KIND = 41;
constexpr uint32_t QV_QOS_REQUEST_SIZE = 17;

class qvQoSRequestPacket {
 public:
  qvQoSRequestPacket() : timestamp(0), probeId(0), securityIdPrefix(0) {}
  bool serialize(uint8_t* buffer, uint32_t size, uint32_t* length) const;
  // *used is the bytes read; the caller requires the whole datagram to be used.
  bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t* used);

  uint64_t timestamp;
  uint32_t probeId;
  uint32_t securityIdPrefix;
};

bool qvQoS_AppendUInt64(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset, uint64_t value);
bool qvQoS_RemoveUInt64(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset, uint64_t* value);
