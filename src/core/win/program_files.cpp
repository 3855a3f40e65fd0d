/*
 * Finds the program's folder, builds paths below it and opens fastfiles through a table of six
 * folder prefixes. Sys_GetBasePath works the folder out on first use and keeps it; OpenInFolder
 * and Sys_BuildFastFilePath join it with a prefix stored by Sys_SetFastFileFolder. The prefixes
 * have to be set up before fastfiles are opened, because an unset one is empty and the name is
 * then looked for directly in the base folder. Sys_OpenFastFile tries the folder first and the
 * content packs last. The path getters return pointers into static buffers, so a caller that needs
 * a path for longer must copy it.
 */
#include "core/win/program_files.h"

#include <cstring>

#include "core/content_packs.h"
#include "core/strings.h"
#include "core/threads.h"
#include "dedicated/dedicated.h"
#include "dedicated/ds_command_line.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/sysinfo.h"
#include "ui/ui_language_name.h"

namespace {
char s_basePath[SYS_PATH_SIZE];
bool s_basePathKnown;
char s_currentDirectory[SYS_PATH_SIZE];
char s_identitiesPath[SYS_PATH_SIZE];
char s_fastFileFolders[FASTFILE_FOLDER_COUNT][SYS_PATH_SIZE];
PlatFileHandle s_fastFileHandles[2] = {PLAT_INVALID_FILE, PLAT_INVALID_FILE};
char s_playlistPath[SYS_PATH_SIZE];

// A half-open range, one per thread: the start is the first byte and the end is one past the last.
thread_local const uint8_t* t_readRangeStart;
thread_local const uint8_t* t_readRangeEnd;

constexpr uint32_t kFolderMode = 0755;
constexpr uint32_t kPrivateFolderMode = 0700;

// Creates every folder along path (each part that ends at a '/').
void CreateFoldersAlong(const char* path) {
  char partial[SYS_PATH_SIZE];
  size_t length = std::strlen(path);
  // A path that would not fit with its terminator creates no folder at all.
  if (length >= sizeof(partial)) return;
  // Starting at 1 skips the leading '/' of an absolute path, which would give an empty name.
  // "/srv/a/" creates "/srv" and then "/srv/a", parents first; without the last '/' the "a" would
  // not be created.
  for (size_t i = 1; i < length; ++i) {
    if (path[i] != '/') continue;
    std::memcpy(partial, path, i);
    partial[i] = 0;
    Sys_CreateDirectory(partial);
  }
}

// A server id names one folder: nothing that climbs out of it or adds more levels.
bool IsSafeFolderName(const char* name) {
  // The ".." test looks anywhere in the name, so "a..b" is refused as well as "..". An empty name
  // is refused because it would name the identities folder itself.
  return name[0] && !std::strstr(name, "..") && !std::strchr(name, '/') && !std::strchr(name, '\\') &&
         !std::strstr(name, "::");
}

struct EntryProbe {
  bool found;
};

bool ProbeEntry(const char* name, bool isDirectory, void* context) {
  // The three names are passed over for folders alone; a plain file called "CVS" counts as an
  // entry.
  if (isDirectory && (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || std::strcmp(name, "CVS") == 0))
    return true;
  static_cast<EntryProbe*>(context)->found = true;
  // One entry settles the question, so the listing need not go on.
  return false;
}

// A cut path could name another file: such a path names none.
bool Fits(int32_t written, size_t size) { return written >= 0 && static_cast<size_t>(written) < size; }

PlatFileHandle OpenInFolder(int32_t index, const char* name, bool tryAlternate) {
  // Base and prefix are at most 255 characters each and a name from Sys_OpenFastFile at most 258,
  // so the joined path stays well below 1024.
  char path[SYS_PATH_SIZE * 4];
  const char* base = Sys_GetBasePath();
  const char* prefix = Sys_GetFastFileFolder(index);
  int32_t written = base[0] ? Com_FormatInto(path, sizeof(path), "%s/%s%s", base, prefix, name)
                            : Com_FormatInto(path, sizeof(path), "%s%s", prefix, name);
  // A path of up to 1022 characters passes: the "m" makes it 1023 and the terminator fills the
  // last byte.
  if (!Fits(written, sizeof(path) - 1)) return PLAT_INVALID_FILE;  // room for the "m"
  PlatFileHandle handle = Plat_OpenForRead(path);
  if (handle != PLAT_INVALID_FILE || !tryAlternate) return handle;
  // The second try is the same path with one more letter: "x.ff" becomes "x.ffm".
  I_strncat(path, sizeof(path), "m");
  return Plat_OpenForRead(path);
}
}  // namespace

const char* Sys_GetCdPath() { return ""; }

const char* Sys_GetBasePath() {
  if (s_basePathKnown) return s_basePath;
  // Set before the work is done, so a failed lookup is remembered too and is not tried again.
  s_basePathKnown = true;
  if (Plat_IsDebuggerAttached()) {
    I_CopyTerminated(s_basePath, Sys_GetCurrentDirectory(), sizeof(s_basePath));
    return s_basePath;
  }
  char program[SYS_PATH_SIZE];
  if (!Plat_GetExecutablePath(program, sizeof(program))) program[0] = 0;
  char* cut = nullptr;
  for (char* p = program; *p; ++p) {
    // The last separator of the three kinds wins: "/opt/game/server" is cut to "/opt/game",
    // without a '/' at its end.
    if (*p == '/' || *p == '\\' || *p == ':') cut = p;
  }
  if (cut) *cut = 0;
  I_CopyTerminated(s_basePath, program, sizeof(s_basePath));
  return s_basePath;
}

void Sys_ResetBasePathForTest() {
  s_basePathKnown = false;
  s_basePath[0] = 0;
}

const char* Sys_GetCurrentDirectory() {
  // Asked afresh on each call, unlike the base path, so a change of directory shows up. A failure
  // gives "".
  if (!Plat_GetWorkingDirectory(s_currentDirectory, sizeof(s_currentDirectory))) s_currentDirectory[0] = 0;
  return s_currentDirectory;
}

const char* Sys_GetIdentitiesPath() {
  if (!DS_HasServerId()) return nullptr;
  return Sys_GetIdentitiesPathFor(DS_GetCommandLineValue(DS_COMMAND_LINE_SERVER_ID));
}

const char* Sys_GetIdentitiesPathFor(const char* serverId) {
  if (!serverId || !IsSafeFolderName(serverId)) return nullptr;
  // The '/' at the end is needed by CreateFoldersAlong, which creates just the parts that a '/'
  // closes; without it the server's own folder would be left out.
  if (!Fits(Com_FormatInto(s_identitiesPath, sizeof(s_identitiesPath), "%s/identities/%s/", Sys_GetBasePath(),
                            serverId),
            sizeof(s_identitiesPath)))
    return nullptr;
  CreateFoldersAlong(s_identitiesPath);
  size_t length = std::strlen(s_identitiesPath);
  // Takes the closing '/' off again once the folders have been made, so callers get the folder
  // name without it.
  if (length > 0) s_identitiesPath[length - 1] = 0;
  return s_identitiesPath;
}

bool Sys_CreateDirectory(const char* path) { return Plat_CreateDirectoryWithMode(path, kFolderMode); }

bool Sys_CreatePrivateDirectory(const char* path) {
  if (!Plat_CreateDirectoryWithMode(path, kPrivateFolderMode)) return false;
  // The mode given at creation does not reach a folder that was already there, so it is set again
  // here. If that fails the result is false although the folder exists.
  return Plat_SetPermissions(path, kPrivateFolderMode);
}

bool Sys_FileExists(const char* path) { return Plat_PathExists(path); }

bool Sys_DirectoryHasEntries(const char* folder) {
  EntryProbe probe{false};
  // A folder that cannot be listed counts as having no entries.
  if (!Plat_ListDirectory(folder, &ProbeEntry, &probe)) return false;
  return probe.found;
}

void Sys_SetupFastFileFolders() { Sys_SetupFastFileFoldersForLanguage(Loc_GetLanguageName()); }

void Sys_SetupFastFileFoldersForLanguage(const char* language) {
  char zone[SYS_PATH_SIZE * 2];
  Com_FormatInto(zone, sizeof(zone), "%s/zone", Sys_GetCurrentDirectory());
  char path[SYS_PATH_SIZE];
  // A "zone" folder in the current directory selects the layout with subfolders. Even indexes hold
  // the common folder and odd ones the language's; 4 and 5 repeat 0 and 1.
  if (Plat_IsDirectory(zone)) {
    Sys_SetFastFileFolder(0, "zone");
    Com_FormatInto(path, sizeof(path), "zone/%s", language);
    Sys_SetFastFileFolder(1, path);
    Sys_SetFastFileFolder(2, "raw/video");
    Com_FormatInto(path, sizeof(path), "raw/%s/video", language);
    Sys_SetFastFileFolder(3, path);
    Sys_SetFastFileFolder(4, "zone");
    Com_FormatInto(path, sizeof(path), "zone/%s", language);
    Sys_SetFastFileFolder(5, path);
  } else {
    // Flat layout: for "english" the prefixes are "", "english/", "", "english/" and so on, so
    // even indexes look directly in the base folder.
    for (int32_t i = 0; i < FASTFILE_FOLDER_COUNT; ++i) Sys_SetFastFileFolder(i, (i & 1) ? language : "");
  }
}

void Sys_SetFastFileFolder(int32_t index, const char* prefix) {
  if (index < 0 || index >= FASTFILE_FOLDER_COUNT) return;
  char* folder = s_fastFileFolders[index];
  // A null prefix is stored as "", which clears the entry.
  I_CopyTerminated(folder, prefix ? prefix : "", SYS_PATH_SIZE);
  if (folder[0]) I_strncat(folder, SYS_PATH_SIZE, "/");
}

const char* Sys_GetFastFileFolder(int32_t index) {
  if (index < 0 || index >= FASTFILE_FOLDER_COUNT) return "";
  return s_fastFileFolders[index];
}

void Sys_BuildFastFilePath(char* out, size_t size, int32_t index, const char* name, const char* extension) {
  const char* base = Sys_GetBasePath();
  // Without a base path the result is relative and has no leading '/', which would otherwise point
  // it at the root.
  int32_t written = base[0] ? Com_FormatInto(out, size, "%s%c%s%s%s", base, '/', Sys_GetFastFileFolder(index), name,
                                             extension)
                            : Com_FormatInto(out, size, "%s%s%s", Sys_GetFastFileFolder(index), name, extension);
  // An overlong path becomes "" instead of a cut one, so callers can test the first character.
  if (!Fits(written, size) && size > 0) out[0] = 0;
}

PlatFileHandle Sys_OpenFastFile(int32_t index, const char* fileName) {
  char name[SYS_PATH_SIZE];
  I_CopyTerminated(name, fileName, sizeof(name));
  static const char kReplaced[] = "patch_mp_alien_bunker.ff";
  // The match ignores case and may lie anywhere in the name, so a name with a folder in front is
  // replaced too.
  if (const char* found = I_FindNoCase(name, kReplaced)) {
    // The title update ships its own copy of this patch zone: "..._tu.ff".
    size_t stem = static_cast<size_t>(found - name) + sizeof(kReplaced) - 1 - 3;
    // Room for a name of 255 characters, the three of "_tu" and the terminator: 259 bytes.
    char replacement[SYS_PATH_SIZE + 3];
    // The stem runs to just before ".ff". For the bare name it is 24 - 3 = 21 characters, and the
    // result is "patch_mp_alien_bunker_tu.ff".
    std::memcpy(replacement, name, stem);
    replacement[stem] = 0;
    I_strncat(replacement, sizeof(replacement), "_tu");
    I_strncat(replacement, sizeof(replacement), name + stem);
    // Tried without the "m" variant. When the replacement is absent the search goes on with the
    // name as it was given.
    PlatFileHandle handle = OpenInFolder(index, replacement, false);
    if (handle != PLAT_INVALID_FILE) return handle;
  }
  PlatFileHandle handle = OpenInFolder(index, name, true);
  if (handle != PLAT_INVALID_FILE) return handle;
  return Content_OpenPackFile(index, name);
}

PlatFileHandle Sys_OpenFileOverlapped(const char* path) { return Plat_OpenForRead(path); }

void Sys_CloseFastFileHandles() {
  Sys_EnterCritSect(CRITSECT_FASTFILE_HANDLES);
  for (PlatFileHandle& handle : s_fastFileHandles) {
    Plat_CloseFile(handle);
    // Reset while the lock is still held, so no closed handle is left in the table for the next
    // caller.
    handle = PLAT_INVALID_FILE;
  }
  Sys_LeaveCritSect(CRITSECT_FASTFILE_HANDLES);
}

const char* Sys_GetPlaylistFastFilePath() {
  // Built anew on each call from folder 0, so it follows a change of the prefixes; it is "" when
  // the path does not fit.
  Sys_BuildFastFilePath(s_playlistPath, sizeof(s_playlistPath), 0, "mp_playlists", ".ff");
  return s_playlistPath;
}

void Sys_SetThreadReadRange(const void* start, size_t length) {
  t_readRangeStart = static_cast<const uint8_t*>(start);
  t_readRangeEnd = t_readRangeStart + length;
}

void Sys_ClearThreadReadRange() {
  t_readRangeStart = nullptr;
  t_readRangeEnd = nullptr;
}
