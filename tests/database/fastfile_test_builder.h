#pragma once
// Test support: small byte builders for zone streams and fastfiles, a test signing key, and a
// fixture that reads fastfiles on the test thread with the error trap installed.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#ifndef LTM_DESC
#define LTM_DESC
#endif
#include <tomcrypt.h>

#include "common/error_trap.h"
#include "core/win/program_files.h"
#include "core/win/program_files_key.h"
#include "core/zone_memory.h"
#include "database/db_fixture.h"
#include "database/fastfile.h"
#include "database/fastfile_inflate.h"
#include "database/fastfile_verify.h"
#include "database/load/load_table.h"
#include "database/zone_stream.h"
#include "database/zone_stream_assets.h"
#include "database/zone_stream_blocks.h"

namespace fftest {

using Bytes = std::vector<uint8_t>;

inline uint64_t Packed(int32_t block, uint64_t offset) { return (static_cast<uint64_t>(block) << 32) | (offset + 1); }

inline void Put32(Bytes& out, size_t at, uint32_t value) { std::memcpy(out.data() + at, &value, 4); }
inline void Put64(Bytes& out, size_t at, uint64_t value) { std::memcpy(out.data() + at, &value, 8); }
inline uint64_t Get64(const void* at) {
  uint64_t v;
  std::memcpy(&v, at, 8);
  return v;
}
inline uint32_t Get32(const void* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}
template <class T = uint8_t>
T* AsPtr(const void* field) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(Get64(field)));
}

// Writes a zone stream the way the loader walks it: a cursor over the seven blocks with the
// loader's rules (block 0 rewinds when left, block 2 takes no stream bytes), so that offsets
// of packed references and the block sizes come out as the loader will see them.
class ZoneStreamWriter {
 public:
  ZoneStreamWriter() : stream_(112, 0) {}

  // The 40-byte asset list right after the 72-byte header.
  void SetAssetList(int32_t stringCount, uint64_t strings, int32_t assetCount, uint64_t assets, uint64_t resources) {
    Put32(stream_, 72, static_cast<uint32_t>(stringCount));
    Put64(stream_, 80, strings);
    Put32(stream_, 88, static_cast<uint32_t>(assetCount));
    Put64(stream_, 96, assets);
    Put64(stream_, 104, resources);
  }

  void Enter(int32_t block) {
    stack_.push_back({block_, pos_[block_]});
    block_ = block;
    stack_.back().enteredAt = pos_[block];
  }
  void Leave() {
    Entry e = stack_.back();
    stack_.pop_back();
    if (block_ == 0) pos_[0] = e.enteredAt;
    block_ = e.previous;
  }
  uint64_t Align(uint64_t alignment) {
    pos_[block_] = (pos_[block_] + alignment - 1) & ~(alignment - 1);
    Grow();
    return pos_[block_];
  }
  uint64_t Offset() const { return pos_[block_]; }
  int32_t Block() const { return block_; }

  // Record bytes at the current position.
  uint64_t Emit(const void* data, size_t size) {
    uint64_t at = pos_[block_];
    if (block_ != ZONE_BLOCK_RUNTIME) {
      const auto* p = static_cast<const uint8_t*>(data);
      stream_.insert(stream_.end(), p, p + size);
    }
    pos_[block_] += size;
    Grow();
    return at;
  }
  uint64_t Emit(const Bytes& data) { return Emit(data.data(), data.size()); }
  uint64_t EmitU64(uint64_t v) { return Emit(&v, 8); }
  uint64_t EmitString(const std::string& text) { return Emit(text.c_str(), text.size() + 1); }
  // Room in the runtime block (no stream bytes).
  uint64_t Reserve(size_t size) {
    Bytes zero(size);
    return Emit(zero);
  }
  // An alias slot in the main block, as the loader reserves it.
  uint64_t ReserveAliasSlot() {
    int32_t saved = block_;
    block_ = ZONE_BLOCK_MAIN;
    Align(8);
    uint64_t at = pos_[ZONE_BLOCK_MAIN];
    pos_[ZONE_BLOCK_MAIN] += 8;
    Grow();
    block_ = saved;
    return at;
  }

  // Raw stream bytes outside any block (to damage a stream on purpose).
  void AppendRaw(const Bytes& data) { stream_.insert(stream_.end(), data.begin(), data.end()); }
  void SetBlockSize(int32_t block, uint64_t size) { override_[block] = size; }
  uint64_t MaxExtent(int32_t block) const { return max_[block]; }

  Bytes Finish() {
    Bytes out = stream_;
    for (int32_t b = 0; b < ZONE_BLOCK_COUNT; ++b) {
      Put64(out, 16 + 8 * static_cast<size_t>(b), override_[b] != kNoOverride ? override_[b] : max_[b]);
    }
    return out;
  }

 private:
  struct Entry {
    int32_t previous;
    uint64_t enteredAt;
  };
  static constexpr uint64_t kNoOverride = ~uint64_t{0};
  void Grow() {
    if (pos_[block_] > max_[block_]) max_[block_] = pos_[block_];
  }
  Bytes stream_;
  int32_t block_ = 0;
  uint64_t pos_[ZONE_BLOCK_COUNT] = {};
  uint64_t max_[ZONE_BLOCK_COUNT] = {};
  uint64_t override_[ZONE_BLOCK_COUNT] = {kNoOverride, kNoOverride, kNoOverride, kNoOverride,
                                          kNoOverride, kNoOverride, kNoOverride};
  std::vector<Entry> stack_;
};

// A key pair made once per test program.
struct TestKey {
  rsa_key key;
  Bytes publicDer;
};

inline void InitCrypto() {
  DB_InitFastFileCrypto();
  register_prng(&sprng_desc);
}

inline const TestKey& GetTestKey() {
  static TestKey* key = [] {
    InitCrypto();
    auto* k = new TestKey;
    int prng = find_prng("sprng");
    if (rsa_make_key(nullptr, prng, 256, 65537, &k->key) != CRYPT_OK) std::abort();
    k->publicDer.resize(4096);
    unsigned long size = k->publicDer.size();
    if (rsa_export(k->publicDer.data(), &size, PK_PUBLIC, &k->key) != CRYPT_OK) std::abort();
    k->publicDer.resize(size);
    return k;
  }();
  return *key;
}

inline std::filesystem::path TestTempDir() {
  static std::filesystem::path dir = [] {
    std::random_device random;
    auto d = std::filesystem::temp_directory_path() / ("qz_fastfile_" + std::to_string(random()) + "_" +
                                                         std::to_string(random()));
    std::filesystem::create_directories(d);
    return d;
  }();
  static struct Cleanup {
    ~Cleanup() {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  } cleanup;
  return dir;
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Makes the test key the configured fastfile key.
inline void UseTestKey() {
  auto path = TestTempDir() / "test_key.der";
  WriteFile(path, GetTestKey().publicDer);
  if (!Sys_LoadFastFileKey(path.c_str())) std::abort();
}

using Signer = std::function<Bytes(const uint8_t* digest)>;

inline Bytes SignWithTestKey(const uint8_t* digest) {
  TestKey& key = const_cast<TestKey&>(GetTestKey());  // registers the hash and the random source
  Bytes sig(512);
  unsigned long size = sig.size();
  int prng = find_prng("sprng");
  int hash = find_hash("sha256");
  if (rsa_sign_hash_ex(digest, 32, sig.data(), &size, LTC_PKCS_1_PSS, nullptr, prng, hash, 8, &key.key) != CRYPT_OK) {
    std::abort();
  }
  sig.resize(size);
  return sig;
}

struct FastFileOptions {
  bool isSigned = true;
  uint8_t compression = FASTFILE_COMPRESSION_ZLIB;
  uint32_t version = FASTFILE_VERSION;
  std::string magic;       // empty: by isSigned
  std::string zoneName;    // name in the signed header
  uint8_t byte331 = 0;     // the byte after the name field's 31 characters
  Signer signer = SignWithTestKey;
};

inline Bytes Compress(const Bytes& data, uint8_t compression) {
  if (compression != FASTFILE_COMPRESSION_ZLIB) return data;
  uLongf size = compressBound(data.size());
  Bytes out(size);
  if (compress2(out.data(), &size, data.data(), data.size(), 6) != Z_OK) std::abort();
  out.resize(size);
  return out;
}

// The blocks of a signed stream, before any damage: header, then per group a hash block and
// its data blocks. Offsets are from the start of the file.
struct SignedLayout {
  size_t headerBlock = 24;
  std::vector<size_t> hashBlocks;
  std::vector<size_t> dataBlocks;
};

inline Bytes BuildFastFile(const Bytes& zoneStream, const FastFileOptions& options, SignedLayout* layout = nullptr) {
  Bytes file(24, 0);
  std::string magic = !options.magic.empty() ? options.magic
                      : options.isSigned      ? FASTFILE_MAGIC_SIGNED
                                              : FASTFILE_MAGIC_UNSIGNED;
  std::memcpy(file.data(), magic.data(), 8);
  Put32(file, 8, options.version);
  file[13] = options.compression;
  Bytes body = Compress(zoneStream, options.compression);
  if (!options.isSigned) {
    file.insert(file.end(), body.begin(), body.end());
    return file;
  }
  body.resize((body.size() + FASTFILE_BLOCK_SIZE - 1) / FASTFILE_BLOCK_SIZE * FASTFILE_BLOCK_SIZE, 0);
  size_t dataBlocks = body.size() / FASTFILE_BLOCK_SIZE;
  size_t groups = (dataBlocks + 255) / 256;
  Bytes header(FASTFILE_BLOCK_SIZE, 0);
  std::memcpy(header.data(), FASTFILE_MAGIC_SIGNED_HEADER, 8);
  std::strncpy(reinterpret_cast<char*>(header.data() + FF_SIGNED_ZONE_NAME), options.zoneName.c_str(), 31);
  header[FF_SIGNED_ZONE_NAME_END] = options.byte331;
  Bytes groupsBytes;
  SignedLayout local;
  size_t at = 24 + FASTFILE_BLOCK_SIZE;
  for (size_t g = 0; g < groups; ++g) {
    Bytes hash(FASTFILE_BLOCK_SIZE, 0);
    size_t first = g * 256;
    size_t count = std::min<size_t>(256, dataBlocks - first);
    for (size_t k = 0; k < count; ++k) {
      DB_Sha256(body.data() + (first + k) * FASTFILE_BLOCK_SIZE, FASTFILE_BLOCK_SIZE, hash.data() + 32 * k);
    }
    if (g < FASTFILE_MAX_HASH_BLOCKS) DB_Sha256(hash.data(), FASTFILE_BLOCK_SIZE, header.data() + 336 + 32 * g);
    local.hashBlocks.push_back(at);
    at += FASTFILE_BLOCK_SIZE;
    groupsBytes.insert(groupsBytes.end(), hash.begin(), hash.end());
    for (size_t k = 0; k < count; ++k) {
      local.dataBlocks.push_back(at);
      at += FASTFILE_BLOCK_SIZE;
      const uint8_t* block = body.data() + (first + k) * FASTFILE_BLOCK_SIZE;
      groupsBytes.insert(groupsBytes.end(), block, block + FASTFILE_BLOCK_SIZE);
    }
  }
  DB_Sha256(header.data() + FF_SIGNED_COVERED_BEGIN, FF_SIGNED_COVERED_END - FF_SIGNED_COVERED_BEGIN,
            header.data() + FF_SIGNED_DIGEST);
  Bytes sig = options.signer(header.data() + FF_SIGNED_DIGEST);
  sig.resize(FF_SIGNED_SIGNATURE_SIZE, 0);
  std::memcpy(header.data() + FF_SIGNED_SIGNATURE, sig.data(), FF_SIGNED_SIGNATURE_SIZE);
  file.insert(file.end(), header.begin(), header.end());
  file.insert(file.end(), groupsBytes.begin(), groupsBytes.end());
  if (layout) *layout = local;
  return file;
}

// A plain, stored fastfile of a zone stream, read from memory (the quickest way to feed the
// loader exactly these bytes).
inline Bytes PlainStored(const Bytes& zoneStream) {
  FastFileOptions o;
  o.isSigned = false;
  o.compression = FASTFILE_COMPRESSION_STORED;
  return BuildFastFile(zoneStream, o);
}

// Test layouts over real header sizes. A "blob" (rawfile, 24 bytes): name at 0 (string), byte
// count at 8, always-inline bytes at 16.
constexpr XAssetType kBlobType = ASSET_TYPE_RAWFILE;

inline void ReadTestBlob(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  DB_StreamRead(atStreamStart, h, 24);
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  DB_StreamLoadString(h);
  if (DB_StreamBeginInline(h + 16, 1)) {
    DB_StreamRead(true, AsPtr(h + 16), DB_StreamArraySize(static_cast<int32_t>(Get32(h + 8)), 1));
  }
  DB_StreamLeaveBlock();
}

// Writes a blob asset inline (the writer is inside the asset's block-0 entry).
inline void WriteTestBlob(ZoneStreamWriter& w, const std::string& name, const Bytes& data) {
  w.Align(4);
  Bytes h(24, 0);
  Put64(h, 0, STREAM_FOLLOWS);
  Put32(h, 8, static_cast<uint32_t>(data.size()));
  Put64(h, 16, data.empty() ? 0 : STREAM_FOLLOWS);
  w.Emit(h);
  w.Enter(ZONE_BLOCK_MAIN);
  w.EmitString(name);
  if (!data.empty()) w.Emit(data);
  w.Leave();
}

// A zone of blob assets: writes the list and each asset inline.
inline Bytes BlobZone(const std::vector<std::pair<std::string, Bytes>>& blobs) {
  ZoneStreamWriter w;
  w.SetAssetList(0, 0, static_cast<int32_t>(blobs.size()), blobs.empty() ? 0 : STREAM_FOLLOWS, 0);
  w.Enter(ZONE_BLOCK_MAIN);
  w.Enter(ZONE_BLOCK_MAIN);
  w.Leave();
  w.Leave();
  w.Enter(ZONE_BLOCK_MAIN);
  if (!blobs.empty()) {
    w.Align(4);
    for (size_t i = 0; i < blobs.size(); ++i) {
      Bytes entry(16, 0);
      Put32(entry, 0, kBlobType);
      Put64(entry, 8, STREAM_FOLLOWS);
      w.Emit(entry);
    }
    for (const auto& [name, data] : blobs) {
      w.Enter(ZONE_BLOCK_TEMP);
      WriteTestBlob(w, name, data);
      w.Leave();
    }
  }
  w.Leave();
  return w.Finish();
}

// Reads fastfiles on the test thread: fresh zone memory, pools and hash, the test key and
// the test layouts registered; the compression choice forgotten before each test.
class FastFileFixture : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    Hunk_InitZoneMemory();
    DB_ResetCompressionTypeForTest();
    UseTestKey();
    std::memcpy(savedReaders_, DB_XAssetStreamReaders, sizeof(savedReaders_));
    DB_XAssetStreamReaders[kBlobType] = ReadTestBlob;
    std::memset(&blocks_, 0, sizeof(blocks_));
    AddZone(1, "test_zone", DB_ZONE_CODE);
    g_loadingZoneIndex = 1;
  }

  void TearDown() override {
    std::memcpy(DB_XAssetStreamReaders, savedReaders_, sizeof(savedReaders_));
    Sys_LoadFastFileKey(nullptr);
    DbFixture::TearDown();
  }

  // Reads the bytes as the in-memory source of zone 1.
  void ReadFromMemory(const Bytes& bytes) {
    XZone& zone = g_zones[1];
    zone.memoryData = bytes.data();
    zone.memorySize = bytes.size();
    std::memset(&blocks_, 0, sizeof(blocks_));
    DB_ReadFastFile(&zone, PLAT_INVALID_FILE, &blocks_);
  }

  // Writes the bytes to a file and reads it as zone 1's fastfile.
  void ReadFromFile(const Bytes& bytes, const std::string& fileName = "test_zone.ff") {
    auto path = TestTempDir() / fileName;
    WriteFile(path, bytes);
    PlatFileHandle file = Plat_OpenForRead(path.c_str());
    ASSERT_NE(file, PLAT_INVALID_FILE);
    XZone& zone = g_zones[1];
    zone.memoryData = nullptr;
    zone.memorySize = 0;
    std::memset(&blocks_, 0, sizeof(blocks_));
    struct Closer {
      PlatFileHandle f;
      ~Closer() { Plat_CloseFile(f); }
    } closer{file};
    DB_ReadFastFile(&zone, file, &blocks_);
  }

  // The fatal message of a read ("" when it succeeded); the error state is reset afterwards.
  template <class F>
  std::string Fatal(F&& read) {
    std::string message = QzTest_FatalMessage(read);
    Com_ResetErrorStateForTest();
    return message;
  }

  static std::string DiscReadError(const char* zone = "test_zone") {
    return std::string("Disc read error '") + zone + "'";
  }

  static FastFileOptions Signed(uint8_t compression = FASTFILE_COMPRESSION_ZLIB) {
    FastFileOptions o;
    o.compression = compression;
    o.zoneName = "test_zone";
    return o;
  }

  // The blob of that name as the hash holds it, or null.
  static const uint8_t* FindBlob(const char* name) {
    XAssetEntry* entry = DB_FindXAssetEntry(kBlobType, name);
    return entry ? static_cast<const uint8_t*>(entry->header.data) : nullptr;
  }
  static Bytes BlobData(const uint8_t* header) {
    const uint8_t* data = AsPtr(header + 16);
    return data ? Bytes(data, data + Get32(header + 8)) : Bytes();
  }

  ZoneBlockTable blocks_;
  XAssetStreamReader savedReaders_[ASSET_TYPE_COUNT];
};

}  // namespace fftest
