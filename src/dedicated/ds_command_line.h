#pragma once
// The host's command-line key table: words of the form key:value taken out of the command
// line at start-up (server, title and data-centre ids, back-end overrides, park list,
// ping-echo mode, crash dumps).
#include <cstdint>

enum DSCommandLineKey : int32_t {
  DS_COMMAND_LINE_SERVER_ID = 0,
  DS_COMMAND_LINE_TITLE_ID,
  DS_COMMAND_LINE_ENV,
  DS_COMMAND_LINE_AUTH_ADDR,
  DS_COMMAND_LINE_LSG_ADDR,
  DS_COMMAND_LINE_CLIENT_PLATFORM,
  DS_COMMAND_LINE_PING_SERVER,
  DS_COMMAND_LINE_DCID,
  DS_COMMAND_LINE_HWID,
  DS_COMMAND_LINE_PARKLIST,
  DS_COMMAND_LINE_NODUMP,
  DS_COMMAND_LINE_KEY_COUNT,
};
constexpr int32_t DS_COMMAND_LINE_VALUE_SIZE = 256;
constexpr int32_t DS_DEFAULT_PARKLIST_PORT = 9000;

// The value of a row of the table; "" when the row has none.
const char* DS_GetCommandLineValue(int32_t row);
// The value of a key by name (matched case-sensitively); "" when not given or unknown.
const char* DS_GetCommandLineValueByKey(const char* key);
void DS_ClearCommandLine();

int32_t DS_GetServerId();
int32_t DS_GetHwid();
int32_t DS_GetDcid();
int32_t DS_GetParklistPort();
void DS_SetDcidValue(int32_t n);
void DS_SetParklistValue(int32_t n);
