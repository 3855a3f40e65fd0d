// Leaving the online service, reporting online errors, the online-data flags and the waiting
// popups of the Live layer.
#include "live/live_disconnect.h"

#include <cstdlib>
#include <cstring>

#include "core/content_packs.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/math.h"
#include "core/patch_fetch.h"
#include "core/threads.h"
#include "dedicated/ds_live_error.h"
#include "live/live.h"
#include "live/live_challenges.h"
#include "live/live_connect.h"
#include "live/live_content_storage.h"
#include "live/live_counters.h"
#include "live/live_leaderboards.h"
#include "live/live_lobby.h"
#include "live/live_motd.h"
#include "live/live_region.h"
#include "live/live_social_config.h"
#include "live/live_stats_layer.h"
#include "live/live_storage.h"
#include "online/qvLobby/qvLobbyService.h"
#include "ui/client/cl_state.h"
#include "ui/ui.h"
#include "ui/ui_localization.h"
#include "ui/ui_menus.h"

namespace {

// Leaves the online service and runs the wait that can precede a forced leave, along with the
// menus that show it. A request sets the wait state to 1; the next frontend update moves it to 2
// and starts the clock. The wait then ends quietly once the service is usable again, or in a
// disconnect that raises a drop error. Live_UpdatePopups drives that wait and shows its popup,
// while Live_UpdateOnlineDataWait times the getting-data popup on a clock of its own.
const char* const kPopups[] = {nullptr, "popup_acceptinginvite", "popup_gettingdata", "popup_connecting"};

// 0: no wait, 1: requested, 2: running. Only state 2 makes Live_DisconnectFromService raise an
// error.
int32_t s_waitState = 0;
int32_t s_waitController = -1;
int32_t s_waitStart = 0;
bool s_forcedDisconnect = false;
int32_t s_wantedPopup = LIVE_POPUP_NONE;
int32_t s_shownPopup = LIVE_POPUP_NONE;
int32_t s_lastPopupChange = 0;
bool s_dataPopupShown = false;
int32_t s_dataPopupSince = 0;

bool ServiceUsable() { return !Live_IsNetworkUnavailable() && Com_IsFFotDResolved() && Live_HasSocialConfig(); }

// The server never accepts invitations.
bool AcceptingInvite() { return false; }

// Tasks are cancelled while the lobby still exists, and the lobby is disconnected before it is
// destroyed. Without a lobby nothing happens at all, so a second call has no effect.
void TearDown(int32_t controller) {
  if (!Live_PeekLobbyService()) return;
  // Content tasks are cancelled at the service and the content server is set up again on the
  // next connection.
  LiveStorage_CancelAllTasks(controller);
  LiveStorage_CancelControllerTasks(controller);
  LB_ClearTasks(controller);
  LiveCounter_ClearTasks(controller);
  if (qvLobbyService* lobby = Live_PeekLobbyService()) lobby->disconnect();
  Live_DestroyLobbyService(controller);
}

bool IsOpen(const char* menu) { return UI_IsMenuOpenByName(0, menu); }

// The range check keeps the index inside kPopups and off its null first entry, so LIVE_POPUP_NONE
// can be passed freely. A popup that is already open is left alone.
void OpenPopup(int32_t popup) {
  if (popup <= LIVE_POPUP_NONE || popup > LIVE_POPUP_CONNECTING) return;
  if (popup == LIVE_POPUP_GETTING_DATA && !Sys_OnMainThread()) return;
  if (!IsOpen(kPopups[popup])) UI_OpenMenuByName(0, kPopups[popup]);
}

}  // namespace

void Live_DisconnectFromService(int32_t controller) {
  if (const Dvar* systemlink = Dvar_FindByName("systemlink")) Dvar_SetBool(systemlink, false);
  TearDown(controller);
  if (s_waitState != 2) return;
  // The wait is cleared before the raise, because control does not come back here afterwards.
  s_waitState = 0;
  s_waitController = -1;
  const char* text = "EXE_VELMORA_DISCONNECT";
  if (Live_HasMultipleLogons()) {
    text = Live_GetMultipleLogonKind() == LIVE_MULTIPLE_LOGON_NOTICE ? "EXE_VELMORA_MULTIPLE_LOGINS"
                                                                     : "EXE_VELMORA_MULTIPLE_LOGINS_GENERIC";
  }
  Com_RaiseError(ERR_DROP, "%s", text);
}

void Live_ShutdownService(int32_t controller) { TearDown(controller); }

void Live_ReportError(int32_t kind, const char* text) {
  const char* message = text ? text : "";
  // Always tell the host first: the raise below does not return.
  DS_OnLiveError(message);
  // While another error is being handled only the host is told. The text goes in as an argument of
  // "%s", so percent signs in it are not read as conversions.
  if (!Com_IsErrorActive()) Com_RaiseError(kind, "%s", message);
}

// The random part is smaller than the base: attempt 3 gives 8 + 0..7 seconds, so r = 0.5 gives 12,
// and a limit of 10 cuts that to 10. From attempt 16 on the base stays at 65536, which also keeps
// the shift in range.
uint32_t Live_ConnectRetryDelaySeconds(uint32_t attempt, uint32_t limit) {
  uint32_t base = attempt < 16 ? 1u << attempt : 65536u;
  // The program's own 15-bit generator: the host's rand() reaches 2^31 - 1, which would pin
  // the spread at its top.
  float r = static_cast<float>(Com_Rand()) / 32768.0f;
  if (r >= 1.0f) r = 0.9999f;
  uint32_t delay = base + static_cast<uint32_t>(r * static_cast<float>(base));
  return delay < limit ? delay : limit;
}

bool Live_IsOnlineUnavailable() { return Live_IsNetworkUnavailable() || s_waitState == 2 || !ServiceUsable(); }

// One cause can set several flags: without a connection both LIVE_DATA_OFFLINE and
// LIVE_DATA_NETWORK_UNAVAILABLE are set. Neither is in LIVE_DATA_BLOCKING_MASK, nor is
// LIVE_DATA_CHALLENGES, so 0x7 masks down to 0x4, the missing playlists.
uint32_t Live_GetOnlineDataErrorFlags(int32_t controller) {
  uint32_t flags = 0;
  if (!Live_IsOnline()) flags |= LIVE_DATA_OFFLINE;
  if (Live_IsNetworkUnavailable()) flags |= LIVE_DATA_NETWORK_UNAVAILABLE;
  if (!LiveStorage_ArePlaylistsLoaded()) flags |= LIVE_DATA_PLAYLISTS;
  if (!Com_IsFFotDResolved()) flags |= LIVE_DATA_PATCH;
  if (!LiveStorage_HasServerTime()) flags |= LIVE_DATA_SERVER_TIME;
  if (LiveStorage_IsPlayerDataPending(controller)) flags |= LIVE_DATA_PLAYER_DATA;
  if (!Live_IsMotdFetched()) flags |= LIVE_DATA_MOTD;
  if (LiveStorage_IsChallengeRefreshDue(controller)) flags |= LIVE_DATA_CHALLENGES;
  if (!Live_HasSocialConfig()) flags |= LIVE_DATA_SOCIAL_CONFIG;
  if (Live_IsRegionLookupPending()) flags |= LIVE_DATA_REGION;
  if (!Content_IsReady()) flags |= LIVE_DATA_CONTENT_PACKS;
  return flags;
}

// An unusable service ends the wait after a minute whatever the connect state. Before that, only
// an idle connection with at least three attempts does: 3 attempts at 5000 ms give true, 2 give
// false.
bool Live_ShouldDisconnect(int32_t controller, int32_t elapsedMs) {
  (void)controller;
  if (!ServiceUsable() && elapsedMs >= 60001) return true;
  if (Live_GetConnectState() != LIVE_CONNECT_IDLE) return false;
  uint32_t attempts = Live_GetConnectAttempts();
  return attempts > 2 || (elapsedMs > 60000 && attempts > 0);
}

// Outside the frontend, or with a server running, the state is kept and the start time too, so
// time spent there still counts towards the limits.
int32_t Live_UpdateDisconnectWait() {
  if (!CL_IsInFrontend() || Live_IsServerRunning()) return LIVE_POPUP_NONE;
  int32_t now = Sys_Milliseconds();
  if (s_waitState == 1) {
    s_waitState = 2;
    s_waitStart = now;
    if (const Dvar* resolve = Dvar_FindByName("com_errorResolveCommand")) Dvar_SetFromString(resolve, "");
    s_forcedDisconnect = false;
    // Attempts made before the wait must not count towards the limit in Live_ShouldDisconnect.
    Live_ResetConnectAttempts();
  } else if (s_waitState != 2) {
    return LIVE_POPUP_NONE;
  }
  int32_t elapsed = now - s_waitStart;
  // Keeps the connecting popup up for at least 1.5 seconds, even if the service is usable at once.
  if (elapsed > 1500 && ServiceUsable()) {
    s_waitController = -1;
    s_waitState = 0;
    return LIVE_POPUP_NONE;
  }
  if (Live_ShouldDisconnect(s_waitController, elapsed)) {
    s_forcedDisconnect = true;
    // State 2 still holds here, so this call raises the drop error. A wait without a controller
    // (-1) falls back to controller 0.
    Live_DisconnectFromService(s_waitController < 0 ? 0 : s_waitController);
  }
  return LIVE_POPUP_CONNECTING;
}

void Live_UpdatePopups() {
  int32_t wanted = Live_UpdateDisconnectWait();
  if (wanted == LIVE_POPUP_NONE) wanted = AcceptingInvite() ? LIVE_POPUP_GETTING_DATA : LIVE_POPUP_NONE;
  s_wantedPopup = wanted;
  int32_t now = Sys_Milliseconds();
  // Popups change at most once in 500 ms, so a short wait does not make them flicker; until then
  // the old one stays.
  if (s_shownPopup != wanted && now - s_lastPopupChange > 500) {
    s_lastPopupChange = now;
    if (s_shownPopup != LIVE_POPUP_NONE && IsOpen(kPopups[s_shownPopup])) {
      UI_CloseMenuByName(0, kPopups[s_shownPopup]);
      if (s_shownPopup == LIVE_POPUP_GETTING_DATA) s_dataPopupShown = false;
    }
    OpenPopup(wanted);
    s_shownPopup = wanted;
  }
  // Repeated on each call, so a popup that was closed from elsewhere comes back while it is still
  // the shown one.
  OpenPopup(s_shownPopup);
}

void Live_UpdateOnlineDataWait(int32_t controller) {
  if (!CL_IsInFrontend() || Live_IsServerRunning()) {
    s_dataPopupShown = false;
    return;
  }
  bool active = AcceptingInvite() || Dvar_GetBoolByName("onlinegame");
  uint32_t flags = Live_GetOnlineDataErrorFlags(controller);
  if (active && (flags & LIVE_DATA_BLOCKING_MASK)) {
    const char* message = Dvar_GetStringByName("com_errorMessage");
    // A lone ";" counts as no message. With a real error text set, the popup is held back.
    if ((!message[0] || std::strcmp(message, ";") == 0) && !IsOpen("menu_splitscreensignin") &&
        !IsOpen("popup_gettingdata") && Sys_OnMainThread())
      UI_OpenMenuByName(0, "popup_gettingdata");
  }
  int32_t now = Sys_Milliseconds();
  bool open = IsOpen("popup_gettingdata");
  // The clock starts when the menu is first seen open, whoever opened it, and starts afresh after
  // it was seen closed.
  if (open && !s_dataPopupShown) s_dataPopupSince = now;
  s_dataPopupShown = open;
  if (active && open && now - s_dataPopupSince >= 60001 && (flags & LIVE_DATA_BLOCKING_MASK)) {
    s_dataPopupShown = false;
    Com_RaiseError(ERR_DROP, "%s", UI_LocalizeWithIntArg(UI_GetLocalizedOrRawText("EXE_ERR_ONLINE_DATA"), static_cast<int32_t>(flags)));
  }
}

void Live_RefreshDataPopups() {
  bool active = AcceptingInvite() || Dvar_GetBoolByName("onlinegame");
  if (active && (Live_GetOnlineDataErrorFlags(0) & LIVE_DATA_BLOCKING_MASK)) return;
  // A getting-data popup that Live_UpdatePopups wants or shows is left for that function to close.
  if (s_wantedPopup != LIVE_POPUP_GETTING_DATA && s_shownPopup != LIVE_POPUP_GETTING_DATA && IsOpen("popup_gettingdata")) {
    UI_CloseMenuByName(0, "popup_gettingdata");
    s_dataPopupShown = false;
  }
}

// The start time may stay stale, since the step from state 1 to 2 sets it anew.
void Live_ResetDisconnectWait() {
  s_dataPopupShown = false;
  s_waitState = 0;
  s_waitController = -1;
}

// The error recovery's step of the Live layer.
void LiveStats_ClearPendingAfterError() { Live_ResetDisconnectWait(); }

// Only records the request. Asking again during a running wait restarts its clock at the next
// update.
void Live_RequestDisconnectWait(int32_t controller) {
  s_waitState = 1;
  s_waitController = controller;
}

int32_t Live_GetDisconnectWaitState() { return s_waitState; }

bool Live_IsClientDisconnected() { return CL_GetConnectionState() == 0; }

bool Live_IsAnyControllerActive() { return true; }

void Live_HandleLobbyTextMessage(int32_t controller, const char* text) {
  if (text) Live_HandleTextNotice(controller, text);
}

int32_t Live_GetTime() { return Sys_Milliseconds(); }

bool Live_IsServerRunning() { return Dvar_GetBoolByName("sv_running"); }
