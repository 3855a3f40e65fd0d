/*
 * Packs and unpacks the INIT-ACK and computes the short MAC over its cookie. computeCookieMac runs
 * serialize first and hashes byte ranges of the result, so the field order in serialize, the reads
 * in deserialize and those ranges must change together. Storing the MAC in m_cookieMac, or
 * comparing it with a received one, is left to the caller.
 */
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSInitAck.h"

#include <cstring>

#include "online/qvCore/qvContainers/qvBytePacker.h"
#include "online/qvCore/qvCrypto/qvHMac.h"

qvDTLSInitAck::qvDTLSInitAck()
    : qvDTLSHeader(QV_DTLS_INIT_ACK, 0),
      m_timestamp(0),
      m_initiateTag(0),
      m_cookieResponderTag(0),
      m_cookieInitiatorTag(0),
      m_tieTagLocal(0),
      m_tieTagPeer(0) {
  memset(m_cookieMac, 0, sizeof(m_cookieMac));
}

bool qvDTLSInitAck::serialize(uint8_t* buffer, uint32_t capacity, uint32_t offset, uint32_t* end) const {
  uint32_t at = offset;
  bool ok = writeHeader(buffer, capacity, at, &at) &&
            qvBytePacker::appendUInt32(buffer, capacity, at, &at, m_timestamp) &&
            qvBytePacker::appendBuffer(buffer, capacity, at, &at, m_cookieMac, sizeof(m_cookieMac)) &&
            qvBytePacker::appendUInt16(buffer, capacity, at, &at, m_initiateTag) &&
            qvBytePacker::appendUInt16(buffer, capacity, at, &at, m_cookieResponderTag) &&
            qvBytePacker::appendUInt16(buffer, capacity, at, &at, m_cookieInitiatorTag) &&
            qvBytePacker::appendUInt16(buffer, capacity, at, &at, m_tieTagLocal) &&
            qvBytePacker::appendUInt16(buffer, capacity, at, &at, m_tieTagPeer);
  if (ok) {
    // A sizing call has no buffer to hand to the address, so its fixed size is added by hand: at
    // goes from 24 to 30.
    if (buffer) {
      ok = m_peerAddr.serialize(buffer, capacity, at, &at);
    } else {
      at += QV_ADDR_SERIALIZED_SIZE;
    }
  }
  ok = ok && qvBytePacker::appendBuffer(buffer, capacity, at, &at, m_securityID.getBytes(), QV_SECURITY_ID_SIZE);
  *end = ok ? at : offset;
  return ok;
}

bool qvDTLSInitAck::deserialize(const uint8_t* buffer, uint32_t length, uint32_t offset, uint32_t* end) {
  uint32_t at = offset;
  bool ok = readHeader(buffer, length, at, &at) && qvBytePacker::removeUInt32(buffer, length, at, &at, &m_timestamp) &&
            qvBytePacker::removeBuffer(buffer, length, at, &at, m_cookieMac, sizeof(m_cookieMac)) &&
            qvBytePacker::removeUInt16(buffer, length, at, &at, &m_initiateTag) &&
            qvBytePacker::removeUInt16(buffer, length, at, &at, &m_cookieResponderTag) &&
            qvBytePacker::removeUInt16(buffer, length, at, &at, &m_cookieInitiatorTag) &&
            qvBytePacker::removeUInt16(buffer, length, at, &at, &m_tieTagLocal) &&
            qvBytePacker::removeUInt16(buffer, length, at, &at, &m_tieTagPeer) &&
            m_peerAddr.deserialize(buffer, length, at, &at) &&
            qvBytePacker::removeBuffer(buffer, length, at, &at, m_securityID.getBytes(), QV_SECURITY_ID_SIZE);
  *end = ok ? at : offset;
  return ok;
}

bool qvDTLSInitAck::computeCookieMac(const uint8_t secret[QV_DTLS_COOKIE_SECRET_SIZE], uint8_t mac[4]) const {
  uint8_t bytes[QV_DTLS_INIT_ACK_SIZE];
  uint32_t end = 0;
  // The buffer is exactly QV_DTLS_INIT_ACK_SIZE long; a field added to serialize without raising
  // that constant makes this call fail.
  if (!serialize(bytes, sizeof(bytes), 0, &end)) {
    return false;
  }
  qvHMacSHA256 hmac(secret, QV_DTLS_COOKIE_SECRET_SIZE);
  uint8_t out[32];
  uint32_t outLength = sizeof(out);
  // Bytes 6 to 9 are the timestamp, 14 to 23 the five 2-byte tags and 24 to 29 the peer address.
  // Bytes 10 to 13 are skipped because the MAC cannot be part of its own input.
  if (!hmac.process(bytes + 6, 4) || !hmac.process(bytes + 14, 10) || !hmac.process(bytes + 24, 6) ||
      !hmac.getData(out, &outLength) || outLength < 4) {
    return false;
  }
  // mac is written only here, so a caller that gets false finds its old contents.
  memcpy(mac, out, 4);
  return true;
}
