// Signing keys and signatures, checked by the openssl command line as an independent
// peer: the key pair's two halves, the RSA-PSS (SHA-256, salt 8) signature of a written
// fastfile, and the refusal of a changed digest.
#include <cstdlib>
#include <string>
#include <vector>

#include "fastfile_writer/fastfile_container_writer.h"
#include "fastfile_writer/fastfile_keys.h"
#include "fastfile_writer/zone_assets_writer.h"
#include "ffw_test_support.h"

namespace {

namespace fs = std::filesystem;

// Runs a shell command with its output in a file; the exit status and the output.
int RunShell(const std::string& command, const fs::path& output, std::string* text) {
  // The order of the redirections matters: standard error is joined to standard output after that
  // already points at the file, so both land in one text. The single quotes keep a path with
  // spaces whole.
  const int status = std::system((command + " > '" + output.string() + "' 2>&1").c_str());
  const std::vector<uint8_t> bytes = FfwTest_ReadFile(output);
  *text = std::string(bytes.begin(), bytes.end());
  // This is the raw value of std::system, not a decoded exit code, so callers compare it with 0
  // only.
  return status;
}

// pkeyutl is given the 32 raw digest bytes, not the message they were made from, and does no
// hashing of its input here. Naming sha256 and the salt length of 8 fixes the PSS parameters, so a
// signature made with other ones is refused too.
int VerifyWithOpenSsl(const fs::path& dir, const fs::path& pub, const fs::path& digest, const fs::path& sig, std::string* out) {
  return RunShell("openssl pkeyutl -verify -pubin -inkey '" + pub.string() +
                 "' -keyform DER -pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:8 -pkeyopt digest:sha256 -in '" +
                 digest.string() + "' -sigfile '" + sig.string() + "'",
             dir / "verify.txt", out);
}

TEST(FastFileWriterSignature, KeyPairHalvesAreDerRsa2048AndMatch) {
  const FfwTestKeys& keys = FfwTest_Keys();
  // PKCS #1 RSAPublicKey of a 2048-bit modulus with exponent 65537: 270 bytes.
  ASSERT_EQ(keys.publicDer.size(), 270u);
  // 0x30 0x82 opens a DER SEQUENCE whose length takes two bytes. The 270 add up as 4 for this
  // header, 4 + 257 for the modulus with its leading zero byte, and 5 for the exponent.
  EXPECT_EQ(keys.publicDer[0], 0x30);
  EXPECT_EQ(keys.publicDer[1], 0x82);
  // The last five bytes are the exponent as a DER INTEGER: tag 02, length 03, then 01 00 01, which
  // is 65537.
  EXPECT_EQ(std::vector<uint8_t>(keys.publicDer.end() - 5, keys.publicDer.end()), (std::vector<uint8_t>{0x02, 0x03, 0x01, 0x00, 0x01}));

  FfwScratchDir dir;
  const fs::path priv = dir.path() / "priv.der";
  FfwTest_WriteFile(priv, keys.privateDer);
  std::string out;
  EXPECT_EQ(RunShell("openssl rsa -inform DER -in '" + priv.string() + "' -check -noout", dir.path() / "check.txt", &out), 0) << out;
  EXPECT_NE(out.find("RSA key ok"), std::string::npos) << out;
  const fs::path derived = dir.path() / "derived.der";
  // openssl works out the public half from the private file alone, so the comparison below ties
  // the two halves together. Equal bytes can be asked for because DER has a single encoding for a
  // given key.
  EXPECT_EQ(RunShell("openssl rsa -inform DER -in '" + priv.string() + "' -RSAPublicKey_out -outform DER -out '" + derived.string() + "'",
                dir.path() / "derive.txt", &out),
            0)
      << out;
  EXPECT_EQ(FfwTest_ReadFile(derived), keys.publicDer);
}

TEST(FastFileWriterSignature, WrittenKeyFilesKeepThePrivateHalfToItsOwner) {
  FfwScratchDir dir;
  const fs::path priv = dir.path() / "fastfile_private.der";
  const fs::path pub = dir.path() / "fastfile_public.der";
  std::string error;
  ASSERT_TRUE(FFW_WriteKeyPair(priv.c_str(), pub.c_str(), &error)) << error;
  // The comparison is exact after masking: a group or other bit fails it, and so does a missing
  // owner read or write bit. The mask drops the set-id and sticky bits.
  EXPECT_EQ(fs::status(priv).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::file_size(pub), 270u);
  // A second pair is a different key.
  const fs::path pub2 = dir.path() / "second_public.der";
  ASSERT_TRUE(FFW_WriteKeyPair((dir.path() / "second_private.der").c_str(), pub2.c_str(), &error)) << error;
  EXPECT_NE(FfwTest_ReadFile(pub), FfwTest_ReadFile(pub2));
  // The folder "no" was never made, so the private file has nowhere to go and the call must report
  // failure, although the public path is writable.
  EXPECT_FALSE(FFW_WriteKeyPair((dir.path() / "no" / "priv.der").c_str(), pub.c_str(), &error));
}

TEST(FastFileWriterSignature, OpenSslVerifiesTheSignatureOfAWrittenFastFile) {
  FfwScratchDir dir;
  const FfwTestKeys& keys = FfwTest_Keys();
  FFWZone zone;
  FFW_InitZone(&zone);
  std::string error;
  const std::string text = "bind F1 vote yes\n";
  ASSERT_TRUE(FFW_AddRawFile(&zone, "binds.cfg", text.data(), text.size(), &error)) << error;
  FFWFileOptions options;
  options.sign = true;
  options.compression = FFW_COMPRESSION_ZLIB;
  options.privateKey = keys.privateDer;
  ASSERT_TRUE(FFW_WriteFastFile(dir.path().c_str(), "common_mp", zone, options, &error)) << error;
  const std::vector<uint8_t> file = FfwTest_ReadFile(dir.path() / "common_mp.ff");
  // This has to stop the test when it fails, since the pointer reads below reach byte 24 + 8144 of
  // the file.
  ASSERT_GE(file.size(), 24 + 8192u);
  // Offsets from here on count from file byte 24: the digest fills 12..43, the 256-byte signature
  // 44..299, and the hashed bytes start at 300.
  const uint8_t* signedHeader = file.data() + 24;

  const fs::path pub = dir.path() / "pub.der";
  const fs::path digest = dir.path() / "digest.bin";
  const fs::path sig = dir.path() / "sig.bin";
  FfwTest_WriteFile(pub, keys.publicDer);
  // A copy, so that the bit flipped further down leaves the file's own digest intact for the last
  // check.
  std::vector<uint8_t> digestBytes(signedHeader + 12, signedHeader + 44);
  FfwTest_WriteFile(digest, digestBytes);
  FfwTest_WriteFile(sig, std::vector<uint8_t>(signedHeader + 44, signedHeader + 300));
  std::string out;
  EXPECT_EQ(VerifyWithOpenSsl(dir.path(), pub, digest, sig, &out), 0) << out;
  EXPECT_NE(out.find("Signature Verified Successfully"), std::string::npos) << out;

  // The digest is the one of bytes 300..8143, and another digest does not verify.
  const auto recomputed = FfwTest_Sha256(signedHeader + 300, 8144 - 300);
  EXPECT_EQ(digestBytes, std::vector<uint8_t>(recomputed.begin(), recomputed.end()));
  // One flipped bit is enough. The key and signature files stay as they were, so the refusal can
  // only come from the digest.
  digestBytes[5] ^= 0x40;
  FfwTest_WriteFile(digest, digestBytes);
  EXPECT_NE(VerifyWithOpenSsl(dir.path(), pub, digest, sig, &out), 0) << out;
  // Nor does the signature under another key.
  std::vector<uint8_t> otherPrivate, otherPublic;
  ASSERT_TRUE(FFW_MakeKeyPair(&otherPrivate, &otherPublic, &error)) << error;
  FfwTest_WriteFile(pub, otherPublic);
  // The true digest goes back first. With the changed one still in place the check would fail for
  // that reason and say nothing about the key.
  FfwTest_WriteFile(digest, std::vector<uint8_t>(signedHeader + 12, signedHeader + 44));
  EXPECT_NE(VerifyWithOpenSsl(dir.path(), pub, digest, sig, &out), 0) << out;
}

TEST(FastFileWriterSignature, SignDigestGivesAPssSignatureThatOpenSslAccepts) {
  FfwScratchDir dir;
  const FfwTestKeys& keys = FfwTest_Keys();
  uint8_t digestBytes[32];
  // A fixed pattern without meaning: 1, 14, 27 and so on, cut to a byte, so that i = 20 gives 261
  // and is stored as 5.
  for (int i = 0; i < 32; ++i) digestBytes[i] = static_cast<uint8_t>(i * 13 + 1);
  // An RSA signature is as long as the modulus: 2048 bits, 256 bytes.
  uint8_t first[256];
  uint8_t second[256];
  std::string error;
  ASSERT_TRUE(FFW_SignDigest(keys.privateDer, digestBytes, first, &error)) << error;
  ASSERT_TRUE(FFW_SignDigest(keys.privateDer, digestBytes, second, &error)) << error;
  // A fresh salt each time: two signatures of one digest differ, both verify.
  EXPECT_NE(std::vector<uint8_t>(first, first + 256), std::vector<uint8_t>(second, second + 256));
  const fs::path pub = dir.path() / "pub.der";
  const fs::path digest = dir.path() / "digest.bin";
  const fs::path sig = dir.path() / "sig.bin";
  FfwTest_WriteFile(pub, keys.publicDer);
  FfwTest_WriteFile(digest, std::vector<uint8_t>(digestBytes, digestBytes + 32));
  // Each turn overwrites the same signature file, while the key and digest files written above
  // serve both.
  for (const uint8_t* s : {first, second}) {
    FfwTest_WriteFile(sig, std::vector<uint8_t>(s, s + 256));
    std::string out;
    EXPECT_EQ(VerifyWithOpenSsl(dir.path(), pub, digest, sig, &out), 0) << out;
  }
}

}  // namespace
