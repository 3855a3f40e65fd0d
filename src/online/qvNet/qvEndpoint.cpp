/*
 * Compares and hashes endpoints as table keys, using the common address's hash and the security
 * id.
 */
#include "online/qvNet/qvEndpoint.h"

bool qvEndpoint::operator==(const qvEndpoint& other) const {
  // Endpoints without an address are equal whatever their ids; getHash() gives them all 0, so the
  // two agree.
  if (m_commonAddr.isNull()) {
    return other.m_commonAddr.isNull();
  }
  if (other.m_commonAddr.isNull()) {
    return false;
  }
  return m_commonAddr->getHash() == other.m_commonAddr->getHash() && m_id == other.m_id;
}

uint32_t qvEndpointHashingClass::getHash(const qvEndpoint& endpoint) {
  qvReference<qvCommonAddr> addr = endpoint.getCommonAddr();
  if (addr.isNull()) {
    return 0;
  }
  return addr->getHash() + qvHashingClass::getHash(endpoint.getSecurityID());
}
