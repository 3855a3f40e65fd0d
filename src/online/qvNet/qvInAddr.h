#pragma once
// IP address (IPv4 carried; IPv6 only as the "any" address of a bind) and address+port.
#include <cstdint>

constexpr uint16_t QV_AF_INET = 2;
constexpr uint16_t QV_AF_INET6 = 23;

class qvInAddr {
 public:
  qvInAddr();                                   // blank: 0.255.0.255
  explicit qvInAddr(uint32_t networkOrderValue);  // IPv4 from a word in network order
  explicit qvInAddr(const char* dottedText);    // not dotted IPv4 text: 255.255.255.255
  static qvInAddr fromFamily(uint16_t family);  // 0.0.0.0 or "::"
  static qvInAddr fromBytes(const uint8_t bytes[4]);

  void set(uint32_t networkOrderValue);
  bool operator==(const qvInAddr& other) const;
  bool operator!=(const qvInAddr& other) const { return !(*this == other); }
  bool isValid() const;
  uint16_t getFamily() const { return m_family; }
  const uint8_t* getBytes() const { return m_bytes; }
  uint32_t getNetworkOrderValue() const;

  bool serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const;
  bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset);
  // Dotted decimal; a blank address writes nothing and gives 0.
  int32_t toString(char* buffer, uint32_t size) const;

 private:
  uint8_t m_bytes[16];
  uint16_t m_family;
};

class qvAddr {
 public:
  qvAddr();
  qvAddr(const qvInAddr& address, uint16_t port);
  explicit qvAddr(const char* text);  // a.b.c.d[:port]

  void set(const qvInAddr& address, uint16_t port);
  void setPort(uint16_t port) { m_port = port; }
  const qvInAddr& getAddress() const { return m_address; }
  uint16_t getPort() const { return m_port; }
  bool isValid() const { return m_address.isValid(); }

  bool operator==(const qvAddr& other) const { return m_port == other.m_port && m_address == other.m_address; }
  bool operator!=(const qvAddr& other) const { return !(*this == other); }

  // The 6-byte form: 4 address bytes, port little-endian. On failure *newOffset = offset.
  bool serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const;
  bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset);
  // "a.b.c.d:port"; 22 bytes hold the longest form.
  int32_t toString(char* buffer, uint32_t size) const;

 private:
  qvInAddr m_address;
  uint16_t m_port;
};

constexpr uint32_t QV_ADDR_SERIALIZED_SIZE = 6;
constexpr uint32_t QV_ADDR_STRING_SIZE = 22;
