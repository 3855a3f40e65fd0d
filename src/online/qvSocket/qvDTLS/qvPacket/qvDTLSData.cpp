/*
 * Packs and unpacks encrypted payloads in two layers: the short serialize and deserialize handle
 * the fixed 16-byte front, and the long overloads add padding, encryption and the tag. Writing
 * encrypts first and tags the result, so reading can test the tag before it decrypts. The wire
 * holds just the low 16 bits of the sequence number while the IV hashes all 32, so the reader must
 * rebuild the same number from the highest one it has accepted.
 */
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSData.h"

#include <cstring>

#include "online/qvCore/qvContainers/qvBytePacker.h"
#include "online/qvCore/qvCrypto/qvHMac.h"
#include "online/qvCore/qvCrypto/qvHash.h"
#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvSocket/qvDTLS/qvPacket/qvDTLSData"

namespace {
constexpr const char* kChannel = "qvSocket/dtls";
// The tag fills bytes 6 to 13, between these two offsets, and is left out of its own input.
constexpr uint32_t kTagOffset = 6;
constexpr uint32_t kLengthOffset = 14;

// HMAC-SHA-256 over datagram bytes 0..5 and 14..size-1, truncated to the tag size.
bool ComputeTag(const uint8_t key[QV_DTLS_KEY_SIZE], const uint8_t* datagram, uint32_t size,
                uint8_t tag[QV_DTLS_TAG_SIZE]) {
  // size must be at least 14 or the subtraction below wraps; both callers have established 16 or
  // more by then.
  uint8_t out[32];
  uint32_t outLength = sizeof(out);
  if (!qvHMacSHA256_TwoRanges(key, QV_DTLS_KEY_SIZE, datagram, kTagOffset, datagram + kLengthOffset,
                              size - kLengthOffset, out, &outLength) ||
      outLength < QV_DTLS_TAG_SIZE) {
    return false;
  }
  memcpy(tag, out, QV_DTLS_TAG_SIZE);
  return true;
}
}  // namespace

qvDTLSData::qvDTLSData() : qvDTLSHeader(QV_DTLS_DATA, 0), m_length(0) { memset(m_tag, 0, sizeof(m_tag)); }

qvDTLSData::qvDTLSData(uint16_t vtag, uint16_t counter) : qvDTLSHeader(QV_DTLS_DATA, vtag, counter), m_length(0) {
  memset(m_tag, 0, sizeof(m_tag));
}

// Sequences 1 and 65537 share the wire counter 1 but hash different bytes here, which is why the
// full number is passed and not the counter.
bool qvDTLSData::computeIV(int32_t sequence, uint16_t vtag, uint8_t iv[16]) {
  uint8_t bytes[6];
  uint32_t at = 0;
  qvBytePacker::appendUInt32(bytes, sizeof(bytes), at, &at, static_cast<uint32_t>(sequence));
  qvBytePacker::appendUInt16(bytes, sizeof(bytes), at, &at, vtag);
  qvHashSHA256 sha;
  uint32_t size = 16;
  return sha.hash(bytes, sizeof(bytes), iv, &size) && size == 16;
}

bool qvDTLSData::serialize(uint8_t* buffer, uint32_t capacity, uint32_t offset, uint32_t* end) const {
  uint32_t at = offset;
  bool ok = writeHeader(buffer, capacity, at, &at) &&
            qvBytePacker::appendBuffer(buffer, capacity, at, &at, m_tag, sizeof(m_tag)) &&
            qvBytePacker::appendUInt16(buffer, capacity, at, &at, m_length);
  *end = ok ? at : offset;
  return ok;
}

bool qvDTLSData::deserialize(const uint8_t* buffer, uint32_t length, uint32_t offset, uint32_t* end) {
  uint32_t at = offset;
  bool ok = readHeader(buffer, length, at, &at) &&
            qvBytePacker::removeBuffer(buffer, length, at, &at, m_tag, sizeof(m_tag)) &&
            qvBytePacker::removeUInt16(buffer, length, at, &at, &m_length);
  *end = ok ? at : offset;
  return ok;
}

bool qvDTLSData::serialize(uint8_t* out, uint32_t capacity, uint32_t offset, uint32_t* end, int32_t sequence,
                           const uint8_t key[QV_DTLS_KEY_SIZE], const uint8_t* payload, uint32_t payloadLength,
                           qvCypher* cipher) {
  *end = offset;
  if (!out || !payload || !key || !cipher || payloadLength < 2) {
    QV_LOG_WARN(kChannel, "Packet format is invalid.");
    return false;
  }
  uint16_t plainLength = static_cast<uint16_t>(payload[0] | (payload[1] << 8));
  if (payloadLength < 2u + plainLength) {
    QV_LOG_WARN(kChannel, "Packet format is invalid.");
    return false;
  }
  // For a 25-byte payload with L = 20 the tail is 25 - 2 - 20 = 3, the ciphertext 32 and the total
  // 16 + 32 + 3 = 51. The total is 64-bit because a very long tail could wrap a 32-bit sum and
  // pass the space check.
  uint32_t tail = payloadLength - 2u - plainLength;
  uint32_t cipherLength = paddedLength(plainLength);
  uint64_t total = static_cast<uint64_t>(QV_DTLS_DATA_OVERHEAD) + cipherLength + tail;
  if (offset > capacity || total > capacity - offset) {
    QV_LOG_WARN(kChannel, "Insufficient space in the destination buffer.");
    return false;
  }
  // The first pass puts the header and L in the buffer, where ComputeTag reads them; the tag stays
  // zero until the second pass below.
  m_counter = static_cast<uint16_t>(sequence);
  m_length = plainLength;
  memset(m_tag, 0, sizeof(m_tag));
  uint32_t at = 0;
  if (!serialize(out, capacity, offset, &at)) {
    return false;
  }
  uint8_t* d = out + offset;
  uint8_t iv[16];
  if (!computeIV(sequence, m_vtag, iv)) {
    return false;
  }
  // memcpy requires that out and payload do not overlap. Text and padding are laid down and then
  // encrypted where they lie; an L that is a multiple of 16 gets no padding, and L = 0 skips the
  // cipher.
  memcpy(d + QV_DTLS_DATA_OVERHEAD, payload + 2, plainLength);
  memset(d + QV_DTLS_DATA_OVERHEAD + plainLength, 0x01, cipherLength - plainLength);
  memcpy(d + QV_DTLS_DATA_OVERHEAD + cipherLength, payload + 2 + plainLength, tail);
  if (cipherLength &&
      !cipher->encrypt(iv, d + QV_DTLS_DATA_OVERHEAD, d + QV_DTLS_DATA_OVERHEAD, cipherLength)) {
    return false;
  }
  if (!ComputeTag(key, d, static_cast<uint32_t>(total), m_tag)) {
    QV_LOG_WARN(kChannel, "Failed to get HMAC!");
    return false;
  }
  if (!serialize(out, capacity, offset, &at)) {
    return false;
  }
  *end = offset + static_cast<uint32_t>(total);
  return true;
}

bool qvDTLSData::deserialize(const uint8_t* buffer, uint32_t length, uint32_t offset, uint32_t* end,
                             const qvSequenceNumber& highest, const uint8_t key[QV_DTLS_KEY_SIZE], uint8_t* output,
                             uint32_t outputCapacity, uint32_t* outputLength, qvCypher* cipher) {
  *end = offset;
  *outputLength = 0;
  uint32_t at = offset;
  if (!key || !cipher || !output || !deserialize(buffer, length, offset, &at)) {
    QV_LOG_WARN(kChannel, "Failed to deserialize header.");
    return false;
  }
  const uint8_t* d = buffer + offset;
  // The front was read in full, so length is at least offset + 16 and this cannot wrap.
  uint32_t size = length - offset;
  uint32_t cipherLength = paddedLength(m_length);
  if (size < QV_DTLS_DATA_OVERHEAD + cipherLength) {
    QV_LOG_WARN(kChannel, "Truncated packet.");
    return false;
  }
  // Everything after the ciphertext counts as tail: 51 - 16 - 32 = 3. The 18 extra bytes required
  // of output cover the 2-byte length and up to 15 bytes of padding, which decryption writes as
  // well.
  uint32_t tail = size - QV_DTLS_DATA_OVERHEAD - cipherLength;
  // The ciphertext is copied aside before decryption, so it must fit one datagram.
  if (static_cast<uint64_t>(outputCapacity) < static_cast<uint64_t>(m_length) + tail + 18u ||
      cipherLength > QV_DTLS_MAX_DATAGRAM_SIZE - QV_DTLS_DATA_OVERHEAD) {
    QV_LOG_WARN(kChannel, "Insufficient space in the destination buffer.");
    return false;
  }
  // With highest at 65534, a counter of 1 widens to 65537. This happens before the tag is checked,
  // so m_sequence may be used only after a true return.
  m_sequence.set(highest, m_counter, 16);
  uint8_t iv[16];
  if (!computeIV(m_sequence.getValue(), m_vtag, iv)) {
    return false;
  }
  uint8_t expected[QV_DTLS_TAG_SIZE];
  if (!ComputeTag(key, d, size, expected)) {
    return false;
  }
  // Differences are gathered over the whole tag without an early exit, so the loop's time does not
  // show which byte differed.
  uint8_t difference = 0;
  for (uint32_t i = 0; i < QV_DTLS_TAG_SIZE; ++i) {
    difference |= static_cast<uint8_t>(expected[i] ^ m_tag[i]);
  }
  if (difference != 0) {
    return false;
  }
  uint8_t ciphertext[QV_DTLS_MAX_DATAGRAM_SIZE];
  memcpy(ciphertext, d + QV_DTLS_DATA_OVERHEAD, cipherLength);
  // With L = 20 this writes bytes 2 to 33 of output, padding included, so the tail can move to
  // byte 22 only afterwards.
  if (cipherLength && !cipher->decrypt(iv, ciphertext, output + 2, cipherLength)) {
    QV_LOG_WARN(kChannel, "Decryption failed.");
    return false;
  }
  // The tail moves down over the padding (memmove: in place it overlaps nothing read later).
  memmove(output + 2 + m_length, d + QV_DTLS_DATA_OVERHEAD + cipherLength, tail);
  // In place these two bytes overwrite the kind and version, which are already held in members.
  output[0] = static_cast<uint8_t>(m_length);
  output[1] = static_cast<uint8_t>(m_length >> 8);
  *outputLength = 2u + m_length + tail;
  *end = length;
  return true;
}
