// The angle-to-axis conversions (the math library's busiest helpers) and the 4x4 operations.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/math.h"

namespace {

std::vector<float> RandomAngles(size_t count) {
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
  a[0][1] = 0.5f;
  a[3][2] = 7.0f;
  Math_Mat44Identity(b);
  b[2][0] = -0.25f;
  for (auto _ : state) {
    Math_Mat44Multiply(a, b, out);
    Math_Mat44Inverse(out, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Mat44MultiplyInverse);

void BM_DirToNormalIndex(benchmark::State& state) {
  std::vector<float> dirs = RandomAngles(1024);
  for (size_t i = 0; i < 1024; ++i) Math_Vec3Normalize(&dirs[i * 3]);
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(Math_DirToNormalIndex(&dirs[(i++ & 1023) * 3]));
}
BENCHMARK(BM_DirToNormalIndex);

}  // namespace
