// Fastfile container: compression, the block cut, the digest chain and the signature.
#include "fastfile_writer/fastfile_container_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "fastfile_writer/fastfile_keys.h"

// Null, empty and overlong names are refused. With no dot or slash allowed, the name can serve
// directly as a file name in FFW_WriteFastFile, and its 31 characters leave a zero byte in the
// 32-byte name field.
bool FFW_IsPlainZoneName(const char* name) {
  if (!name) return false;
  const size_t length = std::strlen(name);
  if (length == 0 || length > FFW_MAX_ZONE_NAME_LENGTH) return false;
  for (size_t i = 0; i < length; ++i) {
    const char c = name[i];
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!plain) return false;
  }
  return true;
}

// Both divisions round up: 8193 bytes need 2 data blocks and 1 hash block, and 257 data blocks
// need 2 hash blocks. The limit of 244 comes from the header layout, as 336 + 244 * 32 = 8144,
// exactly where the covered range ends. The largest payload is therefore 244 * 256 * 8192 =
// 511705088 bytes. The counts are set even when the result is false, and the caller's error text
// uses them.
bool FFW_SignedBlockCounts(uint64_t payloadSize, uint64_t* dataBlocks, uint64_t* hashBlocks) {
  *dataBlocks = (payloadSize + FFW_STREAM_BLOCK_SIZE - 1) / FFW_STREAM_BLOCK_SIZE;
  *hashBlocks = (*dataBlocks + FFW_DIGESTS_PER_HASH_BLOCK - 1) / FFW_DIGESTS_PER_HASH_BLOCK;
  return *hashBlocks <= FFW_MAX_HASH_BLOCKS;
}

bool FFW_CompressZoneStream(const std::vector<uint8_t>& stream, uint8_t compression, std::vector<uint8_t>* out,
                            std::string* error) {
  if (compression == FFW_COMPRESSION_STORED) {
    *out = stream;
    return true;
  }
  if (compression != FFW_COMPRESSION_ZLIB) {
    if (error) *error = "unknown compression type " + std::to_string(compression);
    return false;
  }
  z_stream z = {};
  if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) {
    if (error) *error = "deflateInit failed";
    return false;
  }
  // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete
  // the stream without an output loop.
  out->assign(deflateBound(&z, static_cast<uLong>(stream.size())), 0);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out->data();
  z.avail_out = static_cast<uInt>(out->size());
  const int result = deflate(&z, Z_FINISH);
  // total_out is read before deflateEnd releases the state, and deflateEnd runs before the result
  // is checked so that the failure path frees it too.
  out->resize(z.total_out);
  deflateEnd(&z);
  if (result != Z_STREAM_END) {
    if (error) *error = "deflate failed";
    return false;
  }
  return true;
}

namespace {

// Writes the low byte first whatever the host's byte order: 565 is 0x235 and becomes 35 02 00 00.
void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

bool FFW_BuildFastFile(const char* zoneName, const std::vector<uint8_t>& zoneStream, const FFWFileOptions& options,
                       std::vector<uint8_t>* file, std::string* error) {
  if (!FFW_IsPlainZoneName(zoneName)) {
    if (error) *error = std::string("zone name '") + (zoneName ? zoneName : "") + "' is not 1 to 31 characters of A-Z, a-z, 0-9 and _";
    return false;
  }
  // zlib's avail_in is a 32-bit count, so a longer stream would be cut short by the cast in
  // FFW_CompressZoneStream.
  if (zoneStream.size() > 0xFFFFFFFFull) {
    if (error) *error = "zone stream too large";
    return false;
  }
  std::vector<uint8_t> payload;
  if (!FFW_CompressZoneStream(zoneStream, options.compression, &payload, error)) return false;

  file->assign(FFW_FILE_HEADER_SIZE, 0);
  std::memcpy(file->data(), options.sign ? "QZff0100" : "QZffu100", 8);
  PutU32(file->data() + 8, FFW_FASTFILE_VERSION);
  (*file)[13] = options.compression;
  if (!options.sign) {
    file->insert(file->end(), payload.begin(), payload.end());
    return true;
  }

  uint64_t dataBlockCount = 0;
  uint64_t hashBlockCount = 0;
  const bool fits = FFW_SignedBlockCounts(payload.size(), &dataBlockCount, &hashBlockCount);
  const size_t dataBlocks = static_cast<size_t>(dataBlockCount);
  const size_t hashBlocks = static_cast<size_t>(hashBlockCount);
  if (!fits) {
    if (error) *error = "compressed zone stream too large for a signed fastfile (" + std::to_string(dataBlocks) + " blocks)";
    return false;
  }
  // Padding comes before hashing because each digest covers a full 8192-byte block, zeros
  // included. A payload of 10000 bytes grows to 16384.
  payload.resize(dataBlocks * FFW_STREAM_BLOCK_SIZE, 0);

  std::vector<uint8_t> signedHeader(FFW_STREAM_BLOCK_SIZE, 0);
  std::memcpy(signedHeader.data(), "QZffs100", 8);
  std::memcpy(signedHeader.data() + FFW_SIGNED_NAME_OFFSET, zoneName, std::strlen(zoneName));

  std::vector<uint8_t> body;
  body.reserve((hashBlocks + dataBlocks) * FFW_STREAM_BLOCK_SIZE);
  // Builds the digest chain from the bottom up: data blocks are hashed into their hash block, and
  // that block is hashed into the signed header. Each hash block is placed ahead of the data it
  // describes. With 300 data blocks, group 0 covers blocks 0 to 255 and group 1 covers the
  // remaining 44, leaving the rest of its hash block zero.
  for (size_t group = 0; group < hashBlocks; ++group) {
    const size_t first = group * FFW_DIGESTS_PER_HASH_BLOCK;
    const size_t count = std::min(FFW_DIGESTS_PER_HASH_BLOCK, dataBlocks - first);
    std::vector<uint8_t> hashBlock(FFW_STREAM_BLOCK_SIZE, 0);
    for (size_t k = 0; k < count; ++k) {
      FFW_Sha256(payload.data() + (first + k) * FFW_STREAM_BLOCK_SIZE, FFW_STREAM_BLOCK_SIZE,
                 hashBlock.data() + k * FFW_DIGEST_SIZE);
    }
    FFW_Sha256(hashBlock.data(), hashBlock.size(), signedHeader.data() + FFW_HASH_BLOCK_DIGESTS_OFFSET + group * FFW_DIGEST_SIZE);
    body.insert(body.end(), hashBlock.begin(), hashBlock.end());
    body.insert(body.end(), payload.begin() + static_cast<long>(first * FFW_STREAM_BLOCK_SIZE),
                payload.begin() + static_cast<long>((first + count) * FFW_STREAM_BLOCK_SIZE));
  }
  // Must follow the loop, since the covered range holds the name and all hash-block digests. The
  // digest (12 to 43) and the signature (44 to 299) lie before that range, so storing them does
  // not change what was hashed.
  FFW_Sha256(signedHeader.data() + FFW_SIGNED_NAME_OFFSET, FFW_SIGNED_COVERED_END - FFW_SIGNED_NAME_OFFSET,
             signedHeader.data() + FFW_SIGNED_DIGEST_OFFSET);
  if (!FFW_SignDigest(options.privateKey, signedHeader.data() + FFW_SIGNED_DIGEST_OFFSET,
                      signedHeader.data() + FFW_SIGNATURE_OFFSET, error)) {
    return false;
  }
  file->insert(file->end(), signedHeader.begin(), signedHeader.end());
  file->insert(file->end(), body.begin(), body.end());
  return true;
}

bool FFW_BuildZoneFastFile(const char* zoneName, const FFWZone& zone, const FFWFileOptions& options, std::vector<uint8_t>* file,
                           std::string* error) {
  FFWLayout layout;
  if (!FFW_LayOutZone(zone, &layout, error)) return false;
  return FFW_BuildFastFile(zoneName, layout.stream, options, file, error);
}

bool FFW_WriteFastFile(const char* directory, const char* zoneName, const FFWZone& zone, const FFWFileOptions& options,
                       std::string* error) {
  std::vector<uint8_t> file;
  // The whole file is built in memory first, so a bad name, layout or key leaves an existing file
  // on disk untouched. This call also checks zoneName before it goes into the path.
  if (!FFW_BuildZoneFastFile(zoneName, zone, options, &file, error)) return false;
  // A null or empty directory gives a path relative to the working directory; "maps" and "mp_a"
  // give "maps/mp_a.ff".
  std::string path = directory && *directory ? std::string(directory) + "/" : std::string();
  path += zoneName;
  path += ".ff";
  return FFW_WriteWholeFile(path.c_str(), file.data(), file.size(), false, error);
}
