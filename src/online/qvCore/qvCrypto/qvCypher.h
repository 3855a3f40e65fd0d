#pragma once
// Block ciphers in CBC mode. Every encrypt and decrypt is its own CBC run from the IV it is
// given (no chaining across calls) and takes whole blocks only: callers pad.
#include <cstdint>

#include "online/qvCore/qvCrypto/qvTomCrypt.h"

struct evp_cipher_ctx_st;

class qvCypher {
 public:
  virtual ~qvCypher();
  virtual bool init(const void* key, uint32_t keyLength) = 0;
  virtual bool encrypt(const uint8_t* iv, const void* input, void* output, uint32_t length);
  virtual bool decrypt(const uint8_t* iv, const void* input, void* output, uint32_t length);
  uint32_t getBlockSize() const { return m_blockSize; }
  bool isInitialized() const { return m_started; }

 protected:
  qvCypher(const char* channel, uint32_t blockSize, const char* decryptError);
  bool start(const ltc_cipher_descriptor* desc, const char* retrieveError, const void* key, uint32_t keyLength);

  symmetric_CBC m_cbc;
  const char* m_channel;
  const char* m_decryptError;
  uint32_t m_blockSize;
  bool m_started;
  bool m_cbcStarted;  // m_cbc holds a running cipher library state
};

// Triple-DES: 24-byte key, IV from the first 8 bytes given.
class qvCypher3Des : public qvCypher {
 public:
  qvCypher3Des();
  bool init(const void* key, uint32_t keyLength) override;
};

// AES: 16, 24 or 32-byte key, IV from the first 16 bytes given. Runs on OpenSSL's EVP
// ciphers (the processor's AES instructions where it has them); one context per direction
// keeps its key schedule. A context's chaining value runs on from its last call, so a call's
// own IV is folded into its first block instead of setting it again (setting an IV costs a
// context reinitialisation, more than a short datagram's blocks).
class qvCypherAES : public qvCypher {
 public:
  qvCypherAES();
  ~qvCypherAES() override;
  bool init(const void* key, uint32_t keyLength) override;
  bool encrypt(const uint8_t* iv, const void* input, void* output, uint32_t length) override;
  bool decrypt(const uint8_t* iv, const void* input, void* output, uint32_t length) override;
  uint32_t getKeySize() const { return m_keySize; }

 private:
  // One direction: its context and the chaining value the context holds now (the last
  // ciphertext block it wrote or read), unknown after a failed call until an IV is set again.
  struct Direction {
    evp_cipher_ctx_st* ctx;
    uint8_t chain[16];
    bool chainKnown;
  };
  bool run(Direction* d, bool encrypting, const char* error, const uint8_t* iv, const void* input, void* output,
           uint32_t length);
  void release();

  Direction m_encrypt;
  Direction m_decrypt;
  uint32_t m_keySize;
};

// The 24-byte IV of message counter: the Tiger-192 digest of its 4 little-endian bytes.
bool qvGenerateIV(uint32_t counter, uint8_t out[24]);
// One-shot triple-DES-CBC decryption with a temporary cipher.
bool qvDecrypt3Des(const uint8_t key[24], const uint8_t* iv, const void* input, void* output, uint32_t length);
