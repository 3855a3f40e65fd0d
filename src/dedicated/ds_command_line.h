#pragma once
// The host's command-line key table as the core reads it.
#include <cstdint>

constexpr int32_t DS_COMMAND_LINE_SERVER_ID = 0;  // row of the "serverid" key
constexpr int32_t DS_COMMAND_LINE_TITLE_ID = 1;   // "titleid"
constexpr int32_t DS_COMMAND_LINE_AUTH_ADDR = 3;  // "authAddr"
constexpr int32_t DS_COMMAND_LINE_LSG_ADDR = 4;   // "lsgAddr"

// The value of a row of the host's command-line key table; "" when the row has none.
const char* DS_GetCommandLineValue(int32_t row);
