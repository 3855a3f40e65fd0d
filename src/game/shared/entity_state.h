#pragma once
// The networked state of an entity. The delta coders address its fields by byte offset only;
// the meaning of the words past the type belongs to the game rules.
#include <cstdint>

struct EntityState {
  int32_t number;  // entity number
  int32_t eType;   // EntityType; event entities use 20 + event number
  uint8_t fields[256];
};
static_assert(sizeof(EntityState) == 264);
