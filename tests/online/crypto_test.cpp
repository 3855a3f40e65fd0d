// Crypto wrappers, each cross-checked against an independent implementation on the same
// inputs: OpenSSL for MD5, SHA-1 (through its HMAC), SHA-256, HMAC, AES-CBC and
// triple-DES-CBC, and the rhash tool for Tiger-192. AES, HMAC and SHA-256 run on OpenSSL
// themselves, so they are also checked against the cipher library's table-based forms, the
// implementation they replaced.
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/md5.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/bn.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <random>

#include "online/qvCore/qvCrypto/qvCypher.h"
#include "online/qvCore/qvCrypto/qvECCKey.h"
#include "online/qvCore/qvCrypto/qvHMac.h"
#include "online/qvCore/qvCrypto/qvHash.h"
#include "online/qvCore/qvCrypto/qvRSAKey.h"
#include "online/qvCore/qvCrypto/qvTomCrypt.h"
#include "online_support.h"

namespace {

// Each case feeds the same bytes to a wrapper and to a second implementation, then compares the
// two results, mostly as hex text so that a mismatch prints readably. Inputs() supplies shared
// messages for the hash and HMAC cases, the OpenSsl* helpers and TigerByRhash give outside
// answers, and the Reference* helpers give the cipher library's. Randomness comes from generators
// with fixed seeds, so a failing comparison can be repeated; generated RSA and ECC keys are
// checked by their properties instead. Refusals are checked through the return value and, in many
// places, the message caught by a QvLogCapture.
class CryptoTest : public QvTest {};

// The lengths sit around the 64-byte block of these hashes, whose padding needs one marker byte
// and an 8-byte length: 55 bytes still fit one block (55 + 1 + 8 = 64), while 56 spill into a
// second. 63, 64 and 65 straddle the block edge itself. The generator is reseeded on entry, so
// every call returns identical messages.
std::vector<std::vector<uint8_t>> Inputs() {
  std::vector<std::vector<uint8_t>> inputs;
  // The empty message also means that data() may be a null pointer, so a wrapper given this input
  // has to cope with null and length 0 together.
  inputs.push_back({});
  inputs.push_back({'a', 'b', 'c'});
  std::mt19937 rng(77);
  for (size_t n : {1u, 55u, 56u, 63u, 64u, 65u, 1000u, 4099u}) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) {
      b = static_cast<uint8_t>(rng());
    }
    inputs.push_back(v);
  }
  return inputs;
}

// The buffer starts at the largest digest size OpenSSL can produce and is cut to the length
// reported in n, so one helper serves digests of different sizes.
std::vector<uint8_t> OpenSslDigest(const EVP_MD* md, const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
  unsigned int n = 0;
  EVP_Digest(in.data(), in.size(), out.data(), &n, md, nullptr);
  out.resize(n);
  return out;
}

std::vector<uint8_t> OpenSslHmac(const EVP_MD* md, const std::vector<uint8_t>& key, const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out(EVP_MAX_MD_SIZE);
  unsigned int n = 0;
  HMAC(md, key.data(), static_cast<int>(key.size()), in.data(), in.size(), out.data(), &n);
  out.resize(n);
  return out;
}

// The key length is taken from the cipher, not from key.size(), so the caller must pair them:
// EVP_aes_192_cbc reads 24 bytes. The iv must hold a full block, and the input must be a whole
// number of blocks because padding is turned off.
std::vector<uint8_t> OpenSslCbc(const EVP_CIPHER* cipher, bool encrypt, const std::vector<uint8_t>& key,
                                const uint8_t* iv, const std::vector<uint8_t>& in) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv, encrypt ? 1 : 0);
  // With padding left on, 16 bytes of AES input would encrypt to 32 and could not match a wrapper
  // that keeps the length unchanged.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  // An update may write up to one block more than it was given; 32 spare bytes cover the 16-byte
  // AES block and the 8-byte triple-DES block.
  std::vector<uint8_t> out(in.size() + 32);
  int n = 0;
  int tail = 0;
  EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
  EVP_CipherFinal_ex(ctx, out.data() + n, &tail);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<size_t>(n + tail));
  return out;
}

// Writes the message to a file, runs rhash on it and returns the first word it prints. An empty
// string means that no digest came back, so callers should check the length if they want to tell a
// missing tool from a wrong hash.
std::string TigerByRhash(const std::vector<uint8_t>& in) {
  // Tests run in parallel processes: each input file gets a name of its own.
  static const unsigned run = std::random_device()();
  // Separates the calls within one process; the random number in the name stays the same for the
  // whole run.
  static int counter = 0;
  std::string path = std::string(QZ_BINARY_DIR) + "/online_tiger_input." + std::to_string(run) + "." +
                     std::to_string(counter++) + ".bin";
  {
    // The inner scope matters: the stream's destructor flushes and closes the file before rhash
    // opens it. Without it the tool could read a file that is still empty or cut short.
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(in.data()), static_cast<std::streamsize>(in.size()));
  }
  std::string command = "rhash --tiger --simple '" + path + "' 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    return "";
  }
  char line[256] = {};
  // popen starts a shell, so it can succeed even when rhash is not installed. That case shows up
  // here as no output, and the line is made an empty string.
  if (!fgets(line, sizeof(line), p)) {
    line[0] = 0;
  }
  pclose(p);
  std::remove(path.c_str());
  std::string s(line);
  size_t space = s.find(' ');
  // The digest comes before the file name, so cutting at the first space keeps the digest even if
  // the path contains spaces.
  return space == std::string::npos ? s : s.substr(0, space);
}

TEST_F(CryptoTest, HashesMatchOpenSsl) {
  // One object of each kind hashes all the messages in turn, so state left over from one call
  // would spoil the next digest.
  qvHashMD5 md5;
  qvHashSHA256 sha256;
  for (const std::vector<uint8_t>& in : Inputs()) {
    uint8_t out[32];
    // The size goes in as the room in the buffer and comes back as the number of bytes produced,
    // which is why it is set again before the next hash.
    uint32_t size = 16;
    ASSERT_TRUE(md5.hash(in.data(), static_cast<uint32_t>(in.size()), out, &size));
    EXPECT_EQ(size, 16u);
    std::vector<uint8_t> want = OpenSslDigest(EVP_md5(), in);
    EXPECT_EQ(QvTest_Hex(out, size), QvTest_Hex(want.data(), want.size())) << "md5 of " << in.size();

    size = 32;
    ASSERT_TRUE(sha256.hash(in.data(), static_cast<uint32_t>(in.size()), out, &size));
    EXPECT_EQ(size, 32u);
    want = OpenSslDigest(EVP_sha256(), in);
    EXPECT_EQ(QvTest_Hex(out, size), QvTest_Hex(want.data(), want.size())) << "sha256 of " << in.size();
  }
}

TEST_F(CryptoTest, TigerMatchesRhash) {
  qvHashTiger192 tiger;
  for (const std::vector<uint8_t>& in : Inputs()) {
    uint8_t out[24];
    uint32_t size = 24;
    ASSERT_TRUE(tiger.hash(in.data(), static_cast<uint32_t>(in.size()), out, &size));
    std::string want = TigerByRhash(in);
    // A 24-byte digest is 48 hex digits. Stopping here reports a missing tool as such, instead of
    // as a wrong Tiger result.
    ASSERT_EQ(want.size(), 48u) << "rhash gave no digest";
    EXPECT_EQ(QvTest_Hex(out, 24), want) << "tiger of " << in.size();
  }
}

// Pins down how the hashes treat the requested size. Tiger and MD5 refuse a buffer shorter than
// their digest, while SHA-256 accepts one and writes a truncated digest. For Tiger and SHA-256 a
// larger size succeeds, is lowered to the digest size and leaves a message in the log.
TEST_F(CryptoTest, HashResultSizes) {
  // The array has four bytes with its terminator; the calls pass 3 so that the terminator is not
  // hashed.
  const uint8_t data[] = "xyz";
  uint8_t out[40];
  QvLogCapture log;
  {
    qvHashTiger192 tiger;
    uint32_t size = 16;
    EXPECT_FALSE(tiger.hash(data, 3, out, &size));
    EXPECT_TRUE(log.has("Unable to create tiger hash of less than 24 bytes in length!."));
    size = 32;
    EXPECT_TRUE(tiger.hash(data, 3, out, &size));
    EXPECT_EQ(size, 24u);
    EXPECT_TRUE(log.has("Tiger hash only requires result buffer of 24 bytes."));
  }
  {
    qvHashMD5 md5;
    uint32_t size = 8;
    EXPECT_FALSE(md5.hash(data, 3, out, &size));
    EXPECT_TRUE(log.has("Unable to create md5 hash of less than 16 bytes in length!."));
  }
  {
    qvHashSHA256 sha;
    uint8_t full[32];
    uint32_t size = 32;
    ASSERT_TRUE(sha.hash(data, 3, full, &size));
    // Asking for 4 of the 32 bytes must give the first four of the full digest, not a different
    // hash.
    size = 4;
    ASSERT_TRUE(sha.hash(data, 3, out, &size));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(memcmp(out, full, 4), 0);
    size = 40;
    ASSERT_TRUE(sha.hash(data, 3, out, &size));
    EXPECT_EQ(size, 32u);
    EXPECT_TRUE(log.has("SHA256 hash only requires result buffer of 32 bytes."));
  }
}

TEST_F(CryptoTest, HmacsMatchOpenSsl) {
  std::mt19937 rng(5);
  // HMAC pads a key of up to 64 bytes to the block size but hashes a longer one first, so 64 and
  // 65 exercise both sides of that rule.
  for (size_t keyLength : {1u, 16u, 20u, 24u, 64u, 65u, 200u}) {
    std::vector<uint8_t> key(keyLength);
    for (uint8_t& b : key) {
      b = static_cast<uint8_t>(rng());
    }
    for (const std::vector<uint8_t>& in : Inputs()) {
      // Fed in two pieces: process may be called repeatedly.
      size_t half = in.size() / 2;
      // A new object is made for every message, since reading the tag finishes the HMAC.
      qvHMacSHA1 sha1(key.data(), static_cast<uint32_t>(key.size()));
      // For messages of zero or one byte half is 0, so this call passes an empty piece and must
      // still succeed.
      ASSERT_TRUE(sha1.process(in.data(), static_cast<uint32_t>(half)));
      ASSERT_TRUE(sha1.process(in.data() + half, static_cast<uint32_t>(in.size() - half)));
      uint8_t tag[32];
      uint32_t n = 20;
      ASSERT_TRUE(sha1.getData(tag, &n));
      EXPECT_EQ(n, 20u);
      std::vector<uint8_t> want = OpenSslHmac(EVP_sha1(), key, in);
      EXPECT_EQ(QvTest_Hex(tag, n), QvTest_Hex(want.data(), want.size()));

      qvHMacSHA256 sha256(key.data(), static_cast<uint32_t>(key.size()));
      ASSERT_TRUE(sha256.process(in.data(), static_cast<uint32_t>(in.size())));
      n = 32;
      ASSERT_TRUE(sha256.getData(tag, &n));
      EXPECT_EQ(n, 32u);
      want = OpenSslHmac(EVP_sha256(), key, in);
      EXPECT_EQ(QvTest_Hex(tag, n), QvTest_Hex(want.data(), want.size()));
    }
  }
  // A short tag is the full tag's beginning; a long request gets the digest size.
  const uint8_t key[] = "k";
  qvHMacSHA1 shortTag(key, 1);
  shortTag.process("m", 1);
  uint8_t tag[64];
  uint32_t n = 4;
  ASSERT_TRUE(shortTag.getData(tag, &n));
  EXPECT_EQ(n, 4u);
  std::vector<uint8_t> want = OpenSslHmac(EVP_sha1(), {'k'}, {'m'});
  EXPECT_EQ(QvTest_Hex(tag, 4), QvTest_Hex(want.data(), 4));
  qvHMacSHA256 longTag(key, 1);
  longTag.process("m", 1);
  n = 64;
  ASSERT_TRUE(longTag.getData(tag, &n));
  EXPECT_EQ(n, 32u);
  // A finished HMAC takes no more data.
  QvLogCapture log;
  EXPECT_FALSE(longTag.process("m", 1));
  EXPECT_TRUE(log.has("Error processing HMAC-SHA256"));
}

TEST_F(CryptoTest, CiphersMatchOpenSslCbc) {
  std::mt19937 rng(9);
  // The generator is captured by reference, so successive calls continue one sequence and the key,
  // IV and messages differ from each other. A copy would hand out the same bytes again.
  auto randomBytes = [&rng](size_t n) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) {
      b = static_cast<uint8_t>(rng());
    }
    return v;
  };
  // Pairs a wrapper with the OpenSSL cipher it must equal. The three AES rows build the same
  // class; the key length given to init selects the variant, so keyLength has to agree with
  // cipher.
  struct Case {
    const char* name;
    // Returns a new object that the caller owns; the loop puts it straight into a unique_ptr.
    std::function<qvCypher*()> make;
    const EVP_CIPHER* cipher;
    size_t keyLength;
    size_t block;
  };
  const Case cases[] = {
      {"3des", [] { return new qvCypher3Des; }, EVP_des_ede3_cbc(), 24, 8},
      {"aes128", [] { return new qvCypherAES; }, EVP_aes_128_cbc(), 16, 16},
      {"aes192", [] { return new qvCypherAES; }, EVP_aes_192_cbc(), 24, 16},
      {"aes256", [] { return new qvCypherAES; }, EVP_aes_256_cbc(), 32, 16},
  };
  for (const Case& c : cases) {
    std::unique_ptr<qvCypher> cypher(c.make());
    std::vector<uint8_t> key = randomBytes(c.keyLength);
    ASSERT_TRUE(cypher->init(key.data(), static_cast<uint32_t>(key.size()))) << c.name;
    std::vector<uint8_t> iv = randomBytes(24);  // longer than needed: only the start is used
    for (size_t blocks : {1u, 2u, 7u, 64u}) {
      std::vector<uint8_t> plain = randomBytes(blocks * c.block);
      std::vector<uint8_t> sealed(plain.size());
      ASSERT_TRUE(cypher->encrypt(iv.data(), plain.data(), sealed.data(), static_cast<uint32_t>(plain.size())));
      std::vector<uint8_t> want = OpenSslCbc(c.cipher, true, key, iv.data(), plain);
      EXPECT_EQ(QvTest_Hex(sealed.data(), sealed.size()), QvTest_Hex(want.data(), want.size())) << c.name;
      // Each call starts again from its IV: the same input gives the same output.
      std::vector<uint8_t> again(plain.size());
      ASSERT_TRUE(cypher->encrypt(iv.data(), plain.data(), again.data(), static_cast<uint32_t>(plain.size())));
      EXPECT_EQ(again, sealed);
      std::vector<uint8_t> opened(plain.size());
      ASSERT_TRUE(cypher->decrypt(iv.data(), sealed.data(), opened.data(), static_cast<uint32_t>(sealed.size())));
      EXPECT_EQ(opened, plain) << c.name;
    }
    // Declared inside the loop so that the count below concerns the two refused calls of this
    // cypher.
    QvLogCapture log;
    // Four bytes past one block gives 12 for triple-DES and 20 for AES, neither a whole number of
    // blocks, so both directions must refuse it.
    std::vector<uint8_t> odd(c.block + 4);
    std::vector<uint8_t> out(odd.size());
    EXPECT_FALSE(cypher->encrypt(iv.data(), odd.data(), out.data(), static_cast<uint32_t>(odd.size())));
    EXPECT_FALSE(cypher->decrypt(iv.data(), odd.data(), out.data(), static_cast<uint32_t>(odd.size())));
    EXPECT_GE(log.lines.size(), 2u);
  }
}

TEST_F(CryptoTest, CipherKeySizesAndOneShotDecrypt) {
  uint8_t key[32] = {1, 2, 3};
  QvLogCapture log;
  qvCypherAES aes;
  EXPECT_FALSE(aes.init(key, 20));
  EXPECT_TRUE(log.has("Cannot init AES cypher with key of size [20], Key must be 16,24 or 32 bytes"));
  EXPECT_TRUE(aes.init(key, 24));
  EXPECT_EQ(aes.getKeySize(), 24u);
  qvCypher3Des des;
  // Triple-DES also exists in a 16-byte, two-key form; this wrapper refuses it and takes the full
  // 24 bytes.
  EXPECT_FALSE(des.init(key, 16));
  EXPECT_TRUE(log.has("Cannot init 3DES cypher with key of size [16], Key must 24 bytes"));
  uint8_t iv[8] = {};
  uint8_t in[16] = {};
  uint8_t out[16];
  // The refused init left the object without a key, so encrypting fails although the length is a
  // valid two blocks.
  EXPECT_FALSE(des.encrypt(iv, in, out, 16));  // not initialised

  ASSERT_TRUE(des.init(key, 24));
  // Fifteen characters and the terminator fill the array exactly, making two triple-DES blocks.
  uint8_t plain[16] = "sixteen bytes!!";
  uint8_t sealed[16];
  ASSERT_TRUE(des.encrypt(iv, plain, sealed, 16));
  uint8_t opened[16];
  // The one-shot form takes key and IV directly and is given no key length, so the key must hold
  // 24 bytes. Reusing the same iv array also shows that encrypt did not change it: a changed IV
  // would damage the first decrypted block.
  ASSERT_TRUE(qvDecrypt3Des(key, iv, sealed, opened, 16));
  EXPECT_EQ(memcmp(opened, plain, 16), 0);
}

TEST_F(CryptoTest, GenerateIVIsTigerOfTheCounter) {
  uint8_t iv[24];
  ASSERT_TRUE(qvGenerateIV(0x01020304u, iv));
  // The counter is hashed as four bytes with the lowest first, so 0x01020304 becomes 4, 3, 2, 1.
  // Another byte order would give an unrelated IV.
  EXPECT_EQ(QvTest_Hex(iv, 24), TigerByRhash({4, 3, 2, 1}));
}

// Follows a key through its states: export fails before init, a second init is refused, and an
// import works on an unset key but not on one already set.
TEST_F(CryptoTest, RsaKeyMakesExportsAndImports) {
  qvRSAKey key;
  QvLogCapture log;
  uint8_t out[512];
  uint32_t n = sizeof(out);
  EXPECT_FALSE(key.exportKey(out, &n));
  EXPECT_TRUE(log.has("Exporting uninitialized private key."));
  ASSERT_TRUE(key.init());
  EXPECT_FALSE(key.init());
  EXPECT_TRUE(log.has("Cannot reinitialize key."));
  // The earlier export failed and may have changed n, so the capacity is restored before trying
  // again.
  n = sizeof(out);
  ASSERT_TRUE(key.exportKey(out, &n));
  // The modulus alone takes 1024 / 8 = 128 bytes, so an encoding that also carries the exponent
  // must be longer.
  EXPECT_GT(n, 128u);

  // The exported public key is a DER structure OpenSSL reads as RSA with exponent 65537.
  const unsigned char* p = out;
  EVP_PKEY* pk = d2i_PUBKEY(nullptr, &p, n);
  if (!pk) {
    // The first attempt expects a key wrapped with its algorithm identifier. This fallback starts
    // again from the beginning and reads the bare RSA form, so either encoding is accepted.
    p = out;
    pk = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, n);
  }
  ASSERT_NE(pk, nullptr);
  EXPECT_EQ(EVP_PKEY_get_bits(pk), 1024);
  BIGNUM* e = nullptr;
  // With e null on entry, OpenSSL allocates the number and the caller has to free it.
  EXPECT_EQ(EVP_PKEY_get_bn_param(pk, "e", &e), 1);
  EXPECT_EQ(BN_get_word(e), 65537u);
  BN_free(e);
  EVP_PKEY_free(pk);

  // Export and import failures reach the console with the cipher library's reason.
  testing::internal::CaptureStdout();
  uint8_t tooSmall[8];
  uint32_t small = sizeof(tooSmall);
  EXPECT_FALSE(key.exportKey(tooSmall, &small));
  qvRSAKey imported;
  uint8_t garbage[16] = {0x30, 0x03, 1, 2, 3};
  EXPECT_FALSE(imported.importKey(garbage, sizeof(garbage)));
  std::string console = testing::internal::GetCapturedStdout();
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // output begins with the export failure. The import failure came second and may be anywhere
  // after it.
  EXPECT_EQ(console.rfind("rsa_export ", 0), 0u) << console;
  EXPECT_NE(console.find("rsa_import "), std::string::npos) << console;
  EXPECT_FALSE(imported.isInitialized());
  // A failed import leaves the key unset, so a good one can follow.
  ASSERT_TRUE(imported.importKey(out, n));
  EXPECT_TRUE(imported.isInitialized());
  EXPECT_FALSE(imported.importKey(out, n));
  EXPECT_TRUE(log.has("Importing into initialized public key."));
  uint8_t again[512];
  uint32_t m = sizeof(again);
  ASSERT_TRUE(imported.exportKey(again, &m));
  // The key was imported from these bytes, so exporting it must reproduce them exactly.
  EXPECT_EQ(QvTest_Hex(again, m), QvTest_Hex(out, n));
}

// Either side combines its own private key with the other's exported public key, and both must
// reach the same bytes. The rest checks the states and sizes that have to be refused.
TEST_F(CryptoTest, EccKeysAgreeOnASharedSecret) {
  qvECCKey a;
  qvECCKey b;
  uint8_t exportA[QV_ECC_EXPORT_SIZE];
  uint32_t n = sizeof(exportA);
  QvLogCapture log;
  EXPECT_FALSE(a.exportKey(exportA, &n));
  EXPECT_TRUE(log.has("Cannot only export initialized private key"));
  ASSERT_TRUE(a.init());
  ASSERT_TRUE(b.init());
  EXPECT_FALSE(a.init());
  n = sizeof(exportA);
  ASSERT_TRUE(a.exportKey(exportA, &n));
  EXPECT_EQ(n, 100u);
  EXPECT_EQ(exportA[99], 0);
  uint8_t exportB[QV_ECC_EXPORT_SIZE];
  uint32_t m = sizeof(exportB);
  ASSERT_TRUE(b.exportKey(exportB, &m));
  // Half the 100 bytes an export needs, so the call must fail instead of writing a shortened key.
  uint8_t small[50];
  uint32_t s = sizeof(small);
  EXPECT_FALSE(b.exportKey(small, &s));

  uint8_t secretA[48];
  uint8_t secretB[48];
  // The fill makes the zero check on the last byte meaningful: a tail that was never written would
  // still read 0xEE.
  memset(secretA, 0xEE, sizeof(secretA));
  ASSERT_TRUE(a.generateSharedSecret(exportB, m, secretA, sizeof(secretA)));
  ASSERT_TRUE(b.generateSharedSecret(exportA, n, secretB, sizeof(secretB)));
  EXPECT_EQ(QvTest_Hex(secretA, 48), QvTest_Hex(secretB, 48));
  EXPECT_EQ(secretA[47], 0);  // zero-filled behind the 28-byte secret
  // Two all-zero buffers would also compare equal, so this makes sure that a secret was really
  // produced.
  EXPECT_NE(secretA[0] | secretA[1] | secretA[2], 0);

  qvECCKey unset;
  EXPECT_FALSE(unset.generateSharedSecret(exportA, n, secretA, sizeof(secretA)));
  EXPECT_TRUE(log.has("Cannot generate secret with uninitialized key"));
  // As long as a real export, so the refusal has to come from the contents and not from the size.
  uint8_t junk[100] = {1, 2, 3};
  EXPECT_FALSE(a.generateSharedSecret(junk, sizeof(junk), secretA, sizeof(secretA)));
  EXPECT_TRUE(log.has("Unable to import public key"));
}

// The cipher library's forms of the algorithms that moved to OpenSSL, as the reference.
std::vector<uint8_t> ReferenceCbc(bool encrypt, const std::vector<uint8_t>& key, const uint8_t* iv,
                                  const std::vector<uint8_t>& in) {
  // Ciphers are looked up by name in a table that must be filled first. Each helper does this
  // itself, so the registration has to tolerate being repeated.
  qvCryptoRegisterAlgorithms();
  symmetric_CBC cbc;
  std::vector<uint8_t> out(in.size());
  // The 0 selects the default number of rounds for the key size. The chaining state is local and
  // starts from iv, so no call can affect another.
  EXPECT_EQ(cbc_start(find_cipher("aes"), iv, key.data(), static_cast<int>(key.size()), 0, &cbc), CRYPT_OK);
  if (!in.empty()) {
    int err = encrypt ? cbc_encrypt(in.data(), out.data(), in.size(), &cbc)
                      : cbc_decrypt(in.data(), out.data(), in.size(), &cbc);
    EXPECT_EQ(err, CRYPT_OK);
  }
  cbc_done(&cbc);
  return out;
}

std::vector<uint8_t> ReferenceHmac(const char* hash, const std::vector<uint8_t>& key, const std::vector<uint8_t>& in) {
  qvCryptoRegisterAlgorithms();
  // An empty vector may give a null pointer, which the library can reject as a bad argument. This
  // byte stands in for it with length 0, so it is not read.
  static const uint8_t empty[1] = {0};
  // Room for either digest used here, 20 bytes for SHA-1 or 32 for SHA-256; the result is cut to
  // the reported length afterwards.
  std::vector<uint8_t> out(64);
  unsigned long n = out.size();
  EXPECT_EQ(hmac_memory(find_hash(hash), key.empty() ? empty : key.data(), key.size(),
                        in.empty() ? empty : in.data(), in.size(), out.data(), &n),
            CRYPT_OK);
  out.resize(n);
  return out;
}

// Returns the library's status for a zero-length key instead of expecting success, so that the
// caller can check that the reference refuses it.
int ReferenceHmacStatus() {
  qvCryptoRegisterAlgorithms();
  static const uint8_t byte[1] = {0};
  uint8_t out[32];
  unsigned long n = sizeof(out);
  return hmac_memory(find_hash("sha256"), byte, 0, byte, 1, out, &n);
}

TEST_F(CryptoTest, AesMatchesTheTableBasedReference) {
  std::mt19937 rng(31);
  auto randomBytes = [&rng](size_t n) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
    return v;
  };
  for (size_t keyLength : {16u, 24u, 32u}) {
    std::vector<uint8_t> key = randomBytes(keyLength);
    qvCypherAES aes;
    ASSERT_TRUE(aes.init(key.data(), static_cast<uint32_t>(keyLength)));
    // One object, many calls with different IVs and both directions interleaved: a call must
    // not inherit the chaining state or direction of the one before.
    for (size_t length : {16u, 48u, 1392u}) {
      for (int round = 0; round < 3; ++round) {
        std::vector<uint8_t> iv = randomBytes(16);
        std::vector<uint8_t> plain = randomBytes(length);
        std::vector<uint8_t> sealed = plain;  // in place, as the datagram writer does
        ASSERT_TRUE(aes.encrypt(iv.data(), sealed.data(), sealed.data(), static_cast<uint32_t>(length)));
        EXPECT_EQ(sealed, ReferenceCbc(true, key, iv.data(), plain)) << keyLength << "/" << length;
        std::vector<uint8_t> opened(length);
        ASSERT_TRUE(aes.decrypt(iv.data(), sealed.data(), opened.data(), static_cast<uint32_t>(length)));
        EXPECT_EQ(opened, plain);
        std::vector<uint8_t> inPlace = sealed;
        ASSERT_TRUE(aes.decrypt(iv.data(), inPlace.data(), inPlace.data(), static_cast<uint32_t>(length)));
        EXPECT_EQ(inPlace, plain) << "in place " << keyLength << "/" << length;
        // Bytes sealed by the reference open with the wrapper.
        std::vector<uint8_t> foreign = randomBytes(length);
        std::vector<uint8_t> foreignSealed = ReferenceCbc(true, key, iv.data(), foreign);
        // A round trip alone would pass if encrypt and decrypt shared the same mistake; opening
        // bytes sealed elsewhere checks decrypt by itself.
        ASSERT_TRUE(aes.decrypt(iv.data(), foreignSealed.data(), opened.data(), static_cast<uint32_t>(length)));
        EXPECT_EQ(opened, foreign);
      }
    }
  }
  // A new key on the same object replaces the old schedule.
  std::vector<uint8_t> first = randomBytes(32), second = randomBytes(16), iv = randomBytes(16), plain = randomBytes(32);
  qvCypherAES aes;
  ASSERT_TRUE(aes.init(first.data(), 32));
  ASSERT_TRUE(aes.init(second.data(), 16));
  EXPECT_EQ(aes.getKeySize(), 16u);
  std::vector<uint8_t> sealed(32);
  ASSERT_TRUE(aes.encrypt(iv.data(), plain.data(), sealed.data(), 32));
  EXPECT_EQ(sealed, ReferenceCbc(true, second, iv.data(), plain));
  // A refused key size keeps the key in use; a partial block is refused.
  QvLogCapture log;
  EXPECT_FALSE(aes.init(first.data(), 20));
  ASSERT_TRUE(aes.encrypt(iv.data(), plain.data(), sealed.data(), 32));
  EXPECT_EQ(sealed, ReferenceCbc(true, second, iv.data(), plain));
  // One full block and 15 bytes of a second.
  EXPECT_FALSE(aes.encrypt(iv.data(), plain.data(), sealed.data(), 31));
  EXPECT_TRUE(log.has("Error encrypting"));
  qvCypherAES fresh;
  EXPECT_FALSE(fresh.decrypt(iv.data(), plain.data(), sealed.data(), 32));  // no key yet
}

TEST_F(CryptoTest, HmacAndSha256MatchTheTableBasedReference) {
  std::mt19937 rng(41);
  for (size_t keyLength : {1u, 20u, 32u, 64u, 65u, 130u}) {
    std::vector<uint8_t> key(keyLength);
    for (uint8_t& b : key) b = static_cast<uint8_t>(rng());
    for (const std::vector<uint8_t>& in : Inputs()) {
      const uint8_t* k = key.data();
      // Fed in three pieces, one of them empty, as the datagram tag is.
      size_t cut = in.size() / 3;
      qvHMacSHA256 sha256(k, static_cast<uint32_t>(keyLength));
      ASSERT_TRUE(sha256.process(in.data(), static_cast<uint32_t>(cut)));
      // A null pointer is acceptable when the length is 0, and the piece must leave the tag
      // unchanged.
      ASSERT_TRUE(sha256.process(nullptr, 0));
      ASSERT_TRUE(sha256.process(in.data() + cut, static_cast<uint32_t>(in.size() - cut)));
      uint8_t tag[64];
      uint32_t n = 32;
      ASSERT_TRUE(sha256.getData(tag, &n));
      std::vector<uint8_t> want = ReferenceHmac("sha256", key, in);
      EXPECT_EQ(QvTest_Hex(tag, n), QvTest_Hex(want.data(), want.size())) << keyLength << "/" << in.size();

      qvHMacSHA1 sha1(k, static_cast<uint32_t>(keyLength));
      ASSERT_TRUE(sha1.process(in.data(), static_cast<uint32_t>(in.size())));
      n = 8;  // a truncated tag, as the datagram and cookie writers take
      ASSERT_TRUE(sha1.getData(tag, &n));
      want = ReferenceHmac("sha1", key, in);
      EXPECT_EQ(QvTest_Hex(tag, n), QvTest_Hex(want.data(), 8));

      qvHashSHA256 sha;
      uint8_t digest[32];
      uint32_t size = 16;  // the datagram IV takes the first half
      ASSERT_TRUE(sha.hash(in.data(), static_cast<uint32_t>(in.size()), digest, &size));
      uint8_t reference[32];
      unsigned long referenceSize = sizeof(reference);
      static const uint8_t empty[1] = {0};
      // The lookup by name relies on the algorithms already being registered, which the
      // ReferenceHmac calls above have done in this same pass.
      ASSERT_EQ(hash_memory(find_hash("sha256"), in.empty() ? empty : in.data(), in.size(), reference, &referenceSize),
                CRYPT_OK);
      EXPECT_EQ(QvTest_Hex(digest, size), QvTest_Hex(reference, 16));
    }
  }
  QvLogCapture log;
  // A length without key bytes, and an empty key (which the reference refuses too).
  const uint8_t byte = 1;
  for (auto [key, length] : {std::pair<const uint8_t*, uint32_t>{nullptr, 4}, {&byte, 0}, {nullptr, 0}}) {
    qvHMacSHA256 unkeyed(key, length);
    // A constructor has no return value, so a refused key shows through isReady, and process must
    // then fail too.
    EXPECT_FALSE(unkeyed.isReady());
    EXPECT_FALSE(unkeyed.process("m", 1));
  }
  EXPECT_TRUE(log.has("Error setting up HMAC-SHA256"));
  EXPECT_NE(ReferenceHmacStatus(), CRYPT_OK);
}

// The per-packet tag keeps keyed contexts: tags under many keys taken in turn (more keys than
// it keeps, so some are dropped and made again), and keys it cannot keep, match the reference.
TEST_F(CryptoTest, TheTwoRangeTagKeepsItsKeysApart) {
  // The 42 keys are 40 of 24 bytes, then one of 65 and one of 1. Three passes bring back keys
  // whose contexts may have been dropped in the meantime, and a tag made with another key's
  // context would not match.
  std::mt19937 rng(7);
  std::vector<std::vector<uint8_t>> keys;
  for (size_t i = 0; i < 40; ++i) keys.emplace_back(24);
  keys.emplace_back(65);  // longer than a kept key
  keys.emplace_back(1);
  for (auto& key : keys)
    for (uint8_t& b : key) b = static_cast<uint8_t>(rng());
  std::vector<uint8_t> in(300);
  for (uint8_t& b : in) b = static_cast<uint8_t>(rng());
  for (int pass = 0; pass < 3; ++pass) {
    for (size_t i = 0; i < keys.size(); ++i) {
      // Every other key again at once, so that a kept context is reused right after a tag.
      for (size_t k : {i, i / 2}) {
        const std::vector<uint8_t>& key = keys[k];
        // Moves the split with the key and the pass. Key 0 in pass 0 gives 0, an empty first
        // range; key 41 in pass 2 gives 41 * 7 + 2 = 289, leaving 11 bytes for the second. The tag
        // covers both ranges joined, so the reference takes the whole message wherever the cut
        // falls.
        size_t cut = (k * 7 + static_cast<size_t>(pass)) % in.size();
        uint8_t tag[32];
        // Set for every call because it is also an output; 16 asks for the first half of the
        // 32-byte tag.
        uint32_t n = 16;
        ASSERT_TRUE(qvHMacSHA256_TwoRanges(key.data(), static_cast<uint32_t>(key.size()), in.data(),
                                           static_cast<uint32_t>(cut), in.data() + cut,
                                           static_cast<uint32_t>(in.size() - cut), tag, &n));
        std::vector<uint8_t> want = ReferenceHmac("sha256", key, in);
        EXPECT_EQ(QvTest_Hex(tag, n), QvTest_Hex(want.data(), 16)) << pass << "/" << k;
      }
    }
  }
  QvLogCapture log;
  uint8_t tag[32];
  uint32_t n = 32;
  const uint8_t byte = 1;
  // The empty key is what must be refused here, before any tag is made.
  EXPECT_FALSE(qvHMacSHA256_TwoRanges(&byte, 0, "m", 1, nullptr, 0, tag, &n));
  EXPECT_TRUE(log.has("Error setting up HMAC-SHA256"));
}

}  // namespace
