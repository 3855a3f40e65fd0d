/*
 * Returns the process to a state without a running server after a raised error, and holds the
 * server teardown and the orderly exit. Recovery first stops the server thread and the workers,
 * then clears memory and parser state, and only then acts on the message and kind that the raise
 * recorded. It either ends the process or shuts the server down. Recovery and the ordinary
 * shutdown both finish with the same reset, which empties the hunk and sets the animation tables
 * up again.
 */
#include "core/error_recovery.h"

#include <cstring>

#include "anim/anim.h"
#include "core/cmd.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/frame.h"
#include "core/hunk.h"
#include "core/memfile.h"
#include "core/parse.h"
#include "core/print.h"
#include "core/scratch.h"
#include "core/strings.h"
#include "core/threads.h"
#include "core/sys_events.h"
#include "core/win/console.h"
#include "core/win/program_files.h"
#include "core/win/startup_texts.h"
#include "core/worker.h"
#include "database/asset_unload.h"
#include "platform/process.h"
#include "script/scr_string.h"
#include "script/script.h"
#include "database/db_zone_changes.h"
#include "dedicated/dedicated.h"
#include "fx/fx_recovery.h"
#include "live/live.h"
#include "live/live_storage.h"
#include "net/msg.h"
#include "renderer/backend/r_device_handoff.h"
#include "renderer/backend/r_services.h"
#include "renderer/backend/r_setup.h"
#include "server/server.h"
#include "ui/ui.h"

namespace {
// Far enough back that an error at clock value 0 is not taken for a quick repeat.
int32_t s_lastRecoveryTime = -100000;
int32_t s_frequentErrorCount;

// A dvar that is not registered yet counts as not running.
bool ServerRunning() {
  const Dvar* running = Dvar_Find("sv_running");
  return running && running->current.enabled;
}
}  // namespace

// The active error count stays raised until the end, so an error raised by any step in here is
// fatal in Com_ErrorV instead of starting a second recovery.
void Com_RecoverFromError() {
  R_SuspendRemoteScreenUpdates();
  R_TakeRenderDeviceOwnership();
  if (ServerRunning()) {
    SV_PauseServerThread();
    SV_SetServerThreadRunning(false);
  }
  // Jobs must be finished before the scratch and temporary memory they may use is cleared.
  Worker_WaitAll();
  Hunk_ScratchReset();
  Sys_GetThreadContext()->dvarChangeMask = 0xFFFFFFFFu;
  R_SyncRenderThread(true);
  Cmd_ResetAfterError();
  DB_WaitForDatabaseIdle();
  Hunk_ClearTempMemory();
  Hunk_ClearTempMemoryHigh();
  Dvar_SetIntByName("cl_paused", 0);
  Dvar_ForceUnlock();
  FX_OnErrorRecovery();
  UI_ResetExpressionState();
  LiveStats_ClearPendingAfterError();
  LiveStorage_OnErrorRecovery();
  MemFile_AbortCoding();

  char message[4096];
  I_CopyTerminated(message, Com_GetErrorMessage(), sizeof(message));
  Com_ResetParseSessions();

  int32_t kind = Com_GetErrorKind();
  // ERR_DROP_KEEP_COMMANDS differs from ERR_DROP in keeping the queued commands here and "nextmap"
  // below. Kinds 4 to 6 arrive as ERR_DROP, since Com_ErrorV folds them.
  if (kind == ERR_DROP) Cmd_ResetBuffer();

  int32_t now = Sys_Milliseconds();
  // Each gap is measured from the previous recovery. Errors at 1000, 1050, 1100, 1150 and 1200 ms
  // count 0, 1, 2, 3, 4, so the fifth becomes fatal; one gap of 100 ms or more starts over.
  if (now - s_lastRecoveryTime < 100) {
    if (++s_frequentErrorCount > 3) kind = ERR_FATAL;
  } else {
    s_frequentErrorCount = 0;
  }
  s_lastRecoveryTime = now;

  if (kind == ERR_SERVERDISCONNECT) {
    SV_SetServerThreadRunning(false);
    SV_Shutdown("EXE_DISCONNECTEDFROMOWNLISTENSERVER");
  } else if (kind != ERR_DROP && kind != ERR_DROP_KEEP_COMMANDS) {
    // Reached by ERR_FATAL, including a kind turned fatal by the burst check above. It does not
    // return.
    Sys_Error("%s", message);
  } else {
    // The operator learns why the map ended from the console and its log.
    Com_PrintToChannel(CON_CHANNEL_ERROR, "ERROR: %s%s", message,
                       message[0] && message[std::strlen(message) - 1] == '\n' ? "" : "\n");
    if (kind == ERR_DROP) Dvar_SetStringByName("nextmap", "");
    SV_SetServerThreadRunning(false);
    SV_Shutdown(message);
  }
  Com_ResetAfterServerShutdown();
  // A host migration may have lent the snapshot archive's memory out when the error came.
  Com_ReleaseSnapshotCache();
  DS_OnServerError();
  Sys_GetThreadContext()->levelRecord = nullptr;
  // Must follow the last use of the error state. While the count is up, Com_CheckPendingError
  // would throw the same error again.
  Com_EndErrorRecovery();
}

void Com_HaltServerThread() {
  R_TakeRenderDeviceOwnership();
  if (ServerRunning()) {
    SV_PauseServerThread();
    SV_SetServerThreadRunning(false);
  }
  Worker_WaitAll();
}

void Com_ShutdownServer(const char* reason) {
  Com_HaltServerThread();
  // Repeated because Com_HaltServerThread clears the flag only when "sv_running" is set.
  SV_SetServerThreadRunning(false);
  SV_Shutdown(reason);
  Com_ResetAfterServerShutdown();
  if (!std::strcmp(reason, "clientsdisconnected")) DS_Reset(1, "clients disconnected");
}

// The handle tables and the empty name are let go before Hunk_Clear and set up again after it, so
// neither is carried across the clear. Keep new steps on the matching side.
void Com_ResetAfterServerShutdown() {
  SV_EndGameAndHalt();
  DObj_ShutdownHandleTables();
  XAnim_ReleaseEndNotify();
  DObj_ReleaseEmptyName();
  Hunk_Clear();
  Hunk_ScratchDecommit();
  DB_ResetAssetEntryFlags();
  Sys_CloseFastFileHandles();
  XAnimInfo_InitPool();
  DObj_HoldEmptyName();
  DObjHandleTables_Init();
  Com_SetTimescale(1.0f);
  Com_StopTimescaleRamp();
  DS_ClearTimescaleRequest();
}

void Com_RegisterErrorDvars(const char* message, const char* title) {
  Dvar_DefineString("com_errorMessage", "", DVAR_READONLY, "Most recent error message");
  Dvar_DefineString("com_errorTitle", "", DVAR_READONLY, "Title of the most recent error message");
  Dvar_DefineBool("com_errorRemoveKeyCatcher", true, DVAR_READONLY,
                  "True if clearing the error message should also remove the ui focus");
  Dvar_SetStringByName("com_errorMessage", message);
}

int32_t Com_GetFrequentErrorCount() { return s_frequentErrorCount; }

// Restores the starting values, so errors from one test do not count towards a burst in the next.
void Com_ResetFrequentErrorsForTest() {
  s_frequentErrorCount = 0;
  s_lastRecoveryTime = -100000;
}

// The console window goes last, after the other subsystems are down, and the process then ends
// with code 0.
void Sys_ExitProcess() {
  Sys_SetKeyboardHook(false);
  Sys_SetAccessibilityShortcuts(true);
  Key_ClearAllBindings();
  Sys_ClearStartupTexts();
  Dvar_Shutdown();
  Cmd_Shutdown();
  Sys_FreeEvents();
  ScrStr_ReleaseUser(1);
  ScrStr_MarkNotReady();
  Con_ClearChannels();
  Sys_DestroyConsoleWindow();
  Plat_ExitProcess(0);
}
