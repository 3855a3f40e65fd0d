#include "online/qvCore/qvContainers/qvBytePacker.h"

#include <cstring>

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvCore/qvContainers/qvBytePacker"

bool qvBytePacker::appendBuffer(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset,
                                const void* source, uint32_t length) {
  uint64_t end = static_cast<uint64_t>(offset) + length;
  if (newOffset) {
    *newOffset = static_cast<uint32_t>(end);
  }
  if (!buffer || !source) {
    return true;
  }
  if (size < end) {
    QV_LOG_WARN("byte packer", "Not enough room left to write %u bytes.", length);
    return false;
  }
  if (length) {
    memcpy(buffer + offset, source, length);
  }
  return true;
}

bool qvBytePacker::removeBuffer(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset,
                                void* destination, uint32_t length) {
  uint64_t end = static_cast<uint64_t>(offset) + length;
  if (newOffset) {
    *newOffset = static_cast<uint32_t>(end);
  }
  if (!buffer || !destination) {
    return true;
  }
  if (size < end) {
    QV_LOG_WARN("byte packer", "Not enough data left to read %u bytes.", length);
    return false;
  }
  if (length) {
    memcpy(destination, buffer + offset, length);
  }
  return true;
}

bool qvBytePacker::appendVarUInt16(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset,
                                   uint16_t value) {
  if (value < 128) {
    uint8_t b = static_cast<uint8_t>(value);
    return appendBuffer(buffer, size, offset, newOffset, &b, 1);
  }
  uint8_t b[2] = {static_cast<uint8_t>((value >> 8) | 0x80), static_cast<uint8_t>(value & 0xFF)};
  return appendBuffer(buffer, size, offset, newOffset, b, 2);
}

bool qvBytePacker::removeVarUInt16(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset,
                                   uint16_t* value) {
  uint8_t first = 0;
  uint32_t at = offset;
  if (!removeBuffer(buffer, size, offset, &at, &first, 1)) {
    if (newOffset) {
      *newOffset = at;
    }
    return false;
  }
  if (!(first & 0x80)) {
    if (value) {
      *value = first;
    }
    if (newOffset) {
      *newOffset = at;
    }
    return true;
  }
  uint16_t high = static_cast<uint16_t>((first & 0x7F) << 8);
  uint8_t low = 0;
  bool ok = removeBuffer(buffer, size, at, &at, &low, 1);
  if (value) {
    *value = ok ? static_cast<uint16_t>(high | low) : high;
  }
  if (newOffset) {
    *newOffset = at;
  }
  return ok;
}

bool qvBytePacker::rewindBuffer(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset,
                                uint32_t n) {
  if (newOffset) {
    *newOffset = offset - n;
  }
  return buffer && offset >= n;
}

bool qvBytePacker::skipBytes(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset, uint32_t n) {
  uint64_t end = static_cast<uint64_t>(offset) + n;
  if (newOffset) {
    *newOffset = static_cast<uint32_t>(end);
  }
  return buffer && end <= size;
}

bool qvBytePacker::appendUInt8(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset, uint8_t value) {
  return appendBuffer(buffer, size, offset, newOffset, &value, 1);
}

bool qvBytePacker::appendUInt16(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset,
                                uint16_t value) {
  uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  return appendBuffer(buffer, size, offset, newOffset, b, 2);
}

bool qvBytePacker::appendUInt32(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset,
                                uint32_t value) {
  uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                  static_cast<uint8_t>(value >> 24)};
  return appendBuffer(buffer, size, offset, newOffset, b, 4);
}

bool qvBytePacker::removeUInt8(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset,
                               uint8_t* value) {
  return removeBuffer(buffer, size, offset, newOffset, value, 1);
}

bool qvBytePacker::removeUInt16(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset,
                                uint16_t* value) {
  uint8_t b[2] = {0, 0};
  if (!removeBuffer(buffer, size, offset, newOffset, value ? b : nullptr, 2)) {
    return false;
  }
  if (value) {
    *value = static_cast<uint16_t>(b[0] | b[1] << 8);
  }
  return true;
}

bool qvBytePacker::removeUInt32(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset,
                                uint32_t* value) {
  uint8_t b[4] = {0, 0, 0, 0};
  if (!removeBuffer(buffer, size, offset, newOffset, value ? b : nullptr, 4)) {
    return false;
  }
  if (value) {
    *value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
             static_cast<uint32_t>(b[3]) << 24;
  }
  return true;
}
