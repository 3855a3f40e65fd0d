#pragma once
// The probe reply (kind 41, 18 + N bytes): the echoed probe id and timestamp, whether the
// replier offers its data, and N opaque bytes of that data.
#include <cstdint>

#include "online/qvCore/qvContainers/qvArray.h"

class qvQoSReplyPacket {
 public:
  qvQoSReplyPacket();
  bool serialize(uint8_t* buffer, uint32_t size, uint32_t* length) const;
  bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t* used);
  bool setData(const uint8_t* data, uint32_t size);
  const uint8_t* getData() const { return m_data.getData(); }
  uint32_t getDataSize() const { return m_data.getSize(); }
  // 18 + N, or 0 when it must be computed again.
  uint32_t getSerializedSize();
  void clearCachedSize() { m_cachedSize = 0; }
  // Seconds from the echoed timestamp to now on the high-resolution counter.
  float getLatency() const;

  uint32_t probeId;
  uint64_t timestamp;
  uint8_t enabled;

 private:
  qvArray<uint8_t> m_data;
  uint32_t m_cachedSize;
};

constexpr uint32_t QV_QOS_REPLY_HEADER_SIZE = 18;
