#pragma once
// What the match data recorder needs of the game world: the client entities and the minimap.
#include <cstdint>

// The level's client slot count.
int32_t G_GetClientSlotCount();
// False for a client entity that is not in use; else its current position.
bool G_GetClientPosition(int32_t client, float* x, float* y);
// Whether the client's player state has flag bit 0x4000.
bool G_IsClientRecordable(int32_t client);
// The minimap set up by the game script: corner, extents, cosine and sine of the north yaw.
void G_GetMinimap(float* corner, float* extents, float* northCos, float* northSin);
