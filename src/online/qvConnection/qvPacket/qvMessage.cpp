#include "online/qvConnection/qvPacket/qvMessage.h"

qvMessage::qvMessage(uint8_t type, bool typeChecked) : m_type(type), m_typeChecked(typeChecked) {}

qvMessage::~qvMessage() {}

bool qvMessage::createFromData(uint8_t type, const uint8_t* bitPart, uint32_t bitBytes, const uint8_t* bytePart,
                               uint32_t byteBytes, qvReference<qvMessage>* out) {
  qvReference<qvMessage> message(new qvMessage(type));
  if (!message || !out) {
    return false;
  }
  if (bitBytes > 0) {
    qvReference<qvBitBuffer> bits(new qvBitBuffer(bitPart, bitBytes * 8u, true));
    if (!bits || bits->hasFailed() || bits->getDataSize() != bitBytes) {
      return false;
    }
    message->m_typeChecked = bits->isTypeChecked();
    message->m_bitBuffer = bits;
  }
  if (byteBytes > 0) {
    qvReference<qvByteBuffer> bytes(new qvByteBuffer(byteBytes, false));
    if (!bytes || !bytes->isValid() || !bytes->write(bytePart, byteBytes)) {
      return false;
    }
    message->m_byteBuffer = bytes;
  }
  *out = message;
  return true;
}

qvBitBuffer* qvMessage::getBitBuffer() {
  if (!m_bitBuffer) {
    m_bitBuffer = new qvBitBuffer(0u, m_typeChecked);
  }
  return m_bitBuffer.get();
}

void qvMessage::setBitBuffer(qvBitBuffer* buffer) {
  m_bitBuffer = buffer;
  if (buffer) {
    m_typeChecked = buffer->isTypeChecked();
  }
}
