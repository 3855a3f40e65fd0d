#pragma once
// One-shot hashes over the cipher library. Each takes the result buffer and its size;
// on success the size becomes the number of digest bytes written.
#include <cstdint>

class qvHash {
 public:
  virtual ~qvHash() {}
  virtual bool hash(const void* data, uint32_t length, uint8_t* result, uint32_t* resultSize) = 0;
};

// 24-byte digest; the result must hold 24 bytes.
class qvHashTiger192 : public qvHash {
 public:
  qvHashTiger192();
  bool hash(const void* data, uint32_t length, uint8_t* result, uint32_t* resultSize) override;
};

// 16-byte digest; the result must hold 16 bytes.
class qvHashMD5 : public qvHash {
 public:
  qvHashMD5();
  bool hash(const void* data, uint32_t length, uint8_t* result, uint32_t* resultSize) override;
};

// 32-byte digest; a smaller result gets the digest's first bytes.
class qvHashSHA256 : public qvHash {
 public:
  qvHashSHA256();
  bool hash(const void* data, uint32_t length, uint8_t* result, uint32_t* resultSize) override;
};
