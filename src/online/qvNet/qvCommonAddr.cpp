/*
 * Builds, serialises, compares and prints a peer's common address. Each constructor that takes
 * addresses, and deserialize(), ends by hashing the main address, and equality rests on that hash
 * and address alone. The local addresses and NAT type travel with the object but do not affect its
 * identity. Text output goes through one bounded writer, so a short buffer gives cut but
 * terminated text.
 */
#include "online/qvNet/qvCommonAddr.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "online/qvCore/qvContainers/qvBytePacker.h"
#include "online/qvCore/qvCrypto/qvHash.h"
#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvNet/qvCommonAddr"

namespace {
// One shared blank address, so that the getters can return a reference even when there is no
// address to refer to.
const qvAddr& BlankAddr() {
  static const qvAddr blank;
  return blank;
}

// Appends formatted text; once the buffer is full the rest is dropped.
struct TextOut {
  char* buffer;
  uint32_t size;
  uint32_t used;
  bool full;
  void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    // With no buffer or a zero size nothing is written and used stays 0, which also keeps size - 1
    // below from wrapping.
    if (full || !buffer || size == 0) {
      full = true;
      return;
    }
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer + used, size - used, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted, without the terminator. With size 10 and used 6, a
    // 4-character text already fails (6 + 4 >= 10): used becomes 9 and the terminator sits in the
    // last byte.
    if (n < 0 || used + static_cast<uint32_t>(n) >= size) {
      used = size - 1;
      buffer[used] = 0;
      full = true;
      return;
    }
    used += static_cast<uint32_t>(n);
  }
};
}  // namespace

qvCommonAddr::qvCommonAddr() : m_natType(QV_NAT_OPEN), m_hash(0), m_loopback(false) {}

qvCommonAddr::qvCommonAddr(const qvArray<qvAddr>& localAddrs, const qvAddr& publicAddr, int32_t natType)
    : m_localAddrs(localAddrs), m_publicAddr(publicAddr), m_natType(natType), m_hash(0), m_loopback(true) {
  computeHash();
}

qvCommonAddr::qvCommonAddr(const qvAddr& addr)
    : m_publicAddr(addr), m_natType(QV_NAT_OPEN), m_hash(0), m_loopback(false) {
  m_localAddrs.pushBack(addr);
  computeHash();
}

qvCommonAddr::qvCommonAddr(const qvCommonAddr& other)
    : qvRefCountedObject(),
      m_localAddrs(other.m_localAddrs),
      m_publicAddr(other.m_publicAddr),
      m_natType(other.m_natType),
      m_hash(other.m_hash),
      m_loopback(other.m_loopback) {}

const qvAddr& qvCommonAddr::getLocalAddr(uint32_t i) const {
  return i < m_localAddrs.getSize() ? m_localAddrs[i] : BlankAddr();
}

const qvAddr& qvCommonAddr::getMainAddr() const {
  if (m_publicAddr.isValid()) {
    return m_publicAddr;
  }
  if (m_localAddrs.getSize() > 0) {
    return m_localAddrs[0];
  }
  return BlankAddr();
}

// Hashes the 6-byte form of the main address, so peers with the same main address and port get the
// same hash whatever their other local addresses are. Must run again whenever the main address
// changes.
void qvCommonAddr::computeHash() {
  uint8_t bytes[QV_ADDR_SERIALIZED_SIZE];
  uint32_t end = 0;
  if (!getMainAddr().serialize(bytes, sizeof(bytes), 0, &end)) {
    return;  // IPv6: the hash keeps its previous value
  }
  uint8_t digest[24];
  uint32_t digestSize = sizeof(digest);
  qvHashTiger192 tiger;
  if (!tiger.hash(bytes, sizeof(bytes), digest, &digestSize)) {
    return;
  }
  // The first four digest bytes, lowest first: 01 02 03 04 gives 0x04030201. Built by shifts, so
  // machines of either byte order agree on the hash.
  m_hash = static_cast<uint32_t>(digest[0]) | static_cast<uint32_t>(digest[1]) << 8 |
           static_cast<uint32_t>(digest[2]) << 16 | static_cast<uint32_t>(digest[3]) << 24;
}

// Writes five local slots, the public address and one NAT byte: 5 * 6 + 6 + 1 = 37 bytes. Unused
// slots hold the blank address to keep the layout fixed, and local addresses after the fifth are
// not sent.
bool qvCommonAddr::serialize(uint8_t* buffer, uint32_t size) const {
  uint32_t at = 0;
  for (uint32_t i = 0; i < QV_COMMON_ADDR_LOCAL_SLOTS; ++i) {
    const qvAddr& a = i < m_localAddrs.getSize() ? m_localAddrs[i] : BlankAddr();
    if (!a.serialize(buffer, size, at, &at)) {
      return false;
    }
  }
  if (!m_publicAddr.serialize(buffer, size, at, &at)) {
    return false;
  }
  return qvBytePacker::appendUInt8(buffer, size, at, &at, static_cast<uint8_t>(m_natType));
}

// Reads the form written by serialize(). The local list is cleared before the first read, so after
// a failure it may be empty or partly filled while the public address, NAT type and hash keep
// their old values.
bool qvCommonAddr::deserialize(const qvReference<qvCommonAddr>& localRef, const uint8_t* buffer, uint32_t size) {
  m_localAddrs.clear();
  uint32_t at = 0;
  for (uint32_t i = 0; i < QV_COMMON_ADDR_LOCAL_SLOTS; ++i) {
    qvAddr a;
    if (!a.deserialize(buffer, size, at, &at)) {
      return false;
    }
    // Blank slots are padding and are dropped, so the list holds just the addresses the sender
    // had.
    if (a.isValid() && !m_localAddrs.pushBack(a)) {
      return false;
    }
  }
  qvAddr publicAddr;
  uint8_t nat = 0;
  if (!publicAddr.deserialize(buffer, size, at, &at) || !qvBytePacker::removeUInt8(buffer, size, at, &at, &nat)) {
    return false;
  }
  m_publicAddr = publicAddr;
  m_natType = nat;
  computeHash();
  // Needs the new hash, since operator== compares it. The flag is set when the address read is
  // this machine's own; a null localRef gives false.
  m_loopback = localRef.isValid() && *localRef == *this;
  return true;
}

// The hash test is a quick way out; the main addresses are still compared because different
// addresses can share a 32-bit hash.
bool qvCommonAddr::operator==(const qvCommonAddr& other) const {
  return m_hash == other.m_hash && getMainAddr() == other.getMainAddr();
}

// Gives the public address if known, else the local list, and returns the characters written
// without the terminator.
int32_t qvCommonAddr::toString(char* buffer, uint32_t size) const {
  TextOut out = {buffer, size, 0, false};
  char text[QV_ADDR_STRING_SIZE];
  if (m_publicAddr.isValid()) {
    m_publicAddr.toString(text, sizeof(text));
    out.add("Public Addr: %s\n", text);
  } else if (m_localAddrs.getSize() > 0) {
    out.add("Local Addr: ");
    for (uint32_t i = 0; i < m_localAddrs.getSize(); ++i) {
      m_localAddrs[i].toString(text, sizeof(text));
      out.add(i ? ", %s" : "%s", text);
    }
    out.add("\n");
  } else {
    out.add("Empty Common Addr\n");
  }
  return static_cast<int32_t>(out.used);
}

int32_t qvCommonAddr::dump(char* buffer, uint32_t size) const {
  TextOut out = {buffer, size, 0, false};
  const char* nat = m_natType == QV_NAT_OPEN       ? "QV_NAT_OPEN"
                    : m_natType == QV_NAT_MODERATE ? "QV_NAT_MODERATE"
                    : m_natType == QV_NAT_STRICT   ? "QV_NAT_STRICT"
                                                   : "**UNKNOWN**";
  out.add("NAT Type: %s\n", nat);
  out.add("%u Local Addrs Found: \n", m_localAddrs.getSize());
  char text[QV_ADDR_STRING_SIZE];
  for (uint32_t i = 0; i < m_localAddrs.getSize(); ++i) {
    m_localAddrs[i].toString(text, sizeof(text));
    out.add("Local Addr %u :  %s \n", i, text);
  }
  // A blank public address prints as a bare colon and port, such as ":0".
  m_publicAddr.toString(text, sizeof(text));
  out.add("Public Addr :  %s \n", text);
  out.add("Addr is loopback : %s  -- Addr Hash : %u \n", m_loopback ? "TRUE" : "FALSE", m_hash);
  return static_cast<int32_t>(out.used);
}

// Accepts a null reference: the buffer becomes an empty string and the result is 0.
int32_t qvCommonAddrToString(const qvReference<qvCommonAddr>& ref, char* buffer, uint32_t size) {
  if (ref.isNull()) {
    if (buffer && size) {
      buffer[0] = 0;
    }
    return 0;
  }
  return ref->toString(buffer, size);
}

int32_t qvCommonAddrDump(const qvReference<qvCommonAddr>& ref, char* buffer, uint32_t size) {
  if (ref.isNull()) {
    if (buffer && size) {
      buffer[0] = 0;
    }
    return 0;
  }
  return ref->dump(buffer, size);
}
