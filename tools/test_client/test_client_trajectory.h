#pragma once
// Where a networked trajectory puts an entity at a millisecond, by the closed forms of the
// trajectory types, as a client evaluates the records it receives.
#include <cstdint>

#include "game/shared/entity_state.h"

namespace TestClient {

// Types outside 0..13 and the animated type (which needs the model's animation) give base.
void EvaluateTrajectory(const Trajectory& tr, int32_t time, float out[3]);
// Whether the type leaves the entity at its base for good.
bool IsStationaryType(int32_t type);

}  // namespace TestClient
