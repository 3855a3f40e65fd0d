// Key pairs and signatures through the cipher library, with LibTomMath for the big numbers
// and the system random source for key material and the signature's salt.
#include "fastfile_writer/fastfile_keys.h"

#ifndef LTM_DESC
#define LTM_DESC
#endif
#include <tomcrypt.h>

#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

// Indexes into the cipher library's tables, valid after SetUpCrypto; a negative value means
// registration failed, and callers test for that.
int g_sha256 = -1;
int g_sprng = -1;

void SetUpCrypto() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The library does its RSA arithmetic through this global descriptor, so it must be set before
    // any RSA call. call_once lets several threads arrive here together.
    ltc_mp = ltm_desc;
    g_sha256 = register_hash(&sha256_desc);
    g_sprng = register_prng(&sprng_desc);
  });
}

void SetError(std::string* error, const std::string& text, int code) {
  if (error) *error = text + ": " + error_to_string(code);
}

}  // namespace

bool FFW_MakeKeyPair(std::vector<uint8_t>* privateDer, std::vector<uint8_t>* publicDer, std::string* error) {
  SetUpCrypto();
  if (g_sprng < 0) {
    if (error) *error = "no system random source";
    return false;
  }
  prng_state unused = {};  // the system source keeps no state
  rsa_key key;
  // The size is given in bytes: 2048 / 8 = 256. 65537 is the usual public exponent.
  int err = rsa_make_key(&unused, g_sprng, FFW_KEY_BITS / 8, 65537, &key);
  if (err != CRYPT_OK) {
    SetError(error, "key generation failed", err);
    return false;
  }
  std::vector<uint8_t> buffer(4096);
  unsigned long length = buffer.size();
  err = rsa_export(buffer.data(), &length, PK_PRIVATE, &key);
  if (err == CRYPT_OK) {
    privateDer->assign(buffer.begin(), buffer.begin() + static_cast<long>(length));
    // rsa_export takes the buffer's capacity in length and replaces it with the bytes written, so
    // the capacity has to be restored before the second export.
    length = buffer.size();
    err = rsa_export(buffer.data(), &length, PK_PUBLIC, &key);
    if (err == CRYPT_OK) publicDer->assign(buffer.begin(), buffer.begin() + static_cast<long>(length));
  }
  // The buffer held the private key, so it is wiped before its memory goes back to the heap,
  // whether or not the exports worked.
  zeromem(buffer.data(), buffer.size());
  rsa_free(&key);
  if (err != CRYPT_OK) {
    // The private export may have succeeded before the public one failed; clearing it keeps a
    // caller from using half a pair.
    privateDer->clear();
    SetError(error, "key export failed", err);
    return false;
  }
  return true;
}

bool FFW_WriteKeyPair(const char* privatePath, const char* publicPath, std::string* error) {
  std::vector<uint8_t> privateDer;
  std::vector<uint8_t> publicDer;
  if (!FFW_MakeKeyPair(&privateDer, &publicDer, error)) return false;
  // The private half goes first, and if that fails the public file is not touched. If the public
  // write fails, the private file stays on disk.
  const bool ok = FFW_WriteWholeFile(privatePath, privateDer.data(), privateDer.size(), true, error) &&
                  FFW_WriteWholeFile(publicPath, publicDer.data(), publicDer.size(), false, error);
  // Reached after success and failure alike, so this copy of the private key is wiped in both
  // cases.
  zeromem(privateDer.data(), privateDer.size());
  return ok;
}

// signature must have room for 256 bytes and digest must hold 32. The salt is random, so signing
// the same digest twice gives different signatures, and built files cannot be compared byte for
// byte.
bool FFW_SignDigest(const std::vector<uint8_t>& privateDer, const uint8_t* digest, uint8_t* signature, std::string* error) {
  SetUpCrypto();
  if (g_sha256 < 0 || g_sprng < 0) {
    if (error) *error = "the cipher library lacks SHA-256 or the system random source";
    return false;
  }
  // The cipher library aborts the process on a null argument: refuse an empty key here.
  if (privateDer.empty() || !digest || !signature) {
    if (error) *error = "no signing key";
    return false;
  }
  rsa_key key;
  int err = rsa_import(privateDer.data(), static_cast<unsigned long>(privateDer.size()), &key);
  if (err != CRYPT_OK) {
    SetError(error, "the signing key cannot be read", err);
    return false;
  }
  bool ok = false;
  if (key.type != PK_PRIVATE) {
    if (error) *error = "the signing key is not a private key";
  } else if (ltc_mp.count_bits(key.N) != FFW_KEY_BITS) {
    if (error) *error = "the signing key is not a 2048-bit RSA key";
  } else {
    prng_state unused = {};
    // Passed in as the capacity of signature and returned as the length written, which is checked
    // below.
    unsigned long length = FFW_SIGNATURE_SIZE;
    err = rsa_sign_hash_ex(digest, FFW_DIGEST_SIZE, signature, &length, LTC_PKCS_1_PSS, &unused, g_sprng, g_sha256,
                           FFW_PSS_SALT_LENGTH, &key);
    if (err != CRYPT_OK) {
      SetError(error, "signing failed", err);
    } else if (length != FFW_SIGNATURE_SIZE) {
      if (error) *error = "the signature is not 256 bytes";
    } else {
      ok = true;
    }
  }
  // Every branch after a successful import ends here, so the key is freed once on each path.
  rsa_free(&key);
  return ok;
}

// Calls the SHA-256 functions directly instead of through the registered index, so it works
// without SetUpCrypto.
void FFW_Sha256(const void* data, size_t size, uint8_t* digest) {
  hash_state state;
  sha256_init(&state);
  sha256_process(&state, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
  sha256_done(&state, digest);
}

// Replaces the previous contents; an empty file is a success with an empty vector.
bool FFW_ReadWholeFile(const char* path, std::vector<uint8_t>* contents, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = std::string("cannot open '") + path + "'";
    return false;
  }
  contents->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    if (error) *error = std::string("cannot read '") + path + "'";
    return false;
  }
  return true;
}

// An existing file is emptied as soon as it is opened, so a later failure does not bring back its
// old contents.
bool FFW_WriteWholeFile(const char* path, const void* data, size_t size, bool ownerOnly, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    if (error) *error = std::string("cannot create '") + path + "'";
    return false;
  }
  if (ownerOnly) {
    std::error_code ec;
    // Done while the file is still empty, so the key bytes never sit in it under wider
    // permissions. If the access cannot be restricted, the empty file is removed and nothing is
    // written.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ec);
    if (ec) {
      out.close();
      std::filesystem::remove(path, ec);
      if (error) *error = std::string("cannot restrict the access to '") + path + "'";
      return false;
    }
  }
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes buffered bytes, and an error such as a full disk may only appear then, so the
  // stream is tested after the close.
  out.close();
  if (!out) {
    if (error) *error = std::string("cannot write '") + path + "'";
    return false;
  }
  return true;
}
