/*
 * Converts DATA, INIT, INIT-ACK and header-only chunks to and from their packet bytes. The
 * serialize() methods build on the base class, which writes the type byte, and return the chunk's
 * end offset, or 0 on failure; a null buffer measures instead of writing. The derived
 * deserialize() methods work on a local offset and move the caller's only on success, though
 * fields may already have changed by then. A DATA chunk is split: its header and bit part stay in
 * the chunk, while its byte part travels in a separate data section through serializeData() and
 * deserializeWithData().
 */
#include "online/qvConnection/qvPacket/qvChunk.h"

#include "online/qvConnection/qvPacket/qvCookie.h"
#include "online/qvCore/qvContainers/qvBytePacker.h"
#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvConnection/qvPacket/qvPacket"

namespace {
// Largest part length that serialize() passes to appendVarUInt16().
constexpr uint32_t kVarUInt16Max = 32767;

// Reads type byte, flags and the UInt16 of the common 4-byte header.
bool ReadHeader(const uint8_t* data, uint32_t length, uint32_t* offset, int32_t* type, uint8_t* flags,
                uint16_t* word) {
  if (!data) {
    return false;
  }
  // Works on a copy, so a header cut short leaves the caller's offset where it was; flags and word
  // may already be overwritten.
  uint32_t at = *offset;
  uint8_t t = 0;
  if (!qvBytePacker::removeUInt8(data, length, at, &at, &t) || !qvBytePacker::removeUInt8(data, length, at, &at, flags) ||
      !qvBytePacker::removeUInt16(data, length, at, &at, word)) {
    return false;
  }
  *type = t;
  *offset = at;
  return true;
}
}  // namespace

// Writes from the start of the buffer, so the caller passes a pointer to the chunk's own position.
// Success returns at least 1, which frees 0 to mean failure for the derived classes.
uint32_t qvChunk::serialize(uint8_t* buffer, uint32_t length) const {
  uint32_t at = 0;
  if (!qvBytePacker::appendUInt8(buffer, length, 0, &at, static_cast<uint8_t>(m_type))) {
    return 0;
  }
  return at;
}

bool qvChunk::deserialize(const uint8_t* data, uint32_t length, uint32_t* offset) {
  // The order matters: with offset 10 and length 8, the unsigned subtraction would wrap to a huge
  // value. Four bytes, the common header, must remain although only the type is consumed here;
  // offset 7 of 10 is refused.
  if (!data || !offset || *offset > length || length - *offset < 4) {
    return false;
  }
  uint8_t t = 0;
  if (!qvBytePacker::removeUInt8(data, length, *offset, offset, &t)) {
    return false;
  }
  m_type = t;
  return true;
}

// ---- DATA

qvDataChunk::qvDataChunk() : qvChunk(QV_CT_DATA), m_flags(0), m_sequenceNumber(0) {}

// The part flags are fixed here, so the message's buffers must be filled before the chunk is
// built. A null message is accepted, but serialize() then returns 0.
qvDataChunk::qvDataChunk(qvMessage* message, bool reliable)
    : qvChunk(QV_CT_DATA), m_message(message), m_flags(0), m_sequenceNumber(0) {
  if (!reliable) {
    m_flags |= QV_DATA_FLAG_UNRELIABLE;
  }
  if (message && message->hasBitBuffer()) {
    // A bit buffer holding only its type-checked bit carries nothing.
    uint32_t bits = message->getBitBuffer()->getNumBits();
    if (bits != 0 && bits != 1) {
      m_flags |= QV_DATA_FLAG_BIT_PART;
    }
  }
  // Tested on the bytes written, the count the byte part carries: a buffer its owner has
  // already read back must still send its bytes.
  if (message && message->hasByteBuffer() && message->getByteBuffer()->getDataSize() != 0) {
    m_flags |= QV_DATA_FLAG_BYTE_PART;
  }
}

// Follows the flag rather than the buffer, so a bit buffer left out by the constructor counts as
// empty.
uint32_t qvDataChunk::bitPartSize() const {
  return (m_flags & QV_DATA_FLAG_BIT_PART) && m_message ? m_message->getBitBuffer()->getDataSize() : 0;
}

uint32_t qvDataChunk::bytePartSize() const {
  return (m_flags & QV_DATA_FLAG_BYTE_PART) && m_message && m_message->hasByteBuffer()
             ? m_message->getByteBuffer()->getDataSize()
             : 0;
}

uint32_t qvDataChunk::serialize(uint8_t* buffer, uint32_t length) const {
  uint32_t bitBytes = bitPartSize();
  uint32_t byteBytes = bytePartSize();
  // Checked before the casts below: a part of 70000 bytes would otherwise be announced as 4464.
  if (!m_message || bitBytes > kVarUInt16Max || byteBytes > kVarUInt16Max) {
    return 0;
  }
  uint32_t at = qvChunk::serialize(buffer, length);
  // The fixed head takes five bytes: type, flags, message type and a two-byte sequence number.
  if (at == 0 || !qvBytePacker::appendUInt8(buffer, length, at, &at, m_flags) ||
      !qvBytePacker::appendUInt8(buffer, length, at, &at, m_message->getType()) ||
      !qvBytePacker::appendUInt16(buffer, length, at, &at, m_sequenceNumber)) {
    return 0;
  }
  // The flags tell the reader which lengths are present. Both lengths precede the bit part, bit
  // length first, and deserializeWithData() depends on that order.
  if ((m_flags & QV_DATA_FLAG_BIT_PART) &&
      !qvBytePacker::appendVarUInt16(buffer, length, at, &at, static_cast<uint16_t>(bitBytes))) {
    return 0;
  }
  if ((m_flags & QV_DATA_FLAG_BYTE_PART) &&
      !qvBytePacker::appendVarUInt16(buffer, length, at, &at, static_cast<uint16_t>(byteBytes))) {
    return 0;
  }
  if (bitBytes && !qvBytePacker::appendBuffer(buffer, length, at, &at, m_message->getBitBuffer()->getData(), bitBytes)) {
    return 0;
  }
  return at;
}

// Measures the head and bit part with a null buffer, then adds the byte part, which serialize()
// announces but does not write. An unserializable chunk gives 0.
uint32_t qvDataChunk::getSerializedSize() const {
  uint32_t head = serialize(nullptr, 0);
  return head ? head + bytePartSize() : 0;
}

// Zero means either that there is no byte part or that it could not be written.
uint32_t qvDataChunk::serializeData(uint8_t* buffer, uint32_t length) const {
  uint32_t n = bytePartSize();
  uint32_t at = 0;
  if (n && !qvBytePacker::appendBuffer(buffer, length, 0, &at, m_message->getByteBuffer()->getData(), n)) {
    return 0;
  }
  return at;
}

// Without a data section, a chunk that announces a non-empty byte part fails; only chunks without
// one can be read this way.
bool qvDataChunk::deserialize(const uint8_t* data, uint32_t length, uint32_t* offset) {
  uint32_t none = 0;
  return deserializeWithData(data, length, offset, nullptr, 0, &none);
}

// Uses two cursors, one in the chunk bytes and one in the data section. Chunks must be read in the
// order they were written, since each takes the next bytes: parts of 30 and 50 move dataOffset
// from 0 to 30 to 80.
bool qvDataChunk::deserializeWithData(const uint8_t* data, uint32_t length, uint32_t* offset,
                                      const uint8_t* dataSection, uint32_t dataSectionLength, uint32_t* dataOffset) {
  if (!offset || !dataOffset) {
    return false;
  }
  uint32_t at = *offset;
  uint8_t type = 0;
  if (!qvChunk::deserialize(data, length, &at) || !qvBytePacker::removeUInt8(data, length, at, &at, &m_flags) ||
      !qvBytePacker::removeUInt8(data, length, at, &at, &type) ||
      !qvBytePacker::removeUInt16(data, length, at, &at, &m_sequenceNumber)) {
    return false;
  }
  uint16_t bitBytes = 0;
  uint16_t byteBytes = 0;
  if ((m_flags & QV_DATA_FLAG_BIT_PART) && !qvBytePacker::removeVarUInt16(data, length, at, &at, &bitBytes)) {
    return false;
  }
  if ((m_flags & QV_DATA_FLAG_BYTE_PART) && !qvBytePacker::removeVarUInt16(data, length, at, &at, &byteBytes)) {
    return false;
  }
  if (bitBytes > length - at) {
    return false;
  }
  // With 100 bytes in the section and dataOffset at 80, a part of 30 is refused because only 20
  // remain.
  if (byteBytes && (!dataSection || *dataOffset > dataSectionLength || byteBytes > dataSectionLength - *dataOffset)) {
    return false;
  }
  const uint8_t* bytePart = byteBytes ? dataSection + *dataOffset : nullptr;
  // Both cursors move only after the message exists, so a failure here leaves them at the start of
  // this chunk.
  if (!qvMessage::createFromData(type, data + at, bitBytes, bytePart, byteBytes, &m_message)) {
    return false;
  }
  *offset = at + bitBytes;
  *dataOffset += byteBytes;
  return true;
}

// ---- INIT

uint32_t qvInitChunk::serialize(uint8_t* buffer, uint32_t length) const {
  // Eight bytes in all: type, flags, a zero word that the reader ignores, and the four-byte tag.
  uint32_t at = qvChunk::serialize(buffer, length);
  if (at == 0 || !qvBytePacker::appendUInt8(buffer, length, at, &at, m_flags) ||
      !qvBytePacker::appendUInt16(buffer, length, at, &at, 0) ||
      !qvBytePacker::appendUInt32(buffer, length, at, &at, m_initiateTag)) {
    return 0;
  }
  return at;
}

bool qvInitChunk::deserialize(const uint8_t* data, uint32_t length, uint32_t* offset) {
  if (!offset) {
    return false;
  }
  uint32_t at = *offset;
  uint16_t ignored = 0;
  if (!ReadHeader(data, length, &at, &m_type, &m_flags, &ignored) ||
      !qvBytePacker::removeUInt32(data, length, at, &at, &m_initiateTag)) {
    return false;
  }
  *offset = at;
  return true;
}

// ---- INIT-ACK

qvInitAckChunk::qvInitAckChunk() : qvChunk(QV_CT_INIT_ACK), m_initiateTag(0), m_flags(0), m_initiatorTag(0) {}

qvInitAckChunk::qvInitAckChunk(uint32_t offeredTag, qvCookie* cookie, uint32_t initiatorTag)
    : qvChunk(QV_CT_INIT_ACK), m_initiateTag(offeredTag), m_flags(0), m_cookie(cookie), m_initiatorTag(initiatorTag) {}

qvInitAckChunk::~qvInitAckChunk() {}

uint32_t qvInitAckChunk::serialize(uint8_t* buffer, uint32_t length) const {
  if (!m_cookie) {
    return 0;
  }
  uint32_t at = qvChunk::serialize(buffer, length);
  uint32_t lengthAt = 0;
  if (at == 0 || !qvBytePacker::appendUInt8(buffer, length, at, &at, m_flags)) {
    return 0;
  }
  // The cookie's length is known only once it is written, so a zero holds its place at offset 2
  // and is patched afterwards.
  lengthAt = at;
  if (!qvBytePacker::appendUInt16(buffer, length, at, &at, 0) ||
      !qvBytePacker::appendUInt32(buffer, length, at, &at, m_initiateTag)) {
    return 0;
  }
  // When only measuring, the cookie is not serialized and QV_COOKIE_SIZE stands for its length.
  // The cookie starts at offset 8, so one of 40 bytes would give 48.
  uint32_t cookieBytes = QV_COOKIE_SIZE;
  if (buffer) {
    if (at > length) {
      return 0;
    }
    cookieBytes = m_cookie->serialize(buffer + at, length - at);
    if (cookieBytes == 0) {
      return 0;
    }
    uint32_t ignored = 0;
    qvBytePacker::appendUInt16(buffer, length, lengthAt, &ignored, static_cast<uint16_t>(cookieBytes));
  }
  return at + cookieBytes;
}

// Keeps the cookie as raw bytes in m_cookieData without parsing it. m_cookie, which serialize()
// requires, is not set.
bool qvInitAckChunk::deserialize(const uint8_t* data, uint32_t length, uint32_t* offset) {
  if (!offset) {
    return false;
  }
  uint32_t at = *offset;
  uint16_t cookieBytes = 0;
  if (!ReadHeader(data, length, &at, &m_type, &m_flags, &cookieBytes) ||
      !qvBytePacker::removeUInt32(data, length, at, &at, &m_initiateTag) || cookieBytes > length - at) {
    return false;
  }
  qvReference<qvByteBuffer> cookie(new qvByteBuffer(data + at, cookieBytes, false));
  // Tested before the assignment, so a failed buffer leaves the earlier m_cookieData in place.
  if (!cookie || !cookie->isValid()) {
    return false;
  }
  m_cookieData = cookie;
  *offset = at + cookieBytes;
  return true;
}

// ---- header-only chunks

uint32_t qvHeaderOnlyChunk::serialize(uint8_t* buffer, uint32_t length) const {
  // Produces exactly four bytes, the minimum that qvChunk::deserialize() demands; the last two are
  // zero.
  uint32_t at = qvChunk::serialize(buffer, length);
  if (at == 0 || !qvBytePacker::appendUInt8(buffer, length, at, &at, m_flags) ||
      !qvBytePacker::appendUInt16(buffer, length, at, &at, 0)) {
    return 0;
  }
  return at;
}

bool qvHeaderOnlyChunk::deserialize(const uint8_t* data, uint32_t length, uint32_t* offset) {
  if (!offset) {
    return false;
  }
  uint16_t ignored = 0;
  // The caller's offset can be passed straight through because ReadHeader() changes it only on
  // success.
  return ReadHeader(data, length, offset, &m_type, &m_flags, &ignored);
}
