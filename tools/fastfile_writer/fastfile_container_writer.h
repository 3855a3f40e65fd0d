#pragma once
// The fastfile container around a zone stream: the 24-byte file header, then either the
// signed stream (a signed header block, then groups of one hash block and up to 256 data
// blocks of 8192 bytes, the last block zero-padded) or the plain stream; the zone stream
// zlib-compressed or stored.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fastfile_writer/zone_stream_writer.h"

constexpr uint32_t FFW_FASTFILE_VERSION = 565;
constexpr size_t FFW_FILE_HEADER_SIZE = 24;
constexpr size_t FFW_STREAM_BLOCK_SIZE = 8192;
constexpr size_t FFW_DIGESTS_PER_HASH_BLOCK = 256;
constexpr size_t FFW_MAX_HASH_BLOCKS = 244;
constexpr size_t FFW_ZONE_NAME_SIZE = 32;
constexpr size_t FFW_MAX_ZONE_NAME_LENGTH = FFW_ZONE_NAME_SIZE - 1;
// The signed header block.
constexpr size_t FFW_SIGNED_DIGEST_OFFSET = 12;
constexpr size_t FFW_SIGNATURE_OFFSET = 44;
constexpr size_t FFW_SIGNED_NAME_OFFSET = 300;
constexpr size_t FFW_HASH_BLOCK_DIGESTS_OFFSET = 336;
constexpr size_t FFW_SIGNED_COVERED_END = 8144;  // the digest covers bytes 300 .. 8143

constexpr uint8_t FFW_COMPRESSION_ZLIB = 0;
constexpr uint8_t FFW_COMPRESSION_STORED = 2;

struct FFWFileOptions {
  bool sign = true;                             // "QZff0100" and the signed stream; else "QZffu100", plain
  uint8_t compression = FFW_COMPRESSION_ZLIB;   // or FFW_COMPRESSION_STORED
  std::vector<uint8_t> privateKey;              // DER; needed when sign is set
};

// A zone name is the file's name: 1 to 31 characters of [A-Za-z0-9_].
bool FFW_IsPlainZoneName(const char* name);

// Data and hash blocks of a signed stream for a compressed stream of payloadSize bytes;
// false when the signed header has no room for that many hash-block digests.
bool FFW_SignedBlockCounts(uint64_t payloadSize, uint64_t* dataBlocks, uint64_t* hashBlocks);

bool FFW_CompressZoneStream(const std::vector<uint8_t>& stream, uint8_t compression, std::vector<uint8_t>* out,
                            std::string* error);
// The whole file for an already laid-out zone stream.
bool FFW_BuildFastFile(const char* zoneName, const std::vector<uint8_t>& zoneStream, const FFWFileOptions& options,
                       std::vector<uint8_t>* file, std::string* error);
// Lays out the zone and builds the whole file in memory (for in-memory zone sources and
// for tests that change bytes of a valid file).
bool FFW_BuildZoneFastFile(const char* zoneName, const FFWZone& zone, const FFWFileOptions& options, std::vector<uint8_t>* file,
                           std::string* error);
// Lays out the zone, builds the file and writes "<directory>/<zoneName>.ff".
bool FFW_WriteFastFile(const char* directory, const char* zoneName, const FFWZone& zone, const FFWFileOptions& options,
                       std::string* error);
