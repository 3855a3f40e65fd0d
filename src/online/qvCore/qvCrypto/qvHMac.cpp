#include "online/qvCore/qvCrypto/qvHMac.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstring>

#include "online/qvCore/qvCrypto/qvTomCrypt.h"
#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvCore/qvCrypto/qvHMac"

namespace {
const uint8_t kEmpty[1] = {0};

// One unkeyed HMAC context per digest, made once: a new tag copies it instead of looking
// the algorithm and digest up again (the per-packet cost). Only ever read after it is made.
EVP_MAC_CTX* MakeTemplate(const char* digest) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
  if (!mac) return nullptr;
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  EVP_MAC_free(mac);  // the context holds its own reference
  if (!ctx) return nullptr;
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(digest), 0),
                         OSSL_PARAM_construct_end()};
  if (EVP_MAC_CTX_set_params(ctx, params) != 1) {
    EVP_MAC_CTX_free(ctx);
    return nullptr;
  }
  return ctx;
}

const EVP_MAC_CTX* Template(int digest) {
  static EVP_MAC_CTX* const sha1 = MakeTemplate("SHA1");
  static EVP_MAC_CTX* const sha256 = MakeTemplate("SHA256");
  return digest == 0 ? sha1 : sha256;
}

const char* LastError() {
  static thread_local char reason[256];
  unsigned long code = ERR_get_error();
  if (!code) return error_to_string(CRYPT_ERROR);
  ERR_error_string_n(code, reason, sizeof(reason));
  return reason;
}
}  // namespace

qvHMac::qvHMac(int digest, const char* channel, const char* name, const void* key, uint32_t keyLength)
    : m_ctx(nullptr), m_channel(channel), m_name(name), m_ready(false) {
  if (!key && keyLength) {
    QV_LOG_ERROR(channel, "Error setting up %s: [%s]", name, error_to_string(CRYPT_INVALID_ARG));
    return;
  }
  if (keyLength == 0) {  // refused as the cipher library's HMAC always did
    QV_LOG_ERROR(channel, "Error setting up %s: [%s]", name, error_to_string(CRYPT_INVALID_KEYSIZE));
    return;
  }
  const EVP_MAC_CTX* base = Template(digest);
  if (!base) {
    QV_LOG_ERROR(channel, "Error registering %s", digest == 0 ? "SHA1" : "SHA256");
    return;
  }
  m_ctx = EVP_MAC_CTX_dup(base);
  if (!m_ctx ||
      EVP_MAC_init(m_ctx, static_cast<const unsigned char*>(key), keyLength, nullptr) != 1) {
    QV_LOG_ERROR(channel, "Error setting up %s: [%s]", name, LastError());
    return;
  }
  m_ready = true;
}

qvHMac::~qvHMac() {
  // Freeing the context clears its key material.
  EVP_MAC_CTX_free(m_ctx);
}

bool qvHMac::process(const void* data, uint32_t length) {
  if (!m_ready || (length && !data)) {
    QV_LOG_ERROR(m_channel, "Error processing %s: [%s]", m_name, error_to_string(CRYPT_INVALID_ARG));
    return false;
  }
  if (EVP_MAC_update(m_ctx, length ? static_cast<const unsigned char*>(data) : kEmpty, length) != 1) {
    QV_LOG_ERROR(m_channel, "Error processing %s: [%s]", m_name, LastError());
    return false;
  }
  return true;
}

bool qvHMac::getData(uint8_t* out, uint32_t* length) {
  if (!m_ready || !out || !length) {
    QV_LOG_ERROR(m_channel, "Error getting %s data: [%s]", m_name, error_to_string(CRYPT_INVALID_ARG));
    return false;
  }
  unsigned char tag[EVP_MAX_MD_SIZE];
  size_t n = 0;
  int ok = EVP_MAC_final(m_ctx, tag, &n, sizeof(tag));
  m_ready = false;  // the state is finished either way
  if (ok != 1) {
    QV_LOG_ERROR(m_channel, "Error getting %s data: [%s]", m_name, LastError());
    return false;
  }
  // A shorter request gets the tag's beginning.
  uint32_t count = *length < n ? *length : static_cast<uint32_t>(n);
  memcpy(out, tag, count);
  volatile unsigned char* wipe = tag;
  for (size_t i = 0; i < sizeof(tag); ++i) {
    wipe[i] = 0;
  }
  *length = count;
  return true;
}

qvHMacSHA1::qvHMacSHA1(const void* key, uint32_t keyLength) : qvHMac(0, "qvHMacSHA1", "HMAC-SHA1", key, keyLength) {}

qvHMacSHA256::qvHMacSHA256(const void* key, uint32_t keyLength)
    : qvHMac(1, "qvHMacSHA256", "HMAC-SHA256", key, keyLength) {}

namespace {
// Enough for every association a full server has at once; the oldest entry is reused.
constexpr int kCachedKeys = 32;
constexpr uint32_t kMaxCachedKey = 64;

struct KeyedContext {
  EVP_MAC_CTX* ctx = nullptr;
  uint32_t keyLength = 0;
  uint64_t fingerprint = 0;
  uint8_t key[kMaxCachedKey];
  uint32_t lastUse = 0;
};

// A mix of the key's bytes that most entries of other keys differ in: only an entry with the
// same one is compared in full (in constant time), so a full server's keys do not each cost a
// comparison on every tag.
uint64_t Fingerprint(const uint8_t* key, uint32_t length) {
  uint64_t h = 0x9e3779b97f4a7c15ull ^ length;
  for (uint32_t i = 0; i < length; ++i) {
    h = (h ^ key[i]) * 0x100000001b3ull;
  }
  return h ^ (h >> 29);
}

struct KeyedContexts {
  KeyedContext entries[kCachedKeys];
  uint32_t clock = 0;
  ~KeyedContexts() {
    for (KeyedContext& e : entries) {
      EVP_MAC_CTX_free(e.ctx);  // clears the key inside
      OPENSSL_cleanse(e.key, sizeof(e.key));
    }
  }
};

// A context keyed with key, ready for a new tag; null when none could be made.
EVP_MAC_CTX* KeyedContextFor(const void* key, uint32_t keyLength) {
  static thread_local KeyedContexts cache;
  KeyedContext* oldest = &cache.entries[0];
  ++cache.clock;
  const uint64_t fingerprint = Fingerprint(static_cast<const uint8_t*>(key), keyLength);
  for (KeyedContext& e : cache.entries) {
    if (e.ctx && e.fingerprint == fingerprint && e.keyLength == keyLength &&
        CRYPTO_memcmp(e.key, key, keyLength) == 0) {
      e.lastUse = cache.clock;
      // A null key starts a new tag with the key set before.
      if (EVP_MAC_init(e.ctx, nullptr, 0, nullptr) == 1) return e.ctx;
      EVP_MAC_CTX_free(e.ctx);
      e.ctx = nullptr;
      oldest = &e;
      break;
    }
    if (!e.ctx || e.lastUse < oldest->lastUse) oldest = &e;
  }
  if (oldest->ctx) {
    EVP_MAC_CTX_free(oldest->ctx);
    oldest->ctx = nullptr;
  }
  const EVP_MAC_CTX* base = Template(1);
  if (!base) return nullptr;
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_dup(base);
  if (!ctx || EVP_MAC_init(ctx, static_cast<const unsigned char*>(key), keyLength, nullptr) != 1) {
    EVP_MAC_CTX_free(ctx);
    return nullptr;
  }
  oldest->ctx = ctx;
  oldest->keyLength = keyLength;
  oldest->fingerprint = fingerprint;
  memcpy(oldest->key, key, keyLength);
  oldest->lastUse = cache.clock;
  return ctx;
}
}  // namespace

bool qvHMacSHA256_TwoRanges(const void* key, uint32_t keyLength, const void* a, uint32_t aLength, const void* b,
                            uint32_t bLength, uint8_t* out, uint32_t* outLength) {
  if (!key || keyLength == 0 || keyLength > kMaxCachedKey || (aLength && !a) || (bLength && !b) || !out ||
      !outLength) {
    // Whatever the cache cannot hold takes the plain path, with its errors.
    qvHMacSHA256 hmac(key, keyLength);
    return hmac.process(a, aLength) && hmac.process(b, bLength) && hmac.getData(out, outLength);
  }
  EVP_MAC_CTX* ctx = KeyedContextFor(key, keyLength);
  unsigned char tag[EVP_MAX_MD_SIZE];
  size_t n = 0;
  if (!ctx || EVP_MAC_update(ctx, aLength ? static_cast<const unsigned char*>(a) : kEmpty, aLength) != 1 ||
      EVP_MAC_update(ctx, bLength ? static_cast<const unsigned char*>(b) : kEmpty, bLength) != 1 ||
      EVP_MAC_final(ctx, tag, &n, sizeof(tag)) != 1) {
    QV_LOG_ERROR("qvHMacSHA256", "Error getting %s data: [%s]", "HMAC-SHA256", LastError());
    return false;
  }
  uint32_t count = *outLength < n ? *outLength : static_cast<uint32_t>(n);
  memcpy(out, tag, count);
  OPENSSL_cleanse(tag, sizeof(tag));
  *outLength = count;
  return true;
}
