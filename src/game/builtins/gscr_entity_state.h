#pragma once
// Entity-state words and per-kind values that the entity state builtins set and the rest of
// the game reads.
#include <cstdint>

struct gentity;

// Word 34 of the entity state: the looping sound's index (0 none).
constexpr int32_t ES_LOOP_SOUND_WORD = 34 - 21;

// A use trigger that scripts made usable only when looked at.
bool G_EntityUseOnlyWhenLookedAt(const gentity* ent);
