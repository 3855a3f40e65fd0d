#pragma once
// The anti-lag rewind: players and agents put back where a shooter saw them, and restored.
#include <cstdint>

constexpr int32_t ANTILAG_SLOTS = 42;  // the 18 clients, then the 24 agents

struct AntilagState {
  float origins[ANTILAG_SLOTS][3];
  float angles[ANTILAG_SLOTS][3];
  uint8_t moved[ANTILAG_SLOTS];
  uint8_t pad[2];
};
static_assert(sizeof(AntilagState) == 1052);

// How far back a rewind may reach (ms).
constexpr int32_t ANTILAG_DEFAULT_MAX_MS = 400;

void G_AntilagRewind(int32_t time, AntilagState* state);
void G_AntilagRestore(AntilagState* state);
// Rewinds to the view time of the entity's client (entity numbers below 18) or agent.
void G_AntilagRewindForEntity(int32_t entityNumber, AntilagState* state);
