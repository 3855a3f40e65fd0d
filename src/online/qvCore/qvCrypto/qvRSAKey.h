#pragma once
// RSA key (1024-bit modulus, exponent 65537): made from a Yarrow generator seeded by the
// system random source, exported and imported in the cipher library's public-key form.
#include <cstdint>

#include "online/qvCore/qvCrypto/qvTomCrypt.h"

class qvRSAKey {
 public:
  qvRSAKey();
  ~qvRSAKey();
  qvRSAKey(const qvRSAKey&) = delete;
  qvRSAKey& operator=(const qvRSAKey&) = delete;

  bool init();
  bool exportKey(uint8_t* out, uint32_t* length);
  // A failed import leaves the key unset, so it may be tried again.
  bool importKey(const uint8_t* data, uint32_t length);
  bool isInitialized() const { return m_state == 1; }

 private:
  int32_t m_state;
  rsa_key m_key;
};
