/*
 * Holds IPv4 addresses as four bytes in network order, with conversion to and from text and a
 * fixed byte form, and pairs them with a port. The blank pattern, not zero, marks an address that
 * is not set, and validity is a comparison with it. IPv6 exists only as a family mark, so reading,
 * writing and printing such an address are refused.
 */
#include "online/qvNet/qvInAddr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "online/qvCore/qvContainers/qvBytePacker.h"
#include "platform/socket.h"

namespace {
const uint8_t kBlank[4] = {0x00, 0xFF, 0x00, 0xFF};

int32_t FinishText(char* buffer, uint32_t size, int n) {
  if (n < 0) {
    if (buffer && size) {
      buffer[0] = 0;
    }
    return 0;
  }
  if (buffer && size && static_cast<uint32_t>(n) >= size) {
    return static_cast<int32_t>(size - 1);
  }
  return n;
}
}  // namespace

qvInAddr::qvInAddr() : m_family(QV_AF_INET) {
  memset(m_bytes, 0, sizeof(m_bytes));
  memcpy(m_bytes, kBlank, 4);
}

qvInAddr::qvInAddr(uint32_t networkOrderValue) : qvInAddr() { set(networkOrderValue); }

qvInAddr::qvInAddr(const char* dottedText) : qvInAddr() {
  uint8_t b[4];
  if (!Plat_ParseIPv4(dottedText, b)) {
    memset(b, 0xFF, 4);
  }
  memcpy(m_bytes, b, 4);
}

// Any family other than QV_AF_INET6 becomes IPv4. The bytes are zeroed to replace the blank
// pattern, so the result counts as valid.
qvInAddr qvInAddr::fromFamily(uint16_t family) {
  qvInAddr a;
  memset(a.m_bytes, 0, sizeof(a.m_bytes));
  a.m_family = family == QV_AF_INET6 ? QV_AF_INET6 : QV_AF_INET;
  return a;
}

qvInAddr qvInAddr::fromBytes(const uint8_t bytes[4]) {
  qvInAddr a;
  memcpy(a.m_bytes, bytes, 4);
  return a;
}

void qvInAddr::set(uint32_t networkOrderValue) {
  memset(m_bytes, 0, sizeof(m_bytes));
  memcpy(m_bytes, &networkOrderValue, 4);  // the word's memory already holds network order
  m_family = QV_AF_INET;
}

uint32_t qvInAddr::getNetworkOrderValue() const {
  uint32_t v;
  memcpy(&v, m_bytes, 4);
  return v;
}

bool qvInAddr::operator==(const qvInAddr& other) const {
  if (other.m_family == QV_AF_INET6) {
    return false;
  }
  return memcmp(m_bytes, other.m_bytes, 4) == 0;
}

bool qvInAddr::isValid() const { return !(*this == qvInAddr()); }

bool qvInAddr::serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const {
  if (m_family == QV_AF_INET6) {
    return false;
  }
  return qvBytePacker::appendBuffer(buffer, size, offset, newOffset, m_bytes, 4);
}

bool qvInAddr::deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) {
  if (m_family == QV_AF_INET6) {
    return false;
  }
  // Read into a local first, so a failed read leaves the address unchanged.
  uint8_t b[4];
  bool ok = qvBytePacker::removeBuffer(buffer, size, offset, newOffset, b, 4);
  if (ok && buffer) {
    memcpy(m_bytes, b, 4);
  }
  return ok;
}

int32_t qvInAddr::toString(char* buffer, uint32_t size) const {
  if (!isValid() || m_family == QV_AF_INET6) {
    if (buffer && size) {
      buffer[0] = 0;
    }
    return 0;
  }
  int n = snprintf(buffer, buffer ? size : 0, "%u.%u.%u.%u", m_bytes[0], m_bytes[1], m_bytes[2], m_bytes[3]);
  return FinishText(buffer, size, n);
}

qvAddr::qvAddr() : m_port(0) {}

qvAddr::qvAddr(const qvInAddr& address, uint16_t port) : m_address(address), m_port(port) {}

// Without a colon the port stays 0, and null text is treated like an empty string.
qvAddr::qvAddr(const char* text) : m_port(0) {
  if (!text) {
    m_address = qvInAddr(static_cast<const char*>(""));
    return;
  }
  const char* colon = strchr(text, ':');
  if (!colon) {
    m_address = qvInAddr(text);
    return;
  }
  char host[16];
  size_t n = static_cast<size_t>(colon - text);
  if (n > 15) {
    n = 15;
  }
  memcpy(host, text, n);
  host[n] = 0;
  m_address = qvInAddr(static_cast<const char*>(host));
  m_port = static_cast<uint16_t>(strtoul(colon + 1, nullptr, 10));
}

void qvAddr::set(const qvInAddr& address, uint16_t port) {
  m_address = address;
  m_port = port;
}

bool qvAddr::serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const {
  // Advanced locally so that the caller sees either the offset after all 6 bytes or the one it
  // passed in, never the one between address and port.
  uint32_t at = offset;
  bool ok = m_address.serialize(buffer, size, offset, &at) && qvBytePacker::appendUInt16(buffer, size, at, &at, m_port);
  if (newOffset) {
    *newOffset = ok ? at : offset;
  }
  return ok;
}

bool qvAddr::deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) {
  uint32_t at = offset;
  // Starts as the current port and is stored only on success, so a failed read keeps m_port.
  uint16_t port = m_port;
  bool ok = m_address.deserialize(buffer, size, offset, &at) && qvBytePacker::removeUInt16(buffer, size, at, &at, &port);
  if (ok) {
    m_port = port;
  }
  if (newOffset) {
    *newOffset = ok ? at : offset;
  }
  return ok;
}

// A blank or IPv6 address leaves the host part empty, so port 80 prints as ":80".
int32_t qvAddr::toString(char* buffer, uint32_t size) const {
  char address[16];
  m_address.toString(address, sizeof(address));
  int n = snprintf(buffer, buffer ? size : 0, "%s:%u", address, static_cast<unsigned>(m_port));
  return FinishText(buffer, size, n);
}
