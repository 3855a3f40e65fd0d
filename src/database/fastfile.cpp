/*
 * Loads one zone from its fastfile: the header is taken as raw bytes from the read layer, then the
 * inflate layer is started and the zone stream loaded through it. The zone being read is state of
 * the read layer between DB_BeginFileRead and DB_EndFileRead, which is how the error paths here
 * can name it without a parameter.
 */
#include "database/fastfile.h"

#include <cstring>

#include "core/error.h"
#include "core/strings.h"
#include "core/win/program_files.h"
#include "database/fastfile_inflate.h"
#include "database/fastfile_read.h"
#include "database/zone_stream_assets.h"
#include "database/zone_table.h"
#include "platform/file.h"

namespace {
constexpr size_t kMaxZoneNameLength = 63;

const char* ZoneName() {
  XZone* zone = DB_GetFastFileZone();
  return zone ? zone->name : "";
}

// Shifting makes the result independent of the host's byte order: 35 02 00 00 gives 0x235, which
// is 565.
uint32_t ReadU32() {
  uint8_t bytes[4];
  DB_ReadRawBytes(bytes, sizeof(bytes));
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint8_t ReadU8() {
  uint8_t byte;
  DB_ReadRawBytes(&byte, 1);
  return byte;
}
}  // namespace

void DB_DeleteDamagedPlaylistFastFile() {
  if (std::strcmp(ZoneName(), "mp_playlists") != 0) return;
  // Closed before the removal because Windows can refuse to delete a file that is still open.
  DB_CloseFastFileHandle();
  Plat_RemoveFile(Sys_GetPlaylistFastFilePath());
}

void DB_FastFileReadError() {
  DB_DeleteDamagedPlaylistFastFile();
  Com_RaiseError(ERR_FATAL, "Disc read error '%s'", ZoneName());
  Sys_Error("Disc read error '%s'", ZoneName());
}

bool DB_IsPlainZoneName(const char* name) {
  if (!name || !name[0]) return false;
  size_t length = 0;
  for (const char* c = name; *c; ++c, ++length) {
    bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_';
    // length counts the characters already accepted, so the 63rd passes with 62 and a 64th fails
    // with 63.
    if (!plain || length >= kMaxZoneNameLength) return false;
  }
  return true;
}

bool DB_BuildZoneFileName(const char* name, char* out, size_t size) {
  if (size) out[0] = 0;
  if (!DB_IsPlainZoneName(name)) return false;
  int32_t written = Com_FormatInto(out, size, "%s.ff", name);
  if (written < 0 || static_cast<size_t>(written) >= size) {
    if (size) out[0] = 0;
    return false;
  }
  return true;
}

void DB_ReadFastFile(XZone* zone, PlatFileHandle file, ZoneBlockTable* blocks) {
  // The name reaches file paths (the playlist copy) and the signed header's comparison.
  if (!DB_IsPlainZoneName(zone->name)) {
    Com_RaiseError(ERR_FATAL, ERR_LITERAL "Zone name '%s' is not a plain name (letters, digits and '_' only)",
                   zone->name);
    Sys_Error("Zone name '%s' is not a plain name (letters, digits and '_' only)", zone->name);
  }
  DB_BeginFileRead(zone, file, 0);

  char magic[8];
  DB_ReadRawBytes(magic, sizeof(magic));
  bool isSigned = std::memcmp(magic, FASTFILE_MAGIC_SIGNED, sizeof(magic)) == 0;
  if (!isSigned && std::memcmp(magic, FASTFILE_MAGIC_UNSIGNED, sizeof(magic)) != 0) DB_FastFileReadError();

  uint32_t version = ReadU32();
  if (version != FASTFILE_VERSION) {
    // An in-memory copy of another version is skipped without a word.
    if (file == PLAT_INVALID_FILE) {
      // Leaves before the compression byte is recorded or blocks is touched.
      DB_EndFileRead();
      return;
    }
    int32_t shown = static_cast<int32_t>(version);
    if (version < FASTFILE_VERSION) {
      Com_RaiseError(ERR_DROP, "Fastfile for zone '%s' is out of date (version %d, expecting %d)", zone->name, shown,
                     FASTFILE_VERSION);
    } else {
      Com_RaiseError(ERR_DROP, "Fastfile for zone '%s' is newer than client executable (version %d, expecting %d)",
                     zone->name, shown, FASTFILE_VERSION);
    }
    Sys_Error("Fastfile for zone '%s' has version %d, expecting %d", zone->name, shown, FASTFILE_VERSION);
  }

  // Unused bytes must still be consumed: 8 + 4 + 4 + 8 make up the 24-byte header, and the stream
  // starts right after it.
  ReadU8();  // byte 12: not used
  uint8_t compression = ReadU8();
  ReadU8();  // bytes 14, 15 and the two words after them: not used
  ReadU8();
  ReadU32();
  ReadU32();
  // Has to come before DB_BeginZoneStream, which sets up zlib or stored reading from the recorded
  // mode.
  DB_SetCompressionType(compression);

  DB_BeginZoneStream(isSigned ? 1 : 0);
  DB_LoadZoneStream(zone->name, blocks);
  // For a signed file this copies the inner stream back over the reader's, so DB_EndFileRead must
  // follow to clear the input pointer and count.
  DB_EndZoneStream();
  DB_EndFileRead();
}
