#pragma once
// The key of a peer in the router's tables: its common address and the security id under
// which it is reached.
#include "online/qvNet/qvCommonAddr.h"
#include "online/qvNet/qvSecurityID.h"

class qvEndpoint {
 public:
  qvEndpoint() {}
  qvEndpoint(const qvReference<qvCommonAddr>& commonAddr, const qvSecurityID& id) : m_commonAddr(commonAddr), m_id(id) {}

  qvReference<qvCommonAddr> getCommonAddr() const { return m_commonAddr; }
  const qvSecurityID& getSecurityID() const { return m_id; }
  bool operator==(const qvEndpoint& other) const;
  bool operator!=(const qvEndpoint& other) const { return !(*this == other); }

 private:
  qvReference<qvCommonAddr> m_commonAddr;
  qvSecurityID m_id;
};

class qvEndpointHashingClass {
 public:
  static uint32_t getHash(const qvEndpoint& endpoint);
};
