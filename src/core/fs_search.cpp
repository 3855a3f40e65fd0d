// The search path list, the file system's settings, start-up, restart and shutdown.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/alloc.h"
#include "core/cmd.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/fs_internal.h"
#include "core/print.h"
#include "core/startup.h"
#include "core/strings.h"
#include "core/threads.h"
#include "database/asset_hash.h"
#include "dedicated/dedicated.h"
#include "dedicated/ds_command_line.h"
#include "live/live_storage_flags.h"
#include "platform/file.h"
#include "platform/process.h"
#include "ui/ui_localization.h"

// Owns the settings and the linked list of search paths that reading and writing depend on.
// FS_SetupSearchPaths registers the dvars first, since the base, home and cd paths come from them,
// and then adds folders from the least to the most preferred, because a new plain entry goes to
// the head of the list. FS_InitFilesystem does this once after choosing the language.
// FS_RestartFileSystem tears the list down, builds it again and returns to the last good base path
// and game folder if the result lacks the default config.
FsDvars g_fsDvars;
FsSearchPath* g_fsSearchPaths;
char g_fsCurrentGameFolder[FS_MAX_OSPATH];

namespace {
constexpr int32_t SEARCH_TEXT_SIZE = 256;

bool s_haveLastGood;
char s_lastGoodBasePath[FS_MAX_OSPATH];
char s_lastGoodGame[FS_MAX_OSPATH];

// Keeps copies of the texts, since the dvars may hold other values by the time
// FS_RestartFileSystem needs to go back.
void RecordLastGood() {
  I_CopyTerminated(s_lastGoodBasePath, FS_DvarText(g_fsDvars.basePath), sizeof(s_lastGoodBasePath));
  I_CopyTerminated(s_lastGoodGame, FS_DvarText(g_fsDvars.game), sizeof(s_lastGoodGame));
  s_haveLastGood = true;
}

// The process's current directory, at most 255 characters.
const char* CurrentDirectory() {
  // The buffer is static, so the returned pointer outlives the call, but the next call overwrites
  // its text.
  static char cwd[FS_MAX_OSPATH];
  char full[4096];
  if (!Plat_GetWorkingDirectory(full, sizeof(full))) full[0] = 0;
  I_CopyTerminated(cwd, full, sizeof(cwd));
  return cwd;
}

// The folder the program was started from (its file name cut at the last separator).
const char* InstallDirectory() {
  static char dir[FS_MAX_OSPATH];
  char full[4096];
  if (!Plat_GetExecutablePath(full, sizeof(full))) return CurrentDirectory();
  // "/opt/game/server" becomes "/opt/game" where '/' is the native separator.
  char* cut = std::strrchr(full, PLAT_PATH_SEPARATOR);
  if (cut) *cut = 0;
  I_CopyTerminated(dir, full, sizeof(dir));
  return dir;
}

// fs_homepath's default: the server's own identities folder when the host has a server id.
const char* DefaultHomePath(const char* basePathDefault) {
  static char home[FS_MAX_OSPATH];
  if (!DS_HasServerId()) return basePathDefault;
  const char* serverId = DS_GetCommandLineValue(DS_COMMAND_LINE_SERVER_ID);
  // The id comes from the command line and names one folder; anything else would put the
  // home folder somewhere else.
  if (!FS_IsPlainName(serverId, "server id")) return basePathDefault;
  // For an install folder "/opt/game" and the id "alpha" this gives "/opt/game/identities/alpha/".
  // FS_CreatePath creates folders up to a separator, so the one at the end is needed for the id's
  // own folder to be made; it is cut off again afterwards.
  Com_FormatInto(home, sizeof(home), "%s/identities/%s/", InstallDirectory(), serverId);
  FS_CreatePath(home);
  size_t length = std::strlen(home);
  if (length && home[length - 1] == PLAT_PATH_SEPARATOR) home[length - 1] = 0;
  return home;
}

bool IsNumber(const char* text) {
  // Without this test an empty text would pass the loop and count as a number.
  if (!*text) return false;
  for (const char* p = text; *p; ++p)
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  return true;
}

void AddFolders(const char* base, const char* const* folders, int32_t count) {
  for (int32_t i = 0; i < count; ++i) FS_AddGameDirectory(base, folders[i]);
}

// Adds game under the cd, base and home paths (steps for fs_basegame and fs_game).
void AddModFolder(const char* game, const char* requested) {
  const char* base = FS_DvarText(g_fsDvars.basePath);
  const char* home = FS_DvarText(g_fsDvars.homePath);
  const char* cd = FS_DvarText(g_fsDvars.cdPath);
  // I_CompareNoCase gives 0 for equal texts, so this goes on when game is "main" and requested is
  // a different, non-empty folder.
  if (!*requested || I_CompareNoCase(game, "main") || !I_CompareNoCase(requested, game)) return;
  if (*cd) FS_AddGameDirectory(cd, requested);
  if (*base) FS_AddGameDirectory(base, requested);
  if (*home && I_CompareNoCase(home, base)) FS_AddGameDirectory(home, requested);
}
}  // namespace

const char* FS_DvarText(const Dvar* dvar) {
  // An unset or non-string dvar reads as empty text, so callers can compare or copy the result
  // without a null test.
  if (!dvar || dvar->type != DVAR_TYPE_STRING || !dvar->current.string) return "";
  return dvar->current.string;
}

bool FS_DvarEnabled(const Dvar* dvar) { return dvar && dvar->current.enabled; }

// The list itself serves as the flag: writing and rotating in the home folder are refused until an
// entry exists and again after shutdown.
bool FS_IsInitialized() { return g_fsSearchPaths != nullptr; }
const FsSearchPath* FS_GetSearchPaths() { return g_fsSearchPaths; }
const char* FS_GetCurrentGameFolder() { return g_fsCurrentGameFolder; }

bool FS_CheckServerPathValue(const Dvar* dvar, DvarValue value) {
  // An empty value is accepted because it means no extra game folder.
  const char* text = value.string ? value.string : "";
  // A game folder sits under the base path: it may not climb out nor start at the root.
  if (!*text || !FS_PathClimbsOut(text)) return true;
  LiveStorage_ClearChangedFlag(0);
  Com_RaiseError(ERR_DROP, "ERROR: Invalid server value '%s' for '%s'\n\n", text, dvar->name);
  return false;
}

void FS_NormalizeGameDvar() {
  const char* current = FS_DvarText(g_fsDvars.game);
  char normal[FS_MAX_OSPATH];
  I_CopyTerminated(normal, current, sizeof(normal));
  bool changed = false;
  for (char* p = normal; *p; ++p) {
    char c = *p == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    if (c != *p) {
      *p = c;
      changed = true;
    }
  }
  // "Mods\Test" is stored as "mods/test". A value already in that form is not set again.
  if (changed) Dvar_SetFromString(g_fsDvars.game, normal);
}

void FS_RegisterDvars() {
  const char* cwd = CurrentDirectory();
  char basePathDefault[FS_MAX_OSPATH];
  // This copy stays fixed even if InstallDirectory falls back to CurrentDirectory, which refills
  // the static buffer behind cwd.
  I_CopyTerminated(basePathDefault, cwd, sizeof(basePathDefault));
  g_fsDvars.debug = Dvar_DefineInt("fs_debug", 0, 0, 2, 0, "Enable file system debugging information");
  g_fsDvars.copyFiles = Dvar_DefineBool("fs_copyfiles", false, DVAR_WRITEPROTECTED, "Copy all used files to another location");
  g_fsDvars.cdPath = Dvar_DefineString("fs_cdpath", "", DVAR_WRITEPROTECTED, "CD path");
  g_fsDvars.basePath =
      Dvar_DefineString("fs_basepath", basePathDefault, DVAR_FLAG_4000 | DVAR_WRITEPROTECTED, "Base game path");
  g_fsDvars.basePathOutput =
      Dvar_DefineString("fs_basepath_output", basePathDefault, DVAR_FLAG_4000 | DVAR_WRITEPROTECTED, "Base game path");
  g_fsDvars.baseGame = Dvar_DefineString("fs_basegame", "", DVAR_WRITEPROTECTED, "Base game name");
  g_fsDvars.game = Dvar_DefineString("fs_game", "", DVAR_SERVERINFO | DVAR_WRITEPROTECTED,
                                     "Game data directory. Must be \"\" or a sub directory of 'mods/'.");
  g_fsDvars.ignoreLocalized =
      Dvar_DefineBool("fs_ignoreLocalized", false, DVAR_LATCH | DVAR_CHEAT, "Ignore localized files");
  // The home path's default is worked out from the base path's default, not from the value
  // fs_basepath ends up with.
  g_fsDvars.homePath = Dvar_DefineString("fs_homepath", DefaultHomePath(basePathDefault),
                                         DVAR_FLAG_4000 | DVAR_WRITEPROTECTED, "Game home path");
  Dvar_SetValueCheck(g_fsDvars.game, FS_CheckServerPathValue);
  FS_NormalizeGameDvar();
}

void FS_AddSearchPath(const char* base, const char* folder, bool localized) {
  char dir[FS_MAX_QPATH];
  if (localized)
    Com_FormatInto(dir, sizeof(dir), "%s/%s", folder, "english");
  else
    I_CopyTerminated(dir, folder, sizeof(dir));
  // A folder already listed for this base keeps its place in the list, and g_fsCurrentGameFolder
  // stays as it was.
  for (FsSearchPath* sp = g_fsSearchPaths; sp; sp = sp->next)
    if (!I_CompareNoCase(sp->path, base) && !I_CompareNoCase(sp->dir, dir)) return;
  if (localized) {
    char osPath[FS_MAX_OSPATH];
    char* end = FS_BuildOSPath(base, dir, "", osPath);
    // With an empty name the built path ends in a separator, and end points just past it. Cutting
    // it leaves a plain folder path for the existence test.
    if (end > osPath) end[-1] = 0;
    char resolved[FS_MAX_OSPATH];
    FS_ResolveOSPath(osPath, resolved);
    if (!Plat_DirectoryExists(resolved)) return;
  } else {
    // The plain folder added last becomes the current game folder, which FS_BuildOSPath and the
    // writing functions use by default. The order of additions therefore decides where files are
    // written, too.
    I_CopyTerminated(g_fsCurrentGameFolder, dir, sizeof(g_fsCurrentGameFolder));
  }
  FsSearchPath* entry = static_cast<FsSearchPath*>(Com_AllocZeroed(sizeof(FsSearchPath)));
  // Both texts share one block and dir points into its second half, so freeing path releases both.
  char* texts = static_cast<char*>(Com_AllocZeroed(2 * SEARCH_TEXT_SIZE));
  entry->path = texts;
  entry->dir = texts + SEARCH_TEXT_SIZE;
  I_CopyTerminated(entry->path, base, SEARCH_TEXT_SIZE);
  I_CopyTerminated(entry->dir, dir, SEARCH_TEXT_SIZE);
  entry->localized = localized;
  // Plain entries first (the one added last at the head), then the localized ones.
  FsSearchPath** link = &g_fsSearchPaths;
  // Skipping the plain entries puts the new one ahead of the older localized ones. Adding folder A
  // and then B gives plain B, plain A, localized B, localized A.
  if (localized)
    while (*link && !(*link)->localized) link = &(*link)->next;
  entry->next = *link;
  *link = entry;
}

void FS_AddGameDirectory(const char* base, const char* folder) {
  FS_AddSearchPath(base, folder, true);
  FS_AddSearchPath(base, folder, false);
}

// Later additions are searched first. With a base path alone and the game "main", the plain
// entries end up as main, main_shared, players2, raw, raw_shared, devraw, devraw_shared.
void FS_SetupSearchPaths(const char* gameName) {
  FS_RegisterDvars();
  const char* base = FS_DvarText(g_fsDvars.basePath);
  const char* home = FS_DvarText(g_fsDvars.homePath);
  const char* cd = FS_DvarText(g_fsDvars.cdPath);
  static const char* const kBaseRaw[] = {"devraw_shared", "devraw", "raw_shared", "raw", "players2"};
  static const char* const kRaw[] = {"devraw_shared", "devraw", "raw_shared", "raw"};
  // A home path equal to the base path would add nothing but duplicates, so it is left out.
  bool homeDiffers = *home && I_CompareNoCase(home, base);
  char shared[FS_MAX_QPATH];
  Com_FormatInto(shared, sizeof(shared), "%s_shared", gameName);
  if (*base) AddFolders(base, kBaseRaw, 5);
  if (homeDiffers) AddFolders(home, kRaw, 4);
  if (*cd && I_CompareNoCase(cd, base)) {
    AddFolders(cd, kRaw, 4);
    FS_AddGameDirectory(cd, gameName);
  }
  if (*base) {
    FS_AddGameDirectory(base, shared);
    FS_AddGameDirectory(base, gameName);
  }
  if (*base && homeDiffers) {
    FS_AddGameDirectory(home, shared);
    FS_AddGameDirectory(home, gameName);
  }
  // The requested folders come last so that their files win over the game's own, with fs_game
  // ahead of fs_basegame.
  AddModFolder(gameName, FS_DvarText(g_fsDvars.baseGame));
  AddModFolder(gameName, FS_DvarText(g_fsDvars.game));
  // The list now reflects fs_game, so its change counts as handled.
  Dvar_ClearModified(g_fsDvars.game);
}

void FS_InitFilesystem() {
  const Dvar* language = Dvar_Find("loc_language");
  const char* text = language ? Dvar_CurrentToString(language) : "";
  int32_t index = 0;
  // The setting may be a language name or its number: "3" gives index 3 if no language has that
  // name, and any other unknown text gives 0.
  if (!Loc_FindLanguage(text, &index)) index = IsNumber(text) ? std::atoi(text) : 0;
  Loc_SetCurrentLanguage(index);
  Loc_RegisterDvars();
  FS_SetupSearchPaths("main");
  RecordLastGood();
}

namespace {
// Releases every handle but keep (0: none) and empties the search path list.
void ShutdownKeeping(FsHandle keep) {
  // A zone load still running may be reading through the file system.
  if (!Sys_AreZoneLoadsSynced()) Sys_WaitForDatabaseIdle();
  // Handles count from 1, which leaves 0 free to mean none.
  for (FsHandle h = 1; h <= FS_MAX_HANDLES; ++h)
    if (h != keep) FS_ReleaseHandle(h);
  FsSearchPath* sp = g_fsSearchPaths;
  while (sp) {
    // The link has to be read before the entry that holds it is freed.
    FsSearchPath* next = sp->next;
    std::free(sp->path);
    std::free(sp);
    sp = next;
  }
  g_fsSearchPaths = nullptr;
}
}  // namespace

void FS_Shutdown() { ShutdownKeeping(0); }

void FS_RestartFileSystem() {
  // Remembered so that the thread is resumed below only if it was suspended here; it must not run
  // while the list is being rebuilt.
  bool streamThread = Sys_IsStreamThreadStarted();
  if (streamThread) {
    Sys_NotifyRenderer();
    Sys_SuspendSlotThread(THREAD_SLOT_STREAM);
  }
  // Only the quit closes the console log: a restart at a map change keeps writing to it.
  ShutdownKeeping(Com_ConsoleLogHandle());
  FS_SetupSearchPaths("main");
  if (streamThread) Sys_ResumeSlotThread(THREAD_SLOT_STREAM);
  // The default config serves as the test of whether the new folders hold a usable game.
  if (DB_IsAssetMissingOrDefault(ASSET_TYPE_RAWFILE, "default_mp.cfg")) {
    if (s_haveLastGood) {
      Dvar_SetFromString(g_fsDvars.basePath, s_lastGoodBasePath);
      Dvar_SetFromString(g_fsDvars.game, s_lastGoodGame);
      // Clearing the flag before the nested restart limits the fallback to one try: if the old
      // folders fail as well, the nested call reaches the fatal error instead of restarting again.
      // If they work, it records them as good, and the drop error is raised with a working file
      // system.
      s_haveLastGood = false;
      FS_RestartFileSystem();
      Com_RaiseError(ERR_DROP, "Invalid game folder\n");
      return;
    }
    Com_RaiseError(ERR_FATAL, "Couldn't load %s.  Make sure Tarkhal\xc2\xae Umbrak is run from the correct folder.",
                   "default_mp.cfg");
    return;
  }
  // The comparison needs the previous game folder, so it has to come before RecordLastGood
  // overwrites it. The config runs again when fs_game has changed, except in safe mode.
  if (s_haveLastGood && I_CompareNoCase(FS_DvarText(g_fsDvars.game), s_lastGoodGame) && !Com_IsSafeMode())
    Cmd_AppendText(0, va("exec %s\n", "config_mp.cfg"));
  RecordLastGood();
}
