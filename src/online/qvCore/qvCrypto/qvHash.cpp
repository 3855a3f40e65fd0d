/*
 * Computes one-shot digests into a buffer the caller supplies with its size. Tiger and MD5 share
 * HashDirect, which goes through the cipher library's hash table, so their constructors register
 * the algorithm that the later lookup by name needs. SHA-256 runs on OpenSSL instead and needs no
 * registration. On failure each path logs, returns false and leaves *resultSize as it was.
 */
#include "online/qvCore/qvCrypto/qvHash.h"

#include <openssl/evp.h>

#include <cstring>

#include "online/qvCore/qvCrypto/qvTomCrypt.h"
#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvCore/qvCrypto/qvHash"

namespace {
const uint8_t kEmpty[1] = {0};  // the cipher library refuses null input, even of length 0

// The whole digest must fit: with digestSize 24, a size of 20 fails, while 32 logs a warning,
// succeeds and comes back as 24.
bool HashDirect(const ltc_hash_descriptor* desc, const char* channel, uint32_t digestSize, const char* tooLong,
                const char* tooShort, const void* data, uint32_t length, uint8_t* result, uint32_t* resultSize) {
  if (!resultSize || !result) {
    QV_LOG_ERROR(channel, "Unable to create hash.");
    return false;
  }
  if (*resultSize > digestSize) {
    QV_LOG_WARN(channel, "%s", tooLong);
  }
  if (*resultSize < digestSize) {
    QV_LOG_ERROR(channel, "%s", tooShort);
    return false;
  }
  if (length && !data) {
    QV_LOG_ERROR(channel, "Unable to create hash.");
    return false;
  }
  // The index is looked up by name on each call; an algorithm that is not in the table gives a
  // negative index and fails below.
  int idx = find_hash(desc->name);
  unsigned long outLen = *resultSize;
  if (idx < 0 || hash_memory(idx, length ? static_cast<const unsigned char*>(data) : kEmpty, length, result,
                             &outLen) != CRYPT_OK) {
    QV_LOG_ERROR(channel, "Unable to create hash.");
    return false;
  }
  *resultSize = digestSize;
  return true;
}
}  // namespace

qvHashTiger192::qvHashTiger192() {
  // Registering a hash that is already in the table returns its existing index, so constructing
  // many of these objects adds no entries.
  if (register_hash(&tiger_desc) < 0) {
    QV_LOG_ERROR("hashtiger192", "Unable to register hash.");
  }
}

bool qvHashTiger192::hash(const void* data, uint32_t length, uint8_t* result, uint32_t* resultSize) {
  return HashDirect(&tiger_desc, "hashtiger192", 24,
                    "Tiger hash only requires result buffer of 24 bytes. Remainder of buffer will not be used",
                    "Unable to create tiger hash of less than 24 bytes in length!.", data, length, result, resultSize);
}

qvHashMD5::qvHashMD5() {
  if (register_hash(&md5_desc) < 0) {
    QV_LOG_ERROR("hashmd5", "Unable to register hash.");
  }
}

bool qvHashMD5::hash(const void* data, uint32_t length, uint8_t* result, uint32_t* resultSize) {
  return HashDirect(&md5_desc, "hashmd5", 16,
                    "MD5 hash only requires result buffer of 16 bytes. Remainder of buffer will not be used",
                    "Unable to create md5 hash of less than 16 bytes in length!.", data, length, result, resultSize);
}

qvHashSHA256::qvHashSHA256() {}

bool qvHashSHA256::hash(const void* data, uint32_t length, uint8_t* result, uint32_t* resultSize) {
  if (!resultSize || !result || *resultSize == 0) {
    QV_LOG_ERROR("hashsha256", "Unable to create SHA256 hash of less than 32 bytes in length!.");
    return false;
  }
  if (*resultSize > 32) {
    QV_LOG_WARN("hashsha256", "SHA256 hash only requires result buffer of 32 bytes.");
  }
  if (length && !data) {
    QV_LOG_ERROR("hashsha256", "Unable to create hash.");
    return false;
  }
  // On OpenSSL's digest (the per-packet IV); the algorithm is looked up once, and each thread
  // keeps one digest context that a hash only resets, instead of making and freeing one.
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  // The destructor runs at thread exit, so each thread frees its own context; EVP_MD_CTX_free
  // accepts null, which covers a failed creation.
  struct Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
  };
  static thread_local Context kept;
  // EVP_DigestFinal_ex writes all 32 bytes, which a shorter result could not hold, so the digest
  // lands here first.
  uint8_t digest[32];
  unsigned int outLen = 0;
  if (!sha256 || !kept.ctx || EVP_DigestInit_ex2(kept.ctx, sha256, nullptr) != 1 ||
      EVP_DigestUpdate(kept.ctx, length ? data : kEmpty, length) != 1 ||
      EVP_DigestFinal_ex(kept.ctx, digest, &outLen) != 1 || outLen != 32) {
    QV_LOG_ERROR("hashsha256", "Unable to create hash.");
    return false;
  }
  // A size of 12 gets the first 12 digest bytes and reports 12; a size of 64 gets 32 and reports
  // 32.
  uint32_t n = *resultSize < 32 ? *resultSize : 32;
  memcpy(result, digest, n);
  *resultSize = n;
  return true;
}
