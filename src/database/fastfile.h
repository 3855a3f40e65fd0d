#pragma once
// Fastfiles: "%s.ff" named after the zone. A 24-byte header, then a signed stream (8192-byte
// blocks whose SHA-256 digests are chained up to one RSA-PSS signature) or a plain one, either
// zlib-compressed or stored; the verified, inflated bytes are the zone stream.
#include <cstddef>
#include <cstdint>

#include "platform/fastfile_io.h"

struct XZone;
struct ZoneBlockTable;

constexpr uint32_t FASTFILE_VERSION = 565;
constexpr char FASTFILE_MAGIC_SIGNED[9] = "QZff0100";
constexpr char FASTFILE_MAGIC_UNSIGNED[9] = "QZffu100";
constexpr char FASTFILE_MAGIC_SIGNED_HEADER[9] = "QZffs100";

constexpr int32_t FASTFILE_COMPRESSION_ZLIB = 0;
constexpr int32_t FASTFILE_COMPRESSION_STORED = 2;

constexpr uint32_t FASTFILE_READ_BUFFER_SIZE = 262144;
constexpr uint32_t FASTFILE_BLOCK_SIZE = 8192;
constexpr uint32_t FASTFILE_DATA_BLOCKS_PER_HASH_BLOCK = 256;
constexpr uint32_t FASTFILE_MAX_HASH_BLOCKS = 244;
constexpr uint32_t FASTFILE_ZLIB_WORK_SIZE = 131072;

// The raw header at the start of every fastfile (little-endian).
struct FastFileHeader {
  char magic[8];
  uint32_t version;
  uint8_t unused12;
  uint8_t compression;  // 0 zlib, 2 stored
  uint8_t unused14;
  uint8_t unused15;
  uint32_t unused16;
  uint32_t unused20;
};
static_assert(sizeof(FastFileHeader) == 24, "fastfile header");

// The first block of a signed stream (byte offsets).
enum FastFileSignedHeaderLayout : uint32_t {
  FF_SIGNED_MAGIC = 0,
  FF_SIGNED_DIGEST = 12,            // SHA-256 of bytes [FF_SIGNED_COVERED_BEGIN, FF_SIGNED_COVERED_END)
  FF_SIGNED_SIGNATURE = 44,         // RSA-PSS (SHA-256, salt 8) of the digest
  FF_SIGNED_SIGNATURE_SIZE = 256,
  FF_SIGNED_ZONE_NAME = 300,        // 32 bytes, zero-padded
  FF_SIGNED_ZONE_NAME_END = 331,    // must be 0
  FF_SIGNED_HASH_DIGESTS = 336,     // 244 digests of the hash blocks
  FF_SIGNED_COVERED_BEGIN = 300,
  FF_SIGNED_COVERED_END = 8144,
};
constexpr uint32_t FASTFILE_DIGEST_SIZE = 32;
constexpr uint32_t FASTFILE_ZONE_NAME_SIZE = 32;

// Reads the whole fastfile of a zone and loads its assets. The source is the open file, or for
// PLAT_INVALID_FILE the zone's in-memory bytes (memoryData, memorySize, consumed as read); the
// zone's memory blocks go into blocks. Every failure is fatal (on the database thread a drop
// error is fatal too).
void DB_ReadFastFile(XZone* zone, PlatFileHandle file, ZoneBlockTable* blocks);

// Fills destination with the next size bytes of the verified, inflated stream.
void DB_ReadZoneData(void* destination, int32_t size);

// A damaged or unreadable stream: "Disc read error '%s'" (a damaged "mp_playlists" fastfile is
// deleted first so that it is fetched again).
[[noreturn]] void DB_FastFileReadError();

// When the zone being read is "mp_playlists": closes its file and deletes it, so that a
// damaged copy is not used again.
void DB_DeleteDamagedPlaylistFastFile();

// Zone names that become file names are plain: letters, digits and '_' only, not empty, at most
// 63 characters.
bool DB_IsPlainZoneName(const char* name);
// "<name>.ff" for a plain zone name; false (out empty) for any other name.
bool DB_BuildZoneFileName(const char* name, char* out, size_t size);
