#pragma once
// Per-snapshot state of one client as the other clients see it; delta coded by byte offset.
#include <cstdint>

struct ClientState {
  int32_t clientIndex;
  uint8_t fields[236];
};
static_assert(sizeof(ClientState) == 240);
