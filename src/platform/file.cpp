/*
 * Wraps POSIX file calls in functions that report failure as false or null. The existence, kind
 * and time queries go through StatPath, which follows symbolic links, so a link is judged by its
 * target. The case-insensitive lookup rebuilds a path one component at a time and scans a folder
 * only where the exact spelling is missing.
 */
#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {
// A null or empty path counts as missing, and so does a link whose target is gone.
bool StatPath(const char* path, struct stat* st) { return path && *path && stat(path, st) == 0; }

int FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

bool EqualNoCase(const char* a, const char* b) {
  while (*a && *b) {
    if (FoldAscii(static_cast<unsigned char>(*a)) != FoldAscii(static_cast<unsigned char>(*b))) return false;
    ++a;
    ++b;
  }
  // True only when both strings ended together: "map" against "Maps" leaves the terminator against
  // 's'.
  return *a == *b;
}

// The first entry of folder (in byte order) whose name matches name ignoring case.
bool FindEntryNoCase(const std::string& folder, const std::string& name, std::string* found) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  bool any = false;
  while (dirent* entry = readdir(dir)) {
    if (!EqualNoCase(entry->d_name, name.c_str())) continue;
    // readdir promises no order, so the smallest match is kept: with "Data" and "DATA" on disk,
    // "DATA" wins whichever comes first.
    if (!any || std::strcmp(entry->d_name, found->c_str()) < 0) *found = entry->d_name;
    any = true;
  }
  closedir(dir);
  return any;
}
}  // namespace

bool Plat_PathExists(const char* path) {
  struct stat st;
  return StatPath(path, &st);
}

bool Plat_FileExists(const char* path) {
  struct stat st;
  return StatPath(path, &st) && S_ISREG(st.st_mode);
}

bool Plat_DirectoryExists(const char* path) {
  struct stat st;
  return StatPath(path, &st) && S_ISDIR(st.st_mode);
}

bool Plat_GetModificationTime(const char* path, int64_t* outNanoseconds) {
  struct stat st;
  if (!StatPath(path, &st)) return false;
  *outNanoseconds = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool Plat_SetModificationTime(const char* path, int64_t seconds) {
  struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  return utimensat(AT_FDCWD, path, times, 0) == 0;
}

bool Plat_CreateDirectory(const char* path, bool ownerOnly) {
  if (!path || !*path) return false;
  if (mkdir(path, ownerOnly ? 0700 : 0777) == 0) return true;
  // A directory that was already there, or that another process made meanwhile, is a success; a
  // file of that name is not.
  return errno == EEXIST && Plat_DirectoryExists(path);
}

bool Plat_RenameFile(const char* from, const char* to) {
  if (!from || !to || Plat_PathExists(to)) return false;
  return rename(from, to) == 0;
}

bool Plat_RemoveFile(const char* path) { return path && unlink(path) == 0; }

bool Plat_ListDirectory(const char* folder, PlatDirVisit visit, void* context) {
  DIR* dir = opendir(folder && *folder ? folder : ".");
  if (!dir) return false;
  std::string base = folder && *folder ? folder : ".";
  while (dirent* entry = readdir(dir)) {
    if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
    bool isDirectory = entry->d_type == DT_DIR;
    // Some file systems do not report a type, and a link's own type does not tell what it points
    // to; both cases are settled by a stat of the full path.
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK)
      isDirectory = Plat_DirectoryExists((base + "/" + entry->d_name).c_str());
    // A visit that stops early still makes the whole call return true.
    if (!visit(entry->d_name, isDirectory, context)) break;
  }
  closedir(dir);
  return true;
}

// With data/maps on disk, "Data/Maps/x.ff" resolves in steps: "Data" is missing, so the current
// directory is scanned and gives "data"; "data/Maps" is missing and gives "maps"; "x.ff" matches
// nothing and is kept, for "data/maps/x.ff".
bool Plat_ResolvePathNoCase(const char* path, char* out, size_t size) {
  if (!path || size == 0) return false;
  std::string result;
  if (Plat_PathExists(path)) {
    result = path;
  } else {
    // Walk the components; the leading separators (an absolute path) are kept as they are.
    const char* p = path;
    while (*p == '/') result += *p++;
    bool matching = true;
    while (*p) {
      const char* end = std::strchr(p, '/');
      std::string component = end ? std::string(p, end) : std::string(p);
      std::string prefix = result;
      // Once a component has matched nothing, no later one can exist below it, so the rest is
      // copied without touching the disk.
      if (matching && !component.empty() && component != "." && component != "..") {
        std::string exact = prefix + component;
        std::string found;
        if (!Plat_PathExists(exact.c_str())) {
          // The prefix ends in separators, which are trimmed for the scan, but a lone "/" must
          // survive as the root; an empty prefix scans the current directory.
          std::string folder = prefix;
          while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
          if (FindEntryNoCase(folder, component, &found))
            component = found;
          else
            matching = false;
        }
      }
      result += component;
      if (!end) break;
      result += '/';
      p = end + 1;
      // Collapse nothing: a doubled separator stays as the caller wrote it.
      while (*p == '/') {
        result += '/';
        ++p;
      }
    }
  }
  // An equal size is refused too, because the terminator needs a byte: 9 characters need a size of
  // 10.
  if (result.size() >= size) return false;
  std::memcpy(out, result.c_str(), result.size() + 1);
  return true;
}

FILE* Plat_OpenFileOwnerOnly(const char* path, const char* mode) {
  if (!path || !mode || !*mode) return nullptr;
  bool plus = std::strchr(mode, '+') != nullptr;
  int flags = 0;
  switch (mode[0]) {
    case 'w':
      // fdopen neither creates nor truncates, so these flags must carry that part of the mode.
      flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      break;
    case 'r':
      flags = plus ? O_RDWR : O_RDONLY;
      break;
    default:
      return nullptr;
  }
  int fd = open(path, flags | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  // Opening an existing file keeps its permissions; one that may hold secrets is tightened.
  if (mode[0] != 'r') fchmod(fd, 0600);
  FILE* file = fdopen(fd, mode);
  // A stream takes over the descriptor; without one it has to be closed here or it would leak.
  if (!file) close(fd);
  return file;
}
