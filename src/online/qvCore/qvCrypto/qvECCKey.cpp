/*
 * Wraps a LibTomCrypt ECC key pair for a key exchange: init makes the pair, exportKey hands out
 * the public half, and generateSharedSecret combines the private half with a peer's public key.
 * m_state is 1 exactly while m_key holds a made key, and it guards export, secret generation and
 * freeing. Results shorter than their buffers are filled up with zeros.
 */
#include "online/qvCore/qvCrypto/qvECCKey.h"

#include <cstring>

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvCore/qvCrypto/qvECCKey"

namespace {
constexpr const char* kChannel = "qvECCKey";
constexpr int kKeySize = 28;
}  // namespace

qvECCKey::qvECCKey() : m_state(0) {
  memset(&m_key, 0, sizeof(m_key));
  // LibTomCrypt's ECC functions work through a global math provider, so one is selected before any
  // other method can run.
  qvCryptoSelectMathProvider();
}

qvECCKey::~qvECCKey() {
  if (m_state == 1) {
    ecc_free(&m_key);
  }
}

bool qvECCKey::init() {
  if (m_state == 1) {
    QV_LOG_WARN(kChannel, "Cannot reinitialize key");
    return false;
  }
  // The returned table index is what ecc_make_key needs to find the generator's functions.
  int idx = register_prng(&yarrow_desc);
  if (idx < 0) {
    QV_LOG_ERROR(kChannel, "Register PRNG failed");
    return false;
  }
  prng_state prng;
  int step = 0;
  int err = qvCryptoSeedYarrow(&prng, &step);
  if (err != CRYPT_OK) {
    switch (step) {
      case 0: QV_LOG_ERROR(kChannel, "Register PRNG failed"); break;
      case 1: QV_LOG_ERROR(kChannel, "Start error: [%s]", error_to_string(err)); break;
      case 2: QV_LOG_ERROR(kChannel, "Add_entropy error: [%s]", error_to_string(err)); break;
      default: QV_LOG_ERROR(kChannel, "Ready error: [%s]", error_to_string(err)); break;
    }
    // At step 0 the generator was not started, so there is no state to finish.
    if (step > 0) {
      yarrow_done(&prng);
    }
    return false;
  }
  err = ecc_make_key(&prng, idx, kKeySize, &m_key);
  // Finished before the result is checked, so success and failure both release the generator.
  yarrow_done(&prng);
  if (err != CRYPT_OK) {
    QV_LOG_ERROR(kChannel, "Unable to create private key: [%s]", error_to_string(err));
    return false;
  }
  m_state = 1;
  return true;
}

bool qvECCKey::exportKey(uint8_t* out, uint32_t* length) {
  if (m_state != 1) {
    QV_LOG_WARN(kChannel, "Cannot only export initialized private key");
    return false;
  }
  if (!out || !length || *length < QV_ECC_EXPORT_SIZE) {
    QV_LOG_ERROR(kChannel, "Unable to export public key: [%s]", error_to_string(CRYPT_BUFFER_OVERFLOW));
    return false;
  }
  // Goes in as the room available and comes back as the bytes written; an export of 70 bytes would
  // have bytes 70 to 99 zeroed below.
  unsigned long n = QV_ECC_EXPORT_SIZE;
  int err = ecc_export(out, &n, PK_PUBLIC, &m_key);
  if (err != CRYPT_OK) {
    QV_LOG_ERROR(kChannel, "Unable to export public key: [%s]", error_to_string(err));
    return false;
  }
  memset(out + n, 0, QV_ECC_EXPORT_SIZE - n);
  *length = QV_ECC_EXPORT_SIZE;
  return true;
}

bool qvECCKey::generateSharedSecret(const uint8_t* peerKey, uint32_t peerKeyLength, uint8_t* out,
                                    uint32_t outLength) {
  if (!peerKey || peerKeyLength == 0 || !out) {
    QV_LOG_ERROR(kChannel, "Unable to import public key: [%s]", error_to_string(CRYPT_INVALID_ARG));
    return false;
  }
  ecc_key peer;
  memset(&peer, 0, sizeof(peer));
  int err = ecc_import(peerKey, peerKeyLength, &peer);
  if (err != CRYPT_OK) {
    QV_LOG_ERROR(kChannel, "Unable to import public key: [%s]", error_to_string(err));
    return false;
  }
  // The peer key is already imported here, so this exit has to free it too.
  if (m_state != 1) {
    ecc_free(&peer);
    QV_LOG_WARN(kChannel, "Cannot generate secret with uninitialized key");
    return false;
  }
  unsigned long n = outLength;
  err = ecc_shared_secret(&m_key, &peer, out, &n);
  ecc_free(&peer);
  if (err != CRYPT_OK) {
    QV_LOG_ERROR(kChannel, "Unable to generate secret key: [%s]", error_to_string(err));
    return false;
  }
  // A 28-byte secret with outLength 32 gets bytes 28 to 31 zeroed, so no stale buffer content
  // passes as key material.
  if (n < outLength) {
    memset(out + n, 0, outLength - n);
  }
  return true;
}
