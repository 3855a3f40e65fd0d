/*
 * Turns the line from a player's eye to a world point into command pitch and yaw, with the
 * player's view offsets taken off.
 */
#include "test_client_aim.h"

#include <cmath>

namespace TestClient {

namespace {
// The eye stands this far above a standing player's origin.
constexpr double kEyeHeight = 60.0;

// Whole turns drop out in the mask: 270 degrees gives 49152, which becomes -16384, the same as
// -90.
int16_t AngleToShort(double degrees) {
  return static_cast<int16_t>(static_cast<int32_t>(std::lround(degrees * 65536.0 / 360.0)) & 0xFFFF);
}
}  // namespace

void AimAtPoint(const PlayerState& ps, const float target[3], int16_t* pitch, int16_t* yaw) {
  const double dx = target[0] - ps.position[0];
  const double dy = target[1] - ps.position[1];
  const double dz = target[2] - (ps.position[2] + kEyeHeight);
  const double degrees = 180.0 / 3.14159265358979323846;
  *yaw = AngleToShort(std::atan2(dy, dx) * degrees - ps.angleOffsets[1]);
  *pitch = AngleToShort(-std::atan2(dz, std::hypot(dx, dy)) * degrees - ps.angleOffsets[0]);
}

}  // namespace TestClient
