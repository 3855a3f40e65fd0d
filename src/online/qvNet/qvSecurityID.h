#pragma once
// The 8-byte id of a shared secret and its 16-byte key (both all 0x01 by default; real
// ones come from the system random source through the key map).
#include <cstdint>

constexpr uint32_t QV_SECURITY_ID_SIZE = 8;
constexpr uint32_t QV_SECURITY_KEY_SIZE = 16;

class qvSecurityID {
 public:
  qvSecurityID();
  explicit qvSecurityID(const uint8_t bytes[QV_SECURITY_ID_SIZE]);
  bool operator==(const qvSecurityID& other) const;
  bool operator!=(const qvSecurityID& other) const { return !(*this == other); }
  // Lower-case hex, a blank before every fourth byte after the first (17 characters).
  int32_t toString(char* buffer, uint32_t size) const;
  const uint8_t* getBytes() const { return m_bytes; }
  uint8_t* getBytes() { return m_bytes; }

 private:
  uint8_t m_bytes[QV_SECURITY_ID_SIZE];
};

class qvSecurityKey {
 public:
  qvSecurityKey();
  explicit qvSecurityKey(const uint8_t bytes[QV_SECURITY_KEY_SIZE]);
  bool operator==(const qvSecurityKey& other) const;
  bool operator!=(const qvSecurityKey& other) const { return !(*this == other); }
  int32_t toString(char* buffer, uint32_t size) const;  // 35 characters
  const uint8_t* getBytes() const { return m_bytes; }
  uint8_t* getBytes() { return m_bytes; }

 private:
  uint8_t m_bytes[QV_SECURITY_KEY_SIZE];
};

// The hashing class of ids for the hash maps: h = b0, then h = (h * 16777619) ^ b.
class qvHashingClass {
 public:
  static uint32_t getHash(const qvSecurityID& id);
};
