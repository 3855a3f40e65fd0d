#pragma once
// qvRandom: the seeded minimal-standard (Park-Miller) generator for what is not secret.
// qvRandomSource: random bytes from the operating system for every secret (security ids
// and keys, association tags, cookie and HMAC keys, key-generator seeds).
#include <cstdint>

#include "online/qvCore/qvRefCountedObject.h"

class qvRandom {
 public:
  qvRandom();  // seeded from the high-resolution counter
  explicit qvRandom(uint32_t seed);
  void setSeed(uint32_t seed);
  uint32_t getSeed() const { return m_seed; }
  uint32_t nextUInt32();
  void getRandomUBytes(uint8_t* buf, int32_t len);

 private:
  uint32_t m_seed;
};

class qvRandomSource {
 public:
  // False (with an error line) when the system source failed: the buffer holds no secret.
  bool getRandomUBytes(uint8_t* buf, int32_t len);
  // Four random bytes read as a little-endian value.
  bool getRandomUInt32(uint32_t* out);

  static void* operator new(size_t size) noexcept { return qvMemory::allocate(size); }
  static void operator delete(void* p) noexcept { qvMemory::deallocate(p); }
};

// The process's random source, created on first use and handed to the singleton registry;
// null when the registry is already being destroyed or memory is short.
qvRandomSource* qvGetRandomSourceInstance();
