#include "database/fastfile_verify.h"

#include <cstring>
#include <mutex>

#ifndef LTM_DESC
#define LTM_DESC
#endif
#include <tomcrypt.h>

#include <openssl/evp.h>

#include "core/win/program_files.h"
#include "core/win/program_files_key.h"

namespace {
FastFileVerifyState s_verify;
constexpr int32_t kSaltLength = 8;
// The verifying thread's stack range that the signature check records.
constexpr uint32_t kSignatureStackBytes = 48000;

bool DigestEquals(const uint8_t* data, uint32_t size, const uint8_t* expected) {
  uint8_t digest[FASTFILE_DIGEST_SIZE];
  // A digest that could not be made matches nothing.
  return DB_Sha256(data, size, digest) && std::memcmp(digest, expected, FASTFILE_DIGEST_SIZE) == 0;
}
}  // namespace

FastFileVerifyState* DB_GetVerifyState() { return &s_verify; }

void DB_ClearVerifyState() { std::memset(&s_verify, 0, sizeof(s_verify)); }

void DB_InitFastFileCrypto() {
  // Once: other threads (the online library's among them) read these tables while they run.
  static std::once_flag once;
  std::call_once(once, [] {
    ltc_mp = ltm_desc;
    register_hash(&sha256_desc);
  });
}

bool DB_IsUsableFastFilePublicKey(const uint8_t* data, uint32_t size) {
  DB_InitFastFileCrypto();
  rsa_key key;
  if (!data || rsa_import(data, size, &key) != CRYPT_OK) return false;
  bool usable = key.type == PK_PUBLIC || key.type == PK_PRIVATE;
  rsa_free(&key);
  return usable;
}

// Block hashing bounds the load speed, so it takes the faster digest; the signature check
// stays on the other library. The method is fetched once; each thread keeps one context.
bool DB_Sha256(const void* data, uint32_t size, uint8_t out[FASTFILE_DIGEST_SIZE]) {
  static EVP_MD* const s_sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  struct Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
  };
  thread_local Context t_context;
  unsigned int length = 0;
  return s_sha256 && t_context.ctx && EVP_DigestInit_ex2(t_context.ctx, s_sha256, nullptr) == 1 &&
         EVP_DigestUpdate(t_context.ctx, data, size) == 1 && EVP_DigestFinal_ex(t_context.ctx, out, &length) == 1 &&
         length == FASTFILE_DIGEST_SIZE;
}

bool DB_CheckFastFileSignature(const uint8_t* digest, const uint8_t* signature) {
  uint8_t range[kSignatureStackBytes] = {};
  Sys_SetThreadReadRange(range, sizeof(range));
  bool ok = false;
  int32_t hashIndex = find_hash("sha256");
  const uint8_t* keyData = nullptr;
  uint32_t keySize = 0;
  Sys_GetFastfilePublicKey(&keyData, &keySize);
  rsa_key key;
  if (hashIndex >= 0 && keyData && rsa_import(keyData, keySize, &key) == CRYPT_OK) {
    int status = 0;
    ok = rsa_verify_hash_ex(signature, FF_SIGNED_SIGNATURE_SIZE, digest, FASTFILE_DIGEST_SIZE, LTC_PKCS_1_PSS,
                            hashIndex, kSaltLength, &status, &key) == CRYPT_OK &&
         status == 1;
    rsa_free(&key);
  }
  Sys_ClearThreadReadRange();
  return ok;
}

bool DB_CheckSignedHeaderBlock(FastFileVerifyState* state) {
  const uint8_t* block = state->block;
  if (std::memcmp(block + FF_SIGNED_MAGIC, FASTFILE_MAGIC_SIGNED_HEADER, 8) != 0) return false;
  if (block[FF_SIGNED_ZONE_NAME_END] != 0) return false;
  if (!DigestEquals(block + FF_SIGNED_COVERED_BEGIN, FF_SIGNED_COVERED_END - FF_SIGNED_COVERED_BEGIN,
                    block + FF_SIGNED_DIGEST)) {
    return false;
  }
  if (!DB_CheckFastFileSignature(block + FF_SIGNED_DIGEST, block + FF_SIGNED_SIGNATURE)) return false;
  if (std::memcmp(block + FF_SIGNED_ZONE_NAME, state->zoneName, FASTFILE_ZONE_NAME_SIZE) != 0) return false;
  std::memcpy(state->header, block, sizeof(state->header));
  state->hashBlockCount = 1;
  state->dataBlockIndex = 0;
  return true;
}

bool DB_CheckHashBlock(FastFileVerifyState* state) {
  // The header vouches for 244 hash blocks: one past them has no digest to match.
  if (state->hashBlockCount < 1 || state->hashBlockCount > static_cast<int32_t>(FASTFILE_MAX_HASH_BLOCKS)) {
    return false;
  }
  const uint8_t* expected =
      state->header + FF_SIGNED_HASH_DIGESTS + FASTFILE_DIGEST_SIZE * static_cast<uint32_t>(state->hashBlockCount - 1);
  if (!DigestEquals(state->block, FASTFILE_BLOCK_SIZE, expected)) return false;
  std::memcpy(state->hashBlock, state->block, FASTFILE_BLOCK_SIZE);
  state->dataBlockIndex = 1;
  return true;
}

bool DB_CheckDataBlock(FastFileVerifyState* state) { return DB_CheckDataBlockAt(state, state->block); }

bool DB_CheckDataBlockAt(FastFileVerifyState* state, const uint8_t* block) {
  if (state->dataBlockIndex < 1 || state->dataBlockIndex > static_cast<int32_t>(FASTFILE_DATA_BLOCKS_PER_HASH_BLOCK)) {
    return false;
  }
  const uint8_t* expected = state->hashBlock + FASTFILE_DIGEST_SIZE * static_cast<uint32_t>(state->dataBlockIndex - 1);
  if (!DigestEquals(block, FASTFILE_BLOCK_SIZE, expected)) return false;
  ++state->dataBlockIndex;
  if (state->dataBlockIndex == static_cast<int32_t>(FASTFILE_DATA_BLOCKS_PER_HASH_BLOCK) + 1) {
    ++state->hashBlockCount;
    state->dataBlockIndex = 0;
  }
  return true;
}
