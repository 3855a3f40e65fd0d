#pragma once
// The live address handles, searched by peer (common address and security id).
#include "online/qvCore/qvContainers/qvArray.h"
#include "online/qvSocket/qvAddrHandle.h"

class qvAddressMap {
 public:
  // Finds the handle of the pair or creates one (not resolved). False only when memory is
  // short.
  bool registerAddr(const qvReference<qvCommonAddr>& commonAddr, const qvSecurityID& id,
                    qvReference<qvAddrHandle>* handle);
  bool findAddrHandle(const qvReference<qvCommonAddr>& commonAddr, const qvSecurityID& id,
                      qvReference<qvAddrHandle>* handle) const;
  bool addrToCommonAddr(const qvReference<qvAddrHandle>& handle, qvReference<qvCommonAddr>* commonAddr,
                        qvSecurityID* id) const;
  // Removes every equal handle and marks the given one unregistered.
  bool unregisterAddr(const qvReference<qvAddrHandle>& handle);
  // Marks every handle reached at the address unregistered (they stay in the map).
  bool unregisterRealAddr(qvAddr addr);

  uint32_t getCount() const { return m_handles.getSize(); }
  const qvReference<qvAddrHandle>& getAt(uint32_t i) const { return m_handles[i]; }
  void clear() { m_handles.clear(); }

 private:
  qvArray<qvReference<qvAddrHandle>> m_handles;
};
