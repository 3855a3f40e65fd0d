// Temporary bans (from kicks) and the permanent ban file "permanent.ban" in the home folder.
#include "server/sv_bans.h"

#include <cstring>
#include <string>

#include "core/dvar.h"
#include "core/file_system.h"
#include "core/strings.h"
#include "server/sv_local.h"

namespace {

// Keeps two kinds of ban: kick bans in the table svs.tempBans, which lapse with server time, and
// permanent bans as text lines that are read from disk at each lookup. Appending and unbanning
// pass the name through the same cleaning, so a name given later can match the stored one. The
// file is opened, used and closed within one call, so a change counts from the next lookup on
// without any reload.
constexpr const char* kBanFile = "permanent.ban";
constexpr int32_t kBanLineSize = 512;

// The ban file's path is fixed: the home folder, the game folder, the fixed name. Nothing
// from a console line takes part in it.
bool BanFilePath(char* out) {
  if (!FS_IsInitialized()) return false;
  const Dvar* home = Dvar_Find("fs_homepath");
  if (!home || home->type != DVAR_TYPE_STRING || !home->current.string) return false;
  FS_BuildOSPath(home->current.string, FS_GetCurrentGameFolder(), kBanFile, out);
  return true;
}

FILE* OpenBanFileForRead() {
  char path[FS_MAX_OSPATH];
  return BanFilePath(path) ? FS_FileOpenReadBinary(path) : nullptr;
}

// Compares as unsigned so that bytes from 0x80 up, negative where char is signed, count as text.
// NUL counts as blank too, which is why FirstToken tests for the end of the string before it skips
// blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) < '!'; }

// Reads one line (at most 511 characters are kept; the rest of a longer line is skipped so
// that it cannot pass for a line of its own). False at the end of the file.
bool ReadLine(FILE* file, char* line) {
  if (!FS_FileGets(line, kBanLineSize, file)) return false;
  size_t length = std::strlen(line);
  if (length > 0 && line[length - 1] != '\n') {
    char rest[kBanLineSize];
    while (FS_FileGets(rest, sizeof(rest), file)) {
      size_t n = std::strlen(rest);
      if (n > 0 && rest[n - 1] == '\n') break;
    }
  }
  return true;
}

// The first blank-separated token of a line; empty when the line has none.
void FirstToken(const char* line, char* out, size_t size) {
  while (*line && IsBlank(*line)) ++line;
  size_t n = 0;
  while (line[n] && !IsBlank(line[n])) ++n;
  if (n >= size) n = size - 1;
  std::memcpy(out, line, n);
  out[n] = 0;
}

}  // namespace

void SV_BanLineName(const char* name, char* out, size_t size) {
  size_t n = 0;
  // The bound n + 1 < size keeps one byte for the terminator, so size must be at least 1.
  for (const char* in = name; *in && n + 1 < size;) {
    if (I_IsColorCode(in)) {
      in += 2;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(*in++);
    // One ban a line: no byte that could end a line or confuse the reader.
    if (c < 0x20 || c == 0x7F) continue;
    out[n++] = static_cast<char>(c);
  }
  out[n] = 0;
}

void SV_BanLineGuid(const char* guid, char* out, size_t size) {
  size_t n = 0;
  for (const char* in = guid; *in && n + 1 < size && n < SV_GUID_SIZE - 1; ++in)
    if (*in >= '!' && *in <= '~') out[n++] = *in;
  out[n] = 0;
}

void SV_RecordTempBan(const char* guid) {
  // An empty guid marks a free table entry, so one can neither be recorded nor looked up.
  if (!guid || !*guid) return;
  TempBan* slot = nullptr;
  for (TempBan& ban : svs.tempBans)
    if (!ban.guid[0]) {
      slot = &ban;
      break;
    }
  if (!slot) {
    slot = &svs.tempBans[0];
    for (TempBan& ban : svs.tempBans)
      if (ban.banTime < slot->banTime) slot = &ban;
  }
  I_CopyTerminated(slot->guid, guid, sizeof(slot->guid));
  slot->banTime = svs.time;
}

bool SV_IsGuidTemporarilyBanned(const char* guid) {
  if (!guid || !*guid) return false;
  // Seconds become milliseconds, and the age is taken in 64 bits so that the subtraction cannot
  // overflow. With sv_kickBanTime at 300 the limit is 300000: a ban recorded at 10000 still holds
  // at 310000 and has lapsed at 310001.
  const int64_t limit = static_cast<int64_t>(SV_DvarFloat("sv_kickBanTime") * 1000.0f);
  for (const TempBan& ban : svs.tempBans)
    if (ban.guid[0] && !std::strncmp(ban.guid, guid, SV_GUID_SIZE) &&
        static_cast<int64_t>(svs.time) - ban.banTime <= limit)
      return true;
  return false;
}

bool SV_IsGuidPermanentlyBanned(const char* guid) {
  if (!guid || !*guid) return false;
  FILE* file = OpenBanFileForRead();
  if (!file) return false;
  bool banned = false;
  char line[kBanLineSize];
  while (ReadLine(file, line)) {
    char token[kBanLineSize];
    FirstToken(line, token, sizeof(token));
    if (!token[0]) break;
    if (!std::strcmp(token, guid)) {
      banned = true;
      break;
    }
  }
  FS_FileClose(file);
  return banned;
}

bool SV_AppendPermanentBan(const char* guid, const char* name) {
  char cleanGuid[SV_GUID_SIZE];
  char cleanName[64];
  SV_BanLineGuid(guid, cleanGuid, sizeof(cleanGuid));
  SV_BanLineName(name, cleanName, sizeof(cleanName));
  if (!cleanGuid[0]) return false;
  char path[FS_MAX_OSPATH];
  if (!BanFilePath(path)) return false;
  FS_CreatePath(path);
  FILE* file = FS_FileOpenAppendBinary(path);
  if (!file) return false;
  // Cleaning took the blanks out of the guid and the line ends out of both parts, so the first
  // blank ends the guid and the only line end is the one added here.
  std::string line = std::string(cleanGuid) + " " + cleanName + "\r\n";
  bool written = FS_FileWrite(line.data(), static_cast<int64_t>(line.size()), file) == static_cast<int64_t>(line.size());
  FS_FileClose(file);
  return written;
}

int32_t SV_UnbanName(const char* text) {
  char name[64];
  SV_BanLineName(text, name, sizeof(name));
  const size_t length = std::strlen(name);
  char path[FS_MAX_OSPATH];
  if (!BanFilePath(path)) return 0;
  FILE* file = FS_FileOpenReadBinary(path);
  if (!file) return 0;
  std::string kept;
  int32_t removed = 0;
  char chunk[1024];
  std::string all;
  for (int64_t n; (n = FS_FileRead(chunk, sizeof(chunk), file)) > 0;) all.append(chunk, static_cast<size_t>(n));
  FS_FileClose(file);
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    // The line keeps its '\n', so lines that stay are written back byte for byte; a last line
    // without one runs to the end of the text.
    end = end == std::string::npos ? all.size() : end + 1;
    const std::string line = all.substr(start, end - start);
    start = end;
    size_t p = 0;
    while (p < line.size() && IsBlank(line[p])) ++p;
    while (p < line.size() && !IsBlank(line[p])) ++p;
    while (p < line.size() && IsBlank(line[p])) ++p;
    // The byte after the name must end the line, otherwise a name would also remove longer ones
    // that begin with it. For "abc Bob\r\n" p is 4 and the name's length 3, so line[7] is '\r' and
    // the line goes; in "abc Bobby\r\n" line[7] is 'b' and it stays.
    if (p + length < line.size() && !I_CompareNoCaseN(line.c_str() + p, name, length) &&
        (line[p + length] == '\r' || line[p + length] == '\n')) {
      ++removed;
      continue;
    }
    kept += line;
  }
  // The whole file is in memory and its read handle closed by now, so opening it for writing loses
  // no line that should stay.
  FILE* out = FS_FileOpenWriteBinary(path);
  if (!out) return 0;
  FS_FileWrite(kept.data(), static_cast<int64_t>(kept.size()), out);
  FS_FileClose(out);
  return removed;
}
