// Loading signed fastfiles from the page cache (stored and zlib-compressed), against zlib
// inflate plus SHA-256 of the same bytes done directly in the same run: one 64 MB zone, and a
// map's five zones of different sizes and asset counts read one after the other. The counter
// "ratio" is the direct work's time over the load's time (1.0: the reader adds nothing).
// With QZ_FF_PREFAULT=1 the zone memory is written once before each timed load, which takes the
// page faults of fresh zone memory (the direct work writes into a resident buffer) out of the
// load's time.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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
#include "platform/process.h"
#include "platform/vmem.h"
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
Bytes Payload(size_t size = kPayload, uint32_t seed = 1234) {
  Bytes out(size);
  std::mt19937 random(seed);
  for (size_t i = 0; i < out.size();) {
    size_t run = 1 + random() % 24;
    uint8_t value = static_cast<uint8_t>(random() % 40);
    for (size_t k = 0; k < run && i < out.size(); ++k) out[i++] = static_cast<uint8_t>(value + (random() & 3));
  }
  return out;
}

// A zone stream of rawfiles: the list of entries, then each one's header, name and bytes.
struct Asset {
  std::string name;
  const Bytes* bytes;
};

Bytes ZoneStream(const std::vector<Asset>& assets) {
  Bytes s(112, 0);
  Put32(s, 88, static_cast<uint32_t>(assets.size()));
  Put64(s, 96, 0xFDFDFDFFFFFFFFFFull);  // following inline
  uint64_t mainBytes = 0;
  for (size_t i = 0; i < assets.size(); ++i) {
    Bytes entry(16, 0);
    Put32(entry, 0, ASSET_TYPE_RAWFILE);
    Put64(entry, 8, 0xFDFDFDFFFFFFFFFFull);
    s.insert(s.end(), entry.begin(), entry.end());
    mainBytes += 16;
  }
  for (const Asset& a : assets) {
    Bytes header(24, 0);
    Put64(header, 0, 0xFDFDFDFFFFFFFFFFull);
    Put32(header, 8, static_cast<uint32_t>(a.bytes->size()));
    Put64(header, 16, 0xFDFDFDFFFFFFFFFFull);
    s.insert(s.end(), header.begin(), header.end());
    s.insert(s.end(), a.name.begin(), a.name.end());
    s.push_back(0);
    s.insert(s.end(), a.bytes->begin(), a.bytes->end());
    mainBytes += a.name.size() + 1 + a.bytes->size();
  }
  Put64(s, 16 + 8 * 0, 24 * assets.size());  // block 0: the headers
  Put64(s, 16 + 8 * 3, mainBytes);           // block 3: list, names, bytes
  return s;
}

Bytes ZoneStream(const Bytes& payload) { return ZoneStream({{"big", &payload}}); }

// The run's files lie in a folder of this process's own, so runs side by side keep theirs.
const std::filesystem::path& RunFolder() {
  // Never destroyed: the removal at the end of the run still names it.
  static const std::filesystem::path* const folder = [] {
    auto* f = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                        ("qz_bench_fastfile_" + std::to_string(Plat_GetProcessId())));
    std::filesystem::create_directories(*f);
    return f;
  }();
  return *folder;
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
    k->keyFile = RunFolder() / "qz_bench_fastfile_key.der";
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

Built BuildSigned(const Bytes& stream, uint8_t compression, const char* zoneName = "bench_zone") {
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
  std::strcpy(reinterpret_cast<char*>(header.data() + 300), zoneName);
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

// Zone memory starts each iteration decommitted: the load faults in every page it fills.
void FreshZoneMemory() {
  Hunk_InitZoneMemory();
  static const bool prefault = std::getenv("QZ_FF_PREFAULT") && *std::getenv("QZ_FF_PREFAULT") == '1';
  if (!prefault) return;
  constexpr size_t kTouched = 96u << 20;
  uint8_t* base = g_zoneMemoryRegions[0].base;
  if (Plat_CommitMemory(base, kTouched)) std::memset(base, 0, kTouched);
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The process's CPU time (every thread's, the file reader's too): on a shared machine the wall
// clock also counts the time the threads wait for a core.
double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Wall-clock and CPU seconds of the load and of the direct work, summed over the iterations.
struct Timings {
  double loadTime = 0, directTime = 0, loadCpu = 0, directCpu = 0;
  // t0/c0 the load's start, t1/c1 its end and the direct work's start, t2/c2 the latter's end.
  void Add(std::chrono::steady_clock::time_point t0, std::chrono::steady_clock::time_point t1,
           std::chrono::steady_clock::time_point t2, double c0, double c1, double c2) {
    loadTime += Seconds(t0, t1);
    directTime += Seconds(t1, t2);
    loadCpu += c1 - c0;
    directCpu += c2 - c1;
  }
};

void Report(benchmark::State& state, double bytes, const Timings& t) {
  state.counters["load_MBps"] = bytes / t.loadTime / 1e6;
  state.counters["direct_MBps"] = bytes / t.directTime / 1e6;
  state.counters["ratio"] = t.directTime / t.loadTime;
  state.counters["cpu_load_MBps"] = bytes / t.loadCpu / 1e6;
  state.counters["cpu_direct_MBps"] = bytes / t.directCpu / 1e6;
  state.counters["cpu_ratio"] = t.directCpu / t.loadCpu;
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
  std::filesystem::path path = RunFolder() /
                               ("qz_bench_zone_" + std::to_string(compression) + ".ff");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(built.file.data()), static_cast<std::streamsize>(built.file.size()));
  Bytes out(ZoneStream(payload).size());

  Timings timings;
  for (auto _ : state) {
    state.PauseTiming();
    DB_ResetCompressionTypeForTest();
    FreshZoneMemory();
    DB_InitPools();
    DB_InitEntryPool();
    std::memset(&g_zones[1], 0, sizeof(g_zones[1]));
    std::strcpy(g_zones[1].name, "bench_zone");
    g_loadingZoneIndex = 1;
    ZoneBlockTable blocks{};
    PlatFileHandle file = Plat_OpenForRead(path.c_str());
    state.ResumeTiming();

    const double c0 = CpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    DB_ReadFastFile(&g_zones[1], file, &blocks);
    auto t1 = std::chrono::steady_clock::now();
    const double c1 = CpuSeconds();
    Direct(built, compression, out);
    auto t2 = std::chrono::steady_clock::now();
    const double c2 = CpuSeconds();
    timings.Add(t0, t1, t2, c0, c1, c2);

    state.PauseTiming();
    Plat_CloseFile(file);
    if (!DB_FindXAssetEntry(ASSET_TYPE_RAWFILE, "big")) state.SkipWithError("the asset did not load");
    state.ResumeTiming();
  }
  double bytes = static_cast<double>(payload.size()) * static_cast<double>(state.iterations());
  Report(state, bytes, timings);
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoadSignedFastFile)->Arg(FASTFILE_COMPRESSION_STORED)->Arg(FASTFILE_COMPRESSION_ZLIB)
    ->Unit(benchmark::kMillisecond)->Iterations(6);

// A map's load: five zones of different sizes and asset counts (a few large assets, many small
// ones, sizes off the block size), each signed on its own and read into its own zone slot one
// after the other, against the direct work on each zone's bytes.
struct ZoneSpec {
  const char* name;
  int32_t assets;
  size_t assetSize;
};
constexpr ZoneSpec kZones[] = {{"bench_code_post_gfx", 24, 256u << 10},
                               {"bench_common", 16, 1536u << 10},
                               {"bench_mp_arena", 8, 3u << 20},
                               {"bench_arena_load", 40, 64u << 10},
                               {"bench_patch", 6, 1u << 20}};
constexpr int32_t kZoneCount = static_cast<int32_t>(sizeof(kZones) / sizeof(kZones[0]));

struct BuiltZone {
  std::vector<Bytes> payloads;
  std::vector<std::string> names;
  size_t streamSize = 0;
  size_t payloadBytes = 0;
  Built built;
  std::filesystem::path path;
};

std::vector<BuiltZone>& SeveralZones(uint8_t compression) {
  static std::vector<BuiltZone> zones[2];
  std::vector<BuiltZone>& out = zones[compression == FASTFILE_COMPRESSION_ZLIB ? 1 : 0];
  if (!out.empty()) return out;
  out.resize(kZoneCount);
  for (int32_t z = 0; z < kZoneCount; ++z) {
    BuiltZone& zone = out[z];
    std::vector<Asset> assets;
    zone.payloads.reserve(kZones[z].assets);
    for (int32_t a = 0; a < kZones[z].assets; ++a) {
      const size_t size = kZones[z].assetSize + static_cast<size_t>(a) * 37;
      zone.payloads.push_back(Payload(size, static_cast<uint32_t>(1000 * z + a + 1)));
      zone.names.push_back(std::string(kZones[z].name) + "/asset" + std::to_string(a));
      zone.payloadBytes += size;
    }
    for (int32_t a = 0; a < kZones[z].assets; ++a) assets.push_back({zone.names[a], &zone.payloads[a]});
    Bytes stream = ZoneStream(assets);
    zone.streamSize = stream.size();
    zone.built = BuildSigned(stream, compression, kZones[z].name);
    zone.path = RunFolder() /
                (std::string("qz_bench_") + kZones[z].name + "_" + std::to_string(compression) + ".ff");
    std::ofstream(zone.path, std::ios::binary)
        .write(reinterpret_cast<const char*>(zone.built.file.data()),
               static_cast<std::streamsize>(zone.built.file.size()));
  }
  return out;
}

void BM_LoadSeveralZones(benchmark::State& state) {
  Setup();
  auto compression = static_cast<uint8_t>(state.range(0));
  std::vector<BuiltZone>& zones = SeveralZones(compression);
  size_t largest = 0, payloadBytes = 0;
  for (const BuiltZone& zone : zones) {
    largest = std::max(largest, zone.streamSize);
    payloadBytes += zone.payloadBytes;
  }
  Bytes out(largest);

  Timings timings;
  for (auto _ : state) {
    state.PauseTiming();
    DB_ResetCompressionTypeForTest();
    FreshZoneMemory();
    DB_InitPools();
    DB_InitEntryPool();
    PlatFileHandle files[kZoneCount];
    for (int32_t z = 0; z < kZoneCount; ++z) {
      std::memset(&g_zones[1 + z], 0, sizeof(g_zones[1 + z]));
      std::strcpy(g_zones[1 + z].name, kZones[z].name);
      files[z] = Plat_OpenForRead(zones[z].path.c_str());
    }
    state.ResumeTiming();

    const double c0 = CpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    for (int32_t z = 0; z < kZoneCount; ++z) {
      g_loadingZoneIndex = 1 + z;
      ZoneBlockTable blocks{};
      DB_ReadFastFile(&g_zones[1 + z], files[z], &blocks);
    }
    auto t1 = std::chrono::steady_clock::now();
    const double c1 = CpuSeconds();
    for (const BuiltZone& zone : zones) {
      out.resize(zone.streamSize);
      Direct(zone.built, compression, out);
    }
    auto t2 = std::chrono::steady_clock::now();
    const double c2 = CpuSeconds();
    timings.Add(t0, t1, t2, c0, c1, c2);

    state.PauseTiming();
    for (int32_t z = 0; z < kZoneCount; ++z) {
      Plat_CloseFile(files[z]);
      if (!DB_FindXAssetEntry(ASSET_TYPE_RAWFILE, zones[z].names.back().c_str()))
        state.SkipWithError("an asset did not load");
    }
    state.ResumeTiming();
  }
  double bytes = static_cast<double>(payloadBytes) * static_cast<double>(state.iterations());
  state.counters["zones"] = kZoneCount;
  Report(state, bytes, timings);
}
BENCHMARK(BM_LoadSeveralZones)->Arg(FASTFILE_COMPRESSION_STORED)->Arg(FASTFILE_COMPRESSION_ZLIB)
    ->Unit(benchmark::kMillisecond)->Iterations(6);

// The run's files go when it ends.
struct RemoveZoneFiles {
  ~RemoveZoneFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(RunFolder(), ignored);
  }
} s_removeZoneFiles;

}  // namespace
