/*
 * Sets up and resolves peer handles, turns them into text and backs their use as hash-map keys. A
 * new handle is not resolved until setRealAddr stores its address, and the text form follows that
 * status. Equality and hash both read only the endpoint, so resolving a handle leaves its key
 * unchanged.
 */
#include "online/qvSocket/qvAddrHandle.h"

#include <cstring>

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvSocket/qvAddrHandle"

namespace {
constexpr const char* kChannel = "qvSocket/qvAddrHandle";

// Returns the full length even when the copy is cut: "loopback" with size 5 stores "loop" and
// returns 8. A null buffer or zero size only measures.
int32_t FixedText(const char* text, char* buffer, uint32_t size) {
  size_t n = strlen(text);
  if (buffer && size) {
    size_t copy = n < size - 1 ? n : size - 1;
    memcpy(buffer, text, copy);
    buffer[copy] = 0;
  }
  return static_cast<int32_t>(n);
}
}  // namespace

qvAddrHandle::qvAddrHandle(const qvReference<qvCommonAddr>& commonAddr, const qvSecurityID& id)
    : m_endpoint(commonAddr, id), m_status(QV_ADDR_NOT_RESOLVED) {}

void qvAddrHandle::setRealAddr(const qvAddr& addr) {
  m_realAddr = addr;
  m_status = QV_ADDR_RESOLVED;
}

int32_t qvAddrHandleRefToString(const qvReference<qvAddrHandle>& handle, char* buffer, uint32_t size) {
  if (handle.isNull()) {
    return FixedText("Null addr handle ref", buffer, size);
  }
  if (handle->getStatus() == QV_ADDR_RESOLVED) {
    char text[QV_ADDR_STRING_SIZE];
    int32_t n = handle->getRealAddr().toString(text, sizeof(text));
    FixedText(text, buffer, size);
    return n;
  }
  qvReference<qvCommonAddr> addr = handle->getEndpoint().getCommonAddr();
  if (addr.isValid() && addr->isLoopback()) {
    return FixedText("loopback", buffer, size);
  }
  return FixedText("not resolved", buffer, size);
}

bool qvAddrHandleRefWrapper::operator==(const qvAddrHandleRefWrapper& other) const {
  if (m_handle.isNull() || other.m_handle.isNull()) {
    QV_LOG_WARN(kChannel, "Unexpected Null addrHandle.");
    return false;
  }
  return *m_handle == *other.m_handle;
}

uint32_t qvAddrHandleRefWrapper::getHash() const {
  return m_handle.isNull() ? 0 : qvEndpointHashingClass::getHash(m_handle->getEndpoint());
}
