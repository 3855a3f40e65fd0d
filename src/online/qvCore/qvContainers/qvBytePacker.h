#pragma once
// Bounded copies at an offset of a caller's buffer: the untyped layer under the fixed
// binary layouts of the library. Every operation reports the offset it would reach.
#include <cstdint>

class qvBytePacker {
 public:
  // With a null buffer or source: only counts (true).
  static bool appendBuffer(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset, const void* source,
                           uint32_t length);
  // With a null buffer or destination: only counts (true).
  static bool removeBuffer(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset,
                           void* destination, uint32_t length);
  // One byte below 128, else two (high part with bit 7 set, then the low byte); up to 32767.
  static bool appendVarUInt16(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset, uint16_t value);
  static bool removeVarUInt16(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset,
                              uint16_t* value);
  static bool rewindBuffer(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset, uint32_t n);
  static bool skipBytes(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset, uint32_t n);

  // Little-endian helpers over appendBuffer / removeBuffer.
  static bool appendUInt8(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset, uint8_t value);
  static bool appendUInt16(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset, uint16_t value);
  static bool appendUInt32(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset, uint32_t value);
  static bool removeUInt8(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset, uint8_t* value);
  static bool removeUInt16(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset,
                           uint16_t* value);
  static bool removeUInt32(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset,
                           uint32_t* value);
};
