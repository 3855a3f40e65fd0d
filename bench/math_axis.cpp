// The angle-to-axis conversions (the math library's busiest helpers) and the 4x4 operations,
// each against a baseline doing the same work in the same run: the fast axis against the
// plain one, the 4x4 multiply and inverse against the reference linear-algebra library's.
// The "ratio" counters are our time over the baseline's (1: as fast).
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <chrono>
#include <random>
#include <vector>

#include "core/math.h"

namespace {

// Times the math helpers in two ways: alone, one call per iteration, and in pairs, where two
// implementations take turns inside each iteration and their summed times give a ratio. The axis
// and direction benchmarks draw their inputs from one generator, built before timing starts.
// Results are passed to DoNotOptimize so the compiler cannot drop the calls.
std::vector<float> RandomAngles(size_t count) {
  // The fixed seed gives every benchmark the same sequence, so the fast and plain conversions see
  // identical angles.
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> u(-360.0f, 360.0f);
  std::vector<float> v(count * 3);
  for (float& f : v) f = u(rng);
  return v;
}

void BM_AnglesToAxis(benchmark::State& state) {
  std::vector<float> angles = RandomAngles(1024);
  Axis3 axis;
  size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the counter over the 1,024 triples, which works because 1,024 is a power of
    // two: call 1,025 reads triple 1, at float 3.
    Math_AnglesToAxis(&angles[(i++ & 1023) * 3], axis);
    benchmark::DoNotOptimize(axis);
  }
}
BENCHMARK(BM_AnglesToAxis);

void BM_AnglesToAxisFast(benchmark::State& state) {
  std::vector<float> angles = RandomAngles(1024);
  Axis3 axis;
  size_t i = 0;
  for (auto _ : state) {
    Math_AnglesToAxisFast(&angles[(i++ & 1023) * 3], axis);
    benchmark::DoNotOptimize(axis);
  }
}
BENCHMARK(BM_AnglesToAxisFast);

void BM_Mat44MultiplyInverse(benchmark::State& state) {
  alignas(16) Mat44 a, b, out;
  Math_Mat44Identity(a);
  // The entries off the diagonal keep the matrices from being plain identities, while both
  // determinants stay 1, so the product can always be inverted.
  a[0][1] = 0.5f;
  a[3][2] = 7.0f;
  Math_Mat44Identity(b);
  b[2][0] = -0.25f;
  for (auto _ : state) {
    Math_Mat44Multiply(a, b, out);
    // Inverts in place; the next multiply overwrites out, so no error builds up over the
    // iterations.
    Math_Mat44Inverse(out, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Mat44MultiplyInverse);

void BM_DirToNormalIndex(benchmark::State& state) {
  std::vector<float> dirs = RandomAngles(1024);
  // Normalised ahead of the loop, so only the index lookup is timed.
  for (size_t i = 0; i < 1024; ++i) Math_Vec3Normalize(&dirs[i * 3]);
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(Math_DirToNormalIndex(&dirs[(i++ & 1023) * 3]));
}
BENCHMARK(BM_DirToNormalIndex);

// The pairs timed in alternating passes over the same inputs.
void BM_AxisFastVersusPlain(benchmark::State& state) {
  std::vector<float> angles = RandomAngles(1024);
  Axis3 axis;
  using Clock = std::chrono::steady_clock;
  Clock::duration fast{}, plain{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (size_t i = 0; i < 1024; ++i) {
      Math_AnglesToAxisFast(&angles[i * 3], axis);
      benchmark::DoNotOptimize(axis);
    }
    // One clock reading ends the first pass and starts the second, so nothing falls between them.
    auto t1 = Clock::now();
    for (size_t i = 0; i < 1024; ++i) {
      Math_AnglesToAxis(&angles[i * 3], axis);
      benchmark::DoNotOptimize(axis);
    }
    auto t2 = Clock::now();
    fast += t1 - t0;
    plain += t2 - t1;
  }
  // 30 us fast against 40 us plain gives 0.75; below 1 the fast version wins.
  state.counters["ratio"] = static_cast<double>(fast.count()) / static_cast<double>(plain.count());
}
BENCHMARK(BM_AxisFastVersusPlain)->Unit(benchmark::kMicrosecond);

void BM_Mat44VersusReference(benchmark::State& state) {
  alignas(16) Mat44 a, b, out;
  Math_Mat44Identity(a);
  a[0][1] = 0.5f;
  a[3][2] = 7.0f;
  Math_Mat44Identity(b);
  b[2][0] = -0.25f;
  Eigen::Matrix4f ea, eb, eout;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // Copying by row and column gives Eigen the same matrices whatever its storage order.
      ea(r, c) = a[r][c];
      eb(r, c) = b[r][c];
    }
  using Clock = std::chrono::steady_clock;
  Clock::duration ours{}, reference{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    // 256 rounds per clock reading keep the cost of the clock small beside the work measured.
    for (int i = 0; i < 256; ++i) {
      Math_Mat44Multiply(a, b, out);
      Math_Mat44Inverse(out, out);
      benchmark::DoNotOptimize(out);
    }
    auto t1 = Clock::now();
    for (int i = 0; i < 256; ++i) {
      eout = (ea * eb).inverse();
      benchmark::DoNotOptimize(eout);
    }
    auto t2 = Clock::now();
    ours += t1 - t0;
    reference += t2 - t1;
  }
  state.counters["ratio"] = static_cast<double>(ours.count()) / static_cast<double>(reference.count());
}
BENCHMARK(BM_Mat44VersusReference)->Unit(benchmark::kMicrosecond);

}  // namespace
