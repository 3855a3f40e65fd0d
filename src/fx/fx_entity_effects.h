#pragma once
// What the client entity code asks of the effects bound to an entity.
#include <cstdint>

// Kills every effect of the client effect system that is bound to the entity.
void FX_KillEntityEffects(int32_t localClient, int32_t entityNumber);
