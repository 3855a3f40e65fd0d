/*
 * Keeps the list of peer handles. registerAddr adds a pair only after findAddrHandle has missed
 * it, so callers asking for the same peer share one handle object. Searches are linear and compare
 * endpoints, not pointers. Unregistering also sets a status on the shared object, which is how
 * other holders of the reference learn of it.
 */
#include "online/qvSocket/qvAddressMap.h"

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvSocket/qvAddressMap"

namespace {
constexpr const char* kChannel = "qvSocket/qvAddressMap";
}

bool qvAddressMap::registerAddr(const qvReference<qvCommonAddr>& commonAddr, const qvSecurityID& id,
                                qvReference<qvAddrHandle>* handle) {
  qvReference<qvAddrHandle> found;
  if (findAddrHandle(commonAddr, id, &found) && found.isValid()) {
    if (handle) {
      *handle = found;
    }
    return true;
  }
  qvReference<qvAddrHandle> created(new qvAddrHandle(commonAddr, id));
  if (created.isNull() || !m_handles.pushBack(created)) {
    QV_LOG_ERROR(kChannel, "Unable to allocate an addr handle.");
    return false;
  }
  if (handle) {
    *handle = created;
  }
  return true;
}

bool qvAddressMap::findAddrHandle(const qvReference<qvCommonAddr>& commonAddr, const qvSecurityID& id,
                                  qvReference<qvAddrHandle>* handle) const {
  if (commonAddr.isNull()) {
    QV_LOG_ERROR(kChannel, "Invalid common addr reference.");
    return false;
  }
  qvEndpoint endpoint(commonAddr, id);
  uint32_t matches = 0;
  for (uint32_t i = 0; i < m_handles.getSize(); ++i) {
    const qvReference<qvAddrHandle>& h = m_handles[i];
    if (h.isValid() && h->getEndpoint() == endpoint) {
      // The first match in list order is handed out; the loop goes on only to count duplicates.
      // With handles A, B, A, a search for A returns the one at index 0 and counts 2.
      if (matches == 0 && handle) {
        *handle = h;
      }
      ++matches;
    }
  }
  if (matches > 1) {
    QV_LOG_WARN(kChannel, "Found %u matching address handles, expected 0 or 1.", matches);
  }
  return matches > 0;
}

bool qvAddressMap::addrToCommonAddr(const qvReference<qvAddrHandle>& handle, qvReference<qvCommonAddr>* commonAddr,
                                    qvSecurityID* id) const {
  if (handle.isNull()) {
    QV_LOG_ERROR(kChannel, "A invalid addr handle ref cannot be used.");
    return false;
  }
  qvReference<qvCommonAddr> addr = handle->getEndpoint().getCommonAddr();
  // A null common address is only logged: the call still returns true and hands out the null
  // reference, so callers must test it.
  if (addr.isNull()) {
    QV_LOG_WARN(kChannel, "Addr handle ref has invalid common addr.");
  }
  if (commonAddr) {
    *commonAddr = addr;
  }
  if (id) {
    *id = handle->getEndpoint().getSecurityID();
  }
  return true;
}

bool qvAddressMap::unregisterAddr(const qvReference<qvAddrHandle>& handle) {
  if (handle.isNull()) {
    QV_LOG_ERROR(kChannel, "A invalid addr handle ref cannot be unregistered.");
    return false;
  }
  qvReference<qvAddrHandle> keep(handle);  // the caller's reference may be one of ours
  uint32_t matches = 0;
  // The index advances only when nothing was removed, because another element can stand in slot i
  // after removeAt and must be tested too.
  for (uint32_t i = 0; i < m_handles.getSize();) {
    if (m_handles[i].isValid() && *m_handles[i] == *keep) {
      m_handles.removeAt(i);
      ++matches;
    } else {
      ++i;
    }
  }
  if (matches > 1) {
    QV_LOG_WARN(kChannel, "Found %u matching address handles, expected 0 or 1.", matches);
  } else if (matches == 0) {
    QV_LOG_WARN(kChannel, "Failed to remove addr handle from address map.");
  }
  // Runs even when nothing matched. The pump of an association holding this handle closes its link
  // on this status.
  keep->setStatus(QV_ADDR_UNREGISTERED);
  return matches > 0;
}

bool qvAddressMap::unregisterRealAddr(qvAddr addr) {
  bool any = false;
  for (uint32_t i = 0; i < m_handles.getSize(); ++i) {
    const qvReference<qvAddrHandle>& h = m_handles[i];
    if (h.isValid() && h->getRealAddr() == addr) {
      // findAddrHandle does not look at the status, so it still returns a handle marked here.
      h->setStatus(QV_ADDR_UNREGISTERED);
      any = true;
    }
  }
  if (!any) {
    char text[QV_ADDR_STRING_SIZE];
    addr.toString(text, sizeof(text));
    QV_LOG_WARN(kChannel, "No address handles found matching the real address %s.", text);
  }
  return any;
}
