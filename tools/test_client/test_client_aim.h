#pragma once
// Aiming at a point of the world from the player's eye, as the server turns a command's view.
#include <cstdint>

#include "test_client_snapshot.h"

namespace TestClient {

// The command angles (16-bit units) that turn the view from the player's eye to the point,
// less the view offsets the server adds to a command's angles.
void AimAtPoint(const PlayerState& ps, const float target[3], int16_t* pitch, int16_t* yaw);

}  // namespace TestClient
