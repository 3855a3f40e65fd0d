#pragma once
// DATA (16 + C + T bytes, at most QV_DTLS_MAX_DATAGRAM_SIZE): header, an 8-byte tag
// (truncated HMAC-SHA-256 with the 24-byte link key over the header and everything after
// the tag), the plaintext length L, the AES-128-CBC ciphertext of L bytes padded with 0x01
// to C (a multiple of 16) and an unencrypted but authenticated tail of T bytes.
// A payload, as handed to the writer and produced by the reader, is: UInt16 L, L plaintext
// bytes, T tail bytes.
#include "online/qvCore/qvContainers/qvSequenceNumber.h"
#include "online/qvCore/qvCrypto/qvCypher.h"
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSHeader.h"

constexpr uint32_t QV_DTLS_DATA_OVERHEAD = 16;  // header, tag and L
constexpr uint32_t QV_DTLS_TAG_SIZE = 8;
constexpr uint32_t QV_DTLS_KEY_SIZE = 24;

class qvDTLSData : public qvDTLSHeader {
 public:
  qvDTLSData();
  qvDTLSData(uint16_t vtag, uint16_t counter);

  // Header, tag and L only (no crypto).
  bool serialize(uint8_t* buffer, uint32_t capacity, uint32_t offset, uint32_t* end) const override;
  bool deserialize(const uint8_t* buffer, uint32_t length, uint32_t offset, uint32_t* end) override;

  // Encrypts and tags payload into out from offset; *end becomes offset + 16 + C + T.
  bool serialize(uint8_t* out, uint32_t capacity, uint32_t offset, uint32_t* end, int32_t sequence,
                 const uint8_t key[QV_DTLS_KEY_SIZE], const uint8_t* payload, uint32_t payloadLength, qvCypher* cipher);
  // Checks the tag and decrypts the datagram at buffer[offset, length) into output. The
  // counter is widened around highest (the receiver's highest accepted number) into
  // m_sequence. output may be the datagram's own buffer (decryption in place: the
  // plaintext lands 14 bytes before its ciphertext) or a separate one. On failure *end is
  // offset and *outputLength 0.
  bool deserialize(const uint8_t* buffer, uint32_t length, uint32_t offset, uint32_t* end,
                   const qvSequenceNumber& highest, const uint8_t key[QV_DTLS_KEY_SIZE], uint8_t* output,
                   uint32_t outputCapacity, uint32_t* outputLength, qvCypher* cipher);

  // The first 16 bytes of SHA-256 over the sequence number (UInt32) and the vtag (UInt16).
  static bool computeIV(int32_t sequence, uint16_t vtag, uint8_t iv[16]);
  static uint32_t paddedLength(uint32_t plainLength) { return (plainLength + 15u) & ~15u; }

  uint8_t m_tag[QV_DTLS_TAG_SIZE];
  uint16_t m_length;
  qvSequenceNumber m_sequence;
};
