#pragma once
// The host's command-line key table as the core reads it.
#include <cstdint>

constexpr int32_t DS_COMMAND_LINE_SERVER_ID = 0;  // row of the "serverid" key

// The value of a row of the host's command-line key table; "" when the row has none.
const char* DS_GetCommandLineValue(int32_t row);
