#pragma once
// The client game's per-frame hooks the effect passes run.
#include <cstdint>

// Frees expired local entities and runs the others.
void CG_UpdateLocalEntities(int32_t localClient);
// Queues the frame's sprites of players and agents (overhead icons) and of waypoints.
void CG_AddEntityAttachedEffects(int32_t localClient);
