#pragma once
// Typed bit stream: values packed least-significant bit first; in type-checked mode each
// value follows a 5-bit tag (qvDataType). Stream bit 0 says whether the buffer is
// type-checked, so a receiver rebuilds the mode from the bytes.
#include <cstdint>

#include "online/qvCore/qvContainers/qvDataType.h"
#include "online/qvCore/qvRefCountedObject.h"

class qvBitBuffer : public qvRefCountedObject {
 public:
  qvBitBuffer(uint32_t capacityBits, bool typeChecked);
  // With dataHasTypeCheckBit (and numBits > 0) the bytes are taken as a whole stream;
  // otherwise they become the payload behind a 0 type-check bit.
  qvBitBuffer(const void* data, uint32_t numBits, bool dataHasTypeCheckBit);
  ~qvBitBuffer() override;
  qvBitBuffer(const qvBitBuffer&) = delete;
  qvBitBuffer& operator=(const qvBitBuffer&) = delete;

  // False only when the storage could not grow (the buffer is then marked failed).
  bool writeBits(const void* source, uint32_t n);
  bool readBits(void* destination, uint32_t n);

  bool writeDataType(uint8_t tag);
  bool readDataType(uint8_t expected);
  bool writeRangedUInt32(uint32_t value, uint32_t min, uint32_t max, bool withTypeInfo);
  bool readRangedUInt32(uint32_t* value, uint32_t min, uint32_t max, bool withTypeInfo);

  // Typed helpers: tag (when type-checked), then the value's bits.
  bool writeBool(bool value);
  bool readBool(bool* value);
  bool writeUInt32(uint32_t value);
  bool readUInt32(uint32_t* value);
  bool writeInt32(int32_t value);
  bool readInt32(int32_t* value);

  void setTypeCheck(bool typeChecked) { m_typeChecked = typeChecked; }
  bool isTypeChecked() const { return m_typeChecked; }
  const uint8_t* getData() const { return m_data; }
  uint32_t getDataSize() const { return m_length; }
  uint32_t getNumBits() const { return m_numBits; }
  uint32_t getReadPosition() const { return m_readPos; }
  bool hasFailed() const { return m_failed; }

  // Bits needed by a ranged value of [min, max]: 0 when min == max.
  static uint32_t rangeBits(uint32_t min, uint32_t max);

 private:
  bool reserve(uint32_t bytes);

  uint8_t* m_data;
  uint32_t m_capacity;
  uint32_t m_length;
  uint32_t m_writePos;
  uint32_t m_numBits;
  uint32_t m_readPos;
  bool m_failed;
  bool m_typeChecked;
};
