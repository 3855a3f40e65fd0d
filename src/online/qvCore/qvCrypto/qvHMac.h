#pragma once
// HMAC with SHA-1 and SHA-256, keyed at construction; process may run repeatedly, getData
// finishes the tag once. Runs on OpenSSL's EVP MAC interface.
#include <cstdint>

struct evp_mac_ctx_st;

class qvHMac {
 public:
  virtual ~qvHMac();
  virtual bool process(const void* data, uint32_t length);
  // Copies the first min(*length, digest size) tag bytes; *length becomes the count.
  virtual bool getData(uint8_t* out, uint32_t* length);
  bool isReady() const { return m_ready; }

 protected:
  // digest: 0 SHA-1, 1 SHA-256.
  qvHMac(int digest, const char* channel, const char* name, const void* key, uint32_t keyLength);

 private:
  evp_mac_ctx_st* m_ctx;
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

// One HMAC-SHA-256 tag over two byte ranges, for the per-packet tags. Each thread keeps the
// keyed contexts of the keys it used last and starts a tag from them, instead of making and
// freeing a context (and scrubbing it) for every packet. Same bytes as qvHMacSHA256.
bool qvHMacSHA256_TwoRanges(const void* key, uint32_t keyLength, const void* a, uint32_t aLength, const void* b,
                            uint32_t bLength, uint8_t* out, uint32_t* outLength);
