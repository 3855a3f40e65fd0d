#pragma once
// The client game's per-frame hooks the effect passes run.
#include <cstdint>

// Frees expired local entities and runs the others.
void CG_UpdateLocalEntities(int32_t localClient);
// Adds the per-frame effects of players, agents and planes.
void CG_AddEntityAttachedEffects(int32_t localClient);
