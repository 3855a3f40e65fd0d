/*
 * Serialises typed values into a fixed block of bytes, little-endian, each with a one-byte tag in
 * front when type checking is on. A buffer made with size 0 has no storage and just adds up the
 * sizes written; allocateBuffer() then reserves that total, and repeating the same writes fills
 * it. The typed methods go through write() and read(), which do the bounds checks and move the
 * positions. The largest value of the 32-bit and 64-bit integer types means "no value" and is
 * written as a bare tag.
 */
#include "online/qvCore/qvContainers/qvByteBuffer.h"

#include <cstring>

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvCore/qvContainers/qvByteBuffer"

namespace {
constexpr const char* kChannel = "core/bytebuffer";
constexpr uint32_t kNaNFloatBits = 0x4F000000u;  // 2147483648.0f stands for "no value"

// Lowest byte first: 0x0102 with n = 2 becomes 02 01. n may be at most 8, the width of v.
void PutLE(uint8_t* out, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) {
    out[i] = static_cast<uint8_t>(v >> (8 * i));
  }
}
uint64_t GetLE(const uint8_t* in, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) {
    v |= static_cast<uint64_t>(in[i]) << (8 * i);
  }
  return v;
}

// A typed little-endian integer: its tag, then its bytes; value may be null to skip it.
template <class T>
bool ReadTypedInteger(qvByteBuffer* buffer, uint8_t type, T* value) {
  // The width on the wire follows from T, so an int64_t reads 8 bytes and a uint16_t reads 2.
  uint8_t b[sizeof(T)];
  if (!buffer->readDataType(type) || !buffer->read(b, sizeof(T))) {
    return false;
  }
  if (value) {
    *value = static_cast<T>(GetLE(b, sizeof(T)));
  }
  return true;
}
}  // namespace

qvByteBuffer::qvByteBuffer(uint32_t size, bool typeChecked)
    : m_size(size),
      m_data(nullptr),
      m_readPos(nullptr),
      m_writePos(nullptr),
      m_typeChecked(typeChecked),
      m_savedTypeChecked(typeChecked),
      m_ownsData(false),
      m_allocationFailed(false) {
  if (size > 0) {
    m_data = static_cast<uint8_t*>(qvMemory::allocate(size));
    if (!m_data) {
      QV_LOG_ERROR(kChannel, "Unable to allocate %u bytes.", size);
      // Size 0 without storage looks the same as a counting buffer; m_allocationFailed tells the
      // two apart and makes write() refuse.
      m_size = 0;
      m_allocationFailed = true;
      return;
    }
    m_ownsData = true;
    m_readPos = m_data;
    m_writePos = m_data;
  }
}

// The bytes are there to be read: the write position stays at the start, so getDataSize() returns
// 0, while reads are bounded by m_size. Null data gives a zeroed block, and size 0 gives a
// counting buffer.
qvByteBuffer::qvByteBuffer(const void* data, uint32_t size, bool typeChecked) : qvByteBuffer(size, typeChecked) {
  if (m_data) {
    if (data) {
      memcpy(m_data, data, size);
    } else {
      memset(m_data, 0, size);
    }
  }
}

qvByteBuffer::~qvByteBuffer() {
  if (m_ownsData) {
    qvMemory::deallocate(m_data);
  }
}

// Ends the counting phase: the total in m_size becomes the capacity, and both positions start at
// the new block. With a total of 0 nothing is allocated and the buffer goes on counting.
bool qvByteBuffer::allocateBuffer() {
  if (m_data) {
    QV_LOG_WARN(kChannel, "Buffer already allocated.");
    return false;
  }
  if (m_size == 0) {
    return true;
  }
  m_data = static_cast<uint8_t*>(qvMemory::allocate(m_size));
  if (!m_data) {
    QV_LOG_ERROR(kChannel, "Unable to allocate %u bytes.", m_size);
    m_allocationFailed = true;
    return false;
  }
  m_ownsData = true;
  m_readPos = m_data;
  m_writePos = m_data;
  return true;
}

// Bytes written into storage; it is 0 while the buffer is still counting, when the total is in
// m_size.
uint32_t qvByteBuffer::getDataSize() const { return m_data ? static_cast<uint32_t>(m_writePos - m_data) : 0; }
uint32_t qvByteBuffer::getReadOffset() const { return m_data ? static_cast<uint32_t>(m_readPos - m_data) : 0; }
uint32_t qvByteBuffer::remainingToRead() const { return m_data ? m_size - getReadOffset() : 0; }

bool qvByteBuffer::write(const void* src, uint32_t n) {
  if (m_allocationFailed) {
    return false;
  }
  // While counting, src is not looked at, so the sizing pass checks only that the total does not
  // overflow.
  if (!m_data) {
    if (n > UINT32_MAX - m_size) {
      return false;
    }
    m_size += n;
    return true;
  }
  // Storage never grows here. A write that does not fit copies nothing and leaves the position
  // alone, although a tag written just before it stays in the buffer.
  if (n > m_size - getDataSize()) {
    return false;
  }
  if (n) {
    if (!src) {
      return false;
    }
    memcpy(m_writePos, src, n);
    m_writePos += n;
  }
  return true;
}

bool qvByteBuffer::read(void* dst, uint32_t n) {
  // Without storage remainingToRead() is 0, so just a zero-length read succeeds.
  if (n > remainingToRead() || (n && !m_data)) {
    QV_LOG_WARN(kChannel, "Could not read data from buffer. Insufficient data available.\n");
    return false;
  }
  if (n) {
    if (!dst) {
      return false;
    }
    memcpy(dst, m_readPos, n);
    m_readPos += n;
  }
  return true;
}

// Without type checking this succeeds and writes nothing, so the typed writers need no branch for
// the mode.
bool qvByteBuffer::writeDataType(uint8_t tag) {
  if (!m_typeChecked) {
    return true;
  }
  return write(&tag, 1);
}

bool qvByteBuffer::readDataType(uint8_t expected) {
  if (!m_typeChecked) {
    return true;
  }
  uint8_t tag = 0;
  if (!read(&tag, 1)) {
    return false;
  }
  // The tag byte is consumed even when it does not match.
  if (tag != expected) {
    QV_LOG_ERROR(kChannel, "Expected: %s , read: %s ", qvDataTypeName(expected), qvDataTypeName(tag));
    return false;
  }
  return true;
}

// "No value" exists only as a tag with no payload, so an unchecked buffer cannot express it.
// There, writing INT32_MAX as an Int32 or a null string fails.
bool qvByteBuffer::writeNAN() {
  if (!m_typeChecked) {
    QV_LOG_ERROR(kChannel, "NaN types cannot be used on not type checked byte buffers");
    return false;
  }
  uint8_t tag = QV_TYPE_NAN;
  return write(&tag, 1);
}

bool qvByteBuffer::writeNoType() {
  if (!m_typeChecked) {
    QV_LOG_ERROR(kChannel, "No type cannot be written to not type checked byte buffers");
    return false;
  }
  uint8_t tag = QV_TYPE_NOTYPE;
  return write(&tag, 1);
}

bool qvByteBuffer::writeBool(bool value) {
  uint8_t b = value ? 1 : 0;
  return writeDataType(QV_TYPE_BOOL) && write(&b, 1);
}

bool qvByteBuffer::writeUInt8(uint8_t value) { return writeDataType(QV_TYPE_UCHAR8) && write(&value, 1); }

// Unlike the wider integers, this type has no reserved value: 65535 is written as an ordinary
// number.
bool qvByteBuffer::writeUInt16(uint16_t value) {
  uint8_t b[2];
  PutLE(b, value, 2);
  return writeDataType(QV_TYPE_UINT16) && write(b, 2);
}

bool qvByteBuffer::writeInt32(int32_t value) {
  if (value == INT32_MAX) {
    return writeNAN();
  }
  uint8_t b[4];
  PutLE(b, static_cast<uint32_t>(value), 4);
  return writeDataType(QV_TYPE_INT32) && write(b, 4);
}

bool qvByteBuffer::writeUInt32(uint32_t value) {
  if (value == UINT32_MAX) {
    return writeNAN();
  }
  uint8_t b[4];
  PutLE(b, value, 4);
  return writeDataType(QV_TYPE_UINT32) && write(b, 4);
}

bool qvByteBuffer::writeInt64(int64_t value) {
  if (value == INT64_MAX) {
    return writeNAN();
  }
  uint8_t b[8];
  PutLE(b, static_cast<uint64_t>(value), 8);
  return writeDataType(QV_TYPE_INT64) && write(b, 8);
}

bool qvByteBuffer::writeUInt64(uint64_t value) {
  if (value == UINT64_MAX) {
    return writeNAN();
  }
  uint8_t b[8];
  PutLE(b, value, 8);
  return writeDataType(QV_TYPE_UINT64) && write(b, 8);
}

bool qvByteBuffer::writeFloat32(float value) {
  uint32_t bits;
  // Works on the bit pattern, which memcpy extracts without breaking aliasing rules: 1.0f is
  // 0x3F800000 and goes out as 00 00 80 3F.
  memcpy(&bits, &value, 4);
  if (bits == kNaNFloatBits) {
    return writeNAN();
  }
  uint8_t b[4];
  PutLE(b, bits, 4);
  return writeDataType(QV_TYPE_FLOAT32) && write(b, 4);
}

// limit is the most bytes to look at and also the most to write after the tag, terminator
// included. "abc" with limit 10 writes 4 bytes; with limit 3 no terminator is found, so "ab" and a
// zero are written. A limit of 0 writes just the terminator.
bool qvByteBuffer::writeString(const char* str, uint32_t limit) {
  if (!str) {
    return writeNAN();
  }
  if (!writeDataType(QV_TYPE_STRING)) {
    return false;
  }
  const void* zero = limit ? memchr(str, 0, limit) : nullptr;
  if (zero) {
    return write(str, static_cast<uint32_t>(static_cast<const char*>(zero) - str) + 1);
  }
  QV_LOG_WARN(kChannel, "String was not null terminated. Data will be truncated.");
  uint8_t terminator = 0;
  return write(str, limit ? limit - 1 : 0) && write(&terminator, 1);
}

// The length carries its own tag, so a type-checked blob of 10 bytes takes 16: blob tag, length
// tag, 4 length bytes and the data. Unchecked it takes 14.
bool qvByteBuffer::writeBlob(const void* data, uint32_t length) {
  if (length && !data) {
    return false;
  }
  return writeDataType(QV_TYPE_BLOB) && writeUInt32(length) && write(data, length);
}

bool qvByteBuffer::readBool(bool* value) {
  uint8_t b = 0;
  if (!readDataType(QV_TYPE_BOOL) || !read(&b, 1)) {
    return false;
  }
  if (value) {
    *value = b != 0;
  }
  return true;
}

bool qvByteBuffer::readUInt8(uint8_t* value) {
  uint8_t b = 0;
  if (!readDataType(QV_TYPE_UCHAR8) || !read(&b, 1)) {
    return false;
  }
  if (value) {
    *value = b;
  }
  return true;
}

bool qvByteBuffer::readUInt16(uint16_t* value) { return ReadTypedInteger(this, QV_TYPE_UINT16, value); }

bool qvByteBuffer::readInt32(int32_t* value) { return ReadTypedInteger(this, QV_TYPE_INT32, value); }

bool qvByteBuffer::readUInt32(uint32_t* value) { return ReadTypedInteger(this, QV_TYPE_UINT32, value); }

bool qvByteBuffer::readInt64(int64_t* value) { return ReadTypedInteger(this, QV_TYPE_INT64, value); }

bool qvByteBuffer::readUInt64(uint64_t* value) { return ReadTypedInteger(this, QV_TYPE_UINT64, value); }

bool qvByteBuffer::readFloat32(float* value) {
  uint8_t b[4];
  if (!readDataType(QV_TYPE_FLOAT32) || !read(b, 4)) {
    return false;
  }
  if (value) {
    uint32_t bits = static_cast<uint32_t>(GetLE(b, 4));
    memcpy(value, &bits, 4);
  }
  return true;
}

// With a buffer, the string is consumed up to its terminator even when it does not fit, so the
// next read starts at the following value. "hello" with capacity 4 consumes 6 characters, stores
// "hel" and a zero, and returns true.
bool qvByteBuffer::readString(char* buffer, uint32_t capacity) {
  if (!readDataType(QV_TYPE_STRING)) {
    return false;
  }
  if (!buffer) {
    return true;
  }
  bool ok = true;
  for (uint32_t i = 0;; ++i) {
    uint8_t c = 0;
    if (!read(&c, 1)) {
      ok = false;
      break;
    }
    if (i < capacity) {
      buffer[i] = static_cast<char>(c);
    }
    if (c == 0) {
      break;
    }
  }
  // Terminates the text when it was cut short or the data ran out before its end.
  if (capacity > 0) {
    buffer[capacity - 1] = 0;
  }
  return ok;
}

// On entry *length is the capacity of buffer, on success the number of bytes copied. A blob of 10
// with capacity 6 copies 6 bytes, sets *length to 6 and returns false, with the other 4 left
// unread.
bool qvByteBuffer::readBlob(void* buffer, uint32_t* length) {
  if (!length) {
    return false;
  }
  uint32_t blobLength = 0;
  if (!readDataType(QV_TYPE_BLOB) || !readUInt32(&blobLength)) {
    return false;
  }
  if (blobLength > remainingToRead()) {
    QV_LOG_WARN(kChannel, "Reading BLOB (%u bytes): only %u bytes left in the buffer.", blobLength,
                remainingToRead());
    return false;
  }
  // Only the length is reported here. The tag and length are already consumed, so the read
  // position is at the first data byte.
  if (!buffer) {
    *length = blobLength;
    return true;
  }
  uint32_t capacity = *length;
  uint32_t n = capacity < blobLength ? capacity : blobLength;
  if (!read(buffer, n)) {
    *length = 0;
    return false;
  }
  *length = n;
  if (capacity < blobLength) {
    QV_LOG_WARN(kChannel, "Reading BLOB (%u bytes) buffer too small (%u bytes).", blobLength, capacity);
    return false;
  }
  return true;
}

// Allocates a block of the right size and hands it to the caller, who must free it with
// qvMemory::deallocate(). On failure the outputs stay null and 0.
bool qvByteBuffer::readBlob(uint8_t** data, uint32_t* length) {
  if (!data || !length) {
    return false;
  }
  *data = nullptr;
  *length = 0;
  uint32_t blobLength = 0;
  if (!readDataType(QV_TYPE_BLOB) || !readUInt32(&blobLength)) {
    return false;
  }
  // The wire length is checked against what the buffer holds before anything is allocated.
  if (blobLength > remainingToRead()) {
    QV_LOG_WARN(kChannel, "Reading BLOB (%u bytes): only %u bytes left in the buffer.", blobLength,
                remainingToRead());
    return false;
  }
  // An empty blob is a success with a null pointer, so callers must test the result and not the
  // pointer.
  if (blobLength == 0) {
    return true;
  }
  uint8_t* block = static_cast<uint8_t*>(qvMemory::allocate(blobLength));
  if (!block) {
    QV_LOG_ERROR(kChannel, "Unable to allocate %u bytes.", blobLength);
    return false;
  }
  if (!read(block, blobLength)) {
    qvMemory::deallocate(block);
    return false;
  }
  *data = block;
  *length = blobLength;
  return true;
}

// Writes a 10-byte header whatever the mode: array tag, tagged byte size and untagged count. Type
// checking then stays off, so elements carry no tags, until writeArrayEnd(). Just one mode is
// saved, so arrays cannot nest: an inner start would save the switched-off state.
bool qvByteBuffer::writeArrayStart(uint8_t elementType, uint32_t count, uint32_t elementSize) {
  m_savedTypeChecked = m_typeChecked;
  m_typeChecked = false;
  uint8_t tag = static_cast<uint8_t>(elementType + QV_ARRAY_TYPE_OFFSET);
  if (!write(&tag, 1)) {
    return false;
  }
  // Switched on for this one call so that the byte size gets its tag even in an unchecked buffer.
  m_typeChecked = true;
  bool ok = writeUInt32(count * elementSize);
  m_typeChecked = false;
  if (!ok) {
    return false;
  }
  uint8_t b[4];
  PutLE(b, count, 4);
  return write(b, 4);
}

// Mirrors writeArrayStart(). Type checking is off from here on, also after a failed start, until
// readArrayEnd() restores it.
bool qvByteBuffer::readArrayStart(uint8_t elementType, uint32_t* count) {
  m_savedTypeChecked = m_typeChecked;
  m_typeChecked = false;
  uint32_t n = 0;
  if (count) {
    *count = 0;
  }
  uint8_t tag = 0;
  if (remainingToRead() < 1 || !read(&tag, 1)) {
    QV_LOG_WARN("warn", "readArrayStart: No array %d\n", elementType);
    return false;
  }
  if (static_cast<uint8_t>(tag - QV_ARRAY_TYPE_OFFSET) != elementType) {
    QV_LOG_ERROR("err", "readArrayStart: Expected type %d but read type %d\n", elementType, tag);
    return false;
  }
  // The size tag and the byte size are stepped over; the count alone is returned.
  uint8_t sizeTag = 0;
  uint8_t payload[4];
  uint8_t b[4];
  if (!read(&sizeTag, 1) || !read(payload, 4) || !read(b, 4)) {
    return false;
  }
  n = static_cast<uint32_t>(GetLE(b, 4));
  if (count) {
    *count = n;
  }
  return true;
}

// Writes nothing to the buffer; it ends the untagged stretch by bringing back the mode saved at
// the start.
bool qvByteBuffer::writeArrayEnd() {
  m_typeChecked = m_savedTypeChecked;
  return true;
}

bool qvByteBuffer::readArrayEnd() {
  m_typeChecked = m_savedTypeChecked;
  return true;
}
