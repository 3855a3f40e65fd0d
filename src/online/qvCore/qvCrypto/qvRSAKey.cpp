#include "online/qvCore/qvCrypto/qvRSAKey.h"

#include <cstdio>
#include <cstring>

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvCore/qvCrypto/qvRSAKey"

namespace {
constexpr const char* kChannel = "rsakey";

// Export and import failures are written to the console rather than the log sink, so an
// operator sees a key the back end could not use even with no listener registered.
void ConsoleError(const char* what, int err) {
  printf("%s %s", what, error_to_string(err));
  fflush(stdout);
}
}  // namespace

qvRSAKey::qvRSAKey() : m_state(0) {
  memset(&m_key, 0, sizeof(m_key));
  qvCryptoSelectMathProvider();
}

qvRSAKey::~qvRSAKey() {
  if (m_state == 1) {
    rsa_free(&m_key);
  }
}

bool qvRSAKey::init() {
  if (m_state == 1) {
    QV_LOG_WARN(kChannel, "Cannot reinitialize key.");
    return false;
  }
  if (register_prng(&yarrow_desc) < 0) {
    QV_LOG_ERROR(kChannel, "Register PRNG failed.");
  }
  int idx = find_prng("yarrow");
  if (idx < 0) {
    QV_LOG_ERROR(kChannel, "Register PRNG failed.");
    return false;
  }
  prng_state prng;
  int step = 0;
  int err = qvCryptoSeedYarrow(&prng, &step);
  if (err != CRYPT_OK) {
    switch (step) {
      case 0: QV_LOG_ERROR(kChannel, "Register PRNG failed."); break;
      case 1: QV_LOG_ERROR(kChannel, "Start error %s.", error_to_string(err)); break;
      case 2: QV_LOG_ERROR(kChannel, "Add_entropy error %s.", error_to_string(err)); break;
      default: QV_LOG_ERROR(kChannel, "Ready error %s.", error_to_string(err)); break;
    }
    if (step > 0) {
      yarrow_done(&prng);
    }
    return false;
  }
  err = rsa_make_key(&prng, idx, 128, 65537, &m_key);
  yarrow_done(&prng);
  if (err != CRYPT_OK) {
    QV_LOG_ERROR(kChannel, "Unable to create private key %s.", error_to_string(err));
    return false;
  }
  m_state = 1;
  return true;
}

bool qvRSAKey::exportKey(uint8_t* out, uint32_t* length) {
  if (m_state != 1) {
    QV_LOG_WARN(kChannel, "Exporting uninitialized private key.");
    return false;
  }
  if (!out || !length) {
    ConsoleError("rsa_export", CRYPT_INVALID_ARG);
    return false;
  }
  unsigned long n = *length;
  int err = rsa_export(out, &n, PK_PUBLIC, &m_key);
  if (err != CRYPT_OK) {
    ConsoleError("rsa_export", err);
    return false;
  }
  *length = static_cast<uint32_t>(n);
  return true;
}

bool qvRSAKey::importKey(const uint8_t* data, uint32_t length) {
  if (m_state == 1) {
    QV_LOG_WARN(kChannel, "Importing into initialized public key.");
    return false;
  }
  if (!data || length == 0) {
    ConsoleError("rsa_import", CRYPT_INVALID_ARG);
    return false;
  }
  // The cipher library clears a key it could not fill, so only a filled key is marked set
  // (and later freed).
  int err = rsa_import(data, length, &m_key);
  if (err != CRYPT_OK) {
    memset(&m_key, 0, sizeof(m_key));
    ConsoleError("rsa_import", err);
    return false;
  }
  m_state = 1;
  return true;
}
