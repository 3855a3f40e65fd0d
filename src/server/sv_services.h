#pragma once
// What the host needs of the server.
#include <cstdint>

void SV_SetPendingRemoval(int32_t clientNum, int32_t reason);
