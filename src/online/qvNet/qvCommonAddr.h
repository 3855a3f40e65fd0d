#pragma once
// The full address of a peer as other peers must know it: its local addresses, its public
// address and its NAT type, with the 37-byte serialised form and the 32-bit hash that keys
// every table of peers.
#include <cstdint>

#include "online/qvCore/qvContainers/qvArray.h"
#include "online/qvCore/qvReference.h"
#include "online/qvNet/qvInAddr.h"

enum qvNATType : int32_t {
  QV_NAT_UNKNOWN = 0,
  QV_NAT_OPEN = 1,
  QV_NAT_MODERATE = 2,
  QV_NAT_STRICT = 3,
};

constexpr uint32_t QV_COMMON_ADDR_SERIALIZED_SIZE = 37;
constexpr uint32_t QV_COMMON_ADDR_LOCAL_SLOTS = 5;

class qvCommonAddr : public qvRefCountedObject {
 public:
  qvCommonAddr();
  // The machine's own common address (loopback flag set).
  qvCommonAddr(const qvArray<qvAddr>& localAddrs, const qvAddr& publicAddr, int32_t natType);
  // A peer known by one address: its only local address and its public address.
  explicit qvCommonAddr(const qvAddr& addr);
  qvCommonAddr(const qvCommonAddr& other);

  bool serialize(uint8_t* buffer, uint32_t size) const;
  bool deserialize(const qvReference<qvCommonAddr>& localRef, const uint8_t* buffer, uint32_t size);

  uint32_t getHash() const { return m_hash; }
  const qvArray<qvAddr>& getLocalAddrs() const { return m_localAddrs; }
  const qvAddr& getLocalAddr(uint32_t i) const;
  const qvAddr& getPublicAddr() const { return m_publicAddr; }
  int32_t getNATType() const { return m_natType; }
  bool isLoopback() const { return m_loopback; }
  // The public address when known, else the first local address, else blank.
  const qvAddr& getMainAddr() const;

  bool operator==(const qvCommonAddr& other) const;
  bool operator!=(const qvCommonAddr& other) const { return !(*this == other); }

  int32_t toString(char* buffer, uint32_t size) const;
  int32_t dump(char* buffer, uint32_t size) const;

 private:
  void computeHash();

  qvArray<qvAddr> m_localAddrs;
  qvAddr m_publicAddr;
  int32_t m_natType;
  uint32_t m_hash;
  bool m_loopback;
};

int32_t qvCommonAddrToString(const qvReference<qvCommonAddr>& ref, char* buffer, uint32_t size);
int32_t qvCommonAddrDump(const qvReference<qvCommonAddr>& ref, char* buffer, uint32_t size);
