// Building and checking paths: OS paths, game names, map paths.
#include <cstring>

#include "core/error.h"
#include "core/fs_internal.h"
#include "core/print.h"
#include "core/strings.h"
#include "platform/file.h"

namespace {
// Turns loose names into paths the rest of the file system can open, and turns away names that
// would leave the game folders. Reading code cleans a name with FS_SanitizePath and then joins it
// to a search path entry with FS_BuildOSPath; writing code joins first, checks the result and then
// creates the folders with FS_CreatePath. Nothing here keeps state of its own, but FS_BuildOSPath
// falls back to g_fsCurrentGameFolder, which is set while search paths are added.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }
}  // namespace

bool FS_PathClimbsOut(const char* path) {
  if (!path) return false;
  // The match on ".." is by text and not by path part, so "a..b" counts as climbing out too.
  return IsSeparator(path[0]) || std::strstr(path, "..") || std::strstr(path, "::");
}

void FS_ReportRefusedPath(const char* path) {
  Com_PrintErrorToConsole(CON_CHANNEL_FILES, "refused path '%s': it leaves the game folders\n", path ? path : "");
}

bool FS_IsPlainName(const char* name, const char* what) {
  const char* reason = nullptr;
  if (!name || !*name)
    reason = "it is empty";
  else if (!std::strcmp(name, ".") || !std::strcmp(name, ".."))
    reason = "it names a folder";
  else if (std::strpbrk(name, "/\\:"))
    reason = "it holds a path separator";
  if (!reason) return true;
  Com_PrintErrorToConsole(CON_CHANNEL_FILES, "refused %s '%s': %s\n", what ? what : "name", name ? name : "", reason);
  return false;
}

char* FS_BuildOSPath(const char* base, const char* folder, const char* name, char* out) {
  if (!base) base = "";
  if (!folder || !*folder) folder = g_fsCurrentGameFolder;
  if (!name) name = "";
  size_t baseLength = std::strlen(base);
  size_t folderLength = std::strlen(folder);
  size_t nameLength = std::strlen(name);
  // The 2 stands for the separators put between the three parts. A joined length of FS_MAX_OSPATH
  // - 1 still fits with its terminator; anything longer empties out before the error is raised.
  if (baseLength + folderLength + nameLength + 2 >= FS_MAX_OSPATH) {
    out[0] = 0;
    Com_RaiseError(ERR_FATAL, ERR_LITERAL "FS_BuildOSPath: os path length exceeded\n");
    return out;
  }
  char joined[FS_MAX_OSPATH];
  std::memcpy(joined, base, baseLength);
  joined[baseLength] = '/';
  std::memcpy(joined + baseLength + 1, folder, folderLength);
  joined[baseLength + 1 + folderLength] = '/';
  std::memcpy(joined + baseLength + folderLength + 2, name, nameLength + 1);

  // Separators become the native one and runs collapse, except that a leading pair (a network
  // share) stays a pair.
  const char* in = joined;
  // Collapsing can only shorten the text, so out needs no more room than joined has.
  char* o = out;
  if (IsSeparator(*in)) {
    *o++ = PLAT_PATH_SEPARATOR;
    ++in;
    if (IsSeparator(*in)) {
      *o++ = PLAT_PATH_SEPARATOR;
      ++in;
    }
    while (IsSeparator(*in)) ++in;
  }
  while (*in) {
    if (IsSeparator(*in)) {
      *o++ = PLAT_PATH_SEPARATOR;
      while (IsSeparator(*in)) ++in;
    } else {
      *o++ = *in++;
    }
  }
  *o = 0;
  // The result points at the terminator and not at the start of out; FS_AddSearchPath uses it to
  // cut a trailing separator.
  return o;
}

char* FS_BuildOSPathDefault(const char* base, const char* folder, const char* name, char* out) {
  return FS_BuildOSPath(base, folder, name, out);
}

bool FS_SanitizePath(const char* name, char* out, int32_t size) {
  if (!name || size <= 0) return false;
  while (IsSeparator(*name)) ++name;
  if (std::strstr(name, "..") || std::strstr(name, "::")) return false;
  int32_t length = 0;
  const char* in = name;
  while (*in) {
    char c;
    if (IsSeparator(*in)) {
      c = '/';
      while (IsSeparator(*in)) ++in;
    } else if (*in == '.' && (!in[1] || IsSeparator(in[1]))) {
      // A dot right before a separator or the end is dropped: "notes." becomes "notes", while
      // "a.cfg" keeps its dot.
      ++in;
      continue;
    } else {
      c = *in++;
    }
    // One byte stays reserved for the terminator: with size 4, three characters fit and a fourth
    // fails. After a failure out may hold unterminated text, so callers must not use it.
    if (length + 1 >= size) return false;
    out[length++] = c;
  }
  out[length] = 0;
  return true;
}

int32_t FS_CreatePath(const char* osPath, uint32_t createFlags) {
  if (!osPath || std::strstr(osPath, "..") || std::strstr(osPath, "::")) return 1;
  char path[FS_MAX_OSPATH];
  I_CopyTerminated(path, osPath, sizeof(path));
  // Starting at the second character keeps a leading separator from giving an empty folder name.
  // Each cut is made at a separator, so "/a/b/c.cfg" creates "/a" and "/a/b" but not "/a/b/c.cfg".
  for (char* p = path + 1; *p; ++p) {
    if (*p != PLAT_PATH_SEPARATOR) continue;
    *p = 0;
    Plat_CreateDirectory(path, (createFlags & FS_CREATE_PRIVATE) != 0);
    *p = PLAT_PATH_SEPARATOR;
  }
  return 0;
}

void FS_ConvertPath(char* path) {
  for (; *path; ++path)
    if (*path == '\\' || *path == ':') *path = '/';
}

bool FS_StripMapPrefix(const char* mapName, const char** out) {
  if (!mapName) return false;
  if (!I_CompareNoCaseN(mapName, "so_", 3) && std::strchr(mapName + 3, '_')) {
    const char* rest = mapName + 3;
    // "so_mp_dome" gives "mp_dome"; "so_ops_mp_dome" loses one more part and gives "mp_dome" as
    // well. The search for '_' cannot fail here, because the outer condition has already found
    // one.
    if (I_CompareNoCaseN(rest, "mp_", 3)) rest = std::strchr(rest, '_') + 1;
    *out = rest;
    return true;
  }
  if (!I_CompareNoCaseN(mapName, "sp_", 3)) {
    *out = mapName + 3;
    return true;
  }
  return false;
}

int32_t FS_BuildMapPath(char* out, int32_t size, const char* mapName) {
  if (size > 0) out[0] = 0;
  // Map names come from servers and lobby hosts: they name a file of maps/mp and nothing else.
  if (!FS_IsPlainName(mapName, "map name")) return -1;
  const char* name = mapName;
  // The result can be ignored: name still points at the whole map name when no prefix matches.
  FS_StripMapPrefix(mapName, &name);
  return Com_FormatInto(out, static_cast<size_t>(size), "maps/mp/%s.d3dbsp", name);
}

bool FS_IsAliensMap(const char* mapName) { return mapName && !I_CompareNoCaseN(mapName, "mp_alien_", 9); }

void FS_ResolveOSPath(const char* osPath, char* out) {
  // When nothing can be resolved the path is passed on unchanged, so callers can go on with out
  // either way, for example to create a new file.
  if (!Plat_ResolvePathNoCase(osPath, out, FS_MAX_OSPATH)) I_CopyTerminated(out, osPath, FS_MAX_OSPATH);
}
