/*
 * Builds the storage files in memory as byte vectors, with numbers stored low byte first. The
 * playlist and title files pack their contents through Deflate, which returns an empty vector when
 * zlib fails. No state is kept between calls, and saving the result is left to the caller.
 */
#include "storage_writer/storage_files.h"

#include <zlib.h>

namespace storage_files {

namespace {
void PutU16(Bytes* out, size_t at, uint32_t value) {
  (*out)[at] = static_cast<uint8_t>(value);
  (*out)[at + 1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(Bytes* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}
}  // namespace

Bytes Deflate(const Bytes& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK) return {};
  out.resize(size);
  return out;
}

Bytes Deflate(const std::string& text) { return Deflate(Bytes(text.begin(), text.end())); }

bool Aggregate(const std::string& playlistText, const std::vector<std::string>& entries, Bytes* out) {
  std::vector<Bytes> streams{Deflate(playlistText)};
  for (const std::string& e : entries) streams.push_back(Deflate(e));
  // The version is at 0, the playlist's offset and size at 2 and 4, two zero bytes at 6, then 4
  // bytes per entry: two entries make 16.
  size_t header = 8 + 4 * entries.size();
  out->assign(header, 0);
  PutU16(out, 0, 1);
  for (size_t i = 0; i < streams.size(); ++i) {
    size_t offset = out->size();
    // On false, out already holds the table and any streams placed so far.
    if (offset > 0xFFFF || streams[i].size() > 0xFFFF) return false;
    size_t row = i == 0 ? 2 : 8 + 4 * (i - 1);
    PutU16(out, row, static_cast<uint32_t>(offset));
    PutU16(out, row + 2, static_cast<uint32_t>(streams[i].size()));
    out->insert(out->end(), streams[i].begin(), streams[i].end());
  }
  return true;
}

Bytes TitleFile(const Bytes& data) {
  Bytes out;
  // The checksum covers the data before compression.
  PutU32(&out, static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size()))));
  Bytes packed = Deflate(data);
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

Bytes ResetCodeFile(uint32_t code) {
  Bytes out;
  PutU32(&out, code);
  return out;
}

}  // namespace storage_files
