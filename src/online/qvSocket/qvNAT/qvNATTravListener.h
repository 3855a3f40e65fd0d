#pragma once
// Receives the outcome of a NAT traversal: the address at which the remote peer answered,
// or that no address was found. The base bodies only drop the reference they get.
#include "online/qvNet/qvCommonAddr.h"

class qvNATTravListener {
 public:
  virtual ~qvNATTravListener() {}
  virtual void onNATAddrDiscovery(qvReference<qvCommonAddr> remote, const qvAddr& /*discovered*/) { remote.release(); }
  virtual void onNATAddrDiscoveryFailed(qvReference<qvCommonAddr> remote) { remote.release(); }
};
