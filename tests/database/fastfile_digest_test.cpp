// The block digest against published SHA-256 values and against the other crypto library on
// lengths around the block size, so a change of implementation keeps every digest.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#ifndef LTM_DESC
#define LTM_DESC
#endif
#include <tomcrypt.h>

#include "database/fastfile_verify.h"

namespace {

// Checks DB_Sha256 in two ways: against known digests of fixed texts, and against libtomcrypt's
// SHA-256 on the same pseudo-random bytes. Hex turns both sides into text, so a mismatch prints
// readable digests.
std::string Hex(const uint8_t* d) {
  std::string out;
  char b[3];
  for (int i = 0; i < 32; ++i) {
    std::snprintf(b, sizeof(b), "%02x", d[i]);
    out += b;
  }
  return out;
}

TEST(FastFileDigest, PublishedValues) {
  struct Case {
    std::string text;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    uint8_t d[32];
    ASSERT_TRUE(DB_Sha256(c.text.data(), static_cast<uint32_t>(c.text.size()), d));
    // The message gives the length because one of the texts is a million characters long.
    EXPECT_EQ(Hex(d), c.digest) << c.text.size() << " bytes";
  }
}

TEST(FastFileDigest, SameAsTheSignatureLibrary) {
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(3 * 8192 + 17);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  // SHA-256 appends one marker byte and an 8-byte length. 55 + 1 + 8 = 64 still fits one 64-byte
  // block, while 56 spills into a second. The other sizes straddle 64 and the 8192-byte file
  // block, and the last spans several.
  for (uint32_t size : {1u, 55u, 56u, 63u, 64u, 65u, 8191u, 8192u, 8193u, 3u * 8192u + 17u}) {
    uint8_t ours[32], theirs[32];
    ASSERT_TRUE(DB_Sha256(bytes.data(), size, ours));
    hash_state state;
    sha256_init(&state);
    sha256_process(&state, bytes.data(), size);
    sha256_done(&state, theirs);
    EXPECT_EQ(Hex(ours), Hex(theirs)) << size << " bytes";
  }
}

}  // namespace
