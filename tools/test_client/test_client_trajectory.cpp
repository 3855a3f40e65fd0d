// The trajectory types' positions: e is the elapsed time in seconds, (t - start) * 0.001.
#include "test_client_trajectory.h"

#include <cmath>

namespace TestClient {

// These types have no case of their own in EvaluateTrajectory, so they fall to its default and
// give base at any time.
bool IsStationaryType(int32_t type) { return type == 0 || type == 1 || type == 13; }

void EvaluateTrajectory(const Trajectory& tr, int32_t time, float out[3]) {
  // Base is written first, so the paths that return early, the default and the zero duration,
  // still leave out filled.
  for (int32_t i = 0; i < 3; ++i) out[i] = tr.base[i];
  const float e = static_cast<float>(time - tr.startTime) * 0.001f;
  switch (tr.type) {
    case 2:
    case 11:
      for (int32_t i = 0; i < 3; ++i) out[i] = tr.base[i] + tr.delta[i] * e;
      return;
    case 3: {
      // Clamped to the end, and never before the start.
      const int32_t end = tr.startTime + tr.duration;
      // Starting at 1000 with a duration of 500, time 1800 is held at 1500 and gives d = 0.5; time
      // 900 gives -0.1, which the next line raises to 0.
      float d = static_cast<float>((time < end ? time : end) - tr.startTime) * 0.001f;
      if (d < 0.0f) d = 0.0f;
      for (int32_t i = 0; i < 3; ++i) out[i] = tr.base[i] + tr.delta[i] * d;
      return;
    }
    case 4: {
      // One full period per duration, not clamped.
      const float phase = static_cast<float>(time - tr.startTime) / static_cast<float>(tr.duration) * 3.1415927f * 2.0f;
      // A quarter of the duration after the start the phase is pi/2, so s is 1 and the entity
      // stands at base + delta.
      const float s = std::sin(phase);
      for (int32_t i = 0; i < 3; ++i) out[i] = tr.base[i] + tr.delta[i] * s;
      return;
    }
    case 5:
    case 6:
    case 12:
      for (int32_t i = 0; i < 3; ++i) out[i] = tr.base[i] + tr.delta[i] * e;
      // This is half of 800 units per second squared: after 0.5 s the drop is 100 units.
      out[2] -= 400.0f * e * e;
      return;
    case 7:
    case 8: {
      // The acceleration below divides by the duration.
      if (tr.duration == 0) return;
      const int32_t end = tr.startTime + tr.duration;
      const float d = static_cast<float>((time < end ? time : end) - tr.startTime) * 0.001f;
      const float speed =
          std::sqrt(tr.delta[0] * tr.delta[0] + tr.delta[1] * tr.delta[1] + tr.delta[2] * tr.delta[2]);
      // A zero delta would otherwise divide zero by zero; with length 1 the direction is simply
      // zero.
      const float length = speed == 0.0f ? 1.0f : speed;
      const float accel = speed / (static_cast<float>(tr.duration) * 0.001f);
      for (int32_t i = 0; i < 3; ++i) {
        const float dir = tr.delta[i] / length;
        // Type 7 speeds up from rest and type 8 slows down to rest. With delta (100, 0, 0) and
        // duration 2000, accel is 50 and both end 100 units along x: 50 * 0.5 * 4 for type 7, 200
        // - 100 for type 8.
        out[i] = tr.type == 7 ? tr.base[i] + dir * (accel * 0.5f * d * d)
                              : tr.base[i] + tr.delta[i] * d + dir * (accel * -0.5f * d * d);
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace TestClient
