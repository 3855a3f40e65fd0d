#pragma once
// Where the game keeps each client's unpacked client omnvar values.
#include <cstdint>

struct OmnvarEntry;

// The client's unpacked client omnvar values, or null when the client has no game record.
OmnvarEntry* G_GetClientOmnvarValues(int32_t clientNum);
