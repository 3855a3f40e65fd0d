#pragma once
// The online connect state machine: resolve the authentication endpoint, authenticate,
// connect the lobby, wait for its logon, then keep the lobby pumped; with its retry
// schedule and the three-valued connection state the rest of the program reads.
#include <cstdint>

class qvAuthService;
class qvInAddr;

enum LiveConnectState : int32_t {
  LIVE_CONNECT_IDLE = 0,
  LIVE_CONNECT_CONNECTING = 1,
  LIVE_CONNECT_CONNECTED = 2,
};

// Steps of the machine.
enum LiveConnectStep : int32_t {
  LIVE_STEP_IDLE = 0,
  LIVE_STEP_START = 1,
  LIVE_STEP_RESOLVE_AUTH = 3,
  LIVE_STEP_CONNECT_LOBBY = 9,
  LIVE_STEP_WAIT_LOGON = 10,
  LIVE_STEP_CONNECTED = 11,
};

constexpr uint16_t LIVE_SERVICE_PORT = 3074;
constexpr uint32_t LIVE_DEFAULT_TITLE_ID = 0x5419;

int32_t Live_GetConnectState();
int32_t Live_GetConnectStep();
void Live_SetConnectStep(int32_t step);
void Live_UpdateConnection(int32_t controller);
void Live_SetConnectHold(bool hold);
void Live_StartConnectIfDue(int32_t controller);
void Live_ConnectStep(int32_t controller);
void Live_ResyncLobby(int32_t controller);
uint32_t Live_GetConnectAttempts();
void Live_ResetConnectAttempts();
// The retry delay drawn for the attempt count n and a uniform r in [0, 1): seconds.
int32_t Live_ConnectRetryDelay(uint32_t attempts, float r);
bool Live_GetTicketUserId(int32_t controller, uint64_t* id);
// 0 pending, 1 resolved, 2 failed. Slots: 0 authentication, 1 lobby.
int32_t Live_ResolveHost(const char* host, int32_t slot, qvInAddr* out);
qvAuthService* Live_GetAuthService(const qvInAddr& address, uint16_t port, uint32_t titleId);
void Live_DestroyAuthService();
void Live_DeleteHostLookups();
const char* Live_GetAuthHost();
const char* Live_GetLobbyHost();
uint32_t Live_GetTitleId();

// Bandwidth figures waiting for the stats layer (download, upload), -1 when none.
void Live_SetPendingBandwidth(int32_t download, int32_t upload);

// Tests: back to the state at process start (the user id cache included).
void Live_ResetConnectionForTest();
