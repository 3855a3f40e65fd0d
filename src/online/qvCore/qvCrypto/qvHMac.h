#pragma once
// HMAC with SHA-1 and SHA-256, keyed at construction; process may run repeatedly, getData
// finishes the tag once.
#include <cstdint>

#include "online/qvCore/qvCrypto/qvTomCrypt.h"

class qvHMac {
 public:
  virtual ~qvHMac();
  virtual bool process(const void* data, uint32_t length);
  // Copies the first min(*length, digest size) tag bytes; *length becomes the count.
  virtual bool getData(uint8_t* out, uint32_t* length);
  bool isReady() const { return m_ready; }

 protected:
  qvHMac(const ltc_hash_descriptor* desc, const char* channel, const char* name, const void* key,
         uint32_t keyLength);

 private:
  hmac_state m_state;
  const char* m_channel;
  const char* m_name;
  bool m_ready;
};

class qvHMacSHA1 : public qvHMac {
 public:
  qvHMacSHA1(const void* key, uint32_t keyLength);
};

class qvHMacSHA256 : public qvHMac {
 public:
  qvHMacSHA256(const void* key, uint32_t keyLength);
};
