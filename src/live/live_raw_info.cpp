// Raw info-string files from the asset database.
#include "live/live_raw_info.h"

#include <cstring>
#include <vector>

#include "core/error.h"
#include "core/info_string.h"
#include "database/asset_hash.h"
#include "database/db_rawfile.h"

const char* Com_LoadRawInfoString(const char* path, const char* kindName, const char* header, char* buffer) {
  // Asked before the lookup, which would raise its own error when no default file exists.
  if (DB_IsAssetMissingOrDefault(ASSET_TYPE_RAWFILE, path))
    Com_RaiseError(ERR_DROP, "Could not load %s file [%s]\n", kindName, path);
  XAssetHeader asset = DB_FindAssetHeader(ASSET_TYPE_RAWFILE, path, 1);
  if (!asset.rawfile) Com_RaiseError(ERR_DROP, "Could not load %s file [%s]\n", kindName, path);
  int32_t size = DB_GetRawFileBufferSize(asset.rawfile);
  if (size <= static_cast<int32_t>(LIVE_RAW_INFO_BUFFER_SIZE)) {
    // Fits as it is; a corrupt negative length is refused by the inflate's own check.
    DB_InflateRawFile(asset.rawfile, buffer, static_cast<int32_t>(LIVE_RAW_INFO_BUFFER_SIZE));
  } else {
    // Inflated whole, then cut to the caller's buffer.
    std::vector<char> whole(static_cast<size_t>(size));
    DB_InflateRawFile(asset.rawfile, whole.data(), size);
    size_t n = std::strlen(whole.data());
    if (n > LIVE_RAW_INFO_BUFFER_SIZE - 1) n = LIVE_RAW_INFO_BUFFER_SIZE - 1;
    std::memcpy(buffer, whole.data(), n);
    buffer[n] = 0;
  }
  size_t headerLength = std::strlen(header);
  if (std::strncmp(buffer, header, headerLength) != 0)
    Com_RaiseError(ERR_DROP, "File [%s] is not a %s file\n", path, kindName);
  const char* text = buffer + headerLength;
  if (!Info_IsValidValue(text)) Com_RaiseError(ERR_DROP, "File [%s] is not a valid %s\n", path, kindName);
  return text;
}

char* Com_CopyRawFile(const char* path, char* buffer, int32_t size) { return DB_CopyRawFileByName(path, buffer, size); }
