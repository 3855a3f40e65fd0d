/*
 * Packs and unpacks values of arbitrary bit length in one growable byte array, with separate write
 * and read positions counted in bits. The typed helpers split a value into bytes, lowest first,
 * and go through writeBits() and readBits(); in type-checked mode the reader must ask for the same
 * types in the same order as they were written. Bit 0 holds the mode flag, so reading starts at
 * bit 1. A failed allocation or a read past the end sets m_failed, which nothing here clears.
 */
#include "online/qvCore/qvContainers/qvBitBuffer.h"

#include <cstring>

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvCore/qvContainers/qvBitBuffer"

namespace {
constexpr const char* kChannel = "qvCore/bitBuffer";
}  // namespace

qvBitBuffer::qvBitBuffer(uint32_t capacityBits, bool typeChecked)
    : m_data(nullptr),
      m_capacity(0),
      m_length(0),
      m_writePos(0),
      m_numBits(0),
      m_readPos(0),
      m_failed(false),
      m_typeChecked(typeChecked) {
  // Widened to 64 bits because capacityBits + 7 could wrap. The flag uses part of this room: a
  // capacity of 8 bits holds 7 bits of values before the buffer grows.
  reserve(static_cast<uint32_t>((static_cast<uint64_t>(capacityBits) + 7) / 8));
  uint8_t flag = typeChecked ? 1 : 0;
  writeBits(&flag, 1);
  m_readPos = 1;
}

qvBitBuffer::qvBitBuffer(const void* data, uint32_t numBits, bool dataHasTypeCheckBit)
    : m_data(nullptr),
      m_capacity(0),
      m_length(0),
      m_writePos(0),
      m_numBits(0),
      m_readPos(0),
      m_failed(false),
      m_typeChecked(false) {
  uint32_t bytes = static_cast<uint32_t>((static_cast<uint64_t>(numBits) + 7) / 8);
  if (dataHasTypeCheckBit && numBits > 0 && data) {
    if (!reserve(bytes)) {
      return;
    }
    memcpy(m_data, data, bytes);
    // Bits above the stream's end are kept zero, as a written stream has them.
    if (numBits % 8) {
      // For 12 bits the second byte is masked with 0x0F.
      m_data[bytes - 1] &= static_cast<uint8_t>((1u << (numBits % 8)) - 1);
    }
    m_length = bytes;
    m_writePos = numBits;
    m_numBits = numBits;
    m_typeChecked = (m_data[0] & 1) != 0;
    m_readPos = 1;
    return;
  }
  // The flag shifts the payload by one bit, so 8 payload bits take 9 bits and need a second byte.
  // With null data the stream holds just the flag.
  reserve(bytes + 1);
  uint8_t flag = 0;
  writeBits(&flag, 1);
  if (data) {
    writeBits(data, numBits);
  }
  m_readPos = 1;
}

qvBitBuffer::~qvBitBuffer() { qvMemory::deallocate(m_data); }

// Allocates before it frees, so a failure leaves the old bytes and capacity in place. Only the
// m_length bytes in use are copied; writeBits() zeroes the others when it reaches them.
bool qvBitBuffer::reserve(uint32_t bytes) {
  if (bytes <= m_capacity) {
    return true;
  }
  uint8_t* data = static_cast<uint8_t*>(qvMemory::allocate(bytes));
  if (!data) {
    QV_LOG_ERROR(kChannel, "Unable to allocate %u bytes.", bytes);
    m_failed = true;
    return false;
  }
  if (m_length) {
    memcpy(data, m_data, m_length);
  }
  qvMemory::deallocate(m_data);
  m_data = data;
  m_capacity = bytes;
  return true;
}

// Appends n bits, beginning with the lowest bit of the first source byte. A null source, or a
// position that would pass UINT32_MAX, returns false without setting m_failed.
bool qvBitBuffer::writeBits(const void* source, uint32_t n) {
  if (n == 0) {
    return true;
  }
  if (!source || static_cast<uint64_t>(m_writePos) + n > UINT32_MAX) {
    return false;
  }
  uint32_t last = (m_writePos + n - 1) / 8;
  if (last >= m_length) {
    uint32_t needed = last + 1;
    if (needed > m_capacity) {
      // Grows by the larger of the current capacity and the shortfall: from 4 bytes, a need of 5
      // gives 8 and a need of 12 gives 12.
      uint32_t grow = m_capacity > needed - m_capacity ? m_capacity : needed - m_capacity;
      uint64_t want = static_cast<uint64_t>(m_capacity) + grow;
      if (want > UINT32_MAX || !reserve(static_cast<uint32_t>(want))) {
        m_failed = true;
        return false;
      }
    }
    // Bytes between the old length and the new last one are zeroed as they come into use.
    for (uint32_t i = m_length; i <= last; ++i) {
      m_data[i] = 0;
    }
    m_length = last + 1;
  }
  const uint8_t* src = static_cast<const uint8_t*>(source);
  uint32_t srcBit = 0;
  uint32_t remaining = n;
  // Each round fills at most the rest of one destination byte. Writing 16 bits at position 5 takes
  // 3 bits, then 8, then 5; the second round starts at source bit 3 and joins bits 3 to 7 of the
  // first byte with bits 0 to 2 of the next.
  while (remaining > 0) {
    uint32_t dstBit = m_writePos % 8;
    uint32_t take = 8 - dstBit;
    if (take > remaining) {
      take = remaining;
    }
    // Gather `take` bits from the source at srcBit (they may straddle two source bytes).
    uint32_t s = srcBit / 8;
    uint32_t sOff = srcBit % 8;
    uint32_t bits = static_cast<uint32_t>(src[s]) >> sOff;
    // The next source byte is touched only when some of the n bits lie in it, so the source needs
    // no spare byte at its end.
    if (sOff + take > 8) {
      bits |= static_cast<uint32_t>(src[s + 1]) << (8 - sOff);
    }
    uint32_t mask = (1u << take) - 1;
    bits &= mask;
    uint8_t& d = m_data[m_writePos / 8];
    d = static_cast<uint8_t>((d & ~(mask << dstBit)) | (bits << dstBit));
    m_writePos += take;
    srcBit += take;
    remaining -= take;
  }
  if (m_writePos > m_numBits) {
    m_numBits = m_writePos;
  }
  return true;
}

// Unpacks n bits into whole bytes: 10 bits fill dst[0] and the low 2 bits of dst[1], whose upper
// bits become 0. The read position moves only after full success, so a failed read consumes
// nothing.
bool qvBitBuffer::readBits(void* destination, uint32_t n) {
  if (n == 0) {
    return true;
  }
  if (static_cast<uint64_t>(m_readPos) + n > m_numBits || !destination) {
    m_failed = true;
    return false;
  }
  uint8_t* dst = static_cast<uint8_t*>(destination);
  uint32_t pos = m_readPos;
  uint32_t remaining = n;
  uint32_t out = 0;
  while (remaining > 0) {
    uint32_t take = remaining < 8 ? remaining : 8;
    uint32_t b = pos / 8;
    uint32_t off = pos % 8;
    if (b >= m_length || (off + take > 8 && b + 1 >= m_length)) {
      m_failed = true;
      return false;
    }
    uint32_t bits = static_cast<uint32_t>(m_data[b]) >> off;
    if (off + take > 8) {
      bits |= static_cast<uint32_t>(m_data[b + 1]) << (8 - off);
    }
    dst[out++] = static_cast<uint8_t>(bits & ((1u << take) - 1));
    pos += take;
    remaining -= take;
  }
  m_readPos = pos;
  return true;
}

// The range 0 to 31 takes 5 bits, 0 to 8 takes 4, and 10 to 12 takes 2, because the offset from
// min is what gets stored.
uint32_t qvBitBuffer::rangeBits(uint32_t min, uint32_t max) {
  if (max <= min) {
    return 0;
  }
  uint32_t range = max - min;
  uint32_t bits = 0;
  while (range) {
    ++bits;
    range >>= 1;
  }
  return bits;  // floor(log2(range)) + 1
}

bool qvBitBuffer::writeDataType(uint8_t tag) {
  if (!m_typeChecked) {
    return true;
  }
  // The tag must go without type info, or this call would ask for a tag of its own without end.
  return writeRangedUInt32(tag, 0, 31, false);
}

bool qvBitBuffer::readDataType(uint8_t expected) {
  if (!m_typeChecked) {
    return true;
  }
  uint32_t tag = 0;
  if (!readRangedUInt32(&tag, 0, 31, false)) {
    return false;
  }
  // The tag's bits are already consumed at this point, and m_failed stays unset on a mismatch.
  if (tag != expected) {
    QV_LOG_ERROR(kChannel, "Expected: %s , read: %s ", qvDataTypeName(expected), qvDataTypeName(tag));
    return false;
  }
  return true;
}

// Type-checked, the range 0 to 100 costs 86 bits: a 5-bit tag, two bounds of 37 bits each with
// their own tags, and 7 bits of value. Without type info or type checking only the 7 bits are
// written, so both ends must agree on min and max.
bool qvBitBuffer::writeRangedUInt32(uint32_t value, uint32_t min, uint32_t max, bool withTypeInfo) {
  if (withTypeInfo) {
    if (!writeDataType(QV_TYPE_RANGED_UINT32)) {
      return false;
    }
    if (m_typeChecked && !(writeUInt32(min) && writeUInt32(max))) {
      return false;
    }
  }
  uint32_t n = rangeBits(min, max);
  // Values outside the range are clamped, not refused: 150 in the range 0 to 100 is stored as 100.
  if (value < min) {
    value = min;
  }
  if (value > max) {
    value = max;
  }
  uint32_t v = value - min;
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                  static_cast<uint8_t>(v >> 24)};
  return writeBits(b, n);
}

bool qvBitBuffer::readRangedUInt32(uint32_t* value, uint32_t min, uint32_t max, bool withTypeInfo) {
  if (withTypeInfo) {
    if (!readDataType(QV_TYPE_RANGED_UINT32)) {
      return false;
    }
    if (m_typeChecked) {
      uint32_t readMin = 0;
      uint32_t readMax = 0;
      if (!readUInt32(&readMin) || !readUInt32(&readMax)) {
        return false;
      }
      if (readMin != min || readMax != max) {
        QV_LOG_ERROR(kChannel, "Range error. Expected: (%u,%u), read: (%u,%u)", min, max, readMin, readMax);
      }
    }
  }
  uint32_t n = rangeBits(min, max);
  uint8_t b[4] = {0, 0, 0, 0};
  if (!readBits(b, n)) {
    return false;
  }
  uint32_t v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
               static_cast<uint32_t>(b[3]) << 24;
  // Added in 64 bits so that min + v cannot wrap. The 7 bits of the range 0 to 100 can carry up to
  // 127, which the clamp turns into 100.
  uint64_t result = static_cast<uint64_t>(min) + v;
  if (result > max) {
    result = max;
  }
  if (result < min) {
    result = min;
  }
  // A null value still consumes the bits, so a caller can skip a field.
  if (value) {
    *value = static_cast<uint32_t>(result);
  }
  return true;
}

bool qvBitBuffer::writeBool(bool value) {
  uint8_t b = value ? 1 : 0;
  return writeDataType(QV_TYPE_BOOL) && writeBits(&b, 1);
}

bool qvBitBuffer::readBool(bool* value) {
  uint8_t b = 0;
  if (!readDataType(QV_TYPE_BOOL) || !readBits(&b, 1)) {
    return false;
  }
  if (value) {
    *value = b != 0;
  }
  return true;
}

bool qvBitBuffer::writeUInt32(uint32_t value) {
  // Splitting by shifts makes the stream the same whatever the host's byte order.
  uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                  static_cast<uint8_t>(value >> 24)};
  return writeDataType(QV_TYPE_UINT32) && writeBits(b, 32);
}

bool qvBitBuffer::readUInt32(uint32_t* value) {
  uint8_t b[4] = {0, 0, 0, 0};
  if (!readDataType(QV_TYPE_UINT32) || !readBits(b, 32)) {
    return false;
  }
  if (value) {
    *value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
             static_cast<uint32_t>(b[3]) << 24;
  }
  return true;
}

bool qvBitBuffer::writeInt32(int32_t value) {
  // Shifting the unsigned form gives defined results for negative values: -1 becomes four bytes of
  // 0xFF.
  uint32_t u = static_cast<uint32_t>(value);
  uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                  static_cast<uint8_t>(u >> 24)};
  return writeDataType(QV_TYPE_INT32) && writeBits(b, 32);
}

bool qvBitBuffer::readInt32(int32_t* value) {
  uint8_t b[4] = {0, 0, 0, 0};
  if (!readDataType(QV_TYPE_INT32) || !readBits(b, 32)) {
    return false;
  }
  if (value) {
    *value = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                  static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
  }
  return true;
}
