// The online connect state machine and its retry schedule.
#include "live/live_connect.h"
#include "live/live_groups.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/dvar.h"
#include "core/math.h"
#include "core/print.h"
#include "core/threads.h"
#include "dedicated/ds_command_line.h"
#include "dedicated/ds_live_error.h"
#include "live/live.h"
#include "live/live_content_storage.h"
#include "live/live_lobby.h"
#include "live/live_region.h"
#include "live/live_stats_layer.h"
#include "live/vl_net.h"
#include "online/qvLobby/qvAuth/qvAuthService.h"
#include "online/qvLobby/qvContentStreaming/qvContentStreamingBase.h"
#include "online/qvLobby/qvLobbyService.h"
#include "online/qvNet/qvGetHostByName.h"

namespace {

constexpr float kLookupTimeoutSeconds = 3.0f;
constexpr int32_t kRestartAfterSeconds = 120;
constexpr int32_t kMaxRetryDelaySeconds = 60;
constexpr int32_t kLookupSlots = 2;
constexpr int32_t kAuthLookup = 0;
constexpr int32_t kLobbyLookup = 1;

// Stepped on the main thread; other threads (the server thread's session changes among them)
// read the connect state from it.
std::atomic<int32_t> s_step{LIVE_STEP_IDLE};
uint32_t s_attempts = 0;
int32_t s_lastStartTime = 0;
int32_t s_retryDelay = 0;  // seconds, 0: not drawn yet
bool s_connectHold = false;
qvGetHostByName* s_lookups[kLookupSlots] = {};
qvInAddr s_authAddress;
qvInAddr s_lobbyAddress;
uint16_t s_authPort = LIVE_SERVICE_PORT;
uint16_t s_lobbyPort = LIVE_SERVICE_PORT;
qvAuthService* s_authService = nullptr;
uint64_t s_userId = 0;
bool s_userIdKnown = false;
int32_t s_pendingDownload = -1;
int32_t s_pendingUpload = -1;

void DeleteLookup(int32_t slot) {
  if (!s_lookups[slot]) return;
  s_lookups[slot]->quit();
  delete s_lookups[slot];
  s_lookups[slot] = nullptr;
}

const char* StringDvar(const char* name, const char* fallback) {
  const Dvar* dvar = Dvar_FindByName(name);
  return dvar && dvar->current.string ? dvar->current.string : fallback;
}

bool DevelopmentServers() {
  const Dvar* dvar = Dvar_FindByName("vl_development_servers");
  return dvar && dvar->current.enabled;
}

// The endpoint from the command line when given, else the development or production setting.
const char* EndpointText(int32_t row, const char* development, const char* production) {
  const char* given = DS_GetCommandLineValue(row);
  if (given && given[0]) return given;
  return DevelopmentServers() ? StringDvar(development, "") : StringDvar(production, "");
}

// "host" or "host:port": the host name to resolve and the service port (3074 by default).
struct Endpoint {
  char host[256];
  uint16_t port;
};

Endpoint SplitEndpoint(const char* text) {
  Endpoint e;
  std::snprintf(e.host, sizeof(e.host), "%s", text ? text : "");
  e.port = LIVE_SERVICE_PORT;
  char* colon = std::strrchr(e.host, ':');
  if (colon) {
    char* end = nullptr;
    unsigned long port = std::strtoul(colon + 1, &end, 10);
    if (end != colon + 1 && *end == 0 && port > 0 && port < 65536) {
      *colon = 0;
      e.port = static_cast<uint16_t>(port);
    }
  }
  return e;
}

// Resolves the host of an endpoint text into the slot's address and takes its port.
int32_t ResolveEndpoint(const char* text, int32_t slot, qvInAddr* address, uint16_t* port) {
  Endpoint endpoint = SplitEndpoint(text);
  *port = endpoint.port;
  return Live_ResolveHost(endpoint.host, slot, address);
}

void Fail(const char* format, const char* host) {
  Com_PrintToChannel(VL_LOG_CHANNEL_NOTABLE, format, host);
  s_step = LIVE_STEP_IDLE;
}

void StepConnectLobby(int32_t controller) {
  qvAuthService* auth = Live_GetAuthService(s_authAddress, s_authPort, Live_GetTitleId());
  if (!auth) return;  // state 0: the next attempt tries again
  if (auth->pump()) {
    s_step = LIVE_STEP_CONNECT_LOBBY;
    return;
  }
  vlNetPump();
  if (!vlIsNetworkStarted()) {
    s_step = LIVE_STEP_CONNECT_LOBBY;
    return;
  }
  const char* host = Live_GetLobbyHost();
  int32_t resolved = ResolveEndpoint(host, kLobbyLookup, &s_lobbyAddress, &s_lobbyPort);
  if (resolved == 0) {
    s_step = LIVE_STEP_CONNECT_LOBBY;
    return;
  }
  if (resolved == 2) {
    Fail("VL_LOBBY_CONNECT: Failed getting ip for hostname for %s\n", host);
    return;
  }
  qvLobbyService* lobby = Live_GetLobbyService(controller);
  if (!lobby) {
    Com_PrintToChannel(VL_LOG_CHANNEL, "VL no lobby found!\n");
    s_step = LIVE_STEP_IDLE;
    return;
  }
  lobby->disconnect();
  // A refused authentication leaves no ticket: the lobby would refuse the login anyway.
  if (auth->getState() != QV_AUTH_GRANTED) {
    Com_PrintToChannel(VL_LOG_CHANNEL_NOTABLE, "VL_AUTH_FAILED: no ticket from %s\n", Live_GetAuthHost());
    return;
  }
  if (lobby->connect(qvAddr(s_lobbyAddress, s_lobbyPort), auth->getAuthInfo(), true)) {
    s_step = LIVE_STEP_WAIT_LOGON;
    Com_PrintToChannel(VL_LOG_CHANNEL, "VL_LOBBY_CONNECTING\n");
  }
}

}  // namespace

int32_t Live_GetConnectStep() { return s_step; }

void Live_SetConnectStep(int32_t step) { s_step = step; }

int32_t Live_GetConnectState() {
  if (s_step == LIVE_STEP_IDLE) return LIVE_CONNECT_IDLE;
  if (s_step == LIVE_STEP_CONNECTED) return LIVE_CONNECT_CONNECTED;
  return LIVE_CONNECT_CONNECTING;
}

uint32_t Live_GetTitleId() {
  const char* text = DS_GetCommandLineValue(DS_COMMAND_LINE_TITLE_ID);
  if (!text || !text[0]) return LIVE_DEFAULT_TITLE_ID;
  return static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
}

const char* Live_GetAuthHost() {
  return EndpointText(DS_COMMAND_LINE_AUTH_ADDR, "vl_auth_development_server", "vl_auth_production_server");
}

const char* Live_GetLobbyHost() {
  return EndpointText(DS_COMMAND_LINE_LSG_ADDR, "vl_lobby_development_server", "vl_lobby_production_server");
}

void Live_SetConnectHold(bool hold) { s_connectHold = hold; }

uint32_t Live_GetConnectAttempts() { return s_attempts; }

void Live_ResetConnectAttempts() { s_attempts = 0; }

int32_t Live_ConnectRetryDelay(uint32_t attempts, float r) {
  float power = attempts >= 16 ? 65536.0f : static_cast<float>(1u << attempts);
  int32_t delay = static_cast<int32_t>(power) + static_cast<int32_t>(r * power);
  return delay > kMaxRetryDelaySeconds ? kMaxRetryDelaySeconds : delay;
}

void Live_SetPendingBandwidth(int32_t download, int32_t upload) {
  s_pendingDownload = download;
  s_pendingUpload = upload;
}

void Live_StartConnectIfDue(int32_t controller) {
  int32_t now = Sys_Milliseconds();
  int32_t seconds = (now - s_lastStartTime) / 1000;
  if (Live_HasMultipleLogons()) return;
  if (s_attempts != 0 && seconds > kRestartAfterSeconds) s_attempts = 0;
  if (s_attempts != 0) {
    if (s_retryDelay == 0) s_retryDelay = Live_ConnectRetryDelay(s_attempts, Math_RandomFloatRange(0.0f, 1.0f));
    if (seconds < s_retryDelay) return;
    s_retryDelay = 0;
  }
  Com_PrintToChannel(VL_LOG_CHANNEL, "Starting VL connect: attempt %u, time since last connect %us\n", s_attempts,
                     static_cast<uint32_t>(seconds));
  ++s_attempts;
  s_step = LIVE_STEP_START;
  s_lastStartTime = now;
}

void Live_ResyncLobby(int32_t controller) {
  int32_t before = Live_GetConnectState();
  // The step is written once, with what the pump leaves: a connected state read meanwhile by
  // another thread is not seen idle for the length of the pump.
  if (Live_PeekLobbyService()) Live_PumpLobbyService();
  qvLobbyService* lobby = Live_PeekLobbyService();
  if (!lobby || lobby->getStatus() != 2) {
    s_step = LIVE_STEP_IDLE;
    // Whichever poll pumps the lobby when its connection drops reports the drop.
    if (before == LIVE_CONNECT_CONNECTED) DS_OnLiveError("VL_LIVE_DISCONNECTED");
    return;
  }
  // Only a connection that was up (or is being made) is up again: after a drop the connect
  // machine logs on afresh.
  s_step = before != LIVE_CONNECT_IDLE ? LIVE_STEP_CONNECTED : LIVE_STEP_IDLE;
  if (LiveStorage_IsContentStorageReady(controller))
    if (qvContentStreamingBase* content = Live_GetContentStreamingService(controller)) content->pump();
  Live_RegionLookupStep(controller);
}

void Live_ConnectStep(int32_t controller) {
  int32_t step = s_step;
  s_step = LIVE_STEP_IDLE;
  switch (step) {
    case LIVE_STEP_START:
    case 2:
      // The endpoints are settings: say which ones this attempt uses.
      Com_PrintToChannel(VL_LOG_CHANNEL, "Online endpoints: authentication %s, lobby %s\n", Live_GetAuthHost(),
                         Live_GetLobbyHost());
      s_step = LIVE_STEP_RESOLVE_AUTH;
      break;
    case LIVE_STEP_RESOLVE_AUTH: {
      Com_PrintToChannel(VL_LOG_CHANNEL, "VL_DNS_RESOLVING\n");
      const char* host = Live_GetAuthHost();
      int32_t resolved = ResolveEndpoint(host, kAuthLookup, &s_authAddress, &s_authPort);
      if (resolved == 0) {
        s_step = LIVE_STEP_RESOLVE_AUTH;
      } else if (resolved == 2) {
        Fail("VL_DNS_NOT_RESOLVED: Failed getting ip for hostname for %s\n", host);
      } else {
        s_step = LIVE_STEP_CONNECT_LOBBY;
      }
      break;
    }
    case LIVE_STEP_CONNECT_LOBBY:
      StepConnectLobby(controller);
      break;
    case LIVE_STEP_WAIT_LOGON: {
      if (!Live_PeekLobbyService()) break;
      Live_ResyncLobby(controller);
      qvLobbyService* lobby = Live_PeekLobbyService();
      int32_t status = lobby ? lobby->getStatus() : 0;
      if (status == 2) {
        Com_PrintToChannel(VL_LOG_CHANNEL, "VL_LOGON_COMPLETE\n");
        s_step = LIVE_STEP_CONNECTED;
        Live_ResetConnectionState(controller);
      } else if (status == 1) {
        s_step = LIVE_STEP_WAIT_LOGON;
      }
      break;
    }
    default:
      break;
  }
  if (s_step >= LIVE_STEP_START && s_step <= LIVE_STEP_WAIT_LOGON) return;
  if (s_step == LIVE_STEP_CONNECTED) {
    uint64_t id = 0;
    Live_GetTicketUserId(controller, &id);
  }
  Live_DeleteHostLookups();
  Live_DestroyAuthService();
  if (s_step == LIVE_STEP_IDLE) {
    if (qvLobbyService* lobby = Live_PeekLobbyService()) lobby->disconnect();
  }
}

void Live_UpdateConnection(int32_t controller) {
  int32_t state = Live_GetConnectState();
  if (state == LIVE_CONNECT_CONNECTING) {
    Live_ConnectStep(controller);
  } else if (state == LIVE_CONNECT_CONNECTED) {
    Live_ResyncLobby(controller);
    if (s_pendingDownload >= 0 && s_pendingUpload >= 0 && Live_RecordBandwidth(s_pendingDownload, s_pendingUpload)) {
      s_pendingDownload = -1;
      s_pendingUpload = -1;
    }
  } else if (!s_connectHold) {
    Live_StartConnectIfDue(controller);
  }
}

bool Live_GetTicketUserId(int32_t controller, uint64_t* id) {
  if (!s_userIdKnown && s_authService && s_authService->getTicketRecord().marker == QV_AUTH_TICKET_MARKER) {
    s_userId = s_authService->getTicketRecord().userId;
    s_userIdKnown = true;
  }
  *id = s_userId;
  return s_userIdKnown;
}

int32_t Live_ResolveHost(const char* host, int32_t slot, qvInAddr* out) {
  if (slot < 0 || slot >= kLookupSlots) return 2;
  if (!s_lookups[slot]) {
    s_lookups[slot] = new qvGetHostByName(0);
    if (!s_lookups[slot] || !s_lookups[slot]->start(host, kLookupTimeoutSeconds)) {
      DeleteLookup(slot);
      return 2;
    }
  }
  qvGetHostByName* lookup = s_lookups[slot];
  int32_t status = lookup->getStatus();
  if (status == QV_GHBN_PENDING) {
    lookup->pump();
    return 0;
  }
  int32_t result = 2;
  if (status == QV_GHBN_DONE && lookup->getNumAddresses() > 0) {
    qvInAddr address = lookup->getAddressAt(0);
    if (address.isValid()) {
      *out = address;
      result = 1;
    }
  }
  DeleteLookup(slot);
  return result;
}

qvAuthService* Live_GetAuthService(const qvInAddr& address, uint16_t port, uint32_t titleId) {
  if (!s_authService) s_authService = new qvAuthService(titleId, qvAddr(address, port));
  return s_authService;
}

void Live_DestroyAuthService() {
  // The user id outlives the service that brought it.
  uint64_t id = 0;
  Live_GetTicketUserId(0, &id);
  delete s_authService;
  s_authService = nullptr;
}

void Live_DeleteHostLookups() {
  for (int32_t slot = 0; slot < kLookupSlots; ++slot) DeleteLookup(slot);
}

void Live_ResetConnectionState(int32_t controller) {
  Live_ResetRegionLookup();
  ComGroups_ClearMemberships(controller);
  Live_MarkBandwidthTestDone();
}

void Live_ResetConnectionForTest() {
  Live_DeleteHostLookups();
  delete s_authService;
  s_authService = nullptr;
  s_step = LIVE_STEP_IDLE;
  s_attempts = 0;
  s_lastStartTime = 0;
  s_retryDelay = 0;
  s_connectHold = false;
  s_userId = 0;
  s_userIdKnown = false;
  s_pendingDownload = -1;
  s_pendingUpload = -1;
}
