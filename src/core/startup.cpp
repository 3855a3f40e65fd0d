/*
 * Takes the process from its raw command line to the main loop, and shuts it down on quit. The
 * line is cut into entries at plus signs and newlines, and entries without an accepted prefix are
 * blanked. The rest choose the game mode, preset a few dvars early and later run as commands.
 * Sys_Main goes through Sys_StartProcess and Com_Startup to the long ordered body that brings up
 * the subsystems. The entries and the two mode flags are shared by the whole file, so splitting
 * has to come before anything that reads them.
 */
#include "core/startup.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "anim/anim.h"
#include "core/cmd.h"
#include "core/cmd_config.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/error_recovery.h"
#include "core/file_system.h"
#include "core/frame.h"
#include "core/hunk.h"
#include "core/parse.h"
#include "core/print.h"
#include "core/scratch.h"
#include "core/build_info.h"
#include "core/net_dvars.h"
#include "core/omnvars.h"
#include "core/patch_fetch.h"
#include "core/win/program_files_key.h"
#include "core/strings.h"
#include "core/swap.h"
#include "core/threads.h"
#include "core/win/console.h"
#include "core/win/crash.h"
#include "core/win/msgbox.h"
#include "core/win/program_files.h"
#include "ui/ui_localization.h"
#include "core/win/startup_texts.h"
#include "core/win/sysinfo.h"
#include "core/worker.h"
#include "core/zone_memory.h"
#include "database/db_zone_changes.h"
#include "dedicated/dedicated.h"
#include "game/builtins/gscr_entity_models.h"
#include "game/players/p_services.h"
#include "game/world/g_services.h"
#include "live/live.h"
#include "net/net_pump.h"
#include "online/qvCore/qvCore.h"
#include "physics/phys_services.h"
#include "platform/console.h"
#include "platform/process.h"
#include "renderer/backend/r_device_handoff.h"
#include "renderer/backend/r_loading_hooks.h"
#include "renderer/backend/r_services.h"
#include "renderer/backend/r_setup.h"
#include "script/script.h"
#include "server/server.h"
#include "ui/ui.h"

namespace {
// Pointers into the buffer given to the splitter, not copies, so that buffer must outlive them. An
// entry whose first character is zero has been dropped but keeps its index.
char* s_commandLineEntries[MAX_COMMAND_LINE_ENTRIES];
int32_t s_commandLineCount;
// At most one of the two mode flags is set; with both clear the mode is core.
bool s_aliensMode;
bool s_squadVsSquadMode;

// The trailing space makes the prefix match a whole word: "set " accepts "set x 1" but not
// "settings". "start_map_rotate" has none, as it can stand without an argument.
const char* const kAllowedPrefixes[] = {
    "connect_lobby ", "coreMode ", "aliensMode ", "squadVsSquadMode ", "set ", "start_map_rotate",
};

const char* const kLockThreadNames[] = {"none", "minimal", "all", nullptr};

// Static, so that the records linked during start-up stay valid after the start-up body returns.
CmdRecord s_quitCommand;
CmdRecord s_unattendedCommand;

constexpr const char* kVersion = "3.8";

bool HasAllowedPrefix(const char* entry) {
  for (const char* prefix : kAllowedPrefixes)
    if (!I_CompareNoCaseN(entry, prefix, std::strlen(prefix))) return true;
  return false;
}

// Crash reports go to a dumps folder under the identities path, or of the working folder.
void PrepareCrashDumps() {
  Sys_InstallCrashHandler(false);
  const char* identities = Sys_GetIdentitiesPath();
  char folder[256];
  if (identities && identities[0])
    Com_FormatInto(folder, sizeof(folder), "%s/dumps", identities);
  else
    I_CopyTerminated(folder, "dumps", sizeof(folder));
  Sys_SetDumpDirectory(folder);
}

void ExecLineNow(const char* text) {
  char line[1025];
  Com_FormatInto(line, sizeof(line), "%s\n", text);
  Cmd_ExecuteTextNow(0, 0, line);
}
}  // namespace


int32_t Com_GetCommandLineEntryCount() { return s_commandLineCount; }

// An index out of range gives null, while a dropped entry gives an empty string.
const char* Com_GetCommandLineEntry(int32_t index) {
  return index >= 0 && index < s_commandLineCount ? s_commandLineEntries[index] : nullptr;
}

// The dedicated-server options are parsed first, because splitting overwrites separators in the
// same buffer with zeros. They also decide whether crash dumps are prepared.
void Com_SplitCommandLine(char* commandLine) {
  DS_ParseCommandLine(commandLine);
  if (DS_IsCrashDumpEnabled()) PrepareCrashDumps();
  Com_SplitAndFilterCommandLine(commandLine);
}

// Splits in place. "+set net_port 5000+quit" becomes "", "set net_port 5000" and "quit", and the
// last is then blanked for want of an accepted prefix. Quotes give no protection, so a value
// cannot contain a plus sign.
void Com_SplitAndFilterCommandLine(char* commandLine) {
  s_commandLineCount = 1;
  s_commandLineEntries[0] = commandLine;
  // Once the table is full the splitting stops, and the last entry keeps the rest of the line,
  // separators included.
  for (char* s = commandLine; *s && s_commandLineCount < MAX_COMMAND_LINE_ENTRIES; ++s) {
    if (*s == '+' || *s == '\n') {
      *s = 0;
      s_commandLineEntries[s_commandLineCount++] = s + 1;
    }
  }
  for (int32_t i = 0; i < s_commandLineCount; ++i)
    if (!HasAllowedPrefix(s_commandLineEntries[i])) s_commandLineEntries[i][0] = 0;
}

// Entries are applied in order and the last one with a non-zero value wins: "aliensMode 1"
// followed by "coreMode 1" ends in core mode. A value of 0 is ignored; it does not switch a mode
// off.
void Com_SelectGameMode() {
  for (int32_t i = 0; i < s_commandLineCount; ++i) {
    Cmd_TokenizeString(s_commandLineEntries[i]);
    if (Cmd_Argc() >= 2 && std::atoi(Cmd_Argv(1)) != 0) {
      const char* word = Cmd_Argv(0);
      int32_t mode = Com_GetGameMode();
      if (!I_CompareNoCase(word, "coreMode") && mode != GAME_MODE_CORE) {
        s_aliensMode = false;
        s_squadVsSquadMode = false;
      } else if (!I_CompareNoCase(word, "aliensMode") && mode != GAME_MODE_ALIENS) {
        s_aliensMode = true;
        s_squadVsSquadMode = false;
      } else if (!I_CompareNoCase(word, "squadVsSquadMode") && mode != GAME_MODE_SQUAD_VS_SQUAD) {
        s_aliensMode = false;
        s_squadVsSquadMode = true;
      }
    }
    Cmd_EndTokenizedString();
  }
  if (s_aliensMode) s_squadVsSquadMode = false;
}

int32_t Com_GetGameMode() {
  if (s_aliensMode) return GAME_MODE_ALIENS;
  if (s_squadVsSquadMode) return GAME_MODE_SQUAD_VS_SQUAD;
  return GAME_MODE_CORE;
}

// Runs the matching "set" entries through the dvar command while their tokens are current. The
// dvar name must match in case, the word "set" need not. If a name is set twice, both entries run,
// in order.
void Com_ApplyStartupVariable(const char* name) {
  for (int32_t i = 0; i < s_commandLineCount; ++i) {
    Cmd_TokenizeString(s_commandLineEntries[i]);
    if (Cmd_Argc() >= 2 && !std::strcmp(Cmd_Argv(1), name) && !I_CompareNoCase(Cmd_Argv(0), "set"))
      Dvar_SetCommand();
    Cmd_EndTokenizedString();
  }
}

bool Com_IsSafeMode() {
  for (int32_t i = 0; i < s_commandLineCount; ++i) {
    Cmd_TokenizeString(s_commandLineEntries[i]);
    // The answer is kept in a local so that the tokenized string is ended on both paths before the
    // function returns.
    bool safe = Cmd_Argc() > 0 && (!I_CompareNoCase(Cmd_Argv(0), "safe") || !I_CompareNoCase(Cmd_Argv(0), "dvar_restart"));
    Cmd_EndTokenizedString();
    if (safe) {
      // Blanking uses the entry up: a second call passes over it and Com_ExecStartupCommands does
      // not run it.
      s_commandLineEntries[i][0] = 0;
      return true;
    }
  }
  return false;
}

// Start-up calls this a second time if a latched dvar changed while the configs ran, so every
// definition here has to stand being repeated.
void Com_RegisterCoreDvars() {
  Dvar_DefineString("sv_config", "ds.cfg", DVAR_CONFIG, "Dedicated Server Config File");
  Dvar_DefineBool("dedicated_dhclient", false, 0, "True if we're a client playing on a DH server");
  Dvar_DefineInt("com_maxfps", 85, 0, 100, 0, "Cap frames per second");
  Dvar_DefineString("consoleGame", "true", DVAR_READONLY, "True if running on a console");
  Dvar_DefineEnum("sys_lockThreads", kLockThreadNames, 0, 0,
                  "Prevents specified threads from changing CPUs; improves profiling and may fix some bugs, but can "
                  "hurt performance");
  // The default follows the machine: false on a single processor, true otherwise.
  Dvar_DefineBool("sys_smp_allowed", Sys_GetCpuCount() > 1, DVAR_WRITEPROTECTED, "Allow multi-threading");
  Dvar_DefineInt("ds_logfile", 0, 0, 2, DVAR_WRITEPROTECTED, "0=no log, 1=log, 2=log+flush");
  Dvar_DefineInt("fixedtime", 0, 0, 1000, DVAR_CHEAT, "Use a fixed time rate for each frame");
  Dvar_DefineInt("com_maxFrameTime", 100, 50, 5000, 0,
                 "Time slows down if a frame takes longer than this many milliseconds");
  Dvar_DefineInt("sv_paused", 0, 0, 2, DVAR_READONLY, "Pause the server");
  Dvar_DefineInt("cl_paused", 0, 0, 2, DVAR_READONLY, "Pause the client");
  Dvar_DefineBool("sv_running", false, DVAR_READONLY, "Server is running");
  Dvar_DefineBool("com_filter_output", false, 0, "Use console filters for filtering output.");
  Dvar_DefineBool("intro", true, DVAR_ARCHIVE, "Intro movie should play");
  Dvar_DefineBool("com_animCheck", false, 0, "Check anim tree");
  Dvar_DefineBool("hiDef", true, DVAR_READONLY, "True if the game video is running in high-def.");
  Dvar_DefineBool("wideScreen", true, DVAR_READONLY, "True if the game video is running in 16x9 aspect, false if 4x3.");
  Dvar_DefineBool("com_cinematicEndInWhite", false, DVAR_FLAG_40,
                  "Set by script. True if cinematic ends with a white screen.");
  Dvar_DefineString("com_errorResolveCommand", "", DVAR_READONLY, "Command to run when they close the error box");
  Dvar_DefineString("playlistAggrFilename", "playlists_tu7.aggr", 0, "Aggregated playlist filename");
  Dvar_DefineInt("playListUpdateCheckMinutes", 5, 5, 2147483647, 0,
                 "Minutes to wait between checking for updated playlist.");
  // The band_ and cpu_speed_ dvars are found by name in the two functions below, so a rename has
  // to be made in both places.
  Dvar_DefineInt("band_2players", 100000, 0, 2147483647, 0, "2 player bandwidth req'd");
  Dvar_DefineInt("band_4players", 200000, 0, 2147483647, 0, "4 player bandwidth req'd");
  Dvar_DefineInt("band_8players", 400000, 0, 2147483647, 0, "8 player bandwidth req'd");
  Dvar_DefineInt("band_12players", 600000, 0, 2147483647, 0, "12 player bandwidth req'd");
  Dvar_DefineInt("band_18players", 900000, 0, 2147483647, 0, "18 player bandwidth req'd");
  Dvar_DefineFloat("cpu_speed_8players", 5.7f, 0.0f, 1000.0f, 0, "8 player sys_configureGHz req'd");
  Dvar_DefineFloat("cpu_speed_12players", 6.0f, 0.0f, 1000.0f, 0, "12 player sys_configureGHz req'd");
  Dvar_DefineFloat("cpu_speed_18players", 9.0f, 0.0f, 1000.0f, 0, "18 player sys_configureGHz req'd");
  Dvar_DefineInt("stringtable_debug", 0, 0, 2, 0, "spam debug info for stringtable lookups");
  Dvar_DefineBool("cl_modifiedDebugPlacement", false, 0, "Modify the location of debug output (outside of safe area)");
}

int32_t Com_PlayersForCpuSpeed(double ghz) {
  const Dvar* s8 = Dvar_Find("cpu_speed_8players");
  const Dvar* s12 = Dvar_Find("cpu_speed_12players");
  const Dvar* s18 = Dvar_Find("cpu_speed_18players");
  if (s8 && ghz < static_cast<double>(s8->current.value)) return 2;
  if (s12 && ghz < static_cast<double>(s12->current.value)) return 8;
  if (s18 && ghz < static_cast<double>(s18->current.value)) return 12;
  return 18;
}

// Rounds the player count up to the next tier: 5 players use band_8players, 400000 by default.
// Anything above 12 uses the 18-player value.
int32_t Com_BandwidthForPlayers(int32_t players) {
  const char* name = players <= 2    ? "band_2players"
                     : players <= 4  ? "band_4players"
                     : players <= 8  ? "band_8players"
                     : players <= 12 ? "band_12players"
                                     : "band_18players";
  return Dvar_GetIntByName(name);
}

void Com_RegisterVersionDvars() {
  const Dvar* version = Dvar_DefineString("version", "", DVAR_READONLY, "Game version");
  Dvar_SetFromString(version, va("%s %s build %s %s", "QZ9 MP", kVersion, Com_GetBuildString(), "win64"));
  Dvar_DefineString("shortversion", kVersion, DVAR_READONLY | DVAR_SERVERINFO, "Short game version");
  Dvar_DefineBool("migration_dvarErrors", true, DVAR_CHEAT, "Whether to check for illegal script dvar changes.");
}

// The order matters: each config runs after the one before it and can override its settings. The
// first three are executed before the safe-mode check, so the safe-mode config has the last word.
void Com_ExecDefaultConfigs(int32_t controller) {
  Dvar_BeginArchiveScripts();
  Cmd_AppendText(controller, "exec default_mp.cfg\n");
  Cmd_AppendText(controller, "exec keys_mp.cfg\n");
  Cmd_AppendText(controller, "exec config_mp.cfg\n");
  Cmd_ExecuteBuffer(controller, CL_GetActiveController());
  if (Com_IsSafeMode()) Cmd_AppendText(controller, "exec safemode_mp.cfg\n");
  Cmd_ExecuteBuffer(controller, CL_GetActiveController());
  Dvar_EndArchiveScripts();
}

// The mode's config runs first and the command line after it, so a command-line "set" overrides
// the config.
void Com_ExecStartupCommands() {
  bool ok = Com_RunWithRecovery([] {
    ExecLineNow(Com_GetGameMode() == GAME_MODE_ALIENS ? "exec start_up_aliens_mp.cfg" : "exec start_up_core_mp.cfg");
    for (int32_t i = 0; i < s_commandLineCount; ++i)
      if (s_commandLineEntries[i][0]) ExecLineNow(s_commandLineEntries[i]);
  });
  // A failure here goes to Com_RecoverFromError, whereas the two recovery points in Com_Startup
  // end in Sys_Error.
  if (!ok || Com_IsErrorActive()) Com_RecoverFromError();
}

void Com_ExecServerConfig(int32_t controller) {
  const char* name = Dvar_GetStringByName("sv_config");
  if (!name || !name[0]) return;
  char file[256];
  I_CopyTerminated(file, name, sizeof(file));
  Com_PrintToConsole(CON_CHANNEL_SYSTEM, "Executing server config \"%s\"\n", file);
  // The null buffer asks only for the length. One byte more than that has to fit in temporary
  // memory: a file of 4000 bytes needs 4001. A negative length skips this test, and the execution
  // below reports the failure.
  int64_t length = FS_ReadFile(file, nullptr);
  if (length >= 0 && !Hunk_CheckTempMemoryFits(static_cast<size_t>(length) + 1)) {
    Com_PrintErrorToConsole(CON_CHANNEL_ERROR, "Dedicated Server Config \"%s\" too large to read\n", file);
    return;
  }
  // While the config runs it can set existing dvars but not create new ones. A failed read is only
  // printed, so creation is allowed again after either outcome.
  Dvar_BlockCreation();
  if (!Cmd_ExecServerConfigFile(controller, controller, file))
    Com_PrintErrorToConsole(CON_CHANNEL_ERROR, "Dedicated Server Config \"%s\" could not be read\n", file);
  Dvar_AllowCreation();
}

// The database thread is started before the first zone request. The post-graphics zone is
// requested on its own, ahead of the UI and common zones.
void Com_LoadStartupZones() {
  DB_StartDatabaseThread();
  XZoneInfo postGfx = {"code_post_gfx_mp", 1, 0};
  DB_ChangeZones(&postGfx, 1, 1);
  R_SetShadowMapsSuspended(1);
  XZoneInfo zones[2] = {{"ui_mp", 2, 0}, {"common_mp", 1, 0}};
  DB_ChangeZones(zones, 2, 0);
}

// The order of the calls is the contract here: later steps use what earlier ones set up. Errors
// are caught by the recovery point in Com_Startup, so the body has no error returns.
void Com_StartupBody(char* commandLine) {
  Com_PrintToConsole(CON_CHANNEL_SYSTEM, "version %s.%i\n", kVersion, Com_GetBuildNumber());
  Com_SplitCommandLine(commandLine);
  // Ping-echo mode leaves before any of the subsystems below are initialised; Com_Startup makes
  // the same test to skip the server config and host start.
  if (DS_IsPingEchoMode()) {
    DS_PingServerStartup();
    return;
  }
  Com_SelectGameMode();
  ScrStr_InitTable();
  Swap_Init();
  Cmd_ResetBuffer();
  Cmd_Init();
  // These few names are applied before the core dvars are registered and before the subsystems
  // below start. The remaining "set" entries wait for Com_ExecStartupCommands, which runs these
  // ones again too.
  for (const char* name : {"net_ip", "net_port", "net_masterServerPort", "net_authPort", "net_queryPort", "dedicated",
                           "query_challenge", "query_address", "query_port", "ds_logfile",
                           // the fastfile key and the unsigned-patch switch must be known before any zone loads
                           "sys_fastfileKeyFile", "com_ffotdAllowUnsigned"})
    Com_ApplyStartupVariable(name);
  Com_RegisterCoreDvars();
  Sys_RegisterFastFileKeyDvar();
  Com_RegisterPatchFetchDvars();
  Hunk_Init();
  Scr_AllocProgramHunks();
  // Has to precede the worker threads, since threads other than the main one take scratch blocks
  // from the top of this area.
  Hunk_ScratchInit();
  qvCore::init(0);
  Live_InstallOnlineMemoryHooks();
  Con_RegisterGameMessageDvars();
  // The wake event exists before the workers that are started below.
  Sys_CreateWorkerWakeEvent();
  Hunk_InitZoneMemory();
  Worker_StartThreads();
  Key_RegisterBindCommands();
  Key_RegisterAxisCommands();
  Key_ClearAxisBindings();
  FS_InitFilesystem();
  // The fastfile folders depend on the language the file system has just settled.
  Loc_SetLanguagePaths();
  Con_InitChannels();
  NCS_Shutdown();
  LiveStorage_Init();
  DB_ResetZoneFileTable();
  Com_LoadStartupZones();
  Com_ExecDefaultConfigs(0);
  Cmd_ExecuteBuffer(0, CL_GetActiveController());
  G_RegisterServerDvars();
  // The configs may have changed a latched dvar; registering the core dvars again follows such a
  // change.
  if (Sys_GetThreadContext()->changedDvarFlags & DVAR_LATCH) Com_RegisterCoreDvars();
  CL_Init();
  Com_SetTimescale(1.0f);
  // Clears only the archive bit, so that values just loaded from the configs do not count as
  // changes; the other bits stay.
  Sys_GetThreadContext()->changedDvarFlags &= ~static_cast<uint32_t>(DVAR_ARCHIVE);
  Live_Init();
  Cmd_LinkCommand("quit", Com_QuitCommand, &s_quitCommand);
  Cmd_LinkCommand("unattended", Sys_SetUnattended, &s_unattendedCommand);
  Com_RegisterVersionDvars();
  Sys_Init();
  Scr_InitVariables();
  Scr_InitVM();
  XAnimInfo_InitPool();
  DObj_HoldEmptyName();
  DS_Init();
  Sys_RefreshCrashDumpBuildNumber();
  SV_Init();
  NET_InitWinsock();
  RMSG_Init();
  Com_ResetFrameTime();
  Com_StopTimescaleRamp();
  DS_ClearTimescaleRequest();
  NetDvar_RebuildList();
  Cust_Init();
  Omnvar_LoadDefinitions();
  Phys_RegisterDvars();
  G_InitScriptConstants();
  LiveStorage_InitStatsGroups();
  // Created near the end, so the thread cannot run ahead of the script variables, the script VM,
  // the server state and the networking set up above.
  SV_CreateServerThread();
  Dvar_SetStringByName("motd", Loc_GetStringOrCopy("PLATFORM_NOMOTD_MP"));
}

// Runs in three stages: the body, the start-up commands, then the server config with the host's
// start. An error in the first or last ends the process with its message.
void Com_Startup(char* commandLine) {
  bool ok = Com_RunWithRecovery([commandLine] { Com_StartupBody(commandLine); });
  if (!ok) Sys_Error("Error during initialization:\n%s\n", Com_GetErrorMessage());
  Com_ExecStartupCommands();
  if (DS_IsPingEchoMode()) return;
  // The server configuration and the host's start run under a start-up recovery point of
  // their own, so an error there ends start-up instead of jumping to a stale point.
  ok = Com_RunWithRecovery([] {
    Com_ExecServerConfig(0);
    DS_Startup();
  });
  if (!ok) Sys_Error("Error during initialization:\n%s\n", Com_GetErrorMessage());
}

// Stops concurrent work before freeing anything: the renderer first, then the server thread, then
// the workers. Only after that are the memory areas and tables taken down.
void Com_QuitCommand() {
  // Only the main thread waits for the draw work and gives the render device back; whichever
  // thread quits then takes ownership of it below.
  if (Sys_OnMainThread()) {
    Worker_WaitAllButPhysicsAndDraw();
    R_WaitForAllWorkerCommands();
    R_SuspendRemoteScreenUpdates();
    R_FlagFrameForSync();
    R_GiveBackRenderDevice();
  }
  R_TakeRenderDeviceOwnership();
  if (Dvar_GetBoolByName("sv_running")) SV_PauseServerThread();
  // Withdrawn even from a stopped server: its thread still reads loopback packets, in a
  // scratch block of its own, and the scratch area is cleared below.
  SV_SetServerThreadRunning(false);
  Worker_WaitAll();
  Scr_ClearNotifyInProgress();
  GScr_ReleasePlayerDataString();
  G_ClearTagQueryCache();
  // With an error active the orderly teardown is skipped and the process goes straight to its
  // exit.
  if (!Com_IsErrorActive()) {
    Hunk_ClearTempMemory();
    Hunk_ClearTempMemoryHigh();
    Sys_DestroyGameWindow();
    DS_OnQuit();
    SV_Shutdown("EXE_SERVERKILLED");
    Live_Shutdown();
    LiveStats_ReleaseProfileResults();
    LiveStats_ReleaseResults();
    Squads_CancelTasks();
    CL_Shutdown();
    DObj_ShutdownHandleTables();
    DObj_ReleaseEmptyName();
    XAnim_ReleaseEndNotify();
    Phys_Shutdown();
    // Comes after the server, client and physics shutdowns, which may still use hunk memory.
    Hunk_Clear();
    Hunk_ScratchClear();
    DB_ShutdownXAssets();
    Sys_CloseFastFileHandles();
    Scr_Shutdown();
    // Frees what Scr_AllocProgramHunks took at start-up, after the script system itself has shut
    // down.
    Scr_FreeProgramHunks();
    // The log is closed while the file system is still up.
    if (Com_IsConsoleLogOpen()) Com_CloseConsoleLog();
    FS_Shutdown();
  }
  Sys_ExitProcess();
}


// A count of 0 is enough to hide the old entries, because every reader is bounded by it.
void Com_ResetCommandLineForTest() {
  s_commandLineCount = 0;
  s_aliensMode = false;
  s_squadVsSquadMode = false;
}

// Returns false only when the start-up texts cannot be loaded; the message is therefore written
// out here instead of being looked up. Other start-up failures do not come back as a result.
bool Sys_StartProcess(const char* commandLine, bool withConsole) {
  Sys_InitCritSects();
  Sys_InitMainThread();
  Com_SetCommandLine(commandLine);
  int32_t language = 0;
  if (!Sys_LoadStartupTexts(&language)) {
    Sys_MessageBox("Unable to load localization resources.", "Tarkhal\xc2\xae Umbrak - Fatal Error", 0x10, 0);
    return false;
  }
  Com_InitParse();
  Dvar_Init();
  Sys_CalibrateTimer();
  Sys_InitSystemInfo();
  // Saved before the shortcuts are switched off; the other way round, the disabled state would be
  // what is saved.
  Sys_SaveAccessibilityKeys();
  Sys_SetAccessibilityShortcuts(false);
  // Static because the command-line entries keep pointing into it after this function returns.
  // Working on a copy also leaves the caller's string intact when the splitter writes its zeros,
  // and a null command line becomes an empty one.
  static char workingCommandLine[COMMAND_LINE_SIZE];
  I_CopyTerminated(workingCommandLine, commandLine ? commandLine : "", sizeof(workingCommandLine));
  // The console is opened before Com_Startup, so it is there for the messages start-up prints.
  if (withConsole) {
    Plat_InstallQuitSignals();
    Sys_CreateConsoleWindow();
    Sys_ShowConsole();
  }
  Sys_Milliseconds();
  Com_Startup(workingCommandLine);
  return true;
}

int32_t Sys_Main(const char* commandLine) {
  if (!Sys_StartProcess(commandLine, true)) return 0;
  char cwd[256];
  // If the folder cannot be read, an empty name is printed and the start goes on.
  if (!Plat_GetWorkingDirectory(cwd, sizeof(cwd))) cwd[0] = 0;
  Com_PrintToChannel(CON_CHANNEL_SYSTEM, "Working directory: %s\n", cwd);
  if (Dvar_GetBoolByName("r_elevatedPriority")) Sys_ApplyProcessPriority();
  // Nothing follows this call, not even a return value, so the main loop must not return; the
  // process ends through Com_QuitCommand or a fatal error.
  Com_MainLoop();
}
