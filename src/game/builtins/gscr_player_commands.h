#pragma once
// Texts one player's game client is sent by script.
#include <cstdint>

struct gentity;

// Text slot 0..6 of the player from the current builtin's arguments (text, [seconds]): kept
// for the client record and sent to its game client.
void G_SetClientTextSlot(gentity* ent, int32_t slot);
