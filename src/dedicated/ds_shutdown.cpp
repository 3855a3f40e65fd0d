// The shutdown policy: a request (marker file, uptime limit, online error) lets a running game
// finish and leaves the lobby at a quiet moment, bounded by an emergency time-out.
#include <cstdio>
#include <cstring>

#include "core/dvar.h"
#include "core/print.h"
#include "dedicated/ds_host.h"
#include "dedicated/ds_lobby_msg.h"
#include "dedicated/ds_live_error.h"
#include "dedicated/ds_log.h"
#include "dedicated/ds_migration.h"
#include "net/rmsg.h"
#include "platform/file.h"
#include "platform/process.h"

namespace {

constexpr int32_t kMarkerCheckMs = 5000;
constexpr int32_t kTimedShutdownMs = 5000;
constexpr const char* kMarkerName = "machinecfg/k7shutdown.dat";

// The added 1 keeps a request made at time 0 apart from "no request".
int32_t s_shutdownRequest;  // 0 none, else the request time + 1
bool s_shutdownStarted;
int32_t s_markerCheckTime;
char s_markerPath[1024];
const char* s_installDirForTest;
// The process ends only once the host lock is given up: the server thread may be waiting
// for it while the quit pauses that thread.
bool s_quitPending;

// Cuts the executable's path at its last separator, so /opt/game/server gives /opt/game. A path
// without a separator has no folder and fails.
bool InstallDir(char* out, size_t size) {
  if (s_installDirForTest) {
    std::snprintf(out, size, "%s", s_installDirForTest);
    return true;
  }
  if (!Plat_GetExecutablePath(out, size)) return false;
  char* slash = std::strrchr(out, PLAT_PATH_SEPARATOR);
  if (!slash) return false;
  *slash = '\0';
  return true;
}

int32_t IntDvar(const char* name) { return Dvar_GetIntByName(name); }

void Print(const char* text) { Com_PrintToChannel(CON_CHANNEL_DEDICATED_SERVER, "%s", text); }

// The state is read after the reset, so the session is deleted only if the host is still at or
// past its creation. The process does not end here: s_quitPending leaves that to DS_QuitIfPending.
void CompleteShutdown() {
  DS_ResetHost(true, "shutdown");
  if (DS_GetState() >= DSLStateSessionCreated) DS_DeleteSession();
  DS_ClearHostState();
  s_quitPending = true;
}

// The steps that use the lobby host's address come before DS_ClearLobbyAddresses. The release
// message is queued or sent first, and pending messages get one more send before those for that
// address are dropped.
void LeaveLobby() {
  Print("Shutdown requested, we're in the lobby, let's bail\n");
  DSHostState* host = DS_Host();
  if (!DSM_IsInGameMigration()) DSMsg_SendServerReleased(&host->lobbyHost);
  RMSG_ResendPending();
  RMSG_DropAllForAddress(&host->lobbyHost);
  DS_ClearLobbyAddresses();
  DS_SetState(DSLStateTimedShutdown);
}

}  // namespace

bool DS_ShutdownMarkerExists() {
  char folder[1024];
  if (!InstallDir(folder, sizeof(folder))) return false;
  // A folder too long for the path has no marker.
  if (std::strlen(folder) + 1 + std::strlen(kMarkerName) >= sizeof(s_markerPath)) return false;
  // The check above left room for the separator, the name and the terminator, which the last copy
  // brings along with its + 1.
  std::memcpy(s_markerPath, folder, std::strlen(folder));
  s_markerPath[std::strlen(folder)] = '/';
  std::memcpy(s_markerPath + std::strlen(folder) + 1, kMarkerName, std::strlen(kMarkerName) + 1);
  return Plat_FileExists(s_markerPath);
}

// The first request stands. Later ones must not move its time, or they would keep pushing the
// emergency time-out back.
void DS_RequestShutdown() {
  if (s_shutdownRequest != 0) return;
  s_shutdownRequest = DS_Env()->now() + 1;
  Com_PrintToChannel(CON_CHANNEL_DEDICATED_SERVER, "Shutdown requested at %d\n", s_shutdownRequest);
}

bool DS_IsShutdownRequested() { return s_shutdownRequest != 0; }
bool DS_HasShutdownStarted() { return s_shutdownStarted; }

void DS_OnLiveError(const char* text) {
  DS_Log("info", "DS_OnLiveError", "OnLiveError: %s\n", text);
  DS_RequestShutdown();
}

// Looks for a reason to shut down until a request exists, then for the moment to act on it. A
// request made in this call is acted on in the same call.
void DS_CheckShutdownPolicy() {
  if (s_shutdownStarted) return;
  int32_t now = DS_Env()->now();
  if (s_shutdownRequest == 0) {
    if (now - s_markerCheckTime > kMarkerCheckMs) {
      s_markerCheckTime = now;
      if (DS_ShutdownMarkerExists()) DS_RequestShutdown();
    }
    static DvarHandle cleanExit = DVAR_HANDLE("ds_clean_exit_msec");  // read every frame
    if (now >= Dvar_GetIntFromHandle(&cleanExit)) DS_RequestShutdown();
    if (s_shutdownRequest == 0) return;
  }
  // Because of the stored + 1, this runs one millisecond behind: after a request at 10000, a
  // time-out of 60000 is reached at 70001.
  int32_t elapsed = now - s_shutdownRequest;
  if (DS_GetState() < DSLStateAcquired) {
    Print("Shutdown requested, we're idle, we're outta here\n");
    s_quitPending = true;
    return;
  }
  // Tested before the lobby check below, so it also ends a server whose game is still running.
  if (elapsed >= IntDvar("ds_emergency_quit_timeout")) {
    Print("Shutdown requested, emergency time has expired. Sorry!\n");
    s_quitPending = true;
    return;
  }
  if (DS_GetState() != DSLStateAcquired) return;
  int32_t t = now - DS_Host()->stateEntryTime;
  // Both bounds are exclusive: with 2000 and 8000, the lobby is left from 2001 to 7999 ms after it
  // entered this state. The longer idle limit below applies whether or not a game was played, and
  // so also catches a lobby that went past the window.
  bool quietAfterGame = DS_GamesSinceAcquisition() > 0 && IntDvar("ds_lobby_min_quit_msec") < t &&
                        t < IntDvar("ds_lobby_max_quit_msec");
  if (quietAfterGame || t > IntDvar("ds_idle_lobby_min_quit_msec")) LeaveLobby();
}

// Runs its work once; a second call returns early. In a game it only asks for the migration, and
// DS_StepMigratingServer completes the shutdown when that is over. The quit comes after the
// unlock, for the reason given at s_quitPending.
void DS_Shutdown() {
  DS_LockHost();
  if (s_shutdownStarted) {
    DS_UnlockHost();
    return;
  }
  s_shutdownStarted = true;
  if (DS_IsInGame()) {
    DS_SetState(DSLStateMigratingServer);
    DSM_RequestServerMigration();
  } else {
    CompleteShutdown();
  }
  DS_UnlockHost();
  DS_QuitIfPending();
}

bool DS_IsQuitPending() { return s_quitPending; }

void DS_QuitIfPending() {
  if (!s_quitPending) return;
  // Cleared before the call, so a nested or later check does not quit a second time.
  s_quitPending = false;
  DS_Env()->quit();
}

void DS_StepMigratingServer() {
  // A reset on the way (a release, a time-out) clears the phase: nothing is left to wait for.
  if (DSM_IsPhaseOver() || DSM_GetPhase() == DSM_PHASE_NONE) CompleteShutdown();
}

void DS_StepTimedShutdown() {
  // At exactly 5000 ms it still waits; at 5001 it ends. Compared unsigned, a negative difference
  // counts as a very large one and ends the wait too.
  if (static_cast<uint32_t>(DS_Env()->now() - DS_Host()->stateEntryTime) <= static_cast<uint32_t>(kTimedShutdownMs)) return;
  Print("Terminating due to DSLStateTimedShutdown\n");
  s_quitPending = true;
}

void DS_ResetShutdownForTest() {
  s_shutdownRequest = 0;
  s_shutdownStarted = false;
  s_markerCheckTime = 0;
  s_quitPending = false;
}

// Keeps the pointer, so the text must stay alive while it is in use. Null brings back the
// executable's own folder.
void DS_SetInstallDirForTest(const char* folder) { s_installDirForTest = folder; }
