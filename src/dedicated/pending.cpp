// Placeholders for the dedicated-server host, which is not built yet.
#include "dedicated/dedicated.h"

// not built yet: no host keys are taken from the command line.
void DS_ParseCommandLine(char* commandLine) {}

// not built yet
bool DS_HasServerId() { return false; }

// not built yet: crash reports are on unless the host says otherwise.
bool DS_IsCrashDumpEnabled() { return true; }

// not built yet
bool DS_IsPingEchoMode() { return false; }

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
void DS_ClearTimescaleRequest() {}

// not built yet
void DS_ApplyTimescaleRequest() {}

// not built yet
void DS_RunFrame() {}

// not built yet
void DS_FlushLobbyDataEvent() {}

// not built yet: connectionless packets are dropped.
void DS_HandleConnectionlessPacket(NetAddress from, NetMsg* msg, int32_t time) {}

#include "dedicated/ds_command_line.h"
#include "dedicated/ds_live_error.h"
#include "core/print.h"

// not built yet: the error is only logged (no shutdown is scheduled).
void DS_OnLiveError(const char* text) { Com_PrintToChannel(CON_CHANNEL_DEDICATED_SERVER, "OnLiveError: %s\n", text); }

// not built yet: no key has a value.
const char* DS_GetCommandLineValue(int32_t row) { return ""; }

// not built yet: the program's own build number.
#include "core/build_info.h"
#include "dedicated/ds_build_number.h"
int32_t DS_GetBuildNumber() { return Com_GetBuildNumber(); }

#include "dedicated/ds_slots.h"

// not built yet: no member is ever registered.
bool DSGame_IsSlotRegistered(int32_t slot) { return false; }

// not built yet
int32_t DSGame_GetSlotTeam(int32_t slot) { return 0; }

// not built yet
uint16_t DSGame_GetSlotHeadModel(int32_t slot) { return 0; }

// not built yet
uint16_t DSGame_GetSlotBodyModel(int32_t slot) { return 0; }

// not built yet: no query request is recognised.
bool DS_HandleQueryPacket(const NetAddress* from, const uint8_t* bytes, int32_t length) { return false; }
