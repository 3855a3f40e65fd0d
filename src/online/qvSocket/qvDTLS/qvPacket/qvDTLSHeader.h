#pragma once
// The 6-byte header that starts every secure-association datagram, and the base of the
// datagram classes. Fields are packed raw (no type tags), multi-byte values little-endian.
// Serialising with no buffer only advances the offset; a failed read or write leaves the
// out offset at the start offset.
#include <cstdint>

enum qvDTLSPacketType : uint8_t {
  QV_DTLS_INIT = 1,
  QV_DTLS_INIT_ACK = 2,
  QV_DTLS_COOKIE_ECHO = 3,
  QV_DTLS_COOKIE_ACK = 4,
  QV_DTLS_ERROR = 5,
  QV_DTLS_DATA = 6,
  QV_DTLS_KEEP_ALIVE = 7,
};

constexpr uint8_t QV_DTLS_VERSION = 2;
constexpr uint32_t QV_DTLS_HEADER_SIZE = 6;
// Every outgoing datagram is built in one buffer of this size.
constexpr uint32_t QV_DTLS_MAX_DATAGRAM_SIZE = 1288;

class qvDTLSHeader {
 public:
  qvDTLSHeader();
  qvDTLSHeader(uint8_t kind, uint16_t vtag, uint16_t counter = 0);
  virtual ~qvDTLSHeader();

  virtual bool serialize(uint8_t* buffer, uint32_t capacity, uint32_t offset, uint32_t* end) const;
  virtual bool deserialize(const uint8_t* buffer, uint32_t length, uint32_t offset, uint32_t* end);

  // The number of bytes serialize writes.
  uint32_t getSize() const;

  uint8_t m_kind;
  uint8_t m_version;  // read, never checked
  uint16_t m_vtag;
  uint16_t m_counter;

 protected:
  bool writeHeader(uint8_t* buffer, uint32_t capacity, uint32_t offset, uint32_t* end) const;
  bool readHeader(const uint8_t* buffer, uint32_t length, uint32_t offset, uint32_t* end);
};
