#include "online/qvCore/qvCrypto/qvHMac.h"

#include <cstring>

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvCore/qvCrypto/qvHMac"

namespace {
const uint8_t kEmpty[1] = {0};
}

qvHMac::qvHMac(const ltc_hash_descriptor* desc, const char* channel, const char* name, const void* key,
               uint32_t keyLength)
    : m_channel(channel), m_name(name), m_ready(false) {
  memset(&m_state, 0, sizeof(m_state));
  if (register_hash(desc) < 0) {
    QV_LOG_ERROR(channel, "Error registering %s", strcmp(name, "HMAC-SHA1") == 0 ? "SHA1" : "SHA256");
    return;
  }
  if (!key && keyLength) {
    QV_LOG_ERROR(channel, "Error setting up %s: [%s]", name, error_to_string(CRYPT_INVALID_ARG));
    return;
  }
  int err = hmac_init(&m_state, find_hash(desc->name), key ? static_cast<const unsigned char*>(key) : kEmpty,
                      keyLength);
  if (err != CRYPT_OK) {
    QV_LOG_ERROR(channel, "Error setting up %s: [%s]", name, error_to_string(err));
    return;
  }
  m_ready = true;
}

qvHMac::~qvHMac() {
  if (m_ready) {
    uint8_t scratch[MAXBLOCKSIZE];
    unsigned long n = sizeof(scratch);
    hmac_done(&m_state, scratch, &n);  // releases the state's key material
  }
  volatile uint8_t* wipe = reinterpret_cast<volatile uint8_t*>(&m_state);
  for (size_t i = 0; i < sizeof(m_state); ++i) {
    wipe[i] = 0;
  }
}

bool qvHMac::process(const void* data, uint32_t length) {
  if (!m_ready || (length && !data)) {
    QV_LOG_ERROR(m_channel, "Error processing %s: [%s]", m_name, error_to_string(CRYPT_INVALID_ARG));
    return false;
  }
  int err = hmac_process(&m_state, length ? static_cast<const unsigned char*>(data) : kEmpty, length);
  if (err != CRYPT_OK) {
    QV_LOG_ERROR(m_channel, "Error processing %s: [%s]", m_name, error_to_string(err));
    return false;
  }
  return true;
}

bool qvHMac::getData(uint8_t* out, uint32_t* length) {
  if (!m_ready || !out || !length) {
    QV_LOG_ERROR(m_channel, "Error getting %s data: [%s]", m_name, error_to_string(CRYPT_INVALID_ARG));
    return false;
  }
  unsigned long n = *length;
  int err = hmac_done(&m_state, out, &n);
  m_ready = false;  // the state is finished either way
  if (err != CRYPT_OK) {
    QV_LOG_ERROR(m_channel, "Error getting %s data: [%s]", m_name, error_to_string(err));
    return false;
  }
  *length = static_cast<uint32_t>(n);
  return true;
}

qvHMacSHA1::qvHMacSHA1(const void* key, uint32_t keyLength)
    : qvHMac(&sha1_desc, "qvHMacSHA1", "HMAC-SHA1", key, keyLength) {}

qvHMacSHA256::qvHMacSHA256(const void* key, uint32_t keyLength)
    : qvHMac(&sha256_desc, "qvHMacSHA256", "HMAC-SHA256", key, keyLength) {}
