#pragma once
// The view roll of a player linked to something or remotely controlling it.

struct PlayerState;

// The roll of angles relative to a reference orientation, negated, replaces their roll.
void BG_SetRelativeRoll(const float* reference, float* angles);
// Linked or remote-controlling players see the roll relative to what carries them, unless
// their entity flags put them on a turret or remote weapon (0x3800) or hold 0x200000.
void BG_AdjustViewRoll(const PlayerState* ps, float* angles);
