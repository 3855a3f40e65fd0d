// Placeholders for the parts of the dedicated-server host that are not built yet.
#include "dedicated/dedicated.h"

// not built yet
void DS_StartPingEchoMode() {}

// not built yet
void DS_PingEchoFrame() {}

// not built yet: no host dvars or commands.
void DS_Init() {}

// not built yet: the host does not start.
void DS_Startup() {}

// not built yet
void DS_Reset(int32_t flag, const char* reason) {}

// not built yet
void DS_RunFrame() {}

#include "dedicated/ds_live_error.h"
#include "core/print.h"

// not built yet: the error is only logged (no shutdown is scheduled).
void DS_OnLiveError(const char* text) { Com_PrintToChannel(CON_CHANNEL_DEDICATED_SERVER, "OnLiveError: %s\n", text); }

// not built yet: no query request is recognised.
bool DS_HandleQueryPacket(const NetAddress* from, const uint8_t* bytes, int32_t length) { return false; }

#include "dedicated/ds_host_state.h"

// not built yet: the host never leaves its first state.
DSLState DS_GetState() { return DSLStateNone; }

// not built yet: there is no lobby host to send to.
void DSMsg_SendDataEvent(int32_t flag0, int32_t flag1) {}

// not built yet: no lobby message is recognised.
bool DS_DeliverLobbyText(const NetAddress* from, const char* line, NetMsg* msg) { return false; }

// not built yet: no performance record is kept.
void DS_RecordServerFrameTime(int32_t microseconds) {}

// not built yet
void DS_GameEnded(const char* reason) {}

// not built yet
void DS_ReportPlayerLeft(int32_t slot, const char* reason) {}

#include "dedicated/ds_slots.h"

// not built yet: the host keeps no member addresses.
bool DSGame_GetSlotXnaddr(int32_t slot, uint8_t* out, int32_t size) { return false; }
