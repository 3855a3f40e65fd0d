#pragma once
// Independent readers for the writer's tests: little-endian fields, zlib inflate and
// SHA-256 from OpenSSL, and a scratch folder per test.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

inline uint64_t FfwTest_U64(const std::vector<uint8_t>& b, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b.at(at + static_cast<size_t>(i));
  return v;
}
inline uint32_t FfwTest_U32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b.at(at)) | static_cast<uint32_t>(b.at(at + 1)) << 8 |
         static_cast<uint32_t>(b.at(at + 2)) << 16 | static_cast<uint32_t>(b.at(at + 3)) << 24;
}
inline std::string FfwTest_Text(const std::vector<uint8_t>& b, size_t at) {
  std::string s;
  while (b.at(at) != 0) s.push_back(static_cast<char>(b[at++]));
  return s;
}

inline std::array<uint8_t, 32> FfwTest_Sha256(const uint8_t* data, size_t size) {
  std::array<uint8_t, 32> d{};
  SHA256(data, size, d.data());
  return d;
}

// Inflates a whole zlib stream; the number of input bytes used goes to *used.
inline bool FfwTest_Inflate(const uint8_t* data, size_t size, std::vector<uint8_t>* out, size_t* used = nullptr) {
  z_stream z = {};
  if (inflateInit(&z) != Z_OK) return false;
  out->clear();
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  int r = Z_OK;
  uint8_t chunk[65536];
  while (r == Z_OK) {
    z.next_out = chunk;
    z.avail_out = sizeof(chunk);
    r = inflate(&z, Z_NO_FLUSH);
    out->insert(out->end(), chunk, chunk + (sizeof(chunk) - z.avail_out));
    if (r == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  if (used) *used = z.total_in;
  inflateEnd(&z);
  return r == Z_STREAM_END;
}

inline std::vector<uint8_t> FfwTest_ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void FfwTest_WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder under the system's temporary folder, removed at the end of the test.
class FfwScratchDir {
 public:
  FfwScratchDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("qz_ffw_" + std::to_string(rd()) + "_" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~FfwScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

#include "fastfile_writer/fastfile_keys.h"

// One key pair for the whole test program: making a 2048-bit key takes a while.
struct FfwTestKeys {
  std::vector<uint8_t> privateDer;
  std::vector<uint8_t> publicDer;
};
inline const FfwTestKeys& FfwTest_Keys() {
  static const FfwTestKeys keys = [] {
    FfwTestKeys k;
    std::string error;
    if (!FFW_MakeKeyPair(&k.privateDer, &k.publicDer, &error)) ADD_FAILURE() << error;
    return k;
  }();
  return keys;
}
