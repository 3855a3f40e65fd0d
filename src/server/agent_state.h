#pragma once
// Per-snapshot state of one agent; delta coded by byte offset.
#include <cstdint>

struct AgentState {
  int32_t agentIndex;
  uint8_t fields[132];
};
static_assert(sizeof(AgentState) == 136);
