#include "database/db_rawfile.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

#include "core/error.h"
#include "core/scratch.h"
#include "database/asset_hash.h"
#include "database/asset_lookup.h"
#include "database/fastfile_zlib_heap.h"

namespace {
// The header's fields past the name (the layout is fixed by the zone stream).
constexpr size_t kCompressedLength = 8;
constexpr size_t kLength = 12;
constexpr size_t kBuffer = 16;

int32_t Field32(const RawFile* rawfile, size_t offset) {
  int32_t value;
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(rawfile) + offset, sizeof(value));
  return value;
}

const uint8_t* BufferOf(const RawFile* rawfile) {
  const uint8_t* data;
  std::memcpy(&data, reinterpret_cast<const uint8_t*>(rawfile) + kBuffer, sizeof(data));
  return data;
}

const char* NameOf(const RawFile* rawfile) {
  const char* name;
  std::memcpy(&name, rawfile, sizeof(name));
  return name ? name : "";
}
}  // namespace

int32_t DB_GetRawFileLength(const RawFile* rawfile) { return Field32(rawfile, kLength); }

int32_t DB_GetRawFileBufferSize(const RawFile* rawfile) {
  // A damaged record's largest length has no room for its terminator; the inflate refuses it.
  int32_t length = DB_GetRawFileLength(rawfile);
  return length == INT32_MAX ? INT32_MAX : length + 1;
}

bool DB_InflateRawFile(const RawFile* rawfile, char* buffer, int32_t bufferSize) {
  int32_t length = DB_GetRawFileLength(rawfile);
  int32_t compressedLength = Field32(rawfile, kCompressedLength);
  // A negative length in the record would make any buffer look large enough.
  if (length < 0 || static_cast<int64_t>(bufferSize) < static_cast<int64_t>(length) + 1) {
    Com_RaiseError(ERR_DROP, ERR_LITERAL "rawfile '%s' exceeded max size for len %lld", NameOf(rawfile),
                   static_cast<long long>(length) + 1);
    return false;
  }
  ScratchHandle scratch;
  Hunk_ScratchPush(&scratch, DB_RAWFILE_SCRATCH_SIZE);
  void* work = Hunk_ScratchGetPointer(&scratch);

  z_stream stream;
  std::memset(&stream, 0, sizeof(stream));
  const uint8_t* input = BufferOf(rawfile);
  stream.next_in = const_cast<Bytef*>(input);
  stream.avail_in = input && compressedLength > 0 ? static_cast<uInt>(compressedLength) : 0;
  Zlib_UseFixedBuffer(&stream, work, static_cast<int32_t>(DB_RAWFILE_SCRATCH_SIZE));
  bool complete = false;
  if (inflateInit(&stream) == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = static_cast<uInt>(length);
    inflate(&stream, Z_SYNC_FLUSH);
    complete = stream.avail_in == 0 && stream.avail_out == 0;
    inflateEnd(&stream);
  }
  Zlib_ClearAllocator(&stream);
  buffer[complete ? length : 0] = 0;
  Hunk_ScratchPop(&scratch);
  return complete;
}

char* DB_CopyRawFileByName(const char* name, char* buffer, int32_t bufferSize) {
  // Without the default raw file (no code zone loaded) a missing name is simply missing, not
  // the fatal error of a lookup that cannot make a default. A zone still loading may bring it.
  DB_WaitForAssetOrIdle(ASSET_TYPE_RAWFILE, name);
  if (!DB_AssetExists(ASSET_TYPE_RAWFILE, name) && !DB_AssetExists(ASSET_TYPE_RAWFILE, DB_XAssetDefaultNames[ASSET_TYPE_RAWFILE]))
    return nullptr;
  const RawFile* rawfile = DB_FindAssetHeader(ASSET_TYPE_RAWFILE, name, 1).rawfile;
  if (!rawfile || DB_IsAssetMissingOrDefault(ASSET_TYPE_RAWFILE, name)) return nullptr;
  DB_InflateRawFile(rawfile, buffer, bufferSize);
  return buffer;
}
