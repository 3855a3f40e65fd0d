#pragma once
// The unit of user data on a connection: a type byte, an optional bit-packed part and an
// optional raw byte part.
#include <cstdint>

#include "online/qvCore/qvContainers/qvBitBuffer.h"
#include "online/qvCore/qvContainers/qvByteBuffer.h"
#include "online/qvCore/qvReference.h"

constexpr uint32_t QV_MESSAGE_MAX_SIZE = 1244;

class qvMessage : public qvRefCountedObject {
 public:
  explicit qvMessage(uint8_t type, bool typeChecked = false);
  ~qvMessage() override;

  // Rebuilds a received message; false when a part could not be stored.
  static bool createFromData(uint8_t type, const uint8_t* bitPart, uint32_t bitBytes, const uint8_t* bytePart,
                             uint32_t byteBytes, qvReference<qvMessage>* out);

  uint8_t getType() const { return m_type; }
  bool isTypeChecked() const { return m_typeChecked; }
  // Creates an empty bit buffer (with the message's type-checked flag) when there is none.
  qvBitBuffer* getBitBuffer();
  qvByteBuffer* getByteBuffer() const { return m_byteBuffer.get(); }
  bool hasBitBuffer() const { return m_bitBuffer.isValid(); }
  bool hasByteBuffer() const { return m_byteBuffer.isValid(); }
  void setBitBuffer(qvBitBuffer* buffer);
  void setByteBuffer(qvByteBuffer* buffer) { m_byteBuffer = buffer; }

 private:
  uint8_t m_type;
  bool m_typeChecked;
  qvReference<qvBitBuffer> m_bitBuffer;
  qvReference<qvByteBuffer> m_byteBuffer;
};
