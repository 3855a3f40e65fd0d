// Trajectories of every type at given times: positions and rates of change, the rate forms
// that are deliberately not derivatives included.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/error_trap.h"
#include "core/error.h"
#include "game/shared/bg_trajectory.h"

namespace {

struct V {
  float x, y, z;
};

// The start time is fixed at 1000, so a case's time of 2000 means one second into the movement.
Trajectory Make(int32_t type, int32_t duration, V base, V delta) {
  return {type, 1000, duration, {base.x, base.y, base.z}, {delta.x, delta.y, delta.z}};
}

void ExpectNear(const float* got, V want) {
  EXPECT_NEAR(got[0], want.x, 1e-3f);
  EXPECT_NEAR(got[1], want.y, 1e-3f);
  EXPECT_NEAR(got[2], want.z, 1e-3f);
}

TEST(Trajectory, PositionsAndRatesOfEveryType) {
  const V base{10, 20, 30};
  // The length of 100 makes the accelerating type easy to check: over 2 s it gains 100 / 2 = 50
  // per second, so after 1 s it has covered 0.5 x 50 = 25 units along dir, giving y = 20 + 15 = 35
  // and z = 30 + 20 = 50. The decelerating one has covered 100 - 25 = 75 by then.
  const V d{0, 60, 80};  // length 100, dir (0, 0.6, 0.8)
  // Plain linear movement also runs backwards before its start: at 500 the elapsed time is -0.5 s
  // and y is 20 - 30 = -10, while the form with a duration waits at its base. Under gravity z
  // after 1 s is 30 - 0.5 x 800 = -370.
  struct Case {
    const char* what;
    Trajectory tr;
    int32_t time;  // the start is 1000
    // The sine's rate is half the delta times the cosine of the phase, so at the start (0, 60, 80)
    // gives (0, 30, 40). With e as elapsed seconds, the accelerating type at its end has e = 2 and
    // a rate of four times delta.
    V position, rate;
  } cases[] = {
      {"stationary", Make(0, 0, base, d), 5000, base, {0, 0, 0}},
      {"stationary form 1", Make(1, 0, base, d), 5000, base, {0, 0, 0}},
      {"stationary form 13", Make(13, 0, base, d), 5000, base, {0, 0, 0}},
      {"linear at start", Make(2, 0, base, d), 1000, base, d},
      {"linear 1 s", Make(2, 0, base, d), 2000, {10, 80, 110}, d},
      {"linear form 11", Make(11, 0, base, d), 1500, {10, 50, 70}, d},
      {"linear before start", Make(2, 0, base, d), 500, {10, -10, -10}, d},
      {"for duration before start", Make(3, 2000, base, d), 500, base, d},
      {"for duration at end", Make(3, 2000, base, d), 3000, {10, 140, 190}, d},
      {"for duration after end", Make(3, 2000, base, d), 3001, {10, 140, 190}, {0, 0, 0}},
      {"sine at start", Make(4, 4000, base, d), 1000, base, {0, 30, 40}},
      {"sine quarter period", Make(4, 4000, base, d), 2000, {10, 80, 110}, {0, 0, 0}},
      {"sine half period", Make(4, 4000, base, d), 3000, base, {0, -30, -40}},
      {"sine keeps going", Make(4, 4000, base, d), 6000, {10, 80, 110}, {0, 0, 0}},
      {"gravity", Make(5, 0, base, {0, 0, 0}), 2000, {10, 20, -370}, {0, 0, -800}},
      {"gravity form 6", Make(6, 0, base, {1, 2, 400}), 1500, {10.5f, 21, 130}, {1, 2, 0}},
      {"gravity form 12", Make(12, 0, base, {0, 0, 0}), 2000, {10, 20, -370}, {0, 0, -800}},
      {"accelerate half", Make(7, 2000, base, d), 2000, {10, 35, 50}, d},  // rate delta * e^2
      {"accelerate end", Make(7, 2000, base, d), 3000, {10, 80, 110}, {0, 240, 320}},
      {"accelerate after", Make(7, 2000, base, d), 9000, {10, 80, 110}, {0, 0, 0}},
      {"decelerate half", Make(8, 2000, base, d), 2000, {10, 65, 90}, d},  // rate delta * e
      {"decelerate end", Make(8, 2000, base, d), 3000, {10, 80, 110}, {0, 120, 160}},
      {"decelerate after", Make(8, 2000, base, d), 9000, {10, 80, 110}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float out[3];
    BG_EvaluateTrajectory(&c.tr, c.time, out);
    ExpectNear(out, c.position);
    BG_EvaluateTrajectoryDelta(&c.tr, c.time, out);
    ExpectNear(out, c.rate);
  }
}

TEST(Trajectory, AZeroDurationIsStationaryAtItsEnd) {
  const V base{1, 2, 3};
  // These types divide by their duration or compare against its end, so zero must be caught before
  // it yields NaN or infinity.
  for (int32_t type : {3, 4, 7, 8}) {
    SCOPED_TRACE(type);
    const Trajectory tr = Make(type, 0, base, {5, 5, 5});
    float out[3];
    BG_EvaluateTrajectory(&tr, 4000, out);
    for (float v : out) EXPECT_TRUE(std::isfinite(v));
    ExpectNear(out, base);
  }
  const Trajectory sine = Make(4, 0, base, {5, 5, 5});
  float rate[3];
  // The sine is the one type here that repeats without an end, so its rate needs its own check for
  // a zero duration.
  BG_EvaluateTrajectoryDelta(&sine, 4000, rate);
  ExpectNear(rate, {0, 0, 0});
}

TEST(Trajectory, TypesWithoutARateFormAreDropErrors) {
  for (int32_t type : {9, 10, 14, -1}) {
    SCOPED_TRACE(type);
    const Trajectory tr = Make(type, 1000, {4, 5, 6}, {1, 1, 1});
    float out[3];
    // The position side accepts these types and stays at the base; just the rate side raises an
    // error.
    BG_EvaluateTrajectory(&tr, 3000, out);
    ExpectNear(out, {4, 5, 6});
    // Sevens serve as a marker: the error has to leave the function before the output is touched.
    float rate[3] = {7, 7, 7};
    EXPECT_TRUE(QzTest_Unwound([&] { BG_EvaluateTrajectoryDelta(&tr, 3000, rate); }));
    EXPECT_EQ(std::string(Com_GetErrorMessage()),
              ERR_LITERAL "BG_EvaluateTrajectoryDelta: unknown trType: " + std::to_string(type));
    // The error state is cleared in each pass, so the next type is judged by its own message.
    Com_ResetErrorStateForTest();
    ExpectNear(rate, {7, 7, 7});  // nothing written
  }
}

TEST(Trajectory, EntityPairsWithoutAModelUseTheirBases) {
  // The first trajectory gives the origin and the second the angles.
  Trajectory pair[2] = {Make(TRAJ_ANIMATED, 1000, {1, 2, 3}, {9, 9, 9}), Make(2, 0, {0, 90, 0}, {0, 10, 0})};
  float origin[3], angles[3];
  BG_EvaluateEntityTrajectories(pair, nullptr, 2500, origin, angles);
  ExpectNear(origin, {1, 2, 3});
  // The angle trajectory is linear and would have reached 105 at this time. It stays at 90 because
  // an animated position without a model sends both parts to their bases.
  ExpectNear(angles, {0, 90, 0});
  pair[0].type = TRAJ_LINEAR;
  // With a linear position both parts move again: one second adds 9 to each origin component and
  // 10 to the yaw.
  BG_EvaluateEntityTrajectories(pair, nullptr, 2000, origin, angles);
  ExpectNear(origin, {10, 11, 12});
  ExpectNear(angles, {0, 100, 0});
}

}  // namespace
