#pragma once
// What the registry and the server need of the host state machine.
#include <cstdint>

#include "net/net_address.h"

struct NetMsg;

enum DSLState : int32_t {
  DSLStateNone = 0,
  DSLStateInited = 1,
  DSLStateCreatingSession = 2,
  DSLStateSessionCreated = 3,
  DSLStateAcquired = 4,
  DSLStateGameStarting = 5,
  DSLStateWaitingForConnect = 6,
  DSLStateGameStarted = 7,
  DSLStateGameEnding = 8,
  DSLStateMigratingServer = 9,
  DSLStateTimedShutdown = 10,
};

DSLState DS_GetState();
// Sends DataEvent with its two flags to the lobby host's console.
void DSMsg_SendDataEvent(int32_t flag0, int32_t flag1);
// A lobby message sent without the reliable layer; false when it is none.
bool DS_DeliverLobbyText(const NetAddress* from, const char* line, NetMsg* msg);
// The server ended the match with the reason (server thread).
void DS_GameEnded(const char* reason);
// One server frame's elapsed microseconds for the host's performance record.
void DS_SamplePerformance(int32_t frameMicroseconds);
