// Loading a 64 MB signed fastfile from the page cache (stored and zlib-compressed), against
// zlib inflate plus SHA-256 of the same bytes done directly in the same run. The counter
// "ratio" is the direct work's time over the load's time (1.0: the reader adds nothing).
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#ifndef LTM_DESC
#define LTM_DESC
#endif
#include <tomcrypt.h>

#include "core/threads.h"
#include "core/win/program_files_key.h"
#include "core/zone_memory.h"
#include "database/asset_hash.h"
#include "database/asset_pools.h"
#include "database/db_state.h"
#include "database/fastfile.h"
#include "database/fastfile_inflate.h"
#include "database/fastfile_verify.h"
#include "database/load/load_table.h"
#include "database/zone_stream.h"
#include "database/zone_table.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kPayload = 64u << 20;

void Put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void Put64(Bytes& b, size_t at, uint64_t v) { std::memcpy(b.data() + at, &v, 8); }

// One rawfile-sized record: name at 0, byte count at 8, the bytes inline at 16.
void ReadBlob(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  DB_StreamRead(atStreamStart, h, 24);
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  DB_StreamLoadString(h);
  uint32_t count;
  std::memcpy(&count, h + 8, 4);
  if (DB_StreamBeginInline(h + 16, 1)) {
    uint8_t* data;
    std::memcpy(&data, h + 16, 8);
    DB_StreamRead(true, data, DB_StreamArraySize(count, 1));
  }
  DB_StreamLeaveBlock();
}

// Game data compresses a few times over: runs and a small alphabet.
Bytes Payload() {
  Bytes out(kPayload);
  std::mt19937 random(1234);
  for (size_t i = 0; i < out.size();) {
    size_t run = 1 + random() % 24;
    uint8_t value = static_cast<uint8_t>(random() % 40);
    for (size_t k = 0; k < run && i < out.size(); ++k) out[i++] = static_cast<uint8_t>(value + (random() & 3));
  }
  return out;
}

Bytes ZoneStream(const Bytes& payload) {
  Bytes s(112, 0);
  Put32(s, 88, 1);                    // one asset
  Put64(s, 96, 0xFDFDFDFFFFFFFFFFull);  // following inline
  Bytes entry(16, 0);
  Put32(entry, 0, ASSET_TYPE_RAWFILE);
  Put64(entry, 8, 0xFDFDFDFFFFFFFFFFull);
  s.insert(s.end(), entry.begin(), entry.end());
  Bytes header(24, 0);
  Put64(header, 0, 0xFDFDFDFFFFFFFFFFull);
  Put32(header, 8, static_cast<uint32_t>(payload.size()));
  Put64(header, 16, 0xFDFDFDFFFFFFFFFFull);
  s.insert(s.end(), header.begin(), header.end());
  const char name[] = "big";
  s.insert(s.end(), name, name + sizeof(name));
  s.insert(s.end(), payload.begin(), payload.end());
  Put64(s, 16 + 8 * 0, 24);                                       // block 0: the header
  Put64(s, 16 + 8 * 3, 16 + sizeof(name) + payload.size());        // block 3: list, name, bytes
  return s;
}

struct Signing {
  rsa_key key;
  std::filesystem::path keyFile;
};

Signing& Signer() {
  static Signing* s = [] {
    auto* k = new Signing;
    DB_InitFastFileCrypto();
    register_prng(&sprng_desc);
    if (rsa_make_key(nullptr, find_prng("sprng"), 256, 65537, &k->key) != CRYPT_OK) std::abort();
    Bytes der(4096);
    unsigned long size = der.size();
    rsa_export(der.data(), &size, PK_PUBLIC, &k->key);
    der.resize(size);
    k->keyFile = std::filesystem::temp_directory_path() / "qz_bench_fastfile_key.der";
    std::ofstream(k->keyFile, std::ios::binary).write(reinterpret_cast<const char*>(der.data()), size);
    return k;
  }();
  return *s;
}

// The signed file and the data blocks' bytes (what the reader hashes and inflates).
struct Built {
  Bytes file;
  Bytes body;
};

Built BuildSigned(const Bytes& stream, uint8_t compression) {
  Built out;
  if (compression == FASTFILE_COMPRESSION_ZLIB) {
    uLongf size = compressBound(stream.size());
    out.body.resize(size);
    compress2(out.body.data(), &size, stream.data(), stream.size(), 6);
    out.body.resize(size);
  } else {
    out.body = stream;
  }
  out.body.resize((out.body.size() + 8191) / 8192 * 8192, 0);
  size_t blocks = out.body.size() / 8192;
  Bytes header(8192, 0);
  std::memcpy(header.data(), "QZffs100", 8);
  std::strcpy(reinterpret_cast<char*>(header.data() + 300), "bench_zone");
  Bytes groups;
  for (size_t g = 0; g * 256 < blocks; ++g) {
    Bytes hash(8192, 0);
    size_t count = std::min<size_t>(256, blocks - g * 256);
    for (size_t k = 0; k < count; ++k) DB_Sha256(out.body.data() + (g * 256 + k) * 8192, 8192, hash.data() + 32 * k);
    DB_Sha256(hash.data(), 8192, header.data() + 336 + 32 * g);
    groups.insert(groups.end(), hash.begin(), hash.end());
    groups.insert(groups.end(), out.body.begin() + static_cast<std::ptrdiff_t>(g * 256 * 8192),
                  out.body.begin() + static_cast<std::ptrdiff_t>((g * 256 + count) * 8192));
  }
  DB_Sha256(header.data() + 300, 8144 - 300, header.data() + 12);
  unsigned long sigSize = 256;
  rsa_sign_hash_ex(header.data() + 12, 32, header.data() + 44, &sigSize, LTC_PKCS_1_PSS, nullptr,
                   find_prng("sprng"), find_hash("sha256"), 8, &Signer().key);
  out.file.assign(24, 0);
  std::memcpy(out.file.data(), "QZff0100", 8);
  Put32(out.file, 8, FASTFILE_VERSION);
  out.file[13] = compression;
  out.file.insert(out.file.end(), header.begin(), header.end());
  out.file.insert(out.file.end(), groups.begin(), groups.end());
  return out;
}

void Setup() {
  static bool ready = [] {
    Sys_InitMainThread();
    Sys_CreateDatabaseEvents();
    Hunk_InitZoneMemory();
    DB_XAssetStreamReaders[ASSET_TYPE_RAWFILE] = ReadBlob;
    Sys_LoadFastFileKey(Signer().keyFile.c_str());
    return true;
  }();
  (void)ready;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The direct work on the same bytes: SHA-256 of every data block, and inflate (or a copy).
void Direct(const Built& built, uint8_t compression, Bytes& out) {
  uint8_t digest[32];
  for (size_t at = 0; at < built.body.size(); at += 8192) DB_Sha256(built.body.data() + at, 8192, digest);
  benchmark::DoNotOptimize(digest);
  if (compression == FASTFILE_COMPRESSION_ZLIB) {
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<Bytef*>(built.body.data());
    z.avail_in = static_cast<uInt>(built.body.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    inflate(&z, Z_FINISH);
    inflateEnd(&z);
  } else {
    std::memcpy(out.data(), built.body.data(), out.size());
  }
  benchmark::ClobberMemory();
}

void BM_LoadSignedFastFile(benchmark::State& state) {
  Setup();
  auto compression = static_cast<uint8_t>(state.range(0));
  static const Bytes payload = Payload();
  Built built = BuildSigned(ZoneStream(payload), compression);
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("qz_bench_zone_" + std::to_string(compression) + ".ff");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(built.file.data()), static_cast<std::streamsize>(built.file.size()));
  Bytes out(ZoneStream(payload).size());

  double loadTime = 0;
  double directTime = 0;
  for (auto _ : state) {
    state.PauseTiming();
    DB_ResetCompressionTypeForTest();
    Hunk_InitZoneMemory();
    DB_InitPools();
    DB_InitEntryPool();
    std::memset(&g_zones[1], 0, sizeof(g_zones[1]));
    std::strcpy(g_zones[1].name, "bench_zone");
    g_loadingZoneIndex = 1;
    ZoneBlockTable blocks{};
    PlatFileHandle file = Plat_OpenForRead(path.c_str());
    state.ResumeTiming();

    auto t0 = std::chrono::steady_clock::now();
    DB_ReadFastFile(&g_zones[1], file, &blocks);
    auto t1 = std::chrono::steady_clock::now();
    Direct(built, compression, out);
    auto t2 = std::chrono::steady_clock::now();
    loadTime += Seconds(t0, t1);
    directTime += Seconds(t1, t2);

    state.PauseTiming();
    Plat_CloseFile(file);
    if (!DB_FindXAssetEntry(ASSET_TYPE_RAWFILE, "big")) state.SkipWithError("the asset did not load");
    state.ResumeTiming();
  }
  double bytes = static_cast<double>(payload.size()) * static_cast<double>(state.iterations());
  state.counters["load_MBps"] = bytes / loadTime / 1e6;
  state.counters["direct_MBps"] = bytes / directTime / 1e6;
  state.counters["ratio"] = directTime / loadTime;
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoadSignedFastFile)->Arg(FASTFILE_COMPRESSION_STORED)->Arg(FASTFILE_COMPRESSION_ZLIB)
    ->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace
