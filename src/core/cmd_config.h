#pragma once
// The server configuration (the file sv_config names) through the configuration filter.
#include <cstdint>

// Runs the server configuration's text: as the configuration filter takes it, but its seta lines
// may create settings that nothing has registered yet, and every line that cannot take effect is
// named in one warning with the file's name.
void Cmd_ExecServerConfigText(int32_t localClient, int32_t controller, const char* text, const char* file);
// The same from the file; false when it cannot be read.
bool Cmd_ExecServerConfigFile(int32_t localClient, int32_t controller, const char* path);
