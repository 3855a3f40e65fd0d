/*
 * Encrypts and decrypts whole blocks in CBC mode through two engines. The base class drives
 * LibTomCrypt and serves 3DES; the AES class overrides both directions with OpenSSL contexts and
 * leaves m_cbc unused. In either, init must succeed before data is processed, and m_started
 * records that. Both engines keep chaining state between calls, which each call has to neutralise
 * so that its result depends only on its own IV.
 */
#include "online/qvCore/qvCrypto/qvCypher.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstring>

#include "online/qvCore/qvCrypto/qvHash.h"
#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvCore/qvCrypto/qvCypher"

qvCypher::qvCypher(const char* channel, uint32_t blockSize, const char* decryptError)
    : m_channel(channel), m_decryptError(decryptError), m_blockSize(blockSize), m_started(false), m_cbcStarted(false) {
  memset(&m_cbc, 0, sizeof(m_cbc));
}

qvCypher::~qvCypher() {
  if (m_cbcStarted) {
    cbc_done(&m_cbc);
  }
  // The writes go through a volatile pointer so they are not optimised away as stores to a dying
  // object; m_cbc holds the key schedule.
  volatile uint8_t* wipe = reinterpret_cast<volatile uint8_t*>(&m_cbc);
  for (size_t i = 0; i < sizeof(m_cbc); ++i) {
    wipe[i] = 0;
  }
}

bool qvCypher::start(const ltc_cipher_descriptor* desc, const char* retrieveError, const void* key,
                     uint32_t keyLength) {
  // find_cipher searches LibTomCrypt's table of registered ciphers, so the descriptor has to be
  // registered before this runs.
  int idx = find_cipher(desc->name);
  if (idx < 0) {
    QV_LOG_ERROR(m_channel, "%s", retrieveError);
    return false;
  }
  // A second init with a new key first ends the running state. m_started stays false until
  // cbc_start succeeds, so after a failure here encrypt and decrypt refuse to run.
  if (m_cbcStarted) {
    cbc_done(&m_cbc);
    m_cbcStarted = false;
  }
  m_started = false;
  // A placeholder: encrypt and decrypt set the caller's IV before touching data.
  uint8_t iv[MAXBLOCKSIZE];
  memset(iv, 0, sizeof(iv));
  int err = cbc_start(idx, iv, static_cast<const unsigned char*>(key), static_cast<int>(keyLength), 0, &m_cbc);
  if (err != CRYPT_OK) {
    QV_LOG_ERROR(m_channel, "Error starting cipher: [%s]", error_to_string(err));
    return false;
  }
  m_started = true;
  m_cbcStarted = true;
  return true;
}

bool qvCypher::encrypt(const uint8_t* iv, const void* input, void* output, uint32_t length) {
  if (!m_started || !iv || !input || !output) {
    QV_LOG_ERROR(m_channel, "Error encrypting: [%s]", error_to_string(CRYPT_INVALID_ARG));
    return false;
  }
  // Replaces the chaining value left by the previous call, which makes this call independent of
  // it.
  int err = cbc_setiv(iv, m_blockSize, &m_cbc);
  if (err != CRYPT_OK) {
    QV_LOG_ERROR(m_channel, "Failed to set IV seed: [%s]", error_to_string(err));
    return false;
  }
  if (length % m_blockSize) {
    QV_LOG_ERROR(m_channel, "Error encrypting: [%s]", error_to_string(CRYPT_INVALID_ARG));
    return false;
  }
  err = cbc_encrypt(static_cast<const unsigned char*>(input), static_cast<unsigned char*>(output), length, &m_cbc);
  if (err != CRYPT_OK) {
    QV_LOG_ERROR(m_channel, "Error encrypting: [%s]", error_to_string(err));
    return false;
  }
  return true;
}

bool qvCypher::decrypt(const uint8_t* iv, const void* input, void* output, uint32_t length) {
  if (!m_started || !iv || !input || !output) {
    QV_LOG_ERROR(m_channel, m_decryptError, error_to_string(CRYPT_INVALID_ARG));
    return false;
  }
  int err = cbc_setiv(iv, m_blockSize, &m_cbc);
  if (err != CRYPT_OK) {
    QV_LOG_ERROR(m_channel, "Failed to set IV seed: [%s]", error_to_string(err));
    return false;
  }
  if (length % m_blockSize) {
    QV_LOG_ERROR(m_channel, m_decryptError, error_to_string(CRYPT_INVALID_ARG));
    return false;
  }
  err = cbc_decrypt(static_cast<const unsigned char*>(input), static_cast<unsigned char*>(output), length, &m_cbc);
  if (err != CRYPT_OK) {
    QV_LOG_ERROR(m_channel, m_decryptError, error_to_string(err));
    return false;
  }
  return true;
}

qvCypher3Des::qvCypher3Des() : qvCypher("qvCypher3DES", 8, "Error decrypting 3DES data") {
  if (register_cipher(&des3_desc) < 0) {
    QV_LOG_ERROR(m_channel, "Error registering 3DES cipher: [%s]", error_to_string(CRYPT_INVALID_CIPHER));
  }
}

// A key rejected here never reaches start, so a key set earlier stays in use.
bool qvCypher3Des::init(const void* key, uint32_t keyLength) {
  if (keyLength != 24 || !key) {
    QV_LOG_ERROR(m_channel, "Cannot init 3DES cypher with key of size [%u], Key must 24 bytes", keyLength);
    return false;
  }
  return start(&des3_desc, "Error retrieving 3DES cipher", key, keyLength);
}

qvCypherAES::qvCypherAES()
    : qvCypher("qvCypherAES", 16, "Error decrypting: [%s]"), m_encrypt{}, m_decrypt{}, m_keySize(0) {}

qvCypherAES::~qvCypherAES() { release(); }

// Also runs on contexts that were never made, since EVP_CIPHER_CTX_free accepts null. Clearing
// both directions sets their chain bytes to zero, which init relies on.
void qvCypherAES::release() {
  // Freeing a context clears its key schedule.
  EVP_CIPHER_CTX_free(m_encrypt.ctx);
  EVP_CIPHER_CTX_free(m_decrypt.ctx);
  m_encrypt = {};
  m_decrypt = {};
  m_started = false;
  m_keySize = 0;
}

bool qvCypherAES::init(const void* key, uint32_t keyLength) {
  if ((keyLength != 16 && keyLength != 24 && keyLength != 32) || !key) {
    QV_LOG_ERROR(m_channel, "Cannot init AES cypher with key of size [%u], Key must be 16,24 or 32 bytes", keyLength);
    return false;
  }
  // Only an acceptable key length gets this far; from here the previous key is gone, even if the
  // set-up below fails.
  release();
  const EVP_CIPHER* cipher =
      keyLength == 16 ? EVP_aes_128_cbc() : (keyLength == 24 ? EVP_aes_192_cbc() : EVP_aes_256_cbc());
  // Must equal the zeroed chain arrays that release leaves, because run takes those arrays as what
  // the contexts chain from.
  const uint8_t zeroIv[16] = {};
  const unsigned char* k = static_cast<const unsigned char*>(key);
  m_encrypt.ctx = EVP_CIPHER_CTX_new();
  m_decrypt.ctx = EVP_CIPHER_CTX_new();
  // Padding off: callers hand whole blocks, and a decrypt must not hold back the last one.
  if (!m_encrypt.ctx || !m_decrypt.ctx || EVP_CipherInit_ex(m_encrypt.ctx, cipher, nullptr, k, zeroIv, 1) != 1 ||
      EVP_CipherInit_ex(m_decrypt.ctx, cipher, nullptr, k, zeroIv, 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(m_encrypt.ctx, 0) != 1 || EVP_CIPHER_CTX_set_padding(m_decrypt.ctx, 0) != 1) {
    char reason[256];
    ERR_error_string_n(ERR_get_error(), reason, sizeof(reason));
    QV_LOG_ERROR(m_channel, "Error starting cipher: [%s]", reason);
    release();
    return false;
  }
  // Both contexts start chaining from the zero IV.
  m_encrypt.chainKnown = true;
  m_decrypt.chainKnown = true;
  m_started = true;
  m_keySize = keyLength;
  return true;
}

bool qvCypherAES::run(Direction* d, bool encrypting, const char* error, const uint8_t* iv, const void* input,
                      void* output, uint32_t length) {
  // EVP_CipherUpdate takes its length as an int, hence the upper limit.
  if (!m_started || !iv || !input || !output || length % m_blockSize || length > 0x7fffffffu) {
    QV_LOG_ERROR(m_channel, error, error_to_string(CRYPT_INVALID_ARG));
    return false;
  }
  // Nothing to chain from: the code below reads a first and a last block, which an empty input
  // does not have.
  if (length == 0) {
    return true;
  }
  const unsigned char* in = static_cast<const unsigned char*>(input);
  unsigned char* out = static_cast<unsigned char*>(output);
  // Without a known chaining value the IV is set the costly way, and the call chains from it.
  uint8_t chain[16];
  if (d->chainKnown) {
    memcpy(chain, d->chain, sizeof(chain));
  } else {
    // Null cipher and key with direction -1 keep what init set and change only the IV. As chain
    // then equals iv, the two cancel in the folding below and the first block passes unchanged.
    if (EVP_CipherInit_ex(d->ctx, nullptr, nullptr, nullptr, iv, -1) != 1) {
      QV_LOG_ERROR(m_channel, "Failed to set IV seed: [%s]", error_to_string(CRYPT_ERROR));
      return false;
    }
    memcpy(chain, iv, sizeof(chain));
  }
  // If the call fails midway, the context's chaining value can no longer be told, so the next call
  // takes the branch that sets the IV.
  d->chainKnown = false;  // until this call has gone through
  // What the context chains from next: the last ciphertext block (read before an in-place
  // decryption overwrites it).
  uint8_t last[16];
  int written = 0;
  bool ok = true;
  if (encrypting) {
    // The first block's input carries the IV in place of the context's chaining value.
    uint8_t first[16];
    // The context XORs its chaining value in again, which leaves input XOR IV. For one byte with
    // input 0x41, IV 0x0f and chain 0x30, first is 0x7e, and the context encrypts 0x7e ^ 0x30 =
    // 0x4e = 0x41 ^ 0x0f.
    for (int i = 0; i < 16; ++i) {
      first[i] = static_cast<uint8_t>(in[i] ^ iv[i] ^ chain[i]);
    }
    int rest = 0;
    // The first block goes in from a separate buffer, so the caller's input is not modified. Later
    // blocks chain from ciphertext of this call and need no correction.
    ok = EVP_CipherUpdate(d->ctx, out, &written, first, 16) == 1 && written == 16 &&
         (length == 16 || (EVP_CipherUpdate(d->ctx, out + 16, &rest, in + 16, static_cast<int>(length - 16)) == 1 &&
                           static_cast<uint32_t>(rest) == length - 16));
    if (ok) {
      memcpy(last, out + length - 16, sizeof(last));
    }
  } else {
    memcpy(last, in + length - 16, sizeof(last));
    ok = EVP_CipherUpdate(d->ctx, out, &written, in, static_cast<int>(length)) == 1 &&
         static_cast<uint32_t>(written) == length;
    // The first block came out against the context's chaining value: against the IV instead.
    if (ok) {
      // Only block one depends on the old chaining value: XOR with chain removes it and XOR with
      // iv applies the right one.
      for (int i = 0; i < 16; ++i) {
        out[i] = static_cast<uint8_t>(out[i] ^ chain[i] ^ iv[i]);
      }
    }
  }
  if (!ok) {
    QV_LOG_ERROR(m_channel, error, error_to_string(CRYPT_ERROR));
    return false;
  }
  // Stored only after success, so chain and chainKnown stay in step with the context.
  memcpy(d->chain, last, sizeof(d->chain));
  d->chainKnown = true;
  return true;
}

bool qvCypherAES::encrypt(const uint8_t* iv, const void* input, void* output, uint32_t length) {
  return run(&m_encrypt, true, "Error encrypting: [%s]", iv, input, output, length);
}

bool qvCypherAES::decrypt(const uint8_t* iv, const void* input, void* output, uint32_t length) {
  return run(&m_decrypt, false, m_decryptError, iv, input, output, length);
}

bool qvGenerateIV(uint32_t counter, uint8_t out[24]) {
  // Shifts fix the byte order on any processor: counter 0x01020304 is hashed as 04 03 02 01.
  uint8_t bytes[4] = {static_cast<uint8_t>(counter), static_cast<uint8_t>(counter >> 8),
                      static_cast<uint8_t>(counter >> 16), static_cast<uint8_t>(counter >> 24)};
  qvHashTiger192 tiger;
  uint32_t size = 24;
  return tiger.hash(bytes, sizeof(bytes), out, &size);
}

bool qvDecrypt3Des(const uint8_t key[24], const uint8_t* iv, const void* input, void* output, uint32_t length) {
  qvCypher3Des cypher;
  // A failed init skips the decryption and leaves output untouched.
  return cypher.init(key, 24) && cypher.decrypt(iv, input, output, length);
}
