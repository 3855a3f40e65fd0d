#pragma once
// Where an effect entity keeps its effect in the type words of its state (word 1 is the
// referenced entity of every entity).
#include <cstdint>

constexpr int32_t FX_WORD_EFFECT = 2;         // low 8 bits of the effect id
constexpr int32_t FX_WORD_START_TIME = 3;     // one-shot effects: the level time it starts (0 not started)
constexpr int32_t FX_WORD_PERIOD = 4;         // looping effects: the repeat period in ms
constexpr int32_t FX_WORD_CULL_DISTANCE = 5;  // looping effects: float bits, 0 none
