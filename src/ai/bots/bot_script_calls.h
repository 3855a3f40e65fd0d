#pragma once
// What the player methods of the scripts ask of bots and agents.
#include <cstdint>

struct gentity;

// The agent's player state moves to the point (raised by 1), its teleport bit flips when asked,
// and the entity follows.
void Agent_Teleport(gentity* ent, const float* origin, bool toggleTeleport);
// A teleported bot forgets everything: its enemy, goal, route, memory events and what it knew
// of every sentient of teams 1 and 2.
void Bot_ForgetEverything(gentity* ent);
// A bot is told which weapon to switch to; false when it will not.
bool Bot_SetWantedWeapon(gentity* ent, uint32_t weapon, bool alternate);
