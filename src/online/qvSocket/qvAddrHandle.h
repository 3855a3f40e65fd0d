#pragma once
// The library's reference-counted name for one remote peer: its endpoint (common address
// and security id) and whether its real UDP address is known.
#include "online/qvNet/qvEndpoint.h"

enum qvAddrHandleStatus : int32_t {
  QV_ADDR_NOT_CONSTRUCTED = 0,
  QV_ADDR_NOT_RESOLVED = 1,
  QV_ADDR_ERROR = 2,
  QV_ADDR_RESOLVED = 3,
  QV_ADDR_UNREGISTERED = 4,
};

class qvAddrHandle : public qvRefCountedObject {
 public:
  qvAddrHandle(const qvReference<qvCommonAddr>& commonAddr, const qvSecurityID& id);

  int32_t getStatus() const { return m_status; }
  void setStatus(int32_t status) { m_status = status; }
  qvAddr getRealAddr() const { return m_realAddr; }
  void setRealAddr(const qvAddr& addr);
  const qvEndpoint& getEndpoint() const { return m_endpoint; }
  // Equal when the endpoints are equal.
  bool operator==(const qvAddrHandle& other) const { return m_endpoint == other.m_endpoint; }

 private:
  qvEndpoint m_endpoint;
  int32_t m_status;
  qvAddr m_realAddr;
};

// "Null addr handle ref", the real address, "loopback" or "not resolved"; the full length.
int32_t qvAddrHandleRefToString(const qvReference<qvAddrHandle>& handle, char* buffer, uint32_t size);

// A hash-map key wrapping a handle reference (only non-null ones are used as keys).
class qvAddrHandleRefWrapper {
 public:
  qvAddrHandleRefWrapper() {}
  explicit qvAddrHandleRefWrapper(const qvReference<qvAddrHandle>& handle) : m_handle(handle) {}
  const qvReference<qvAddrHandle>& getHandle() const { return m_handle; }
  bool operator==(const qvAddrHandleRefWrapper& other) const;
  uint32_t getHash() const;

 private:
  qvReference<qvAddrHandle> m_handle;
};

class qvAddrHandleRefWrapperHashingClass {
 public:
  static uint32_t getHash(const qvAddrHandleRefWrapper& wrapper) { return wrapper.getHash(); }
};
