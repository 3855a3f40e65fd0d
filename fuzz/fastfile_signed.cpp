// Loads signed fastfiles whose signature holds: each input is a zone stream that the harness
// compresses (or stores), cuts into data blocks under hash blocks and a signed header, and
// signs with a key of its own that the loader is set to trust. So every input gets past the
// signature into the hash-block and data-block checks and the stream behind them; the first
// bytes may then damage one place of the finished file, which those checks must refuse.
//
// Input: byte 0 flags (bit 0 stored, bits 1-3 what to damage), bytes 1-4 where, byte 5 the
// value to mix in there, then the zone stream.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef LTM_DESC
#define LTM_DESC
#endif
#include <tomcrypt.h>

#include "core/win/program_files_key.h"
#include "database/fastfile_verify.h"
#include "zone_support.h"

namespace {
using Bytes = std::vector<uint8_t>;
constexpr size_t kPrefix = 6;
constexpr const char* kZoneName = "fuzz_zone";

rsa_key s_key;
int s_prng;
int s_hash;

void MakeTrustedKey() {
  DB_InitFastFileCrypto();
  register_prng(&sprng_desc);
  s_prng = find_prng("sprng");
  s_hash = find_hash("sha256");
  if (rsa_make_key(nullptr, s_prng, 256, 65537, &s_key) != CRYPT_OK) std::abort();
  Bytes der(4096);
  unsigned long size = der.size();
  if (rsa_export(der.data(), &size, PK_PUBLIC, &s_key) != CRYPT_OK) std::abort();
  char path[] = "/tmp/qz_fuzz_key_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) std::abort();
  FILE* f = fdopen(fd, "wb");
  if (!f || std::fwrite(der.data(), 1, size, f) != size) std::abort();
  std::fclose(f);
  bool loaded = Sys_LoadFastFileKey(path);
  std::remove(path);
  if (!loaded) std::abort();
}

// Signing is slow: the signature of the last digest is kept (mutations of the damage bytes
// alone leave the header as it was).
void Sign(const uint8_t* digest, uint8_t* signature) {
  static uint8_t lastDigest[FASTFILE_DIGEST_SIZE];
  static uint8_t lastSignature[FF_SIGNED_SIGNATURE_SIZE];
  static bool have = false;
  if (!have || std::memcmp(lastDigest, digest, FASTFILE_DIGEST_SIZE) != 0) {
    unsigned long size = FF_SIGNED_SIGNATURE_SIZE;
    if (rsa_sign_hash_ex(digest, FASTFILE_DIGEST_SIZE, lastSignature, &size, LTC_PKCS_1_PSS, nullptr, s_prng, s_hash,
                         8, &s_key) != CRYPT_OK) {
      std::abort();
    }
    std::memcpy(lastDigest, digest, FASTFILE_DIGEST_SIZE);
    have = true;
  }
  std::memcpy(signature, lastSignature, FF_SIGNED_SIGNATURE_SIZE);
}

// Places of the finished file, by kind, for the damage step.
struct Layout {
  size_t headerBlock = 24;
  std::vector<size_t> hashBlocks;
  std::vector<size_t> dataBlocks;
};

bool BuildSigned(const uint8_t* stream, size_t size, bool stored, Bytes* file, Layout* layout) {
  file->assign(24, 0);
  std::memcpy(file->data(), FASTFILE_MAGIC_SIGNED, 8);
  uint32_t version = FASTFILE_VERSION;
  std::memcpy(file->data() + 8, &version, 4);
  (*file)[13] = static_cast<uint8_t>(stored ? FASTFILE_COMPRESSION_STORED : FASTFILE_COMPRESSION_ZLIB);
  Bytes body;
  if (stored) {
    body.assign(stream, stream + size);
  } else {
    uLongf n = compressBound(size);
    body.resize(n);
    if (compress2(body.data(), &n, stream, size, 1) != Z_OK) return false;
    body.resize(n);
  }
  body.resize((body.size() + FASTFILE_BLOCK_SIZE - 1) / FASTFILE_BLOCK_SIZE * FASTFILE_BLOCK_SIZE, 0);
  size_t dataBlocks = body.size() / FASTFILE_BLOCK_SIZE;
  size_t groups = (dataBlocks + FASTFILE_DATA_BLOCKS_PER_HASH_BLOCK - 1) / FASTFILE_DATA_BLOCKS_PER_HASH_BLOCK;
  if (groups > FASTFILE_MAX_HASH_BLOCKS) return false;
  Bytes header(FASTFILE_BLOCK_SIZE, 0);
  std::memcpy(header.data(), FASTFILE_MAGIC_SIGNED_HEADER, 8);
  std::memcpy(header.data() + FF_SIGNED_ZONE_NAME, kZoneName, std::strlen(kZoneName));
  Bytes rest;
  size_t at = 24 + FASTFILE_BLOCK_SIZE;
  for (size_t g = 0; g < groups; ++g) {
    Bytes hash(FASTFILE_BLOCK_SIZE, 0);
    size_t first = g * FASTFILE_DATA_BLOCKS_PER_HASH_BLOCK;
    size_t count = std::min<size_t>(FASTFILE_DATA_BLOCKS_PER_HASH_BLOCK, dataBlocks - first);
    for (size_t k = 0; k < count; ++k) {
      DB_Sha256(body.data() + (first + k) * FASTFILE_BLOCK_SIZE, FASTFILE_BLOCK_SIZE, hash.data() + 32 * k);
    }
    DB_Sha256(hash.data(), FASTFILE_BLOCK_SIZE, header.data() + FF_SIGNED_HASH_DIGESTS + 32 * g);
    layout->hashBlocks.push_back(at);
    at += FASTFILE_BLOCK_SIZE;
    rest.insert(rest.end(), hash.begin(), hash.end());
    for (size_t k = 0; k < count; ++k) {
      layout->dataBlocks.push_back(at);
      at += FASTFILE_BLOCK_SIZE;
      const uint8_t* block = body.data() + (first + k) * FASTFILE_BLOCK_SIZE;
      rest.insert(rest.end(), block, block + FASTFILE_BLOCK_SIZE);
    }
  }
  DB_Sha256(header.data() + FF_SIGNED_COVERED_BEGIN, FF_SIGNED_COVERED_END - FF_SIGNED_COVERED_BEGIN,
            header.data() + FF_SIGNED_DIGEST);
  Sign(header.data() + FF_SIGNED_DIGEST, header.data() + FF_SIGNED_SIGNATURE);
  file->insert(file->end(), header.begin(), header.end());
  file->insert(file->end(), rest.begin(), rest.end());
  return true;
}

// Damage kinds: 0 none; 1 the file header; 2 the signed header; 3 a hash block; 4 a data
// block; 5 the file cut short; 6 one more data block after the last; 7 a block left out.
void Damage(Bytes* file, const Layout& layout, uint32_t kind, uint32_t where, uint8_t value) {
  auto mix = [&](size_t base, size_t span) {
    if (span == 0) return;
    (*file)[base + where % span] ^= value ? value : 0x01;
  };
  auto pick = [&](const std::vector<size_t>& blocks) {
    return blocks.empty() ? size_t{0} : blocks[(where >> 13) % blocks.size()];
  };
  switch (kind) {
    case 1: mix(0, 24); break;
    case 2: mix(layout.headerBlock, FASTFILE_BLOCK_SIZE); break;
    case 3: if (!layout.hashBlocks.empty()) mix(pick(layout.hashBlocks), FASTFILE_BLOCK_SIZE); break;
    case 4: if (!layout.dataBlocks.empty()) mix(pick(layout.dataBlocks), FASTFILE_BLOCK_SIZE); break;
    case 5: file->resize(where % file->size()); break;
    case 6: file->insert(file->end(), FASTFILE_BLOCK_SIZE, value); break;
    case 7:
      if (!layout.dataBlocks.empty()) {
        size_t at = pick(layout.dataBlocks);
        file->erase(file->begin() + static_cast<std::ptrdiff_t>(at),
                    file->begin() + static_cast<std::ptrdiff_t>(at + FASTFILE_BLOCK_SIZE));
      }
      break;
    default: break;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    fuzzzone::Init();
    MakeTrustedKey();
    return true;
  }();
  (void)ready;
  if (size < kPrefix) return 0;
  const uint8_t* stream = data + kPrefix;
  size_t streamSize = size - kPrefix;
  if (!fuzzzone::BlockSizesAreSmall(stream, streamSize)) return 0;
  uint32_t where;
  std::memcpy(&where, data + 1, 4);
  Bytes file;
  Layout layout;
  if (!BuildSigned(stream, streamSize, data[0] & 1, &file, &layout)) return 0;
  Damage(&file, layout, (data[0] >> 1) & 7, where, data[5]);
  fuzzzone::Load(file.data(), file.size());
  fuzzzone::Finish();
  return 0;
}
