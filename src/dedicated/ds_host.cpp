// The host state machine: acquisition, game start, the connect window, game end and release.
#include "dedicated/ds_host.h"

#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/info_string.h"
#include "core/patch_fetch.h"
#include "core/print.h"
#include "core/startup.h"
#include "core/strings.h"
#include "core/threads.h"
#include "dedicated/dedicated.h"
#include "dedicated/ds_build_number.h"
#include "dedicated/ds_command_line.h"
#include "dedicated/ds_lobby_msg.h"
#include "dedicated/ds_log.h"
#include "dedicated/ds_migration.h"
#include "dedicated/ds_pending.h"
#include "dedicated/ds_perf.h"
#include "dedicated/ds_query.h"
#include "dedicated/ds_session.h"
#include "live/live_session.h"
#include "live/vl_net.h"
#include "net/msg.h"
#include "net/net_oob.h"
#include "net/rmsg.h"
#include "online/qvSocket/qvAddrHandle.h"
#include "platform/process.h"
#include "platform/random.h"
#include "server/sv_client.h"
#include "server/sv_local.h"
#include "server/sv_services.h"

namespace {

// Indexed by the numeric state, so the entries have to follow the DSLState order up to
// DSLStateTimedShutdown, the last index DS_StateName accepts.
constexpr const char* kStateNames[] = {
    "DSLStateNone",           "DSLStateInited",     "DSLStateCreatingSession", "DSLStateSessionCreated",
    "DSLStateAcquired",       "DSLStateGameStarting", "DSLStateWaitingForConnect", "DSLStateGameStarted",
    "DSLStateGameEnding",     "DSLStateMigratingServer", "DSLStateTimedShutdown"};

// Compared with a strict greater-than, so silence from the lobby host counts as lost from 25000 ms
// on.
constexpr int32_t kHeartbeatMs = 24999;
constexpr int32_t kGameSettingsDelayMs = 200;

DSHostState s_host;
int32_t s_gamesSinceAcquisition;
// Recursive: a thread that already holds it, as during DS_RunFrame, can enter DS_Reset or
// DS_GameEnded, which lock again, without blocking on itself.
std::recursive_mutex s_hostLock;

bool DefaultIsOnlinePeer(const NetAddress* a) { return a->kind == NA_IP && NET_HasHandleIndex(a); }
bool DefaultIsConnected(const NetAddress* a) {
  return a->kind != 0 && NET_HasHandleIndex(a) && vlGetAddrHandleStatus(a->handleIndex) == VL_ADDR_CONNECTED;
}
// Reliable messages go through the RMSG queue, which gets the tracker for later status checks. The
// unreliable path sends at once and leaves the tracker untouched.
void DefaultSend(const NetAddress* to, const uint8_t* bytes, int32_t length, bool reliable, int32_t* tracker) {
  if (!reliable) {
    NET_SendOutOfBandData(0, to, bytes, length);
    return;
  }
  RMSG_Queue(to, bytes, length, 0, tracker);
}
[[noreturn]] void DefaultQuit() { Com_QuitCommand(); }

const DSHostEnv kDefaultEnv = {Sys_Milliseconds, DefaultIsOnlinePeer, DefaultIsConnected, DefaultSend, DefaultQuit, SV_IsMigrating};
const DSHostEnv* s_env = &kDefaultEnv;

CmdRecord s_startupCommand;
CmdRecord s_dcidCommand;
CmdRecord s_parklistCommand;
CmdRecord s_shutdownCommand;

// The whole text has to be a number within int32 range: "12" is taken, "12x" and an empty or null
// argument are refused. The output is written only on success.
bool ReadDecimal(const char* text, int32_t* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

void StartMapCallback(int32_t) {
  const char* map = DSGame_GetRegistry()->mapName;
  // The map comes from the lobby: one this server lacks ends the start as an error does (logged,
  // the host released), not the process in the middle of its zone loads.
  if (!SV_MapZoneExists(map)) Com_RaiseError(ERR_DROP, "Can't find map: %s", map);
  SV_SpawnMap(map, false, false, 0);
}

bool AnySlotPlaying() {
  for (int32_t slot = 0; slot < DS_MAX_PLAYER_SLOTS; ++slot)
    if (DSGame_IsSlotConnected(slot) || DSGame_IsSlotIngame(slot)) return true;
  return false;
}

// The name from the server client's userinfo once the player reached the server.
// The player's name as the log shows it (its control characters escaped).
const char* PlayerName(int32_t slot) {
  if (!(DSGame_IsSlotConnected(slot) || DSGame_IsSlotIngame(slot)) || slot >= SV_GetClientCount()) return "<unknown>";
  return Com_Printable(Info_ValueForKey(SV_GetClient(slot)->userinfo, "name"));
}

void DropLobbyHostMessages() { RMSG_DropAllForAddress(&s_host.lobbyHost); }

void SetDcidCommand() { DS_SetDcidCommand(Cmd_Argc() > 1 ? Cmd_Argv(1) : nullptr); }
void SetParklistCommand() { DS_SetParklistCommand(Cmd_Argc() > 1 ? Cmd_Argv(1) : nullptr); }

}  // namespace

void DS_SetHostEnvForTest(const DSHostEnv* env) { s_env = env ? env : &kDefaultEnv; }
const DSHostEnv* DS_Env() { return s_env; }
DSHostState* DS_Host() { return &s_host; }
// The main loop's idle wait reads the state outside the host lock; the server thread's game
// end sets it.
DSLState DS_GetState() { return std::atomic_ref<DSLState>(s_host.state).load(std::memory_order_relaxed); }
void DS_LockHost() { s_hostLock.lock(); }
void DS_UnlockHost() { s_hostLock.unlock(); }

const char* DS_StateName(int32_t state) {
  return state >= 0 && state <= DSLStateTimedShutdown ? kStateNames[state] : "";
}

// Entering a state also restarts stateEntryTime, even when the state is unchanged; the session
// create delay is measured from it. The store is atomic because DS_GetState reads without the host
// lock.
void DS_SetState(DSLState state) {
  DS_Log("info", "DS_SetState", "Changing state '%s' -> '%s'\n", DS_StateName(s_host.state), DS_StateName(state));
  std::atomic_ref<DSLState>(s_host.state).store(state, std::memory_order_relaxed);
  s_host.stateEntryTime = s_env->now();
}

// Zeroes addresses, trackers, times and state without logging, so callers follow it with
// DS_SetState to leave the zero state.
void DS_ClearHostState() { std::memset(&s_host, 0, sizeof(s_host)); }

bool DS_IsMemberConnected(int32_t slot) {
  if (slot < 0 || slot >= DS_MAX_PLAYER_SLOTS) return false;
  return s_host.members[slot].kind != 0 && s_env->isConnected(&s_host.members[slot]);
}

bool DS_IsOnLobbyHostPeer(const NetAddress* address) {
  return s_host.lobbyHost.kind != 0 && NET_AddressesSameHost(address, &s_host.lobbyHost);
}

bool DS_IsMemberAddress(int32_t slot, const NetAddress* address) {
  return DS_IsMemberConnected(slot) && NET_AddressesSameHost(&s_host.members[slot], address);
}

int32_t DS_CountConnectedMembers() {
  int32_t n = 0;
  for (int32_t slot = 0; slot < DS_MAX_PLAYER_SLOTS; ++slot) n += DS_IsMemberConnected(slot) ? 1 : 0;
  return n;
}

bool DS_HasConnectedMember() { return DS_CountConnectedMembers() > 0; }
// These tests rely on the order of the states: acquired also holds for the later ones, including
// migration and timed shutdown.
bool DS_IsAcquired() { return DS_GetState() >= DSLStateAcquired; }
bool DS_IsInGame() { return DS_GetState() >= DSLStateGameStarting; }
bool DS_IsGameRunning() { return DS_IsInGame() && DS_GetState() != DSLStateGameEnding; }

// Fails without touching the output when the random source fails, so the caller has to check the
// result.
bool DS_DrawChallenge(uint32_t* out) {
  uint32_t value = 0;
  // 0 is the cleared record's challenge: a draw never gives it.
  do {
    if (!Plat_GetRandomBytes(&value, sizeof(value))) return false;
  } while (value == 0);
  *out = value;
  return true;
}

// Both ends are included, and they are swapped when given in reverse, as the distribution needs
// min not above max. If the random source fails, the clock seeds the generator instead.
int32_t DS_DrawSessionCreateDelay(int32_t min, int32_t max) {
  if (min > max) std::swap(min, max);
  uint32_t seed = 0;
  if (!Plat_GetRandomBytes(&seed, sizeof(seed))) seed = static_cast<uint32_t>(s_env->now());
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int32_t> draw(min, max);
  return draw(generator);
}

// Anything meant for the lobby host has to be sent or dropped before this, since its address is
// lost here.
void DS_ClearLobbyAddresses() {
  std::memset(&s_host.lobbyHost, 0, sizeof(s_host.lobbyHost));
  std::memset(s_host.members, 0, sizeof(s_host.members));
}

void DS_ReleaseTrackers() {
  for (int32_t& tracker : s_host.endEventTrackers) RMSG_ReleaseStatus(&tracker);
}

void DS_PassAcquireValues(int32_t checksumSeed, int32_t ffotdVersion, int32_t buildNumber, int32_t playlistVersion) {
  Com_SetTableChecksumSeed(checksumSeed);
  Com_SetFFotDVersion(ffotdVersion, buildNumber);
  DS_RequestPlaylistVersion(playlistVersion);
}

bool DS_IsServerEndPending() { return SV_IsEndRequestPending(); }

void DS_Acquire(const NetAddress* lobbyHost, uint32_t challenge) {
  DS_SetState(DSLStateAcquired);
  s_gamesSinceAcquisition = 0;
  s_host.lobbyHost = *lobbyHost;
  s_host.challenge = challenge;
  // A peer of the online transport shows the address its handle resolved to; the kind and
  // the handle stay, so the lobby host is still known by its handle.
  qvReference<qvAddrHandle> handle = vlGetAddrHandleForNetAdr(lobbyHost);
  if (handle.isValid()) {
    qvAddr real = handle->getRealAddr();
    std::memcpy(s_host.lobbyHost.ip, real.getAddress().getBytes(), 4);
    s_host.lobbyHost.port = NET_PortFromHost(real.getPort());
  }
  DSSession_DeleteAdvertised();
  // Starts the heartbeat period that DS_StepAcquired watches; without it the time left from an
  // earlier lobby could end the new one at once.
  s_host.lastLobbyHostContact = s_env->now();
}

// gameStartTime feeds two limits: the 200 ms settings delay in DS_StepGameStarting and the connect
// window in DS_WaitForClientConnect, which therefore includes that delay.
void DS_EnterGameStarting() {
  s_host.gameStartTime = s_env->now();
  DS_SetState(DSLStateGameStarting);
  DSMsg_SendGameStarted(-1);
  RMSG_ResendPending();
  if (Dvar_Find("party_partyPlayerCountNum")) Dvar_SetIntByName("party_partyPlayerCountNum", DS_CountConnectedMembers());
  DS_DumpInfo();
}

void DS_DumpInfo() {
  char text[8192];
  // Whether a challenge is set, never its value: the dump goes to the log.
  int32_t used = std::snprintf(text, sizeof(text), "State:\t\t%s\nChallenge:\t%s\nLobby Host:\t%s\nClients:\t%u total\n",
                               DS_StateName(s_host.state), s_host.challenge ? "set" : "none",
                               NET_AddressToString(&s_host.lobbyHost),
                               static_cast<uint32_t>(DS_CountConnectedMembers()));
  // snprintf returns the length it wanted to write, so used can pass the buffer size after a
  // cut-off line; the loop test then stops before the remaining size would wrap.
  for (int32_t slot = 0; slot < DS_MAX_PLAYER_SLOTS && used > 0 && used < static_cast<int32_t>(sizeof(text)); ++slot) {
    if (!DSGame_IsSlotRegistered(slot)) continue;
    const DSPlayerSlot* s = DSGame_GetSlot(slot);
    uint64_t session = 0;
    std::memcpy(&session, s->privateSessionId, sizeof(session));
    used += std::snprintf(text + used, sizeof(text) - used, "\t%2u.\t\t%-16s: %s (xuid 0x%llx, team %u, priv session 0x%llx)\n",
                          static_cast<uint32_t>(slot), PlayerName(slot), DSGame_GetSlotStateName(slot),
                          static_cast<unsigned long long>(s->xuid), static_cast<uint32_t>(s->team),
                          static_cast<unsigned long long>(session));
  }
  DS_Log("info", "DS_DumpInfo", "\n\n-------- Dedicated Server Info --------\n%s\n", text);
}

void DS_RemoveClient(int32_t slot) {
  if (slot < 0 || slot >= DS_MAX_PLAYER_SLOTS) return;
  NetAddress* address = &s_host.members[slot];
  if (address->kind != 0) {
    DS_Log("info", "DS_RemoveClient", "Removing %s %u at address '%s'\n", DS_IsOnLobbyHostPeer(address) ? "host" : "client",
           static_cast<uint32_t>(slot), NET_AddressToString(address));
    std::memset(address, 0, sizeof(*address));
  }
  // Leaving is announced only before a game starts, and also for a slot that had no address. In
  // game, DSMsg_SendMemberLeft is not called.
  if (s_host.state < DSLStateGameStarting) DSMsg_SendMemberLeft(slot);
}

void DS_DeleteSession() {
  DSSession_DeleteWithoutWait();
  DS_SetState(DSLStateInited);
}

void DS_StartServerSession() {
  Dvar_SetBoolByName("onlinegame", true);
  Dvar_SetBoolByName("systemlink", false);
  DS_Log("info", "DS_StartServerSession", "DS_StartGameServer() called\n");
  int32_t parkList = DS_GetParklistPort();
  DSSession_FillMatchmakingRecord(parkList, DS_GetDcid());
  int32_t privateSlots = Dvar_GetIntByName("sv_privateClients");
  DSSession_StartCreate(Session_GetCreateFlags(), privateSlots, Dvar_GetIntByName("sv_maxclients") - privateSlots);
  DS_SetState(DSLStateSessionCreated);
}

// The delay is stored before the state changes, and DS_SetState stamps the start time that
// DS_RunFrame compares it with.
void DS_StartServerSessionDelayed() {
  s_host.sessionCreateDelay = DS_DrawSessionCreateDelay(Dvar_GetIntByName("ds_session_min_create_msec"),
                                                        Dvar_GetIntByName("ds_session_max_create_msec"));
  DS_SetState(DSLStateCreatingSession);
  DS_Log("info", "DS_StartServerSessionDelayed", "Creating session in %ums\n",
         static_cast<uint32_t>(s_host.sessionCreateDelay));
}

// Order matters here. The end request is decided while the state still says in game; the release
// is sent and pending messages are pushed out before the lobby host's messages are dropped; the
// address is cleared last, since both steps need it.
void DS_ResetHost(bool sendRelease, const char* reason) {
  DS_Log("info", "DS_Reset", "Resetting server due to '%s'\n", reason);
  if (DS_IsInGame()) SV_SetEndRequest("clientsdisconnected");
  if (DS_IsAcquired()) {
    if (sendRelease && !DSM_IsInGameMigration()) DSMsg_SendServerReleased(&s_host.lobbyHost);
    RMSG_ResendPending();
    DropLobbyHostMessages();
    DS_ClearLobbyAddresses();
    // With a shutdown requested or begun no new session is made, so the server is not offered to
    // another lobby and the state stays as it was.
    if (!DS_IsShutdownRequested() && !DS_HasShutdownStarted()) {
      DS_DeleteSession();
      DS_StartServerSessionDelayed();
    }
  }
  DS_ReleaseTrackers();
  DSGame_ResetRegistry();
  s_host.endEventPhase = 0;
  DSM_Reset();
}

void DS_Reset(int32_t flag, const char* reason) {
  DS_LockHost();
  DS_ResetHost(flag != 0, reason);
  DS_UnlockHost();
}

void DS_OnServerError() {
  DS_LockHost();
  // Limited to the four states from game starting to game ending; migration and timed shutdown are
  // left to their own steps.
  if (s_host.state >= DSLStateGameStarting && s_host.state <= DSLStateGameEnding) {
    // The error ended the map (or its spawn): the lobby gets the server back at once instead
    // of waiting out the connect window for a game that no longer runs.
    DS_ResetHost(true, "server error");
    // DS_ResetHost has just asked the server to end, but the error already stopped it; a request
    // left standing would hit the next game.
    SV_ClearEndRequest();
  }
  DS_UnlockHost();
}

void DS_OnQuit() {
  DS_LockHost();
  // The process ends without the shutdown policy (quit, a signal): the lobby host hears what a
  // shutdown tells it, the release, instead of waiting for its time-out.
  if (s_host.state >= DSLStateAcquired && s_host.lobbyHost.kind != 0) DS_ResetHost(true, "shutdown");
  DS_UnlockHost();
}

void DS_LobbyHostDisconnected(const char* reason) {
  // The slot found here serves the log only and stays -1 when no connected member shares the lobby
  // host's address.
  int32_t hostSlot = -1;
  for (int32_t slot = 0; slot < DS_MAX_PLAYER_SLOTS && hostSlot < 0; ++slot)
    if (DS_IsMemberConnected(slot) && DS_IsOnLobbyHostPeer(&s_host.members[slot])) hostSlot = slot;
  DS_Log("info", "DS_LobbyHostDisconnected", "Lobby host %d at '%s' disconnected: '%s'\n", hostSlot,
         NET_AddressToString(&s_host.lobbyHost), reason);
  if (!DS_HasConnectedMember()) {
    DS_ResetHost(true, "lobby host disconnection");
    return;
  }
  // Tests the stored address, not the connection, because the lobby host's link may already be
  // down. Several slots can share its address, and each of them is removed.
  for (int32_t slot = 0; slot < DS_MAX_PLAYER_SLOTS; ++slot)
    if (s_host.members[slot].kind != 0 && DS_IsOnLobbyHostPeer(&s_host.members[slot])) DS_RemoveClient(slot);
  DSM_StartHostMigration();
}

void DS_StepAcquired() {
  // After a game DS_ReturnToLobby sets the contact time 10000 ms ahead, so this first fires 35000
  // ms after the return if nothing is heard.
  if (s_env->now() - s_host.lastLobbyHostContact <= kHeartbeatMs) return;
  if (DSM_IsMigrating())
    DS_ResetHost(true, "migration timeout");
  else
    DS_LobbyHostDisconnected("heartbeat lost");
}

void DS_StepGameStarting() {
  // Nothing happens until more than 200 ms after the start; then playlist, game type and slot
  // counts are set before the map is queued, and the state change keeps this from running twice.
  if (static_cast<uint32_t>(s_env->now() - s_host.gameStartTime) <= kGameSettingsDelayMs) return;
  const DSPlayerRegistry* registry = DSGame_GetRegistry();
  Dvar_SetIntByName("playlist", registry->playlistNumber);
  DS_ApplyPlaylist(registry->playlistNumber, registry->playlistEntry);
  // A game type from the match rules wins over ui_gametype; with neither present, g_gametype keeps
  // its value.
  if (const char* rulesType = DS_MatchRulesGameType())
    Dvar_SetStringByName("g_gametype", rulesType);
  else if (Dvar_Find("ui_gametype"))
    Dvar_SetStringByName("g_gametype", Dvar_GetStringByName("ui_gametype"));
  int32_t privateClients = Dvar_GetIntByName("sv_privateClients");
  Dvar_SetIntByName("sv_maxclients", DS_GameClientSlots());
  DSSession_SetSlotCounts(privateClients, Dvar_GetIntByName("sv_maxclients") - privateClients);
  // The map starts later from the queue, with the state already at waiting for connect, so a
  // missing map raises its error inside the range DS_OnServerError handles.
  Cmd_QueueCallback(0, StartMapCallback);
  DS_SetState(DSLStateWaitingForConnect);
}

int32_t DS_GameClientSlots() {
  return Dvar_GetIntByName("party_maxplayers") - Dvar_GetIntByName("sv_privateClients");
}

void DS_WaitForClientConnect() {
  if (AnySlotPlaying()) {
    DS_SetState(DSLStateGameStarted);
    return;
  }
  // The dvar is in seconds: 60 gives a window of 60000 ms. It counts from the game's start, not
  // from entering this state, so when everyone leaves after the window has passed, the next step
  // ends the game.
  uint32_t window = static_cast<uint32_t>(Dvar_GetIntByName("sv_connectTimeout")) * 1000u;
  if (static_cast<uint32_t>(s_env->now() - s_host.gameStartTime) < window) return;
  DS_Log("WARN", "DS_WaitForClientConnect", "Client connect window expired -- killing game server\n");
  SV_SetEndRequest("clientsdisconnected");
  // Back in the acquired state, a later DS_GameEnded call for this request finds nothing to do.
  DS_SetState(DSLStateAcquired);
}

void DS_StepGameStarted() {
  if (!AnySlotPlaying()) {
    DS_SetState(DSLStateWaitingForConnect);
    return;
  }
  if (DSM_IsMigrating()) {
    if (s_env->now() - s_host.lastLobbyHostContact > kHeartbeatMs) DS_ResetHost(true, "migration timeout");
    return;
  }
  DS_ReportSlotChanges();
}

void DS_ReportSlotChanges() {
  // The state is tested for every slot because handling a disconnect can reset the host and take
  // it out of the game in the middle of the loop.
  for (int32_t slot = 0; slot < DS_MAX_PLAYER_SLOTS && DS_IsInGame(); ++slot) {
    if (!DSGame_SlotStateChanged(slot)) continue;
    int32_t state = DSGame_GetSlotState(slot);
    if (state == DSPlayerSlotState_Disconnected) {
      DS_PlayerDisconnected(slot);
    } else if (state == DSPlayerSlotState_Connected) {
      DS_Log("info", "DS_ReportSlotChanges", "Client %u connected to server (%s)\n", static_cast<uint32_t>(slot),
             PlayerName(slot));
      DSMsg_SendSlotEvent(LOBBY_MEMBER_CONNECTED_EVENT, slot);
      // Acknowledged after its event is sent, so the same change is not reported on the next
      // frame. A disconnect clears the slot instead.
      DSGame_AcknowledgeSlotState(slot);
    } else if (state == DSPlayerSlotState_Ingame) {
      DS_Log("info", "DS_ReportSlotChanges", "Client %u joined server game (%s)\n", static_cast<uint32_t>(slot),
             PlayerName(slot));
      DSMsg_SendSlotEvent(LOBBY_MEMBER_JOINED_EVENT, slot);
      DSGame_AcknowledgeSlotState(slot);
    } else {
      DSGame_AcknowledgeSlotState(slot);
    }
  }
}

void DS_PlayerDisconnected(int32_t slot) {
  if (!DSGame_AnySlotIngame()) return;
  if (slot == DSGame_GetHostClientNum()) {
    if (DSGame_AnySlotRegisteredOrConnected()) return;
    DS_LobbyHostDisconnected("in-game disconnection");
  }
  DS_Log("info", "DS_PlayerDisconnected", "Client %u disconnected from server\n", static_cast<uint32_t>(slot));
  RMSG_ReleaseStatus(&s_host.endEventTrackers[slot]);
  DS_RemoveClient(slot);
  DSGame_ClearSlot(slot);
}

// The dump comes first because it lists the registry slots cleared below. Addresses and challenge
// are kept, so the same lobby can start another game.
void DS_ReturnToLobby() {
  DS_DumpInfo();
  DS_SetState(DSLStateAcquired);
  DS_ReleaseTrackers();
  DSGame_ResetRegistry();
  s_host.endEventPhase = 0;
  ++s_gamesSinceAcquisition;
  // The keep-alive time-out runs 10 s longer after a game.
  s_host.lastLobbyHostContact = s_env->now() + 10000;
}

int32_t DS_GamesSinceAcquisition() { return s_gamesSinceAcquisition; }

void DS_StepGameEnding() {
  DS_FlushDataEvent();
  if (!AnySlotPlaying()) {
    RMSG_ResendPending();
    DropLobbyHostMessages();
    DS_ReturnToLobby();
    return;
  }
  // Phase 0 means the end message is still unsent, as when DS_GameEnded ran during a migration. It
  // goes out once the migration is over, and later frames then wait on its trackers.
  if (s_host.endEventPhase == 0) {
    if (!DSM_IsMigrating()) {
      DSMsg_SendGameEnded();
      s_host.endEventPhase = 2;
    }
    return;
  }
  bool pending = false;
  for (int32_t& tracker : s_host.endEventTrackers) {
    if (tracker == 0) continue;
    // Any status other than pending ends the wait for that player, whether the message arrived or
    // failed.
    if (RMSG_GetStatus(tracker) == RMSG_STATUS_PENDING)
      pending = true;
    else
      RMSG_ReleaseStatus(&tracker);
  }
  if (!pending) DS_ReturnToLobby();
}

void DS_GameEnded(const char* reason) {
  DS_LockHost();
  DS_Log("info", "DS_GameEnded", "Server game ended: '%s'\n", reason ? reason : "");
  switch (s_host.state) {
    case DSLStateGameStarted:
      if (!DSM_IsMigrating()) {
        DSMsg_SendGameEnded();
        s_host.endEventPhase = 2;
      }
      DS_SetState(DSLStateGameEnding);
      break;
    // The game was already given up, for instance by an expired connect window, so the state
    // stands.
    case DSLStateSessionCreated:
    case DSLStateAcquired:
      break;
    case DSLStateMigratingServer:
      // A migration outside a game releases the server, while an in-game one sends no release. As
      // in DS_ResetHost, sending comes before dropping and clearing.
      if (!DSM_IsInGameMigration()) DSMsg_SendServerReleased(&s_host.lobbyHost);
      RMSG_ResendPending();
      DropLobbyHostMessages();
      DS_ClearLobbyAddresses();
      DSM_EndPhase();
      break;
    default:
      DS_Log("WARN", "DS_GameEnded", "Received game ended event in unexpected state %u", static_cast<uint32_t>(s_host.state));
      break;
  }
  DS_UnlockHost();
}

void DS_SetDcidCommand(const char* argument) {
  int32_t n = 0;
  // Accepted only while a session stands and no lobby has the server. Values from -1 to 65535
  // pass; other input is ignored without a message.
  if (s_host.state != DSLStateSessionCreated || !ReadDecimal(argument, &n) || n < -1 || n > 65535) return;
  DS_SetDcidValue(n);
  DS_DeleteSession();
  // Clearing zeroes the state DS_DeleteSession set, so it is set again; from there DS_RunFrame
  // creates a session with the new id.
  DS_ClearHostState();
  DS_SetState(DSLStateInited);
}

void DS_SetParklistCommand(const char* argument) {
  int32_t n = 0;
  // The range is 8999 to 9014 inclusive, which holds the default port 9000.
  if (s_host.state != DSLStateSessionCreated || !ReadDecimal(argument, &n) || n < 8999 || n > 9014) return;
  DS_SetParklistValue(n);
  DS_DeleteSession();
  DS_ClearHostState();
  DS_SetState(DSLStateInited);
}

void DS_Init() {
  // Checked before anything is registered, so a server marked as shut down exits at once with code
  // 0.
  if (DS_ShutdownMarkerExists()) Plat_ExitProcess(0);
  DS_RegisterQueryDvars();
  DS_StartPerformanceInterval();
  Dvar_DefineInt("party_minplayers", 2, 1, 18, 0, "Minimum number of players in a party");
  Dvar_DefineInt("party_maxplayers", 16, 1, 18, 0, "Maximum number of players in a party");
  Dvar_DefineInt("party_partyPlayerCountNum", 0, 0, 32, 0x2000, "Number of players currently in the party/lobby");
  Dvar_DefineInt("ds_session_min_create_msec", 1000, 0, 2147483647, 0,
                 "Minimum threshold for randomizing the session create delay after release");
  Dvar_DefineInt("ds_session_max_create_msec", 2000, 0, 2147483647, 0,
                 "Maximum threshold for randomizing the session create delay after release");
  // The default lies 172800000 ms, or 48 hours, below the largest int32 value.
  Dvar_DefineInt("ds_clean_exit_msec", 1974683647, 0, 2147483647, 0,
                 "Trigger shutdown request when Sys_Milliseconds exceeds this limit");
  Dvar_DefineInt("ds_emergency_quit_timeout", 1800000, 0, 2147483647, 0,
                 "Exit if this much time has elapsed since a shutdown was requested");
  Dvar_DefineInt("ds_lobby_min_quit_msec", 5000, 0, 2147483647, 0, "Min time in lobby at which to quit when shutdown requested");
  Dvar_DefineInt("ds_lobby_max_quit_msec", 20000, 0, 2147483647, 0, "Max time in lobby at which to quit when shutdown requested");
  Dvar_DefineInt("ds_idle_lobby_min_quit_msec", 120000, 0, 2147483647, 0,
                 "If shutdown requested, and we're in lobby for this long, quit");
  Cmd_LinkCommand("ds_startup", DS_Startup, &s_startupCommand);
  Cmd_LinkCommand("set_dcid", SetDcidCommand, &s_dcidCommand);
  Cmd_LinkCommand("set_ds_parklist", SetParklistCommand, &s_parklistCommand);
  Cmd_LinkCommand("ds_shutdown", DS_Shutdown, &s_shutdownCommand);
}

void DS_Startup() {
  // The record sizes of this design, for comparing memory use between builds.
  Com_PrintToChannel(CON_CHANNEL_DEDICATED_SERVER, "gentity=%uB, player state=%uB, client session=%uB\n", 15008u, 13056u, 928u);
  Com_PrintToChannel(CON_CHANNEL_DEDICATED_SERVER,
                     "svs=%uB, svs.archive=%ukB, svs.clients=%ukB, svs.cachedSnapshotFrames=%uKB, "
                     "svs.cachedSnapshotEnts=%ukB, svs.snapshotEnts=%ukB, svs.noDeltaEnts=%ukB, "
                     "svs.cachedSnapshotClients=%ukB, svs.snapshots=%ukB\n",
                     39681u, 4105u, 9444u, 22u, 3079u, 15576u, 264u, 4209u, 2u);
  DS_LockHost();
  DS_ClearHostState();
  DSGame_ResetRegistry();
  DS_SetState(DSLStateInited);
  // The build number is fixed from this call at the latest, so ds_buildnumber_override has to be
  // set before it.
  Com_PrintToChannel(CON_CHANNEL_DEDICATED_SERVER, "Build number is %d\n", DS_GetBuildNumber());
  DS_UnlockHost();
}

void DS_RunFrame() {
  DS_LockHost();
  DSM_TickPhase();
  RMSG_ResendPending();
  DS_CheckPerformanceUpload();
  DS_CheckShutdownPolicy();
  // A pending quit selects no state step, yet the ticks above have run and DS_QuitIfPending
  // follows.
  switch (DS_IsQuitPending() ? DSLStateNone : s_host.state) {
    case DSLStateInited:
      if (DS_OnlineServicesReady()) DS_StartServerSession();
      break;
    case DSLStateCreatingSession:
      // The unsigned difference stays right when the millisecond clock wraps.
      if (static_cast<uint32_t>(s_env->now() - s_host.stateEntryTime) > static_cast<uint32_t>(s_host.sessionCreateDelay)) {
        DSSession_WaitForPendingTasks();
        DS_StartServerSession();
      }
      break;
    case DSLStateAcquired: DS_StepAcquired(); break;
    case DSLStateGameStarting: DS_StepGameStarting(); break;
    case DSLStateWaitingForConnect: DS_WaitForClientConnect(); break;
    case DSLStateGameStarted: DS_StepGameStarted(); break;
    case DSLStateGameEnding: DS_StepGameEnding(); break;
    case DSLStateMigratingServer: DS_StepMigratingServer(); break;
    case DSLStateTimedShutdown: DS_StepTimedShutdown(); break;
    default: break;
  }
  DS_UnlockHost();
  // Called after the unlock so the quit does not run with this frame's host lock held.
  DS_QuitIfPending();
}
