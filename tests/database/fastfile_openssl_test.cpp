// The signature check against an independent implementation: headers signed with the openssl
// command line (RSA-PSS, SHA-256, salt length 8) verify with the key it exported.
#include <gmock/gmock.h>

#include <cstdlib>

#include "database/fastfile_test_builder.h"

using namespace fftest;

namespace {

// Has the openssl command line make an RSA key and sign header digests, then checks that the
// fastfile reader accepts them. The suite makes the key once, SetUp configures its public half,
// and OpensslSign is plugged into the builder as the signer. Files pass through the temporary
// folder, whose paths Quote wraps for the shell.
std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

bool RunCommand(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class FastFileOpensslTest : public FastFileFixture {
 protected:
  // If either command fails, ready_ is false and SetUp stops every test with a message.
  static void SetUpTestSuite() {
    dir_ = TestTempDir() / "openssl";
    std::filesystem::create_directories(dir_);
    ready_ = RunCommand("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + Quote(dir_ / "key.pem")) &&
             RunCommand("openssl rsa -in " + Quote(dir_ / "key.pem") + " -RSAPublicKey_out -outform DER -out " +
                 Quote(dir_ / "key.der"));
  }

  void SetUp() override {
    FastFileFixture::SetUp();
    ASSERT_TRUE(ready_) << "the openssl command line is needed (scripts/setup.sh installs it)";
    // This must follow the base SetUp, which configures the built-in test pair's key; the later
    // call replaces it.
    ASSERT_TRUE(Sys_LoadFastFileKey((dir_ / "key.der").c_str()));
  }

  // Signs the digest with openssl pkeyutl and the given salt length.
  static Bytes OpensslSign(const uint8_t* digest, int saltLength) {
    WriteFile(dir_ / "digest.bin", Bytes(digest, digest + 32));
    // Removing the old signature means that bytes read back come from this run.
    std::filesystem::remove(dir_ / "sig.bin");
    bool ok = RunCommand("openssl pkeyutl -sign -inkey " + Quote(dir_ / "key.pem") + " -in " + Quote(dir_ / "digest.bin") +
                  " -out " + Quote(dir_ / "sig.bin") + " -pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:" +
                  std::to_string(saltLength) + " -pkeyopt digest:sha256");
    return ok ? ReadFileBytes(dir_ / "sig.bin") : Bytes();
  }

  static inline std::filesystem::path dir_;
  static inline bool ready_ = false;
};

TEST_F(FastFileOpensslTest, HeaderSignedByOpensslVerifies) {
  EXPECT_EQ(std::filesystem::file_size(dir_ / "key.der"), FASTFILE_BUILTIN_KEY_SIZE);
  FastFileOptions o = Signed();
  bool signedOnce = false;
  o.signer = [&](const uint8_t* digest) {
    Bytes sig = OpensslSign(digest, 8);
    // The builder pads a short or empty signature with zeros, so a failed openssl run is noticed
    // only here.
    signedOnce = sig.size() == FF_SIGNED_SIGNATURE_SIZE;
    return sig;
  };
  Bytes file = BuildFastFile(BlobZone({{"from_openssl", Bytes{1, 2, 3}}}), o);
  ASSERT_TRUE(signedOnce);
  EXPECT_EQ(Fatal([&] { ReadFromFile(file); }), "");
  EXPECT_EQ(BlobData(FindBlob("from_openssl")), (Bytes{1, 2, 3}));

  // The check on its own, and with the signature's last byte changed.
  const uint8_t* header = file.data() + 24;
  EXPECT_TRUE(DB_CheckFastFileSignature(header + FF_SIGNED_DIGEST, header + FF_SIGNED_SIGNATURE));
  Bytes damaged(header, header + FASTFILE_BLOCK_SIZE);
  damaged[FF_SIGNED_SIGNATURE + 255] ^= 1;
  EXPECT_FALSE(DB_CheckFastFileSignature(damaged.data() + FF_SIGNED_DIGEST, damaged.data() + FF_SIGNED_SIGNATURE));
}

TEST_F(FastFileOpensslTest, OtherSaltLengthIsRefused) {
  FastFileOptions o = Signed();
  // The signature is valid apart from its salt of 32 bytes instead of 8, so the salt length alone
  // causes the refusal.
  o.signer = [](const uint8_t* digest) { return OpensslSign(digest, 32); };
  EXPECT_EQ(Fatal([&] { ReadFromFile(BuildFastFile(BlobZone({{"x", Bytes{1}}}), o)); }), DiscReadError());
  EXPECT_EQ(FindBlob("x"), nullptr);
}

}  // namespace
