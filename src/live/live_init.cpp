// Live layer start-up, the per-frame pump and the queries.
#include <cstring>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/patch_fetch.h"
#include "core/print.h"
#include "core/stat_validation.h"
#include "core/task_set.h"
#include "core/threads.h"
#include "live/live.h"
#include "live/live_challenges.h"
#include "live/live_connection_history.h"
#include "live/live_connect.h"
#include "live/live_content_storage.h"
#include "live/live_counters.h"
#include "live/live_disconnect.h"
#include "live/live_groups.h"
#include "live/live_motd.h"
#include "live/live_profiles.h"
#include "live/live_social_config.h"
#include "live/live_squads.h"
#include "live/live_leaderboards.h"
#include "live/live_trackers.h"
#include "live/live_lobby.h"
#include "live/live_lock.h"
#include "live/live_matchmaking_info.h"
#include "live/live_session.h"
#include "live/live_storage.h"
#include "live/live_companion_classes.h"
#include "live/live_region.h"
#include "live/live_tasks.h"
#include "live/vl_net.h"
#include "live/vl_qos_listener.h"
#include "core/math.h"
#include "online/qvLobby/qvBandwidthTest/qvBandwidthTest.h"
#include "online/qvLobby/qvLobbyService.h"
#include "online/qvNet/qvCommonAddr.h"

namespace {

// Starts the Live layer, pumps it frame by frame, and answers queries about connection, identity
// and bandwidth. Live_Frame updates the connection first, then starts the fetches that depend on
// it, then polls the running tasks, and only then runs the popups, groups and session work.
// Quality probes and the bandwidth test sit in one task set, and their pumps free the slot
// themselves when they finish. Live_Init has to construct that set before the first frame.
constexpr int32_t kNoBandwidthYet = 10000000;
constexpr int32_t kTaskQoSProbes = 1;
constexpr int32_t kTaskBandwidthTest = 3;
// A changed record goes out at most every 3 s; an unchanged one is refreshed every 2 hours.
constexpr uint32_t kUpdateMinIntervalMs = 3000;
constexpr uint32_t kUpdateRefreshMs = 7200000;

bool s_initialized = false;
TaskSet s_liveTasks;
uint8_t s_localCommonAddr[QV_COMMON_ADDR_SERIALIZED_SIZE];
// Holds the placeholder until a bandwidth test succeeds; a failed test leaves the earlier figure
// in place.
int32_t s_uploadBandwidth = kNoBandwidthYet;
int32_t s_downloadBandwidth = kNoBandwidthYet;
bool s_bandwidthTestDone = false;
// Zero means that no retry is scheduled. It is looked at only while s_bandwidthTestDone is false.
int32_t s_bandwidthRetryTime = 0;
const Dvar* s_loggedIn = nullptr;
qvBandwidthTestClient* s_bandwidthClient = nullptr;
CmdRecord s_onPlayerQuitRecord;
// Early-out bookkeeping of the probe batches: when the first reply came (0: none yet), when
// the reply count last changed, and that count.
int32_t s_qosFirstReplyTime = 0;
int32_t s_qosLastChangeTime = 0;
uint32_t s_qosLastReplies = 0;

void RegisterLiveDvars() {
  // The passwords are never shown by dvar queries and never taken from archived text.
  Dvar_DefineString("privateMatch_serverPassword", "", DVAR_PRIVATE, "privateMatch server password");
  Dvar_DefineString("privateMatch_joinPassword", "", DVAR_PRIVATE, "try to join privateMatch using this password");
  // The pointer is kept so that Live_Frame can compare the value and write it only when the login
  // state changes.
  s_loggedIn = Dvar_DefineBool("xblive_loggedin", false, 0, "User is logged into xbox live");
  Dvar_DefineInt("maxVoicePacketsPerSec", 100, 0, 2147483647, 0, "Max voice packets per second a client will send");
  Dvar_DefineInt("maxVoicePacketsPerSecForServer", 20, 0, 2147483647, 0,
                 "Max voice packets per second the server will send");
  Dvar_DefineBool("xblive_privatematch", false, 0, "Current game is a private match");
  Dvar_DefineBool("xblive_privatematch_solo", false, 0, "Current game is an Sarnith solo match");
  Dvar_DefineString("vl_content_ca_file", "", 0,
                    "Certificate-authority file that content storage transfers check their peers with (empty: the "
                    "system store)");
  Dvar_DefineBool("matchdata_active", true, 0, "Are match data uploads enabled");
  Dvar_DefineInt("matchdata_maxcompressionbuffer", 65536, 14336, 65536, 0,
                 "Max match data compression buffer to use (in bytes)");
  Dvar_DefineBool("systemlink", false, DVAR_READONLY, "");
  Dvar_DefineBool("splitscreen", false, DVAR_READONLY, "");
  Dvar_DefineBool("session_nonblocking", true, DVAR_READONLY, "Non-blocking Session code");
  Dvar_DefineBool("xblive_hostingprivateparty", false, 0, "true only if we're hosting a party");
  Dvar_DefineBool("requireOpenNat", true, 0, "true if we require an open nat to host lobbies");
  Dvar_DefineInt("velmoraConsideredConnectedTime", 5000, 0, 2147483647, 0,
                 "Number of milliseconds after being disconnected from velmora before considering shutting down.");
  Dvar_DefineInt("vl_addrHandleTimeout", 5000, 0, 2147483647, 0,
                 "Delay before destroying an addrHandle after the connection is lost\n");
}

// The endpoints of the back end are deployment settings; the built-in names are made up.
void RegisterEndpointDvars() {
  Dvar_DefineString("vl_auth_development_server", "auth-dev.qz.invalid", 0, "Development authentication endpoint");
  Dvar_DefineString("vl_auth_production_server", "auth.qz.invalid", 0, "Production authentication endpoint");
  Dvar_DefineString("vl_lobby_development_server", "lobby-dev.qz.invalid", 0, "Development lobby endpoint");
  Dvar_DefineString("vl_lobby_production_server", "lobby.qz.invalid", 0, "Production lobby endpoint");
  Dvar_DefineString("vl_stun_server_us", "stun-us.qz.invalid", 0, "STUN endpoint, United States");
  Dvar_DefineString("vl_stun_server_eu", "stun-eu.qz.invalid", 0, "STUN endpoint, Europe");
  Dvar_DefineString("vl_stun_server_jp", "stun-jp.qz.invalid", 0, "STUN endpoint, Japan");
  Dvar_DefineString("vl_stun_server_au", "stun-au.qz.invalid", 0, "STUN endpoint, Australia");
}

void OnPlayerQuitCommand() { Live_RecordQuit(0); }

}  // namespace

void Live_Init() {
  std::memset(s_localCommonAddr, 0, sizeof(s_localCommonAddr));
  TaskManager_ConstructTaskSet(&s_liveTasks, "Live_Init");
  StatValidate_RegisterDvars();
  RegisterLiveDvars();
  Live_RegisterLiveSettings();
  RegisterEndpointDvars();
  Cmd_LinkCommand("onPlayerQuit", OnPlayerQuitCommand, &s_onPlayerQuitRecord);
  // Off unless the operator asks for them: a server must not reach development hosts by default.
  Dvar_DefineBool("vl_development_servers", false, 0,
                  "When set, uses development servers rather than production servers. Only exists in development builds.");
  Session_Init();
  // Live_Frame acts on a due refresh only while connected, so the challenges are not updated
  // during start-up.
  LiveStorage_RequestChallengeRefresh(0);
  LB_Init();
  Live_RegisterSocialDvars();
  Live_InitTrackers();
  ComGroups_Init();
  LiveCounter_Init();
  Live_InitProfiles();
  Squads();
  // Raised last, so Live_Shutdown does nothing if start-up did not get this far.
  s_initialized = true;
}

bool Live_IsInitialized() { return s_initialized; }

// The frame works for controller 0 throughout. Order matters: each step reads the connect state
// left by the steps before it, and the polls in the middle can change that state.
void Live_Frame(int32_t frameMsec) {
  Live_UpdateConnection(0);
  // Told about the connection right after its update, so the network start follows a connect or a
  // drop within the same frame.
  vlUpdateNetworkStart(Live_GetConnectState() == LIVE_CONNECT_CONNECTED);
  vlNetPump();
  if (Live_GetConnectState() == LIVE_CONNECT_CONNECTED) {
    if (s_loggedIn && !s_loggedIn->current.enabled) Dvar_SetBool(s_loggedIn, true);
    Live_UpdatePlaylistNotice();
    // Fetches again after a change of the playlist file as well, not just until the first load.
    if (!LiveStorage_ArePlaylistsLoaded() || LiveStorage_IsPlaylistFileChanged()) LiveStorage_FetchPlaylists(0);
    // These steps need the network as well as the lobby connection. Most of them repeat each frame
    // until their data has arrived.
    if (Live_IsOnline() && vlIsNetworkStarted()) {
      if (!Live_IsMotdFetched()) Live_FetchMotd(0);
      if (!Com_IsFFotDResolved()) Com_PollFFotD(0);
      Live_CheckBandwidthTestRetry();
      Live_FlushTrackers(0);
      LiveCounter_Frame(0);
      if (!LiveStorage_HasServerTime()) LiveStorage_FetchServerTime(0);
      if (!LiveStorage_IsContentStorageReady(0)) LiveStorage_StartContentServer(0);
      Live_UpdateOnlineDataWait(0);
    }
    // The rotation waits for the connection: the data it changes goes back only online.
    if (LiveStorage_IsChallengeRefreshDue(0)) LiveStorage_UpdateChallenges(0);
  } else if (s_loggedIn && s_loggedIn->current.enabled) {
    Dvar_SetBool(s_loggedIn, false);
  }
  // Asked for outside the connected branch too, so the server time does not depend on the lobby
  // connection.
  if (!LiveStorage_HasServerTime()) LiveStorage_FetchServerTime(0);
  {
    // The lock is held for the whole pass, so both pumps run, and may clear their slots, inside
    // it.
    LiveCritSectLock lock(LIVE_CRITSECT_TASK_SET);
    for (TaskSlot& slot : s_liveTasks.slots) {
      if (!slot.active) continue;
      if (slot.kind == kTaskQoSProbes) Live_CheckQoSProbeEarlyOut(&slot);
      if (slot.kind == kTaskBandwidthTest) Live_PumpBandwidthTest(&slot);
    }
  }
  Session_PollTasks();
  LB_Frame();
  LiveStorage_ProcessTasks();
  // The polls pump the lobby: a connection they saw drop is logged off in this frame too.
  if (Live_GetConnectState() != LIVE_CONNECT_CONNECTED && s_loggedIn && s_loggedIn->current.enabled)
    Dvar_SetBool(s_loggedIn, false);
  Session_Frame();
  // Comes after the polls, so the popups reflect a connection lost in this frame.
  Live_UpdatePopups();
  ComGroups_Frame(0);
  Live_FetchSocialConfig(0);
  LiveStorage_CheckCompanionClasses(0);
  Live_PumpProfiles(0);
  Live_UpdateSlotPolicy(0);
  SessionData* game = Session_GetGameSession();
  // The session is modified with its own present flags and slot counts: nothing about it changes
  // here, the call serves to send the record again.
  if (MatchMakingInfo_IsUpdateDue(static_cast<uint32_t>(frameMsec), kUpdateMinIntervalMs, kUpdateRefreshMs))
    Session_Modify(0, game, game->flags, game->publicSlots, game->privateSlots);
  Squad_Frame(0, frameMsec);
}

TaskSet* Live_GetLiveTaskSet() { return &s_liveTasks; }

// Created on first use and then shared by the pump and the retry check. The reference added here
// belongs to s_bandwidthClient, so callers must not release it.
qvBandwidthTestClient* Live_GetBandwidthTestClient() {
  if (!s_bandwidthClient) {
    s_bandwidthClient = new qvBandwidthTestClient();
    if (s_bandwidthClient) s_bandwidthClient->addRef();
  }
  return s_bandwidthClient;
}

// Kilobits of 1024 bits per second, times 1000: 131072 bytes in 1000 ms are 1024 kilobits, so the
// result is 1024000. Durations of 0 and 1 ms both count as 1 ms, which avoids a division by zero.
// The mask keeps the low 29 bits, the most whose eightfold still fits in 32 bits.
int32_t Live_BandwidthFigure(uint32_t bytes, uint32_t durationMs) {
  double seconds = (durationMs < 2 ? 1.0 : static_cast<double>(durationMs)) / 1000.0;
  double kbits = static_cast<double>(bytes & 0x1FFFFFFFu) * 8.0 / seconds / 1024.0;
  return static_cast<int32_t>(kbits * 1000.0);
}

// Returns the listener's completion value, or 1 when the batch is ended early. Both 1 and 2 reset
// the listener and free the slot; a slot without a listener gives 0 and stays.
int32_t Live_CheckQoSProbeEarlyOut(TaskSlot* slot) {
  vlQoSMultiProbeListener* listener = static_cast<vlQoSMultiProbeListener*>(slot->userData);
  if (!listener) return 0;
  int32_t completion = vlQoSMultiProbeListener_GetCompletion(listener);
  if (listener->replies != 0) {
    int32_t now = Sys_Milliseconds();
    // The last-change time moves only when the count differs from the one seen before, so it
    // measures how long the replies have been silent.
    if (listener->replies != s_qosLastReplies) {
      if (s_qosFirstReplyTime == 0) s_qosFirstReplyTime = now;
      s_qosLastChangeTime = now;
      s_qosLastReplies = listener->replies;
    }
    // Enough of the peers answered, and the answers have stopped coming: waiting for the
    // rest would only delay the batch.
    const uint64_t minProbes = static_cast<uint32_t>(Dvar_GetIntByName("live_qosec_minprobes"));
    const uint64_t minPercent = static_cast<uint32_t>(Dvar_GetIntByName("live_qosec_minpercent"));
    // All four conditions must hold. The share is compared by multiplying, which needs no division
    // and loses nothing to rounding: 40 replies to 50 probes against 80 percent is 4000 >= 4000,
    // enough. The two times then ask for a minimum age of the first reply and a minimum silence
    // since the last.
    if (listener->replies >= minProbes &&
        static_cast<uint64_t>(listener->replies) * 100 >= minPercent * listener->probesSent &&
        now - s_qosFirstReplyTime >= Dvar_GetIntByName("live_qosec_firstupdatems") &&
        now - s_qosLastChangeTime >= Dvar_GetIntByName("live_qosec_lastupdatems"))
      completion = 1;
  }
  if (completion == 1 || completion == 2) {
    vlQoSMultiProbeListener_Reset(listener);
    TaskManager_ClearTask(slot);
  }
  return completion;
}

void Live_ResetQoSEarlyOutForTest() {
  s_qosFirstReplyTime = 0;
  s_qosLastChangeTime = 0;
  s_qosLastReplies = 0;
}

// Returns 0 while the test runs and 1 when there is nothing more to pump, be it success, failure
// or no client. The caller cannot tell these apart from the result; s_bandwidthTestDone can.
int32_t Live_PumpBandwidthTest(TaskSlot* slot) {
  qvBandwidthTestClient* client = Live_GetBandwidthTestClient();
  if (!client) return 1;
  client->pump();
  if (client->getStatus() != 0) {
    // The client is shared and outlives the test, so it is stopped and quit on both ways out
    // before the slot is given up.
    client->stop();
    client->quit();
    TaskManager_ClearTask(slot);
    s_bandwidthTestDone = false;
    // Arms the retry check with a random delay of 5 to 10 seconds. Success sets this time to zero
    // instead.
    s_bandwidthRetryTime = Sys_Milliseconds() + Math_RandomIntRange(5000, 10000);
    return 1;
  }
  if (client->getState() != QV_BANDWIDTH_TEST_DONE) return 0;
  s_uploadBandwidth = Live_BandwidthFigure(client->getUploadResult().bytes, client->getUploadResult().durationMs);
  s_downloadBandwidth = Live_BandwidthFigure(client->getDownloadResult().bytes, client->getDownloadResult().durationMs);
  s_bandwidthTestDone = true;
  s_bandwidthRetryTime = 0;
  client->stop();
  client->quit();
  TaskManager_ClearTask(slot);
  Live_SetPendingBandwidth(s_downloadBandwidth, s_uploadBandwidth);
  return 1;
}

// Starts no test itself. Once the retry time has passed and the client is idle, it marks the test
// as done, and the bandwidth figures stay as they were.
void Live_CheckBandwidthTestRetry() {
  if (!Live_IsOnline() || !vlIsNetworkStarted() || s_bandwidthTestDone || s_bandwidthRetryTime == 0) return;
  if (Sys_Milliseconds() - s_bandwidthRetryTime <= 0) return;
  qvBandwidthTestClient* client = Live_GetBandwidthTestClient();
  if (client && client->getState() != QV_BANDWIDTH_TEST_IDLE) return;
  Live_MarkBandwidthTestDone();
}

// Does nothing before Live_Init has finished or away from the main thread. It goes through
// Live_ShutdownService, which, unlike Live_DisconnectFromService, raises no error.
void Live_Shutdown() {
  if (!s_initialized || !Sys_OnMainThread()) return;
  // Leaving the service cancels the pending tasks before the lobby they belong to goes.
  Live_ShutdownService(0);
  Live_DestroyLobbyService(0);  // the connect state goes idle even without a lobby
  Live_DeleteHostLookups();
}

bool Live_IsOnline() { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED; }

bool Live_IsOnlineAndNetworkStarted() { return Live_IsOnline() && vlIsNetworkStarted(); }

bool Live_IsNetworkStarted() { return vlIsNetworkStarted(); }

// Needs both a network in one of the two running modes and a connected lobby; a running network
// without the lobby still counts as unavailable.
bool Live_IsNetworkUnavailable() {
  int32_t mode = vlGetNetworkMode();
  return !((mode == VL_NETWORK_RUNNING_LOCAL || mode == VL_NETWORK_RUNNING_DISCOVERY) && Live_IsOnline());
}

bool Live_IsUserSignedIn() { return true; }

// Makes the same checks as Live_IsOnlineUnavailable. The code is written on both paths, 9 for a
// refusal and 0 otherwise, so the pointer must not be null.
bool Live_CheckOnlinePlayAllowed(int32_t* code) {
  if (Live_IsNetworkUnavailable() || Live_GetDisconnectWaitState() == 2 || !Com_IsFFotDResolved() ||
      !Live_HasSocialConfig()) {
    *code = 9;
    return false;
  }
  *code = 0;
  return true;
}

// Zero stands for no id: it is returned while offline, and also when the ticket lookup leaves the
// variable untouched.
uint64_t Live_GetXuid(int32_t controller) {
  uint64_t id = 0;
  if (!Live_IsOnline()) return 0;
  Live_GetTicketUserId(controller, &id);
  return id;
}

// Only controller 0 is considered. Zero is refused explicitly, because without a ticket id the own
// value may be zero too and would match.
int32_t Live_GetControllerForXuid(uint64_t xuid) {
  uint64_t own = 0;
  Live_GetTicketUserId(0, &own);
  return xuid != 0 && xuid == own ? 0 : -1;
}

bool Live_IsLocalXuid(uint64_t xuid) { return Live_GetControllerForXuid(xuid) != -1; }

// The server has no gamer profile of its own.
const char* Live_GetLocalPlayerName() { return "<during startup>"; }

// The answer is 1 whatever the address lookup puts into the holder.
int32_t Live_GetNATType() {
  qvReference<qvCommonAddr> holder;
  vlGetLocalCommonAddrAsync(&holder);
  return 1;
}

// Returns a shared buffer that the next call overwrites, so a caller that needs the bytes for
// longer must copy them. With no address, or when serializing fails, the bytes are all zero rather
// than left from an earlier call.
const uint8_t* Live_GetLocalCommonAddrBytes() {
  qvReference<qvCommonAddr> local = vlGetLocalCommonAddr();
  if (local.isNull() || !local->serialize(s_localCommonAddr, sizeof(s_localCommonAddr)))
    std::memset(s_localCommonAddr, 0, sizeof(s_localCommonAddr));
  return s_localCommonAddr;
}

int32_t Live_GetUploadBandwidth() { return s_uploadBandwidth; }

bool Live_IsClientIdle() { return true; }

bool Live_IsLoginComplete() { return false; }

// Both values change together: with the test done and no retry time, Live_CheckBandwidthTestRetry
// returns at once from then on, until a later test fails.
void Live_MarkBandwidthTestDone() {
  s_bandwidthTestDone = true;
  s_bandwidthRetryTime = 0;
}
