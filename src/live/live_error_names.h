#pragma once
// Symbolic names of the lobby's task error codes, for log lines and error texts.
#include <cstdint>

// Copies the code's name ("Unknown qvLobbyErrorCode" when it has none) into the buffer,
// cut to size - 1 characters; nothing is written to a null or empty buffer.
void Live_GetLobbyErrorName(int32_t code, char* buffer, uint32_t size);
int32_t Live_GetLobbyErrorNameCount();
