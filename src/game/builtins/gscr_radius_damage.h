#pragma once
// Scripted radius damage and the event it leaves for clients.
#include <cstdint>

struct gentity;

// Type words of the radius-damage event entity.
constexpr int32_t RADIUS_DAMAGE_WORD_RANGE = 0;
constexpr int32_t RADIUS_DAMAGE_WORD_MAX = 2;
constexpr int32_t RADIUS_DAMAGE_WORD_MIN = 3;
constexpr int32_t RADIUS_DAMAGE_WORD_MEANS = 4;

// Arguments: origin, range, maximum and minimum damage, [attacker], [means of death], [weapon
// name]. Blasts from the inflictor (none: from no entity), with the script's player filter in
// force for the call; returns the event entity, null after a script error.
gentity* GScr_RadiusDamageFromArgs(gentity* inflictor);
