#pragma once
// Game message texts built from script arguments, and the game message sent to one player.
#include <cstddef>
#include <cstdint>

// Joins script arguments first..last: a localized string behind 0x1E (unless first), any other
// part behind 0x1F; the bytes 0x16, 0x1E and 0x1F inside a part are written as '.'.
void G_BuildMessageFromScriptArgs(int32_t first, int32_t last, char* out, size_t size);
// The server command "<command> \"<message of all script arguments>\"" to one client.
void G_SendGameMessageToClient(int32_t clientNum, const char* command);
