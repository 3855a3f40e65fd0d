#pragma once
// The entity flag bits that scripts switch for the bots' attention: on a player's or agent's
// player state, or on a script mover's own flags. Misuse is a script error.
#include <cstdint>

void G_SetEntityFlagBits(uint32_t entityRef, uint32_t bits);
void G_ClearEntityFlagBits(uint32_t entityRef, uint32_t bits);
