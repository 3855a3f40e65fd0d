#pragma once
// An entity state as kept in the server's snapshot cache: the entity state followed by
// further words up to offset 291.
#include <cstdint>

#include "game/shared/entity_state.h"

struct CachedEntityState {
  EntityState es;
  uint8_t extra[28];
};
static_assert(sizeof(CachedEntityState) == 292);
