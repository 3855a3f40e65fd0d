#pragma once
// Elliptic-curve Diffie-Hellman key on the 224-bit curve (28-byte key size), made from a
// Yarrow generator seeded by the system random source.
#include <cstdint>

#include "online/qvCore/qvCrypto/qvTomCrypt.h"

constexpr uint32_t QV_ECC_EXPORT_SIZE = 100;

class qvECCKey {
 public:
  qvECCKey();
  ~qvECCKey();
  qvECCKey(const qvECCKey&) = delete;
  qvECCKey& operator=(const qvECCKey&) = delete;

  bool init();
  // The public key, zero-padded to QV_ECC_EXPORT_SIZE bytes (out must hold that many).
  bool exportKey(uint8_t* out, uint32_t* length);
  // The shared secret with a peer's exported key; out is zero-filled up to outLength.
  bool generateSharedSecret(const uint8_t* peerKey, uint32_t peerKeyLength, uint8_t* out, uint32_t outLength);
  bool isInitialized() const { return m_state == 1; }

 private:
  int32_t m_state;
  ecc_key m_key;
};
